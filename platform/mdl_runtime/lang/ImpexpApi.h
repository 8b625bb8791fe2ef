#pragma once
// The import/export component (IMdl_impexp_api): loads modules from the MDL search paths
// into the database through the front end. One loader per runtime, so checked modules are
// shared by every transaction; calls are serialised. The loader and its built-in module are
// made by the first call that needs them: a run that loads no module never compiles one.

#include "platform/mdl_runtime/lang/ModuleBuilder.h"
#include "platform/mdl_runtime/lang/ModuleImporter.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"
#include "platform/mdl_runtime/lang/RuntimeBridge.h"
#include "platform/mdl_runtime/src/resources/ImageCodecs.h"

#include "mi/MdlElements.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mdlrt::lang {

class ImpexpApi final : public mi::base::Interface_implement<nl::IMdl_impexp_api> {
public:
    // The configuration's current search paths, asked for at every load.
    using PathSource = std::function<std::vector<std::string>()>;

    ImpexpApi(PathSource mdlPaths, PathSource resourcePaths);

    mi::Sint32 load_module(nl::ITransaction* transaction, const char* moduleName,
                           nl::IMdl_execution_context* context) override;
    mi::Sint32 export_module(nl::ITransaction* transaction, const char* moduleName, const char* fileName,
                             nl::IMdl_execution_context* context) override;

    // The runtime's image codecs: images of loaded modules decode through them, canvas images
    // encode through them when a module is written with its resources.
    void setImageCodecs(std::shared_ptr<const ImageCodecs> codecs);

    // Stores "mdl::<builtins>" unless it is there: 0 stored or present, -1 failure.
    int storeBuiltins(nl::ITransaction* transaction, nl::IMdl_execution_context* context);

    // Compiles the main module of an MDLE file, whose imports are standard modules only, with
    // the runtime's loader under a name no module has, and drops it again: false with the
    // compiler's errors.
    bool mdleMainCompiles(const std::string& text, std::vector<std::string>& errors);

    // IMdl_factory::create_materials / create_variants (see ModuleBuilder).
    mi::Sint32 buildModule(ModuleBuilder::Kind kind, nl::ITransaction* transaction, const char* moduleName,
                           const mi::IArray* data, nl::IMdl_execution_context* context);
    // IMdl_factory::create_materials_draft: each step of the draft runs as buildModule does.
    nl::IMdl_materials_draft* createMaterialsDraft(const std::string& moduleName, std::vector<std::string> names);

private:
    class MaterialsDraft;
    // Runs a step of building a module with the front end set up for `transaction`.
    mi::Sint32 runBuilding(nl::ITransaction* transaction, nl::IMdl_execution_context* context,
                           const std::function<mi::Sint32(ModuleBuilder&)>& step);

    // The loader with everything that works on its modules.
    struct Frontend {
        explicit Frontend(ImpexpApi& owner);
        ModuleLoader loader;
        RuntimeBridge bridge;
        ModuleImporter importer;
        ModuleBuilder builder;
    };
    // Made on first use; m_mutex held.
    Frontend& front();
    // The front end set up for a call on the transaction, with the search paths and resource
    // roots as they are now; m_mutex held, the call clears the transaction and context after.
    Frontend& frontFor(nl::ITransaction* transaction, nl::IMdl_execution_context* context);

    // The DB name of the element a resource value (with a texture's selector, empty for none)
    // refers to (stored on first use), empty when the file is missing or unreadable (with a
    // warning when unreadable).
    std::string resourceElement(const SemanticValue& resource, const std::string& selector, const SemanticModule& module);
    // The file a resource path of a module names, by the resource path rules.
    std::optional<std::string> resourceFile(const std::string& path, const SemanticModule& module) const;
    // A hint after a failed load of "::x" when "<root>/x.mdr" exists: that is a package.
    void explainFailure(const std::string& mdlName, nl::IMdl_execution_context* context) const;

    std::mutex m_mutex;
    PathSource m_mdlPaths;
    PathSource m_resourcePaths;
    // Set while a load runs: where resource elements go and warnings are told.
    nl::ITransaction* m_transaction = nullptr;
    nl::IMdl_execution_context* m_context = nullptr;
    bool m_decodeImages = true;
    std::vector<std::string> m_resourceRoots;
    std::shared_ptr<const ImageCodecs> m_imageCodecs;
    // Resource placeholders of a module being built -> their elements.
    std::map<std::string, std::string> m_pinnedResources;
    std::unique_ptr<Frontend> m_front;
};

} // namespace mdlrt::lang

/*
 * Loads, builds and exports MDL modules for API callers through one front end, created on first
 * use and kept afterwards. Loading and building go through frontFor, which refreshes the search
 * paths and notes the transaction and context in members. While the importer or builder runs, the
 * front end calls back into resourceElement and resourceFile, which read those members. The
 * members are reset before the call returns, since the pointers belong to the caller. One mutex
 * guards this shared state, so these operations run one at a time.
 */
#include "platform/mdl_runtime/lang/ImpexpApi.h"

#include "platform/mdl_runtime/lang/ContainerLocators.h"
#include "platform/mdl_runtime/lang/ModuleResources.h"
#include "platform/mdl_runtime/lang/ResourcePaths.h"
#include "platform/mdl_runtime/src/archives/ArchiveApi.h"
#include "platform/mdl_runtime/src/ExecutionContext.h"
#include "platform/mdl_runtime/src/printing/ModuleWriter.h"

#include <filesystem>
#include <string_view>

namespace mdlrt::lang {

// The callbacks hold the owner by reference, so the front end must not outlive it. The builder
// gets the same map of pinned resources that resourceElement searches first.
ImpexpApi::Frontend::Frontend(ImpexpApi& owner)
    : bridge([&owner](const SemanticValue& resource, const std::string& selector, const SemanticModule& module) {
          return owner.resourceElement(resource, selector, module);
      }),
      importer(loader, bridge),
      builder(loader, importer, owner.m_pinnedResources)
{
    addArchiveLocators(loader);
    loader.addLocator(mdleLocator(loader));
    // Uses the same lookup as resourceElement, so the loader's check for missing files and the
    // later import agree on where a path leads.
    loader.setResourceFinder(
        [&owner](const std::string& path, const SemanticModule& module) { return owner.resourceFile(path, module).has_value(); });
}

ImpexpApi::ImpexpApi(PathSource mdlPaths, PathSource resourcePaths)
    : m_mdlPaths(std::move(mdlPaths)), m_resourcePaths(std::move(resourcePaths))
{
}

// Takes no lock itself: callers must hold m_mutex, or two threads could each create a front end.
ImpexpApi::Frontend& ImpexpApi::front()
{
    if (!m_front)
        m_front = std::make_unique<Frontend>(*this);
    return *m_front;
}

// Prepares the front end for one operation. The path sources are asked each time, so a changed
// path takes effect with the next call; an unset source counts as an empty list. The caller must
// clear m_transaction and m_context when it is done.
ImpexpApi::Frontend& ImpexpApi::frontFor(nl::ITransaction* transaction, nl::IMdl_execution_context* context)
{
    Frontend& frontend = front();
    frontend.loader.setSearchPaths(m_mdlPaths ? m_mdlPaths() : std::vector<std::string>{});
    // Search paths may have changed since a module was not found.
    frontend.loader.forgetFailures();
    m_resourceRoots = m_resourcePaths ? m_resourcePaths() : std::vector<std::string>{};
    m_transaction = transaction;
    m_context = context;
    return frontend;
}

// Returns -1 for bad parameters, -2 for any failure to load, and otherwise the importer's own
// non-negative result.
mi::Sint32 ImpexpApi::load_module(nl::ITransaction* transaction, const char* moduleName,
                                  nl::IMdl_execution_context* context)
{
    if (!transaction || !moduleName || !transaction->is_open()) {
        mdlrt::report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_ERROR, -1,
                      "Invalid parameters: an open transaction and a module name are needed.");
        return -1;
    }
    std::lock_guard lock(m_mutex);
    // Must come before the exists() test below, which depends on the current search paths.
    Frontend& frontend = frontFor(transaction, context);
    // AxF files name modules "::axf::<file>"; there is no reader for them.
    if (std::string_view(moduleName).rfind("::axf::", 0) == 0 && !frontend.loader.exists(moduleName)) {
        mdlrt::report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_ERROR, -2,
                      std::string("AxF import is not supported: '") + moduleName + "' cannot be loaded.");
        return -2;
    }
    // Without a context the option stays false, and a missing resource is an error.
    bool keepMissing = false;
    if (context)
        context->get_option("keep_missing_resources", keepMissing);
    frontend.loader.setMissingResources(keepMissing ? ModuleLoader::MissingResources::Warning : ModuleLoader::MissingResources::Error);
    // Read by resourceElement during the import and set back to true afterwards, so the choice
    // holds for this call only.
    m_decodeImages = true;
    if (context)
        context->get_option("decode_resource_images", m_decodeImages);
    // An MDLE file is asked for by its path.
    const std::string mdle = mdleModuleName(moduleName);
    // An empty result from mdleModuleName means the name is not an MDLE path and is used as given.
    const int result = frontend.importer.importModule(transaction, mdle.empty() ? moduleName : mdle, context);
    // The loader is shared, so the mode must be restored, or the next build would inherit this
    // call's tolerance.
    frontend.loader.setMissingResources(ModuleLoader::MissingResources::Error);
    m_transaction = nullptr;
    m_context = nullptr;
    m_decodeImages = true;
    // The context is passed along because m_context has already been cleared.
    if (result < 0)
        explainFailure(moduleName, context);
    return result < 0 ? -2 : result;
}

// Adds a hint after a failed load when the name belongs to an archive. With the root "/mdl" and
// the name "::x" it looks for "/mdl/x.mdr"; a name of several components, such as "::x::y", is
// left alone. It reads m_front without a check, so a front end must exist.
void ImpexpApi::explainFailure(const std::string& mdlName, nl::IMdl_execution_context* context) const
{
    // "<root>/x.mdr" holds the package ::x, not a module of that name.
    const std::vector<std::string> parts = ModuleLoader::nameComponents(mdlName);
    if (parts.size() != 1 || !ModuleLoader::isValidModuleName(mdlName))
        return;
    for (const std::string& root : m_front->loader.searchPaths()) {
        // With an error code the test returns false for an unreadable path instead of throwing.
        std::error_code ec;
        const std::string archive = root + "/" + parts.front() + ".mdr";
        if (std::filesystem::is_regular_file(archive, ec)) {
            mdlrt::report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_INFO, 0,
                          "'" + archive + "' is the archive of the package '" + mdlName
                              + "', not a module; its modules are named '" + mdlName + "::<module>'.");
            return;
        }
    }
}

// Works without the front end. The lock keeps setImageCodecs from releasing the codecs while the
// writer uses the plain pointer.
mi::Sint32 ImpexpApi::export_module(nl::ITransaction* transaction, const char* moduleName, const char* fileName,
                                    nl::IMdl_execution_context* context)
{
    bool bundle = false;
    if (context)
        context->get_option("bundle_resources", bundle);
    std::lock_guard lock(m_mutex);
    return writeModule(transaction, moduleName ? moduleName : "", fileName ? fileName : "", bundle,
                       m_mdlPaths ? m_mdlPaths() : std::vector<std::string>{}, m_imageCodecs.get(), context);
}

// Runs one building step with the lock held and the transaction and context set, so that resources
// met on the way can be resolved, then clears both. The step's result is returned unchanged.
mi::Sint32 ImpexpApi::runBuilding(nl::ITransaction* transaction, nl::IMdl_execution_context* context,
                                  const std::function<mi::Sint32(ModuleBuilder&)>& step)
{
    std::lock_guard lock(m_mutex);
    const mi::Sint32 result = step(frontFor(transaction, context).builder);
    m_transaction = nullptr;
    m_context = nullptr;
    return result;
}

mi::Sint32 ImpexpApi::buildModule(ModuleBuilder::Kind kind, nl::ITransaction* transaction, const char* moduleName,
                                  const mi::IArray* data, nl::IMdl_execution_context* context)
{
    return runBuilding(transaction, context, [&](ModuleBuilder& builder) {
        return builder.build(kind, transaction, moduleName, data, context);
    });
}

// The draft holds the component, whose front end its builder belongs to.
class ImpexpApi::MaterialsDraft final : public mi::base::Interface_implement<nl::IMdl_materials_draft> {
public:
    MaterialsDraft(mi::base::Handle<ImpexpApi> owner, std::unique_ptr<ModuleBuilder::Draft> draft)
        : m_owner(std::move(owner)), m_draft(std::move(draft)) {}

    mi::Sint32 add_material(nl::ITransaction* transaction, const mi::IStructure* materialData,
                            nl::IMdl_execution_context* context) override
    {
        // The builder argument is not needed, as the draft has its own. The detour through
        // runBuilding provides the lock, current search paths and the transaction for
        // resourceElement.
        return m_owner->runBuilding(transaction, context,
                                    [&](ModuleBuilder&) { return m_draft->add(transaction, materialData, context); });
    }
    mi::Sint32 create_module(nl::ITransaction* transaction, nl::IMdl_execution_context* context) override
    {
        return m_owner->runBuilding(transaction, context, [&](ModuleBuilder&) { return m_draft->create(transaction, context); });
    }

private:
    // Must stay declared before m_draft: members are destroyed in reverse order, so the draft goes
    // while the component and its builder still exist.
    mi::base::Handle<ImpexpApi> m_owner;
    std::unique_ptr<ModuleBuilder::Draft> m_draft;
};

// The lock covers only the use of the front end. The returned object holds a reference to this
// component, and the caller must release it.
nl::IMdl_materials_draft* ImpexpApi::createMaterialsDraft(const std::string& moduleName, std::vector<std::string> names)
{
    std::unique_ptr<ModuleBuilder::Draft> draft;
    {
        std::lock_guard lock(m_mutex);
        draft = front().builder.draft(ModuleBuilder::Kind::Materials, moduleName, std::move(names));
    }
    return new MaterialsDraft(mi::base::make_handle_dup(this), std::move(draft));
}

// Returns the database name of the element for a resource, or an empty string when there is none.
// Pinned paths come first, as they name existing elements and need neither a file nor a
// transaction.
std::string ImpexpApi::resourceElement(const SemanticValue& resource, const std::string& selector, const SemanticModule& module)
{
    // A module being built refers to existing elements through placeholder paths.
    if (auto pinned = m_pinnedResources.find(resource.text); pinned != m_pinnedResources.end())
        return pinned->second;
    if (!m_transaction)
        return {};
    // A missing file was judged by the check: a module described with it keeps the path.
    const std::optional<std::string> file = resourceFile(resource.text, module);
    if (!file)
        return {};
    ModuleResource request;
    request.kind = resource.type->skipAlias()->kind;
    request.file = *file;
    request.gamma = int(resource.integer);
    request.selector = selector;
    request.decodeImage = m_decodeImages;
    std::string warning;
    // Starts as true, so a failure is reported as unreadable unless the call below clears the
    // flag. An empty name without a warning is passed on silently.
    bool damaged = true;
    const std::string name = moduleResourceElement(*m_transaction, request, m_imageCodecs.get(), warning, damaged);
    if (name.empty() && !warning.empty())
        // An unreadable resource is an invalid one too; the module still loads. The code tells
        // a file that is there but refused from a missing one, or from a valid one of a form
        // the runtime does not read.
        mdlrt::report(m_context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_WARNING,
                      damaged ? nl::MESSAGE_CODE_UNREADABLE_RESOURCE : 0,
                      "resource '" + resource.text + "' of module '" + module.mdlName + "' cannot be used: " + warning);
    return name;
}

// Reads m_front without a check: it is reached through the front end's callbacks, which must not
// fire before front() has stored the new object.
std::optional<std::string> ImpexpApi::resourceFile(const std::string& path, const SemanticModule& module) const
{
    return resolveResourcePath(path, module.fileName, module.mdlName, m_front->loader.searchPaths(), m_resourceRoots,
                               containerFiles);
}

void ImpexpApi::setImageCodecs(std::shared_ptr<const ImageCodecs> codecs)
{
    std::lock_guard lock(m_mutex);
    m_imageCodecs = std::move(codecs);
}

// Compiles the text as a temporary module under a fixed name and appends its errors to the list.
// Warnings do not count, but entries already in the list do, so it must be empty on entry.
bool ImpexpApi::mdleMainCompiles(const std::string& text, std::vector<std::string>& errors)
{
    static const std::string name = "::mdlrt_mdle_main";
    std::lock_guard lock(m_mutex);
    ModuleLoader& loader = front().loader;
    Diagnostics diags;
    // Its resources are written into the file after this check.
    loader.setMissingResources(ModuleLoader::MissingResources::Unchecked);
    const SemanticModule* module = loader.loadFromSource(name, ModuleSource{text, "main.mdl"}, diags);
    loader.setMissingResources(ModuleLoader::MissingResources::Error);
    for (const Diagnostic& d : diags.all())
        if (d.severity == Severity::Error)
            errors.push_back(d.text());
    // Removes the temporary module, so the next check can load different text under the same name.
    if (module)
        loader.forget(name);
    return module && errors.empty();
}

// Maps the importer's success to 0 and failure to -1. It uses front() directly, so m_transaction
// stays null and resourceElement can supply only pinned elements here.
int ImpexpApi::storeBuiltins(nl::ITransaction* transaction, nl::IMdl_execution_context* context)
{
    std::lock_guard lock(m_mutex);
    return front().importer.storeBuiltins(transaction, context) ? 0 : -1;
}

} // namespace mdlrt::lang

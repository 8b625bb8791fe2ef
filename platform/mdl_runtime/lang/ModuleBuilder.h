#pragma once
// The module builder behind IMdl_factory::create_materials and create_variants. New materials
// are described in the database model, printed as MDL text and compiled by the front end
// like any module, so a module it stores always compiles and carries its bodies.

#include "platform/mdl_runtime/lang/ModuleImporter.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "mi/DataTypes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mdlrt::lang {

class ModuleBuilder {
public:
    enum class Kind { Materials, Variants };

    // `pinnedResources` is filled while the text is compiled: the placeholder paths the text
    // uses for resource values, mapped to the DB names of their elements.
    ModuleBuilder(ModuleLoader& loader, ModuleImporter& importer, std::map<std::string, std::string>& pinnedResources)
        : m_loader(loader), m_importer(importer), m_pinned(pinnedResources) {}

    // "Material_data[N]" or "Variant_data[N]". Results: 0 created; 1 (variants) the module
    // exists already; -1 invalid module name; -2 the module does not compile; -3 a DB name in
    // use; -4 an imported module failed; -5 invalid parameters; -6 a default for a parameter
    // that does not exist; -7 a default of the wrong type; -8 unspecified; -9 a wrong
    // annotation argument; -10 an unknown annotation. Every failure leaves a message in the
    // context naming the culprit, and nothing in the transaction.
    mi::Sint32 build(Kind kind, nl::ITransaction* transaction, const char* moduleName, const mi::IArray* data,
                     nl::IMdl_execution_context* context);

    // A module built one item at a time (IMdl_materials_draft): each item is described and
    // printed when added, so that what it was described from may go at once, and the text is
    // compiled and stored by create. `names` are the simple names the module's scope holds,
    // known before the first item; the items' own names among them. Every step may run in a
    // transaction of its own. The results and messages of build; after a failure (a step
    // without an open transaction too) or a create, every step answers that result again.
    class Draft {
    public:
        virtual ~Draft() = default;
        virtual mi::Sint32 add(nl::ITransaction* transaction, const mi::IStructure* item, nl::IMdl_execution_context* context) = 0;
        virtual mi::Sint32 create(nl::ITransaction* transaction, nl::IMdl_execution_context* context) = 0;
    };
    std::unique_ptr<Draft> draft(Kind kind, std::string moduleName, std::vector<std::string> names);

private:
    // Compiles and stores the printed text of a module built through `pinned` (placeholders).
    mi::Sint32 compile(const std::string& mdlName, std::string source, std::map<std::string, std::string>& pinned,
                       nl::ITransaction* transaction, nl::IMdl_execution_context* context);

    ModuleLoader& m_loader;
    ModuleImporter& m_importer;
    std::map<std::string, std::string>& m_pinned;
};

} // namespace mdlrt::lang

#pragma once
// The module builder behind IMdl_factory::create_materials and create_variants. New materials
// are described in the database model, printed as MDL text and compiled by the front end
// like any module, so a module it stores always compiles and carries its bodies.

#include "platform/mdl_runtime/lang/ModuleImporter.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "mi/DataTypes.h"

#include <map>
#include <string>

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

private:
    ModuleLoader& m_loader;
    ModuleImporter& m_importer;
    std::map<std::string, std::string>& m_pinned;
};

} // namespace mdlrt::lang

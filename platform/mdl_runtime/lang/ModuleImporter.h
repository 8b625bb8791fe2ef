#pragma once
// Stores checked modules and their definitions in a transaction of the runtime's database.

#include "platform/mdl_runtime/lang/ModuleLoader.h"
#include "platform/mdl_runtime/lang/RuntimeBridge.h"

#include "mi/Runtime.h"

#include <string>

namespace mdlrt::lang {

// Stores checked modules in a transaction: the module element under its DB name
// ("mdl::a::b") and one definition element per function and material under the
// definition's DB name. Imported modules (and "mdl::<builtins>") are stored first.
class ModuleImporter {
public:
    ModuleImporter(ModuleLoader& loader, RuntimeBridge& bridge);

    // 0 loaded, 1 already in the database, -1 failure. Messages (with "file(line,col)")
    // go to `context`, which may be null. On failure the caller aborts the transaction.
    // `converted`: definitions of the module itself made ahead (`converter`).
    int importModule(nl::ITransaction* transaction, const std::string& mdlName,
                     nl::IMdl_execution_context* context, const ConvertedDefinitions& converted = {});

    // Converts each definition of a module under check for the database as soon as it is
    // complete, into `into`, and lets its checked body and annotations go, so that a module
    // read from text to be stored never holds every material's body twice. Such a module can
    // only be stored with `into`: no module may import it (its loader sets it aside or
    // forgets it once stored).
    CheckedDefinition converter(ConvertedDefinitions& into);

    // Stores "mdl::<builtins>" unless the transaction sees it already.
    bool storeBuiltins(nl::ITransaction* transaction, nl::IMdl_execution_context* context);

    // Diagnostics as execution-context messages.
    static void report(const Diagnostics& diags, nl::IMdl_execution_context* context);

private:
    bool storeWithImports(nl::ITransaction* transaction, const SemanticModule& module, nl::IMdl_execution_context* context,
                          const ConvertedDefinitions& converted = {});
    bool store(nl::ITransaction* transaction, const SemanticModule& module, nl::IMdl_execution_context* context,
               const ConvertedDefinitions& converted = {});

    ModuleLoader& m_loader;
    RuntimeBridge& m_bridge;
};

} // namespace mdlrt::lang

/*
 * Brings checked modules into a database transaction. importModule has the loader load the module,
 * passes the loader's diagnostics on to the context, then stores the builtins, the imports depth
 * first and the module itself. The module element goes in after its definitions, so finding it in
 * the transaction is taken to mean that its definitions and imports are there too. The importer
 * keeps no record of its own of what it stored; it asks the transaction each time.
 */
#include "platform/mdl_runtime/lang/ModuleImporter.h"

#include "platform/mdl_runtime/src/ExecutionContext.h"

namespace mdlrt::lang {

namespace {

// The handle takes over the reference that access returns and releases it when the function ends,
// so asking leaves nothing held.
bool present(nl::ITransaction* transaction, const std::string& dbName)
{
    const mi::base::Handle<const mi::base::IInterface> element(transaction->access(dbName.c_str()));
    return static_cast<bool>(element);
}

// Removes the definitions of `data` stored before `taken` (in the order they are stored).
void takeBackBefore(nl::ITransaction* transaction, const ModuleData& data, const DefinitionData* taken)
{
    // The lists have to be walked in the order store uses, functions before materials. With
    // functions f1, f2 and materials m1, m2, a clash at m1 removes f1 and f2 and stops.
    for (const auto* list : {&data.functions, &data.materials})
        for (const auto& def : *list) {
            // The element under this name belongs to someone else and must stay, so the walk ends
            // before the removal.
            if (def.get() == taken)
                return;
            transaction->remove(def->dbName.c_str());
        }
}

} // namespace

// Both are kept as references and have to outlive the importer.
ModuleImporter::ModuleImporter(ModuleLoader& loader, RuntimeBridge& bridge) : m_loader(loader), m_bridge(bridge) {}

void ModuleImporter::report(const Diagnostics& diags, nl::IMdl_execution_context* context)
{
    for (const Diagnostic& d : diags.all()) {
        const auto kind = d.kind == MessageKind::ImportExport ? nl::IMessage::MSG_IMP_EXP : nl::IMessage::MSG_COMPILER_CORE;
        const auto severity = d.severity == Severity::Error     ? mi::base::MESSAGE_SEVERITY_ERROR
                              : d.severity == Severity::Warning ? mi::base::MESSAGE_SEVERITY_WARNING
                                                                : mi::base::MESSAGE_SEVERITY_INFO;
        // A file without a line still gives a position; a diagnostic with neither, such as an
        // invalid name passed to the loader, goes out without one.
        if (d.pos.line > 0 || !d.file.empty()) {
            const SourcePosition pos{d.file, static_cast<mi::Uint32>(d.pos.line), static_cast<mi::Uint32>(d.pos.column)};
            mdlrt::report(context, kind, severity, 0, d.message, &pos);
        } else {
            mdlrt::report(context, kind, severity, 0, d.message);
        }
    }
}

int ModuleImporter::importModule(nl::ITransaction* transaction, const std::string& mdlName,
                                 nl::IMdl_execution_context* context, const ConvertedDefinitions& converted)
{
    if (!transaction) {
        mdlrt::report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_ERROR, -1, "invalid transaction");
        return -1;
    }
    // An invalid name is not refused here: it falls through to the loader, whose diagnostic then
    // reaches the context.
    if (ModuleLoader::isValidModuleName(mdlName)) {
        const std::string dbName = "mdl" + mdlName;
        const mi::Sint32 type = transaction->get_element_type(dbName.c_str());
        if (type == nl::ELEMENT_TYPE_MODULE)
            return 1;
        // Type 0 means the name is free. Any other type than a module cannot be replaced, so the
        // import ends before the loader does any work.
        if (type != 0) {
            mdlrt::report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_ERROR, -9,
                          "cannot load module '" + mdlName + "': the name '" + dbName + "' is taken by another element");
            return -1;
        }
    }
    Diagnostics diags;
    const SemanticModule* module = m_loader.load(mdlName, diags);
    // Reported before the result is looked at, so that warnings of a successful load reach the
    // context as well.
    report(diags, context);
    if (!module)
        return -1;
    if (!storeBuiltins(transaction, context))
        return -1;
    return storeWithImports(transaction, *module, context, converted) ? 0 : -1;
}

CheckedDefinition ModuleImporter::converter(ConvertedDefinitions& into)
{
    // The returned function refers to this importer and to `into`, so both must outlive the check
    // it is given to. Entries are keyed by the definition's address and can be matched just as
    // long as the module lives. The conversion has to come before the resets, which drop the body
    // it is made from.
    return [this, &into](SemanticDefinition& definition) {
        into.emplace(&definition, m_bridge.definition(definition));
        // What later declarations read stays: the parameters (a variant copies its base's)
        // and the kind of body.
        definition.body.reset();
        definition.extras.reset();
        definition.annotations = AnnotationList();
    };
}

bool ModuleImporter::storeBuiltins(nl::ITransaction* transaction, nl::IMdl_execution_context* context)
{
    return present(transaction, m_loader.builtins()->dbName) || store(transaction, *m_loader.builtins(), context);
}

bool ModuleImporter::storeWithImports(nl::ITransaction* transaction, const SemanticModule& module,
                                      nl::IMdl_execution_context* context, const ConvertedDefinitions& converted)
{
    // Also ends the walk for shared imports: if a imports b and c, and both import d, the second
    // visit to d returns here.
    if (present(transaction, module.dbName))
        return true;
    // `converted` is not handed down, since it holds definitions of the outer module alone;
    // imports are converted from their full bodies.
    for (const SemanticModule* imported : module.imports)
        if (!storeWithImports(transaction, *imported, context))
            return false;
    return store(transaction, module, context, converted);
}

bool ModuleImporter::store(nl::ITransaction* transaction, const SemanticModule& module, nl::IMdl_execution_context* context,
                           const ConvertedDefinitions& converted)
{
    const ModuleData data = m_bridge.module(module, converted);
    // An element that could not be made counts as result -1 and takes the same failure path as a
    // refused store.
    const auto storeAs = [&](const InterfaceHandle& element, const std::string& name) {
        return element ? transaction->store(element.get(), name.c_str()) : -1;
    };
    const auto fail = [&](const std::string& name, mi::Sint32 result) {
        mdlrt::report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_ERROR, result,
                      "cannot store '" + name + "' (" + std::to_string(result) + ")");
        return false;
    };
    // A name taken by another element would leave the module half stored: the definitions
    // stored before it are taken back. (A check of every name before the first store looked
    // each of a large module's names up once more.)
    for (const auto* list : {&data.functions, &data.materials})
        for (const auto& def : *list) {
            const mi::Sint32 result = storeAs(makeDefinition(def), def->dbName);
            if (result == -9) {
                takeBackBefore(transaction, data, def.get());
                mdlrt::report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_ERROR, -9,
                              "cannot store module '" + module.mdlName + "': the name '" + def->dbName + "' is taken");
                return false;
            }
            // Nothing is taken back for other results; the definitions stored so far go when the
            // caller aborts the transaction.
            if (result != 0)
                return fail(def->dbName, result);
        }
    // Stored last, because storeWithImports skips everything below a module element it can see.
    // Stored earlier, it could vouch for definitions that are not there.
    const mi::Sint32 result = storeAs(makeModule(data, RuntimeBridge::conversionCost), module.dbName);
    return result == 0 || fail(module.dbName, result);
}

} // namespace mdlrt::lang

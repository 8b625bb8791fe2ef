/*
 * Wraps one module of the SDK database, known by its database name, and hands out wrappers for its
 * materials and functions. No SDK handle is kept between calls: a method that needs the module
 * opens a short read transaction, copies what it needs and lets go. Definition wrappers are built
 * on first use and cached by database name, with flags recording which lists are loaded. load()
 * fetches the imported modules first and the definitions after them. The lookups for functions add
 * rules for the built-ins, for versioned names and for overloads.
 */
#include "mdl/sdk/MDLModule.h"

#include "mdl/sdk/Definition.h"
#include "mdl/sdk/DefinitionAccess.h"
#include "mdl/sdk/IRayContext.h"
#include "mdl/sdk/MDLModuleMgr.h"
#include "mdl/sdk/QualifiedNames.h"
#include "mdl/sdk/TransactionGuard.h"

namespace Zelk::IRay {

namespace {

// The module read in a transaction of the current scope; committed when it goes.
struct ModuleRead
{
    // Declared before the module handle, so that it is destroyed after it: the handle must be
    // released before the transaction ends.
    TransactionGuard transaction;
    mi::base::Handle<const mi::neuraylib::IModule> module;

    ModuleRead(Context* context, const std::string& dbName)
        : transaction(TransactionGuard::ofCurrentScope(context))
    {
        if (transaction)
            module = mi::base::Handle<const mi::neuraylib::IModule>(
                transaction->access<mi::neuraylib::IModule>(dbName.c_str()));
    }

    // False both when no transaction could be opened and when the database holds no such module.
    explicit operator bool() const { return module.is_valid_interface(); }
};

// Collects the names of one kind of definition: `count` is the IModule method that gives their
// number, `read` fetches the name at an index. The names are copied as database names, so they
// outlive the transaction; null names are skipped.
template <typename Read>
std::vector<std::string> readNames(Context* context, const std::string& dbName, mi::Size (mi::neuraylib::IModule::*count)() const,
                                   Read read)
{
    std::vector<std::string> names;
    const ModuleRead module(context, dbName);
    if (!module)
        return names;
    const mi::Size total = ((*module.module).*count)();
    names.reserve(total);
    for (mi::Size i = 0; i < total; ++i)
        if (const char* name = read(*module.module, i))
            names.push_back(toDBName(name));
    return names;
}

} // namespace

// The comparison uses dbName and not the parameter, which has been moved from by then.
MDLModule::MDLModule(Context* owner, std::string name)
    : context(owner), dbName(std::move(name)), builtins(dbName == getBuiltinsDBName())
{
}

// The wrapper's end is also the module's end in the database, so whoever drops the last reference
// to it removes the module. The check runs in a transaction of its own that is closed before the
// removing one opens.
MDLModule::~MDLModule()
{
    if (!exists())
        return;
    TransactionGuard transaction = context->createTransaction();
    if (transaction)
        transaction->remove(dbName.c_str(), false);
}

std::string MDLModule::getBuiltinsDBName()
{
    return toDBName("<builtins>");
}

bool MDLModule::exists() const
{
    return bool(ModuleRead(context, dbName));
}

// Fails only when the database lacks the module. Imports come before the definitions, so the
// modules they name have been requested by the time the definition wrappers are built.
bool MDLModule::load()
{
    if (!exists()) {
        context->log("IRay module '" + dbName + "' do not exist", 1);
        return false;
    }
    loadImports();
    // Iterates over a copy, so a change to the import list during getModule() cannot invalidate
    // the loop. Without a manager the imports are merely listed.
    if (const std::shared_ptr<MDLModuleMgr> modules = context->getMDLModuleMgr())
        for (const std::string& import : std::vector<std::string>(imports))
            modules->getModule(import);
    loadMaterialDefinitions();
    loadFunctionDefinitions();
    loaded |= TypesLoaded;
    return true;
}

void MDLModule::loadImports()
{
    const ModuleRead module(context, dbName);
    if (!module)
        return;
    for (mi::Size i = 0; i < module.module->get_import_count(); ++i)
        if (const char* name = module.module->get_import(i))
            imports.push_back(toDBName(name));
    // The built-ins also count "mdl::tex" as an import, so load() requests it like the others.
    if (builtins)
        imports.push_back(toDBName("mdl::tex"));
}

void MDLModule::loadMaterialDefinitions()
{
    if (loaded & MaterialsLoaded)
        return;
    // Set before the wrappers are built, so a nested call returns at once instead of starting
    // over.
    loaded |= MaterialsLoaded;
    materialDefinitions.clear();
    const auto names = readNames(context, dbName, &mi::neuraylib::IModule::get_material_count,
                                 [](const mi::neuraylib::IModule& module, mi::Size i) { return module.get_material(i); });
    for (const std::string& name : names)
        materialDefinitions.insert(name, std::make_shared<MaterialDefinition>(this, name));
}

void MDLModule::loadFunctionDefinitions()
{
    if (loaded & FunctionsLoaded)
        return;
    loaded |= FunctionsLoaded;
    functionDefinitions.clear();
    const auto names = readNames(context, dbName, &mi::neuraylib::IModule::get_function_count,
                                 [](const mi::neuraylib::IModule& module, mi::Size i) { return module.get_function(i); });
    for (const std::string& name : names)
        functionDefinitions.insert(name, std::make_shared<FunctionDefinition>(this, name));
}

const MDLModule::MaterialList& MDLModule::getMaterialDefinitions()
{
    loadMaterialDefinitions();
    return materialDefinitions.getAll();
}

// Takes the name as it is, without the mapping that toLookupName() does for functions, and answers
// null when nothing is found.
std::shared_ptr<MaterialDefinition> MDLModule::getMaterialDefinition(const std::string& name)
{
    loadMaterialDefinitions();
    const MaterialList& found = materialDefinitions.find(name);
    return found.empty() ? nullptr : found.front();
}

const MDLModule::FunctionList& MDLModule::getFunctionDefinitions()
{
    loadFunctionDefinitions();
    return functionDefinitions.getAll();
}

// For the built-ins the module part of a name is dropped and the rest turned into a database name;
// in other modules the name is already the key.
std::string MDLModule::toLookupName(const std::string& name) const
{
    return builtins ? toDBName(getSimpleName(name)) : name;
}

// Judges by the name alone, without the database. The built-ins also answer for names whose module
// part is "mdl".
bool MDLModule::ownsName(const std::string& name) const
{
    const std::string module = getModuleDBName(name);
    return module == dbName || (builtins && module == "mdl");
}

// Unlike ownsName(), asks the database which module the definition belongs to. Without a
// transaction the answer is no.
bool MDLModule::ownsDefinition(const Definition& definition) const
{
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
    if (!transaction)
        return false;
    const DefinitionAccess access(transaction.get(), definition.getDBName().c_str());
    const char* module = access.getModuleName();
    return module && dbName == module;
}

// Searches only what is already cached: being const, it does not load the definitions. When
// several share the key, the first is returned.
std::shared_ptr<FunctionDefinition> MDLModule::getFunctionDefinition(const std::string& name) const
{
    if (!ownsName(name))
        return nullptr;
    const FunctionList& found = functionDefinitions.find(toLookupName(name));
    return found.empty() ? nullptr : found.front();
}

// Appends to `out` and keeps what is there. The cached definitions are tried by exact key, then by
// key without version suffix, and last the SDK is asked for overloads. The result tells whether
// the lookup could be carried out, so true may come with nothing added.
bool MDLModule::findFunctionDefinitions(const std::string& name, FunctionList& out)
{
    if (!ownsName(name))
        return false;
    const std::string key = toLookupName(name);
    if (const FunctionList& found = functionDefinitions.find(key); !found.empty()) {
        out.reserve(out.size() + found.size());
        out.insert(out.end(), found.begin(), found.end());
        return true;
    }
    // A full signature without a version also finds definitions that differ from it only by their
    // version suffix. Those that carry no suffix were covered by the exact search.
    if (hasSignature(key)) {
        FunctionList versioned;
        for (const auto& definition : functionDefinitions.getAll())
            if (getVersionSuffix(definition->getDBName(), nullptr) &&
                removeVersionSuffix(definition->getDBName(), nullptr) == key)
                versioned.push_back(definition);
        if (!versioned.empty()) {
            out.insert(out.end(), versioned.begin(), versioned.end());
            return true;
        }
    }
    const ModuleRead module(context, dbName);
    if (!module)
        return false;
    if (module.module->get_function_count() == 0)
        return true;
    const mi::base::Handle<const mi::IArray> overloads(module.module->get_function_overloads(key.c_str()));
    if (!overloads)
        return false;
    // The overload names are resolved through the cache, which has to be filled first.
    loadFunctionDefinitions();
    for (mi::Size i = 0; i < overloads->get_length(); ++i) {
        const mi::base::Handle<const mi::IString> overload(overloads->get_element<mi::IString>(i));
        if (!overload)
            continue;
        const FunctionList& found = functionDefinitions.find(toDBName(overload->get_c_str()));
        out.insert(out.end(), found.begin(), found.end());
    }
    return true;
}

// Drops the success flag: an empty list may mean a foreign name, a failed read or simply no match.
MDLModule::FunctionList MDLModule::findFunctionDefinitions(const std::string& name)
{
    FunctionList result;
    findFunctionDefinitions(name, result);
    return result;
}

bool MDLModule::getFileName(std::string& out) const
{
    const ModuleRead module(context, dbName);
    const char* file = module ? module.module->get_filename() : nullptr;
    if (!file)
        return false;
    // Copied while the module is still held, since the text belongs to the SDK.
    out = file;
    return true;
}

bool MDLModule::isStandardModule() const
{
    const ModuleRead module(context, dbName);
    return module && module.module->is_standard_module();
}

MDLModule::FunctionList MDLModule::findOverloads(const std::string& name, const OverloadFilter& filter)
{
    return searchOverloads(toLookupName(name), filter);
}

MDLModule::FunctionList MDLModule::findOverloads(const FunctionDefinition& definition, const OverloadFilter& filter)
{
    // Without its signature the name stands for the whole overload set, the given definition
    // included.
    return searchOverloads(toDBName(removeSignature(definition.getDBName())), filter);
}

// Gives either the complete set of matching overloads or an empty list. An overload that cannot be
// read, or that does not match exactly one cached wrapper, voids the result, because a partial
// list would look complete.
MDLModule::FunctionList MDLModule::searchOverloads(const std::string& name, const OverloadFilter& filter)
{
    FunctionList result;
    if (!ownsName(name))
        return result;
    const ModuleRead module(context, dbName);
    if (!module)
        return result;
    const mi::base::Handle<const mi::IArray> overloads(module.module->get_function_overloads(name.c_str()));
    if (!overloads || overloads->get_length() == 0)
        return result;
    loadFunctionDefinitions();
    result.reserve(overloads->get_length());
    for (mi::Size i = 0; i < overloads->get_length(); ++i) {
        const mi::base::Handle<const mi::IString> overload(overloads->get_element<mi::IString>(i));
        const char* overloadName = overload ? overload->get_c_str() : nullptr;
        const DefinitionAccess access(module.transaction.get(), overloadName);
        // A list that cannot be trusted is no answer at all.
        if (!access.isValid())
            return {};
        // With overloads of 1, 2 and 2 parameters and a filter for 2, the last two remain.
        // Filtered ones are skipped before the cache is consulted, so a missing wrapper for them
        // does no harm.
        if (filter.checkParameterCount && access.getParameterCount() != filter.parameterCount)
            continue;
        const FunctionList& found = functionDefinitions.find(toDBName(overloadName));
        if (found.size() != 1)
            return {};
        result.push_back(found.front());
    }
    result.shrink_to_fit();
    return result;
}

} // namespace Zelk::IRay

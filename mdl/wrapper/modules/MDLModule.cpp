/*
 * Wraps one module of the runtime's database and hands out its types, materials and functions.
 * Names are read in short transactions, and the wrappers made from them are kept in indexes that
 * are filled once, at load or at the first request. Overload searches let the runtime list the
 * candidates, test them against the caller's filter, and map the surviving names back to the
 * wrappers in the index. Every read goes through the live context, which turns null once the
 * context is gone. When the module is destroyed, its element leaves the database and the
 * definition wrappers are told.
 */
#include "mdl/wrapper/modules/MDLModule.h"

#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/DefinitionAccess.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/modules/ModuleSearchReport.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/database/TransactionGuard.h"

namespace Zelk::IRay {

namespace {

// The module read in a transaction of the current scope; committed when it goes.
struct ModuleRead
{
    // Declared before the module handle, since members are destroyed in reverse order: the handle
    // has to be released before the transaction ends.
    TransactionGuard transaction;
    mi::base::Handle<const mi::neuraylib::IModule> module;

    ModuleRead(Context* context, const std::string& dbName)
        : transaction(TransactionGuard::ofCurrentScope(context))
    {
        if (transaction)
            module = mi::base::Handle<const mi::neuraylib::IModule>(
                transaction->access<mi::neuraylib::IModule>(dbName.c_str()));
    }

    explicit operator bool() const { return module.is_valid_interface(); }
};

using NameCount = mi::Size (mi::neuraylib::IModule::*)() const;
using NameAt = const char* (mi::neuraylib::IModule::*)(mi::Size) const;

// The pointers to member functions let functions and materials share this loop. The transaction
// stays open while visit runs, and entries without a name are passed over.
void visitNames(Context* context, const std::string& dbName, NameCount count, NameAt nameAt,
                const std::function<void(const std::string&)>& visit)
{
    const ModuleRead module(context, dbName);
    if (!module)
        return;
    const mi::Size total = ((*module.module).*count)();
    for (mi::Size i = 0; i < total; ++i)
        if (const char* name = ((*module.module).*nameAt)(i))
            visit(toDBName(name));
}

// Collects copies of the names, so the transaction is already closed when the caller starts to
// work with them.
std::vector<std::string> readNames(Context* context, const std::string& dbName, NameCount count, NameAt nameAt)
{
    std::vector<std::string> names;
    visitNames(context, dbName, count, nameAt, [&names](const std::string& name) { names.push_back(name); });
    return names;
}

// Different rules out one overload, while Broken makes the whole search give up with an empty
// list.
enum class TypeMatch { Equal, Different, Broken };

// Whether the definition has every wanted parameter with the same type; Broken when the
// definition's types cannot be read at all. Types are compared without their aliases
// (the runtime's modifier alias has no name, ours may), and the modifiers apart: a
// uniform parameter takes its base type and a uniform one, never a varying one.
TypeMatch matchParameterTypes(const mi::neuraylib::IType_factory& types, const DefinitionAccess& access,
                              const mi::neuraylib::IType_list& wanted)
{
    const mi::base::Handle<const mi::neuraylib::IType_list> parameters(access.getParameterTypes());
    if (!parameters)
        return TypeMatch::Broken;
    // Only the wanted parameters are checked, by name and not by position. Wanting just a float
    // "a" therefore also matches a function that takes a float "a" and an int "b"; the separate
    // parameter count filter is what excludes it.
    for (mi::Size i = 0; i < wanted.get_size(); ++i) {
        const char* name = wanted.get_name(i);
        const mi::base::Handle<const mi::neuraylib::IType> type(wanted.get_type(i));
        if (!type)
            return TypeMatch::Broken;
        const mi::base::Handle<const mi::neuraylib::IType> actual(name ? parameters->get_type(name) : nullptr);
        if (!actual)
            return TypeMatch::Different;
        const mi::base::Handle<const mi::neuraylib::IType> plainActual(actual->skip_all_type_aliases());
        const mi::base::Handle<const mi::neuraylib::IType> plainWanted(type->skip_all_type_aliases());
        if (!plainActual || !plainWanted)
            return TypeMatch::Broken;
        if (types.compare(plainActual.get(), plainWanted.get()) != 0)
            return TypeMatch::Different;
        // The modifiers are read from the types with their aliases still on, because skipping the
        // aliases drops them. A parameter that is not uniform accepts every modifier here.
        if ((actual->get_all_type_modifiers() & mi::neuraylib::IType::MK_UNIFORM)
            && (type->get_all_type_modifiers() & mi::neuraylib::IType::MK_VARYING))
            return TypeMatch::Different;
    }
    return TypeMatch::Equal;
}

} // namespace

// The owner must not be null, as its lifetime token is taken here. The test for builtins reads the
// member dbName, the argument having been moved from, so dbName has to be declared before
// builtins.
MDLModule::MDLModule(Context* owner, std::string name)
    : context(owner), contextLifetime(owner->lifetime()), dbName(std::move(name)), builtins(dbName == getBuiltinsDBName())
{
}

MDLModule::~MDLModule()
{
    // If the element could not be removed, its definitions are still in the database, and the
    // early returns leave their wrappers untold. A module left to the database's end skips the
    // removal but still tells them.
    if (!leftToDatabaseEnd) {
        if (!liveContext() || !exists())
            return;
        TransactionGuard transaction = context->createTransaction();
        if (!transaction || transaction->remove(dbName.c_str(), false) != 0)
            return;
    }
    // Its definitions went with it: a transaction per definition would find nothing to remove.
    for (const std::shared_ptr<FunctionDefinition>& function : functionDefinitions.getAll())
        if (function)
            function->elementRemovedWithModule();
    for (const std::shared_ptr<MaterialDefinition>& material : materialDefinitions.getAll())
        if (material)
            material->elementRemovedWithModule();
}

void MDLModule::leaveToDatabaseEnd()
{
    // From here on the destructor opens no transaction and takes the element as going with the
    // database.
    leftToDatabaseEnd = true;
}

// The raw context pointer may outlive its context. The lifetime token tells whether it may still
// be followed, so code that can run late asks here instead of using the member directly.
Context* MDLModule::liveContext() const
{
    return contextLifetime.expired() ? nullptr : context;
}

std::string MDLModule::getBuiltinsDBName()
{
    return toDBName("<builtins>");
}

bool MDLModule::exists() const
{
    return bool(ModuleRead(liveContext(), dbName));
}

// Works in a fixed order: the element must exist, then the imports are recorded and their modules
// requested, then the definitions are wrapped if asked for, and the types come last. It returns
// false only when the element cannot be read.
bool MDLModule::load(bool wrapDefinitions)
{
    if (!exists()) {
        // A file that is there did not compile (the compiler said why): it is not missing.
        const std::shared_ptr<MDLModuleMgr> modules = context->getMDLModuleMgr();
        const bool compiled = modules && findModuleFile(*modules, dbName).has_value();
        context->log("IRay module '" + dbName + (compiled ? "' does not compile" : "' do not exist"), 1);
        return false;
    }
    loadImports();
    // The loop walks a copy of the list, so it stays valid even if requesting another module leads
    // back to this one.
    if (const std::shared_ptr<MDLModuleMgr> modules = context->getMDLModuleMgr())
        for (const std::string& import : std::vector<std::string>(imports))
            modules->getModule(import);
    // When this is skipped, the accessors wrap the definitions at their first request.
    if (wrapDefinitions) {
        loadMaterialDefinitions();
        loadFunctionDefinitions();
    }
    loadTypes();
    return true;
}

void MDLModule::loadTypes()
{
    if (loaded.load(std::memory_order_relaxed) & TypesLoaded)
        return;
    // The bit has to be set before the list is filled. addType asks hasType, which goes through
    // getType back into this method, and without the bit that would recurse without end.
    loaded.fetch_or(TypesLoaded, std::memory_order_relaxed);
    if (builtins) {
        registerBuiltinTypes();
        return;
    }
    // Read from the runtime so that descriptions list every declared type, also those
    // that no conversion has met yet.
    for (const std::shared_ptr<MDLTypeBase>& type : readModuleTypes(liveContext(), dbName))
        addType(type);
}

void MDLModule::registerBuiltinTypes()
{
    // Each call makes four new type objects, in the order boolean, integer, float, double; the
    // matrix loop below relies on that order.
    const auto scalars = [] {
        return std::vector<std::shared_ptr<MDLTypeBase>>{MDLTypeBoolean::create(), MDLTypeInteger::create(),
                                                  MDLTypeFloat::create(), MDLTypeDouble::create()};
    };
    for (const std::shared_ptr<MDLTypeBase>& scalar : scalars())
        addType(scalar);
    addType(MDLTypeString::create());
    // Each vector and matrix family shares a fresh element type of its own.
    for (const std::shared_ptr<MDLTypeBase>& element : scalars())
        for (std::uint64_t size = 2; size <= 4; ++size)
            addType(MDLTypeVector::create(element, size));
    // Positions 2 and 3 are float and double. With 2 to 4 columns and 2 to 4 rows each has nine
    // matrices, eighteen in all.
    for (const std::shared_ptr<MDLTypeBase>& element : {scalars()[2], scalars()[3]})
        for (std::uint64_t columns = 2; columns <= 4; ++columns)
            for (std::uint64_t rows = 2; rows <= 4; ++rows)
                addType(MDLTypeMatrix::create(element, columns, rows));
    addType(MDLTypeLightProfileReference::create());
    addType(MDLTypeBSDFMeasurementReference::create());
    // The shapes are walked as plain integers with both ends included, so each value from Shape2D
    // to ShapePtex gets a texture type.
    for (std::int32_t shape = MDLTypeTextureReference::Shape2D; shape <= MDLTypeTextureReference::ShapePtex; ++shape)
        addType(MDLTypeTextureReference::create(shape));
    addType(MDLTypeEDF::create());
    addType(MDLTypeVDF::create());
    addType(MDLTypeBSDF::create());
    addType(MDLTypeHairBSDF::create());
    addType(MDLTypeCall::create());
    addType(MDLTypeParameterReference::create());
}

const MDLModule::TypeList& MDLModule::getTypes()
{
    loadTypes();
    return types.getAll();
}

std::shared_ptr<MDLTypeBase> MDLModule::getType(const std::string& name)
{
    loadTypes();
    const TypeList& found = types.find(toLookupName(name));
    return found.empty() ? nullptr : found.front();
}

bool MDLModule::hasType(const std::string& name)
{
    return getType(name) != nullptr;
}

// The first type registered under a name stays and later ones are dropped. As the check loads the
// module's own types first, a type added from outside cannot take the place of a declared one.
void MDLModule::addType(const std::shared_ptr<MDLTypeBase>& type)
{
    if (!type || hasType(type->getName()))
        return;
    types.insert(toLookupName(type->getName()), type);
}

void MDLModule::loadImports()
{
    const ModuleRead module(liveContext(), dbName);
    if (!module)
        return;
    for (mi::Size i = 0; i < module.module->get_import_count(); ++i)
        if (const char* name = module.module->get_import(i))
            imports.push_back(toDBName(name));
    // The builtins module gets this import in addition to those the runtime reports.
    if (builtins)
        imports.push_back(toDBName("mdl::tex"));
}

// Fills one index once, even when several threads ask together. The bit is tested without the lock
// first, so that later calls cost one atomic read, and again under the lock, because another
// thread may have filled the index while this one waited.
template <typename Index>
void MDLModule::loadDefinitions(LoadedBits bit, Index& index,
                                std::vector<std::string> (MDLModule::*readNames)() const) const
{
    if (loaded.load(std::memory_order_acquire) & bit)
        return;
    const std::lock_guard lock(definitionsLoading);
    if (loaded.load(std::memory_order_relaxed) & bit)
        return;
    using Definition = typename Index::Item::element_type;
    index.clear();
    // The names are complete before the first wrapper is made, so the read's transaction is not
    // held open during the wrapping.
    std::vector<std::string> names = (this->*readNames)();
    index.reserve(names.size());
    for (std::string& name : names)
        index.insert(std::make_shared<Definition>(context, std::move(name)));
    // Set last and with release order: a thread that sees the bit through the acquire load above
    // also sees the filled index. Setting it earlier would let readers into a half-filled one.
    loaded.fetch_or(bit, std::memory_order_release);
}

void MDLModule::loadMaterialDefinitions() const
{
    loadDefinitions(MaterialsLoaded, materialDefinitions, &MDLModule::readMaterialNames);
}

std::vector<std::string> MDLModule::readFunctionNames() const
{
    return readNames(liveContext(), dbName, &mi::neuraylib::IModule::get_function_count, &mi::neuraylib::IModule::get_function);
}

std::vector<std::string> MDLModule::readMaterialNames() const
{
    return readNames(liveContext(), dbName, &mi::neuraylib::IModule::get_material_count, &mi::neuraylib::IModule::get_material);
}

// Gives the names without making wrappers or filling the index, for callers that need nothing
// more.
void MDLModule::visitFunctionNames(const std::function<void(const std::string&)>& visit) const
{
    visitNames(liveContext(), dbName, &mi::neuraylib::IModule::get_function_count, &mi::neuraylib::IModule::get_function, visit);
}

void MDLModule::visitMaterialNames(const std::function<void(const std::string&)>& visit) const
{
    visitNames(liveContext(), dbName, &mi::neuraylib::IModule::get_material_count, &mi::neuraylib::IModule::get_material, visit);
}

void MDLModule::loadFunctionDefinitions() const
{
    loadDefinitions(FunctionsLoaded, functionDefinitions, &MDLModule::readFunctionNames);
}

const MDLModule::MaterialList& MDLModule::getMaterialDefinitions()
{
    loadMaterialDefinitions();
    return materialDefinitions.getAll();
}

// The name has to be the database name as the index holds it; no conversion is made here. Of
// several entries the first is returned.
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

// Names for the builtins module lose their qualification before they become a key. For other
// modules the name passes unchanged, so it must already be a database name.
std::string MDLModule::toLookupName(const std::string& name) const
{
    return builtins ? toDBName(getSimpleName(name)) : name;
}

// The builtins module also answers for names whose module part comes out as "mdl".
bool MDLModule::ownsName(const std::string& name) const
{
    const std::string module = getModuleDBName(name);
    return module == dbName || (builtins && module == "mdl");
}

// The runtime is asked which module the definition belongs to, instead of reading it from the
// definition's name. Without a transaction the answer is no.
bool MDLModule::ownsDefinition(const Definition& definition) const
{
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(liveContext());
    if (!transaction)
        return false;
    const DefinitionAccess access(transaction.get(), definition.getDBName().c_str());
    const char* module = access.getModuleName();
    return module && dbName == module;
}

std::shared_ptr<FunctionDefinition> MDLModule::getFunctionDefinition(const std::string& name) const
{
    if (!ownsName(name))
        return nullptr;
    loadFunctionDefinitions();
    const FunctionList& found = functionDefinitions.find(toLookupName(name));
    return found.empty() ? nullptr : found.front();
}

// Tries three ways in turn and stops at the first that finds something: the exact key, then
// versioned definitions that equal the key once their suffix is taken off, then the overloads the
// runtime lists for the key. The second way is open only to names with a signature.
MDLModule::FunctionList MDLModule::findFunctionDefinitions(const std::string& name)
{
    if (!ownsName(name))
        return {};
    const std::string key = toLookupName(name);
    loadFunctionDefinitions();
    if (const FunctionList& found = functionDefinitions.find(key); !found.empty())
        return found;
    FunctionList result;
    if (hasSignature(key)) {
        for (const auto& definition : functionDefinitions.getAll())
            if (getVersionSuffix(definition->getDBName()) && removeVersionSuffix(definition->getDBName()) == key)
                result.push_back(definition);
        if (!result.empty())
            return result;
    }
    const ModuleRead module(liveContext(), dbName);
    if (!module || module.module->get_function_count() == 0)
        return {};
    const mi::base::Handle<const mi::IArray> overloads(module.module->get_function_overloads(key.c_str()));
    for (mi::Size i = 0; overloads && i < overloads->get_length(); ++i) {
        const mi::base::Handle<const mi::IString> overload(overloads->get_element<mi::IString>(i));
        if (!overload)
            continue;
        // The runtime returns names only; each is looked up in the index, and one without a
        // wrapper adds nothing.
        const FunctionList& found = functionDefinitions.find(toDBName(overload->get_c_str()));
        result.insert(result.end(), found.begin(), found.end());
    }
    return result;
}

std::optional<std::string> MDLModule::getFileName() const
{
    const ModuleRead module(liveContext(), dbName);
    const char* file = module ? module.module->get_filename() : nullptr;
    // The text belongs to the module element, so it is copied into the result while the module is
    // still open.
    return file ? std::optional<std::string>(file) : std::nullopt;
}

bool MDLModule::isStandardModule() const
{
    const ModuleRead module(liveContext(), dbName);
    return module && module.module->is_standard_module();
}

// Needs the runtime's export interface and factory, which come from an IRayContext; another kind
// of context, or one that is gone, makes the cast null and the export fail.
bool MDLModule::exportToFile(const std::string& path) const
{
    auto* sdkContext = dynamic_cast<IRayContext*>(liveContext());
    if (!sdkContext)
        return false;
    const auto impexp = mi::base::make_handle_dup(sdkContext->getImpexpApi());
    const auto factory = mi::base::make_handle_dup(sdkContext->getMdlFactory());
    if (!impexp || !factory)
        return false;
    const mi::base::Handle<mi::neuraylib::IMdl_execution_context> executionContext(factory->create_execution_context());
    if (!executionContext)
        return false;
    // Has the resources the module refers to exported along with it.
    executionContext->set_option("bundle_resources", true);
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(sdkContext);
    return transaction && impexp->export_module(transaction.get(), dbName.c_str(), path.c_str(), executionContext.get()) == 0;
}

MDLModule::FunctionList MDLModule::findOverloads(const std::string& name, const OverloadFilter& filter)
{
    return searchOverloads(toLookupName(name), filter);
}

MDLModule::FunctionList MDLModule::findOverloads(const FunctionDefinition& definition, const OverloadFilter& filter)
{
    // Taking the signature off leaves the name that all overloads share, so for f(float) the
    // search covers each f of the module, the given definition included.
    return searchOverloads(toDBName(removeSignature(definition.getDBName())), filter);
}

// Null both when no wrapper has the name and when several do, so a caller never gets an arbitrary
// one of them.
std::shared_ptr<FunctionDefinition> MDLModule::uniqueFunction(const char* overloadName) const
{
    loadFunctionDefinitions();
    const FunctionList& found = functionDefinitions.find(toDBName(overloadName));
    return found.size() == 1 ? found.front() : nullptr;
}

// An empty result can mean that nothing matched or that something could not be read; the two are
// not told apart. The module's transaction stays open for the whole search, as the type factory
// and each definition access work in it.
MDLModule::FunctionList MDLModule::searchOverloads(const std::string& name, const OverloadFilter& filter)
{
    FunctionList result;
    if (!ownsName(name))
        return result;
    auto* sdkContext = dynamic_cast<IRayContext*>(liveContext());
    const ModuleRead module(sdkContext, dbName);
    if (!sdkContext || !module)
        return result;
    const mi::base::Handle<mi::neuraylib::IType_factory> types = sdkContext->createTypeFactory(module.transaction.get());
    if (!types)
        return result;
    const mi::base::Handle<const mi::IArray> overloads(module.module->get_function_overloads(name.c_str()));
    if (!overloads || overloads->get_length() == 0)
        return result;
    loadFunctionDefinitions();
    // The wanted types are converted once, before the loop.
    mi::base::Handle<const mi::neuraylib::IType> wantedReturn;
    // A return type that is asked for but absent or not convertible ends the search, rather than
    // being treated as no filter.
    if (filter.checkReturnType) {
        wantedReturn = mi::base::Handle<const mi::neuraylib::IType>(
            filter.returnType ? Context::convertType(types.get(), *filter.returnType) : nullptr);
        if (!wantedReturn)
            return result;
    }
    mi::base::Handle<mi::neuraylib::IType_list> wantedParameters;
    if (filter.checkParameterTypes) {
        wantedParameters = mi::base::Handle<mi::neuraylib::IType_list>(types->create_type_list());
        if (!wantedParameters)
            return result;
        // One parameter type that cannot be converted ends the search too: leaving it out would
        // let overloads through that do not meet the filter.
        for (const auto& [parameter, type] : filter.parameterTypes) {
            const mi::base::Handle<const mi::neuraylib::IType> converted(
                type ? Context::convertType(types.get(), *type) : nullptr);
            if (!converted)
                return result;
            wantedParameters->add_type(parameter.c_str(), converted.get());
        }
    }
    result.reserve(overloads->get_length());
    for (mi::Size i = 0; i < overloads->get_length(); ++i) {
        const mi::base::Handle<const mi::IString> overload(overloads->get_element<mi::IString>(i));
        const char* overloadName = overload ? overload->get_c_str() : nullptr;
        const DefinitionAccess access(module.transaction.get(), overloadName);
        // A list that cannot be trusted is no answer at all.
        if (!access.isValid())
            return {};
        // The count is compared first because it needs no type to be read.
        if (filter.checkParameterCount && access.getParameterCount() != filter.parameterCount)
            continue;
        if (filter.checkReturnType) {
            const mi::base::Handle<const mi::neuraylib::IType> returned(access.getReturnType());
            if (!returned)
                return {};
            if (types->compare(returned.get(), wantedReturn.get()) != 0)
                continue;
        }
        if (filter.checkParameterTypes) {
            const TypeMatch match = matchParameterTypes(*types, access, *wantedParameters);
            if (match == TypeMatch::Broken)
                return {};
            if (match == TypeMatch::Different)
                continue;
        }
        // The overload passed the filter, so lacking exactly one wrapper for it voids the whole
        // list instead of shortening it.
        const std::shared_ptr<FunctionDefinition> wrapper = uniqueFunction(overloadName);
        if (!wrapper)
            return {};
        result.push_back(wrapper);
    }
    // Room was reserved for every overload; what the filter left unused is given back.
    result.shrink_to_fit();
    return result;
}

// Leaves the choice of overload to the runtime. It is given an argument list whose values only
// stand for their types, and the first overload it returns is taken. The definition serves to name
// the function, so the result may be another overload than the one passed in.
std::shared_ptr<FunctionDefinition> MDLModule::findOverloadForArguments(const FunctionDefinition& definition,
                                                                        const ArgumentTypes& arguments)
{
    if (!ownsDefinition(definition))
        return nullptr;
    auto* sdkContext = dynamic_cast<IRayContext*>(liveContext());
    const ModuleRead module(sdkContext, dbName);
    if (!sdkContext || !module)
        return nullptr;
    const std::string name = toDBName(removeSignature(definition.getDBName()));
    mi::neuraylib::ITransaction* transaction = module.transaction.get();
    const auto types = sdkContext->createTypeFactory(transaction);
    const auto values = sdkContext->createValueFactory(transaction);
    const auto expressions = sdkContext->createExpressionFactory(transaction);
    if (!types || !values || !expressions)
        return nullptr;
    const mi::base::Handle<mi::neuraylib::IExpression_list> list(expressions->create_expression_list());
    if (!list)
        return nullptr;
    for (const auto& [argument, type] : arguments) {
        if (!type)
            return nullptr;
        const mi::base::Handle<const mi::neuraylib::IType> converted(Context::convertType(types.get(), *type));
        // Modifiers do not take part in the choice.
        const mi::base::Handle<const mi::neuraylib::IType> plain(converted ? converted->skip_all_type_aliases() : nullptr);
        if (!plain)
            return nullptr;
        // A fresh value of the type is enough, as only its type matters to the choice.
        const mi::base::Handle<mi::neuraylib::IValue> value(values->create(plain.get()));
        const mi::base::Handle<mi::neuraylib::IExpression_constant> constant(
            value ? expressions->create_constant(value.get()) : nullptr);
        // The list holds one expression per name, so an argument named twice is refused and the
        // search returns null.
        if (!constant || list->add_expression(argument.c_str(), constant.get()) != 0)
            return nullptr;
    }
    // With the argument list given, the runtime returns only overloads that fit these types, not
    // all that share the name.
    const mi::base::Handle<const mi::IArray> overloads(module.module->get_function_overloads(name.c_str(), list.get()));
    if (!overloads || overloads->get_length() == 0)
        return nullptr;
    loadFunctionDefinitions();
    const mi::base::Handle<const mi::IString> first(overloads->get_element<mi::IString>(0));
    const char* chosen = first ? first->get_c_str() : nullptr;
    const DefinitionAccess access(transaction, chosen);
    // The definition must be readable before its name is used for the lookup, and the lookup
    // itself still gives null unless exactly one wrapper has it.
    return access.isValid() ? uniqueFunction(chosen) : nullptr;
}

} // namespace Zelk::IRay

/*
 * Adds the handles of the neuray runtime to the context's life cycle. The runtime configuration is
 * set in init(), while the database, MDL factory and global scope are fetched in start() and
 * released again in stop(). A stack of scopes sits on top of the global one, and the current scope
 * is its last entry. Without a runtime object the base context still runs and the handles stay
 * empty.
 */
#include "mdl/sdk/IRayContext.h"

#include "mdl/sdk/FileUtils.h"
#include "mdl/sdk/SdkVersion.h"

namespace Zelk::IRay {

namespace {

// Components the runtime may offer under ids of their own; the program holds them by id.
constexpr mi::base::Uuid mdleApiId = mi::base::makeUuid(0xDA82106C, 0x658D, 0x449D, 0x8E01, 0xFB5501619B97ULL);
constexpr mi::base::Uuid impexpApiId = mi::base::makeUuid(0xD8584ADE, 0xA400, 0x486B, 0xAB29, 0x39CD8755145DULL);
constexpr mi::base::Uuid evaluatorApiId = mi::base::makeUuid(0x1DC8E8C2, 0xA19E, 0x4DC9, 0xA30F, 0xEBB40AF10858ULL);

template <typename T>
void fetch(const mi::base::Handle<mi::neuraylib::INeuray>& neuray, mi::base::Handle<T>& member)
{
    // The handle takes over the reference that get_api_component() returns, without adding
    // another; a component that is not available leaves the member empty.
    member = mi::base::Handle<T>(neuray->get_api_component<T>());
}

void fetchById(const mi::base::Handle<mi::neuraylib::INeuray>& neuray, const mi::base::Uuid& id,
               mi::base::Handle<mi::base::IInterface>& member)
{
    member = mi::base::Handle<mi::base::IInterface>(neuray->get_api_component(id));
}

} // namespace

IRayContext::IRayContext(mi::neuraylib::INeuray* sdk)
    : neuray(mi::base::make_handle_dup(sdk))
{
}

IRayContext::~IRayContext()
{
    // Interfaces obtained from the runtime are released before the runtime itself, and the scopes
    // before the database they come from.
    evaluatorApi.reset();
    mdlConfiguration.reset();
    impexpApi.reset();
    mdleApi.reset();
    scopes.clear();
    globalScope.reset();
    mdlFactory.reset();
    factory.reset();
    database.reset();
    neuray.reset();
}

bool IRayContext::init(std::shared_ptr<LogMgr> logger)
{
    if (neuray) {
        fetch(neuray, factory);
        fetch(neuray, mdlConfiguration);
        // These settings belong in init() because the runtime takes its MDL configuration before
        // it is started.
        if (mdlConfiguration) {
            mdlConfiguration->set_expose_names_of_let_expressions(true);
            mdlConfiguration->set_lenient_version_checks(false);
        }
    }
    return Context::init(std::move(logger));
}

bool IRayContext::uninit()
{
    const bool result = Context::uninit();
    factory.reset();
    return result;
}

bool IRayContext::start()
{
    if (neuray) {
        fetch(neuray, database);
        fetch(neuray, mdlFactory);
        // If the database is missing, globalScope stays empty and pushScope() refuses to work.
        if (database)
            globalScope = mi::base::Handle<mi::neuraylib::IScope>(database->get_global_scope());
        fetchById(neuray, mdleApiId, mdleApi);
        fetchById(neuray, impexpApiId, impexpApi);
        fetchById(neuray, evaluatorApiId, evaluatorApi);
    }
    return Context::start();
}

bool IRayContext::stop()
{
    // Has to come before the database handle is released, because popScope() removes a scope from
    // the database only while that handle is set.
    while (!scopes.empty())
        popScope();
    // The base class clears the modules here, while the database and factory handles are still
    // held.
    const bool result = Context::stop();
    mdleApi.reset();
    evaluatorApi.reset();
    database.reset();
    mdlFactory.reset();
    impexpApi.reset();
    globalScope.reset();
    return result;
}

bool IRayContext::getVersions(std::string& product, std::string& api, std::string& third, std::string& fourth)
{
    // Defaults for the case that the runtime gives no version; third and fourth are then left as
    // the caller passed them.
    product = SdkVersion::product;
    api = SdkVersion::api;
    if (!neuray)
        return false;
    const char* text = neuray->get_version();
    if (!text)
        return false;
    std::string* const fields[] = {&product, &api, &third, &fourth};
    const std::string version = text;
    std::size_t start = 0;
    // Splits at commas into at most four fields. "A, B, C" sets product to "A", api to "B" and
    // third to "C", with the blanks trimmed; the last part has no comma after it, so the loop ends
    // and fourth is untouched.
    for (std::string* field : fields) {
        const std::size_t comma = version.find(',', start);
        *field = Zelk::Core::trim(version.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

bool IRayContext::pushScope()
{
    if (!database || !globalScope)
        return false;
    // The parent is the global scope and not the top of the stack, so pushed scopes are siblings
    // with the same privacy level: with a global level of 0, each gets 1.
    mi::base::Handle<mi::neuraylib::IScope> scope(
        database->create_scope(globalScope.get(), globalScope->get_privacy_level() + 1, true));
    if (!scope)
        return false;
    scopes.push_back(std::move(scope));
    return true;
}

bool IRayContext::popScope()
{
    if (scopes.empty())
        return false;
    // A copy of the handle, not a reference: pop_back() destroys the element, and the scope is
    // still needed for its id.
    const mi::base::Handle<mi::neuraylib::IScope> scope = scopes.back();
    scopes.pop_back();
    if (database)
        database->remove_scope(scope->get_id());
    return true;
}

mi::neuraylib::IScope* IRayContext::getCurrentScope() const
{
    // The pointer is borrowed, with no reference added for the caller, and is null while there is
    // no global scope and the stack is empty.
    return scopes.empty() ? globalScope.get() : scopes.back().get();
}

mi::base::Handle<mi::neuraylib::IType_factory>
IRayContext::createTypeFactory(mi::neuraylib::ITransaction* transaction) const
{
    // The handle takes over the new factory's reference. Before start() and after stop() there is
    // no MDL factory, and the result is an empty handle; the two methods below behave alike.
    return mi::base::Handle<mi::neuraylib::IType_factory>(mdlFactory ? mdlFactory->create_type_factory(transaction)
                                                                     : nullptr);
}

mi::base::Handle<mi::neuraylib::IValue_factory>
IRayContext::createValueFactory(mi::neuraylib::ITransaction* transaction) const
{
    return mi::base::Handle<mi::neuraylib::IValue_factory>(mdlFactory ? mdlFactory->create_value_factory(transaction)
                                                                      : nullptr);
}

mi::base::Handle<mi::neuraylib::IExpression_factory>
IRayContext::createExpressionFactory(mi::neuraylib::ITransaction* transaction) const
{
    return mi::base::Handle<mi::neuraylib::IExpression_factory>(
        mdlFactory ? mdlFactory->create_expression_factory(transaction) : nullptr);
}

} // namespace Zelk::IRay

/*
 * Holds the runtime's components for as long as each may be used and keeps a stack of temporary
 * database scopes. What is needed before the runtime runs is fetched in init, the rest in start,
 * ahead of the base class's managers that work with it. On the way down the managers go first and
 * the components after them. Without a main interface only the base class's part is done.
 */
#include "mdl/wrapper/context/IRayContext.h"

#include "mdl/wrapper/Utf8Paths.h"
#include "mdl/wrapper/context/SdkVersion.h"

namespace Zelk::IRay {

namespace {

// The interface returns a reference that the handle takes over without adding one. A component the
// runtime lacks leaves the member null, which its users test.
template <typename T>
void fetch(const mi::base::Handle<mi::neuraylib::INeuray>& neuray, mi::base::Handle<T>& member)
{
    member = mi::base::Handle<T>(neuray->get_api_component<T>());
}

} // namespace

// Adds a reference of its own, so the caller keeps and releases its own one.
IRayContext::IRayContext(mi::neuraylib::INeuray* sdk)
    : neuray(mi::base::make_handle_dup(sdk))
{
}

// The main interface is released last, after everything that was obtained from it.
IRayContext::~IRayContext()
{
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

bool IRayContext::init(std::shared_ptr<MDLLogMgr> logger)
{
    if (neuray) {
        fetch(neuray, factory);
        fetch(neuray, mdlConfiguration);
        // Set here so that both settings hold before start loads the first modules.
        if (mdlConfiguration) {
            mdlConfiguration->set_expose_names_of_let_expressions(true);
            mdlConfiguration->set_lenient_version_checks(false);
        }
    }
    return Context::init(std::move(logger));
}

void IRayContext::uninit()
{
    Context::uninit();
    factory.reset();
}

void IRayContext::start()
{
    if (neuray) {
        fetch(neuray, database);
        fetch(neuray, mdlFactory);
        if (database)
            globalScope = mi::base::Handle<mi::neuraylib::IScope>(database->get_global_scope());
        fetch(neuray, mdleApi);
        fetch(neuray, impexpApi);
        fetch(neuray, evaluatorApi);
    }
    // Must follow the fetches, because it loads the standard modules, which need the database and
    // the scope.
    Context::start();
}

void IRayContext::stop()
{
    // Scopes are removed while the database is still held, the newest first.
    while (popScope()) {
    }
    Context::stop();
    mdleApi.reset();
    evaluatorApi.reset();
    database.reset();
    mdlFactory.reset();
    impexpApi.reset();
    globalScope.reset();
}

std::optional<Context::Versions> IRayContext::getVersions() const
{
    const char* text = neuray ? neuray->get_version() : nullptr;
    if (!text)
        return std::nullopt;
    // The built-in versions stand until a field replaces them: "7.1,42,x" gives product 7.1, api
    // 42, third x and an empty fourth, while "7.1" alone keeps the built-in api. Fields after the
    // fourth are ignored.
    Versions versions{SdkVersion::product, SdkVersion::api, {}, {}};
    std::string* const fields[] = {&versions.product, &versions.api, &versions.third, &versions.fourth};
    const std::string version = text;
    std::size_t start = 0;
    for (std::string* field : fields) {
        const std::size_t comma = version.find(',', start);
        *field = Zelk::Core::trim(version.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return versions;
}

std::optional<std::string> IRayContext::pushScope()
{
    if (!database || !globalScope)
        return "the runtime is not started";
    // The parent is the global scope however deep the stack is, so pushed scopes are siblings,
    // each one privacy level above the global one.
    mi::base::Handle<mi::neuraylib::IScope> scope(
        database->create_scope(globalScope.get(), globalScope->get_privacy_level() + 1, true));
    if (!scope)
        return "the runtime's database made no scope";
    scopes.push_back(std::move(scope));
    return std::nullopt;
}

bool IRayContext::popScope()
{
    if (scopes.empty())
        return false;
    // The copy keeps the scope alive after it leaves the list, since its id is still needed. The
    // global scope is not in the list and cannot be popped.
    const mi::base::Handle<mi::neuraylib::IScope> scope = scopes.back();
    scopes.pop_back();
    if (database)
        database->remove_scope(scope->get_id());
    return true;
}

mi::neuraylib::IScope* IRayContext::getCurrentScope() const
{
    // The pointer is borrowed: it carries no reference for the caller and may dangle after
    // popScope or stop.
    return scopes.empty() ? globalScope.get() : scopes.back().get();
}

mi::base::Handle<mi::neuraylib::IType_factory>
IRayContext::createTypeFactory(mi::neuraylib::ITransaction* transaction) const
{
    // The handle is empty before start and after stop, as for the two factories below, so callers
    // must test it.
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

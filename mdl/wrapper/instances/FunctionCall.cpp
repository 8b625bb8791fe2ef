/*
 * Couples a function definition with the instance element made from it, which is held through a
 * proxy. A call is made either under a generated name through the material-instance manager, or
 * under a given name with an instance and proxy built here. The accessors ask the proxy each time
 * and so follow what it holds at that moment, which may be nothing. The function at the end
 * prepares the argument list for definitions with parameters that have no default.
 */
#include "mdl/wrapper/instances/FunctionCall.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/instances/MaterialInstanceMgr.h"
#include "mdl/wrapper/instances/MaterialInstanceProxy.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"

namespace Zelk::IRay {

// Inside FunctionCall the name Data means this struct and hides the value class, which is why the
// argument vectors spell out Zelk::IRay::Data.
struct FunctionCall::Data
{
    Context* context;
    std::shared_ptr<Definition> definition;
    std::shared_ptr<MaterialInstanceProxy> proxy;
};

FunctionCall::FunctionCall(std::unique_ptr<Data> callData)
    : data(std::move(callData))
{
}

FunctionCall::~FunctionCall() = default;

std::shared_ptr<FunctionCall> FunctionCall::create(Context* context, const std::shared_ptr<Definition>& definition)
{
    return create(context, definition, {});
}

std::shared_ptr<FunctionCall> FunctionCall::create(Context* context, const std::shared_ptr<Definition>& definition,
                                                   const std::vector<std::shared_ptr<Zelk::IRay::Data>>& arguments)
{
    const auto database = context ? context->getDatabase() : nullptr;
    const auto instances = context ? context->getMaterialInstanceMgr() : nullptr;
    if (!definition || !database || !instances)
        return nullptr;
    auto proxy = instances->createMaterialInstance(database->generateUniqueName("function_call"), definition, arguments);
    if (!proxy)
        return nullptr;
    // The constructor is private, out of reach of std::make_shared, hence the plain new.
    return std::shared_ptr<FunctionCall>(new FunctionCall(std::make_unique<Data>(Data{context, definition, std::move(proxy)})));
}

std::shared_ptr<FunctionCall> FunctionCall::createNamed(Context* context, const std::string& name,
                                                        const std::shared_ptr<Definition>& definition)
{
    return createNamed(context, name, definition, {});
}

std::shared_ptr<FunctionCall> FunctionCall::createNamed(Context* context, const std::string& name,
                                                        const std::shared_ptr<Definition>& definition,
                                                        const std::vector<std::shared_ptr<Zelk::IRay::Data>>& arguments)
{
    // The name is given and the manager is not used, so neither it nor the database is needed
    // here.
    if (!context || !definition)
        return nullptr;
    // The MaterialInstance constructor decides between wrapping and creating. When an element of
    // that name exists, the arguments are not used.
    auto proxy = std::make_shared<MaterialInstanceProxy>(
        std::make_shared<MaterialInstance>(context, name, definition, arguments));
    return std::shared_ptr<FunctionCall>(new FunctionCall(std::make_unique<Data>(Data{context, definition, std::move(proxy)})));
}

const std::shared_ptr<Definition>& FunctionCall::getDefinition() const
{
    return data->definition;
}

std::shared_ptr<MaterialInstance> FunctionCall::getMaterialInstance() const
{
    // The proxy itself is not null: create tests it and createNamed makes it before the call is
    // constructed. Only the instance in it can be missing.
    return data->proxy->getMaterialInstance();
}

std::string FunctionCall::getDBName() const
{
    const auto instance = getMaterialInstance();
    return instance ? instance->getDBName() : std::string();
}

std::shared_ptr<ElementParametersController> FunctionCall::getParametersController() const
{
    const auto instance = getMaterialInstance();
    return instance ? instance->getParametersController() : nullptr;
}

std::vector<std::shared_ptr<Zelk::IRay::Data>> argumentsWithoutGaps(Context* context, const Definition& definition)
{
    // The definition's own table: one read afresh would copy its texture defaults for every
    // call made.
    const std::shared_ptr<ElementParametersController>& parameters = definition.getParametersController();
    if (!parameters)
        return {};
    const MDLValueFactory factory(context);
    std::vector<std::shared_ptr<Zelk::IRay::Data>> arguments;
    bool gap = false;
    // Each parameter adds one entry, empty or not, so the list lines up with the table by index.
    // With three parameters of which only the second has no default, the result is empty, value,
    // empty.
    for (const auto& parameter : parameters->getParameterTable()) {
        if (parameters->getDefaultValue(parameter->getName())) {
            arguments.push_back(nullptr);
            continue;
        }
        gap = true;
        arguments.push_back(factory.createData(parameter->getType()));
    }
    // Without a gap the list would hold only empty entries; an empty vector says the same and lets
    // the instance be created without an expression list.
    return gap ? arguments : std::vector<std::shared_ptr<Zelk::IRay::Data>>{};
}

} // namespace Zelk::IRay

/*
 * Puts one interface over two kinds of instance, a function call and a material instance behind a
 * proxy. The factories choose the kind from the definition's dynamic type and return an empty
 * pointer on failure. Afterwards getMaterialInstance() reduces both kinds to the same instance
 * type, and name, parameter and value access go through it, so just that method and
 * getDefinition() need to know which kind is held.
 */
#include "mdl/sdk/DefinitionInstance.h"

#include "mdl/sdk/Context.h"
#include "mdl/sdk/Database.h"
#include "mdl/sdk/Definition.h"
#include "mdl/sdk/FunctionCall.h"
#include "mdl/sdk/MaterialDefinitionMgr.h"
#include "mdl/sdk/MaterialInstance.h"
#include "mdl/sdk/MaterialInstanceProxy.h"
#include "mdl/sdk/ParametersController.h"

namespace Zelk::IRay {

DefinitionInstance::DefinitionInstance(Context*& owner, std::shared_ptr<FunctionCall> call)
    : context(owner), functionCall(std::move(call))
{
}

DefinitionInstance::DefinitionInstance(Context*& owner, std::shared_ptr<MaterialInstanceProxy> proxy)
    : context(owner), materialInstanceProxy(std::move(proxy))
{
}

DefinitionInstance::~DefinitionInstance() = default;

std::shared_ptr<DefinitionInstance> DefinitionInstance::create(Context*& context, const std::shared_ptr<Definition>& definition)
{
    return createWithArguments(context, definition, {});
}

std::shared_ptr<DefinitionInstance> DefinitionInstance::createWithArguments(Context*& context,
                                                                            const std::shared_ptr<Definition>& definition,
                                                                            const std::vector<std::shared_ptr<Data>>& arguments)
{
    // An empty definition fails this cast too and takes the function path, where
    // FunctionCall::create() refuses it, so the result is an empty pointer in that case as well.
    if (std::dynamic_pointer_cast<MaterialDefinition>(definition)) {
        const auto database = context ? context->getDatabase() : nullptr;
        if (!database)
            return nullptr;
        auto instance = std::make_shared<MaterialInstance>(
            context, database->generateUniqueName("definition_instance_material"), definition->getDBName(), arguments);
        // The constructor cannot return an error; an instance without a parameters controller
        // counts as one that could not be created.
        if (!instance->getParametersController())
            return nullptr;
        return fromMaterialInstanceProxy(context, std::make_shared<MaterialInstanceProxy>(std::move(instance)));
    }
    return fromFunctionCall(context, FunctionCall::create(context, definition, arguments));
}

std::shared_ptr<DefinitionInstance> DefinitionInstance::fromFunctionCall(Context*& context,
                                                                         const std::shared_ptr<FunctionCall>& call)
{
    return call ? std::make_shared<DefinitionInstance>(context, call) : nullptr;
}

std::shared_ptr<DefinitionInstance> DefinitionInstance::fromMaterialInstanceProxy(
    Context*& context, const std::shared_ptr<MaterialInstanceProxy>& proxy)
{
    return proxy ? std::make_shared<DefinitionInstance>(context, proxy) : nullptr;
}

std::shared_ptr<Definition> DefinitionInstance::getDefinition() const
{
    if (materialInstanceProxy) {
        const auto instance = materialInstanceProxy->getMaterialInstance();
        // Materials are looked up by name on each call, while a function call hands back the
        // definition it was created with.
        return instance ? MaterialDefinitionMgr(context).getMaterialDefinition(instance->getDefinitionDBName()) : nullptr;
    }
    return functionCall ? functionCall->getDefinition() : nullptr;
}

std::shared_ptr<MaterialInstance> DefinitionInstance::getMaterialInstance() const
{
    // The proxy is asked each time instead of caching its instance here, so callers must allow for
    // an empty result.
    if (materialInstanceProxy)
        return materialInstanceProxy->getMaterialInstance();
    return functionCall ? functionCall->getMaterialInstance() : nullptr;
}

std::string DefinitionInstance::getDBName() const
{
    const auto instance = getMaterialInstance();
    // An empty name means that there is no instance at the moment.
    return instance ? instance->getDBName() : std::string();
}

std::shared_ptr<ParametersController> DefinitionInstance::getParametersController() const
{
    const auto instance = getMaterialInstance();
    return instance ? instance->getParametersController() : nullptr;
}

bool DefinitionInstance::getDefaultValue(const std::string& name, std::shared_ptr<Data>& out) const
{
    const auto parameters = getParametersController();
    // False covers both a missing controller and a refusal by the controller; with no controller,
    // out is not touched.
    return parameters && parameters->getDefaultValue(name, out);
}

bool DefinitionInstance::getParameterValue(const std::string& name, std::shared_ptr<Data>& out) const
{
    const auto parameters = getParametersController();
    return parameters && parameters->getParameterValue(name, out);
}

bool DefinitionInstance::setParameterValue(const std::string& name, const std::shared_ptr<Data>& value)
{
    const auto instance = getMaterialInstance();
    // Writes go through the instance, unlike the reads above, which use its parameters controller.
    return instance && instance->setParameterValue(name, value);
}

} // namespace Zelk::IRay

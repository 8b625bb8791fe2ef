/*
 * Presents a material instance behind a proxy and a function call as one kind of object, so that
 * parameters can be read and set without knowing which is held. Creation branches on the dynamic
 * type of the definition. Afterwards the name, parameter and resource methods go through
 * getMaterialInstance, which asks the proxy or the call each time, so nothing is cached here.
 * createRenderable and the two free functions at the end turn a call that returns a material into
 * an instance of the material root, with the call as its argument.
 */
#include "mdl/wrapper/instances/DefinitionInstance.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/FunctionCall.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/instances/MaterialInstanceMgr.h"
#include "mdl/wrapper/instances/MaterialInstanceProxy.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/types/TypeMgr.h"

namespace Zelk::IRay {

// The caller's pointer is copied into the member: a later change to the pointer behind the
// reference is not seen by this object.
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
    // A null definition fails this cast and the function cast below, so it ends in a null result
    // without a check of its own.
    if (std::dynamic_pointer_cast<MaterialDefinition>(definition)) {
        const auto database = context ? context->getDatabase() : nullptr;
        const auto instances = context ? context->getMaterialInstanceMgr() : nullptr;
        // The name comes from the database and the registration from the manager, so nothing is
        // made unless both are there.
        if (!database || !instances)
            return nullptr;
        return fromMaterialInstanceProxy(
            context, instances->createMaterialInstance(database->generateUniqueName("definition_instance_material"), definition,
                                                       arguments));
    }
    if (!std::dynamic_pointer_cast<FunctionDefinition>(definition))
        return nullptr;
    // FunctionCall::create does its own checks of context, database and manager; its null passes
    // through fromFunctionCall as null.
    return fromFunctionCall(context, FunctionCall::create(context, definition, arguments));
}

std::shared_ptr<DefinitionInstance> DefinitionInstance::fromFunctionCall(Context*& context,
                                                                         const std::shared_ptr<FunctionCall>& call)
{
    // A failed creation stays a null pointer here and does not become an instance that holds
    // nothing.
    return call ? std::make_shared<DefinitionInstance>(context, call) : nullptr;
}

std::shared_ptr<DefinitionInstance> DefinitionInstance::fromMaterialInstanceProxy(
    Context*& context, const std::shared_ptr<MaterialInstanceProxy>& proxy)
{
    return proxy ? std::make_shared<DefinitionInstance>(context, proxy) : nullptr;
}

std::shared_ptr<Definition> DefinitionInstance::getDefinition() const
{
    // The material branch stores no definition: it is looked up by the name the current instance
    // reports, so an emptied proxy or a null context gives null. A function call keeps the
    // definition it was made with.
    if (materialInstanceProxy) {
        const auto instance = materialInstanceProxy->getMaterialInstance();
        const auto materials = context ? context->getMaterialDefinitionMgr() : nullptr;
        return instance && materials ? materials->getMaterialDefinition(instance->getDefinitionDBName()) : nullptr;
    }
    return functionCall ? functionCall->getDefinition() : nullptr;
}

std::shared_ptr<MaterialInstance> DefinitionInstance::getMaterialInstance() const
{
    if (materialInstanceProxy)
        return materialInstanceProxy->getMaterialInstance();
    return functionCall ? functionCall->getMaterialInstance() : nullptr;
}

bool DefinitionInstance::holdsResources() const
{
    const auto instance = getMaterialInstance();
    return instance && instance->holdsResources();
}

std::string DefinitionInstance::getDBName() const
{
    const auto instance = getMaterialInstance();
    return instance ? instance->getDBName() : std::string();
}

std::shared_ptr<ElementParametersController> DefinitionInstance::getParametersController() const
{
    // Null also when there is an instance whose element could not be made, since such an object
    // has no controller.
    const auto instance = getMaterialInstance();
    return instance ? instance->getParametersController() : nullptr;
}

std::shared_ptr<Data> DefinitionInstance::getDefaultValue(const std::string& name) const
{
    const auto parameters = getParametersController();
    return parameters ? parameters->getDefaultValue(name) : nullptr;
}

std::shared_ptr<Data> DefinitionInstance::getParameterValue(const std::string& name) const
{
    const auto parameters = getParametersController();
    return parameters ? parameters->getParameterValue(name) : nullptr;
}

bool DefinitionInstance::setParameterValue(const std::string& name, const std::shared_ptr<Data>& value,
                                           ArgumentRefusal* refusal)
{
    // With an instance at hand the refusal is filled further down; the text below is for the case
    // where there is none. The pointer is optional, so it is tested before it is written.
    if (const auto instance = getMaterialInstance())
        return instance->setParameterValue(name, value, refusal);
    if (refusal)
        *refusal = {0, "the instance holds no call or material instance"};
    return false;
}

std::shared_ptr<DefinitionInstance> DefinitionInstance::createRenderable(Context*& context,
                                                                         const std::shared_ptr<DefinitionInstance>& instance)
{
    const auto definition = instance ? instance->getDefinition() : nullptr;
    // A null definition is refused here too, so past this line instance is known to be set and can
    // be dereferenced.
    if (!definitionReturnsMaterial(context, definition))
        return nullptr;
    // This hands back the same object, not a copy: parameters set on the result are set on the
    // argument as well.
    if (std::dynamic_pointer_cast<MaterialDefinition>(definition))
        return instance;
    // The instance behind the call may be null; createMaterialRootInstance tests for that. The
    // root refers to the call by its database name, so the call's element has to stay in the
    // database while the root is used.
    const auto root = createMaterialRootInstance(context, instance->getMaterialInstance());
    return root ? fromMaterialInstanceProxy(context, std::make_shared<MaterialInstanceProxy>(root)) : nullptr;
}

bool definitionReturnsMaterial(Context*& context, const std::shared_ptr<Definition>& definition)
{
    if (std::dynamic_pointer_cast<MaterialDefinition>(definition))
        return true;
    if (!std::dynamic_pointer_cast<FunctionDefinition>(definition))
        return false;
    const auto types = context ? context->getTypeMgr() : nullptr;
    const auto material = types ? types->getType("mdl::material") : nullptr;
    // A return type that could not be read is no material. The definition read it once: a
    // fresh read would build its parameter table for each material.
    const auto& returnType = definition->getReturnDesc().type;
    // The types are compared by name, so the two type objects need not be the same one. Without a
    // type manager the answer is false for a function.
    return material && returnType && returnType->getName() == material->getName();
}

std::shared_ptr<MaterialInstance> createMaterialRootInstance(Context*& context, const std::shared_ptr<MaterialInstance>& instance)
{
    const auto definitions = context ? context->getMaterialDefinitionMgr() : nullptr;
    if (!instance || !definitions)
        return nullptr;
    // The kind of the instance is found by looking its definition name up, first among materials,
    // then among functions. A material's instance comes back unchanged, and a name known to
    // neither manager gives null.
    if (definitions->getMaterialDefinition(instance->getDefinitionDBName()))
        return instance;
    const auto functions = context->getFunctionDefinitionMgr();
    const std::shared_ptr<Definition> function =
        functions ? functions->getFunctionDefinitionBySignature(instance->getDefinitionDBName()) : nullptr;
    if (!function || !definitionReturnsMaterial(context, function))
        return nullptr;
    // The root definition must already be known to the material definition manager, else no call
    // can be wrapped.
    const auto root = definitions->getMaterialDefinition(toDBName("zelk::base::core::material_root"));
    const auto database = context->getDatabase();
    const auto instances = context->getMaterialInstanceMgr();
    if (!root || !database || !instances)
        return nullptr;
    // The root's parameter has no default: the call is its argument from the start. The
    // registration ends with this proxy; the new instance lives on with the caller.
    const auto proxy = instances->createMaterialInstance(database->generateUniqueName("material_instance"), root,
                                                         {MDLCall::create(instance->getDBName())});
    const auto wrapped = proxy ? proxy->getMaterialInstance() : nullptr;
    // An instance object exists even when its element could not be created; only its parameters
    // controller shows that creation worked, so it is the test for success.
    return wrapped && wrapped->getParametersController() ? wrapped : nullptr;
}

} // namespace Zelk::IRay

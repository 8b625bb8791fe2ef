#pragma once
// One instance of a definition: a material instance through its proxy, or a function call.

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;
class Data;
class Definition;
class FunctionCall;
class MaterialInstance;
class MaterialInstanceProxy;
class ElementParametersController;
struct ArgumentRefusal;

// One instance of a definition, whether a material instance (through its proxy) or a
// function call. The proxy wins when both are set; an emptied proxy gives empty results.
class DefinitionInstance
{
public:
    DefinitionInstance(Context*& context, std::shared_ptr<FunctionCall> call);
    DefinitionInstance(Context*& context, std::shared_ptr<MaterialInstanceProxy> proxy);
    virtual ~DefinitionInstance();

    static std::shared_ptr<DefinitionInstance> create(Context*& context, const std::shared_ptr<Definition>& definition);
    // Arguments in parameter order.
    static std::shared_ptr<DefinitionInstance> createWithArguments(Context*& context,
                                                                   const std::shared_ptr<Definition>& definition,
                                                                   const std::vector<std::shared_ptr<Data>>& arguments);
    static std::shared_ptr<DefinitionInstance> fromFunctionCall(Context*& context, const std::shared_ptr<FunctionCall>& call);
    static std::shared_ptr<DefinitionInstance> fromMaterialInstanceProxy(Context*& context,
                                                                         const std::shared_ptr<MaterialInstanceProxy>& proxy);

    // The same instance for a material definition; for a function returning a material a
    // new instance of the material root over its call; empty otherwise.
    static std::shared_ptr<DefinitionInstance> createRenderable(Context*& context,
                                                                const std::shared_ptr<DefinitionInstance>& instance);

    std::shared_ptr<Definition> getDefinition() const;
    std::shared_ptr<MaterialInstance> getMaterialInstance() const;
    std::string getDBName() const;
    std::shared_ptr<ElementParametersController> getParametersController() const;
    // Empty when there is none, as the parameters controller's.
    std::shared_ptr<Data> getDefaultValue(const std::string& name) const;
    std::shared_ptr<Data> getParameterValue(const std::string& name) const;
    // False when the value is not set, with the reason in refusal (MaterialInstance::setParameterValue).
    [[nodiscard]] bool setParameterValue(const std::string& name, const std::shared_ptr<Data>& value,
                                         ArgumentRefusal* refusal = nullptr);
    // Whether the instance behind it holds a texture of its own (MaterialInstance::holdsResources).
    bool holdsResources() const;

    const std::shared_ptr<FunctionCall>& getFunctionCall() const { return functionCall; }
    const std::shared_ptr<MaterialInstanceProxy>& getMaterialInstanceProxy() const { return materialInstanceProxy; }

private:
    Context* context;
    std::shared_ptr<MaterialInstanceProxy> materialInstanceProxy;
    std::shared_ptr<FunctionCall> functionCall;
};

// Whether the definition is a material, or a function whose return type is the material struct.
bool definitionReturnsMaterial(Context*& context, const std::shared_ptr<Definition>& definition);
// An instance the runtime can compile: a material's instance itself, or for a call of a
// function returning a material, a new instance of the material root whose "materialRoot"
// argument is that call.
std::shared_ptr<MaterialInstance> createMaterialRootInstance(Context*& context, const std::shared_ptr<MaterialInstance>& instance);

} // namespace Zelk::IRay

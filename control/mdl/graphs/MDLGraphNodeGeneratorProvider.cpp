/*
 * Picks and builds the nodes that carry an output into an input of another type. getGenerator
 * bundles the two ends of a link, the runtime context and the graph definition into one shared
 * Context, and selectGenerator returns the generator of the first test that passes on it. The
 * graph stays unchanged until generate() adds the nodes to the source node's graph and links them.
 * A texture cast runs selectGenerator again with its own result as the source, so the chain can
 * grow by a further step. The connectors are raw pointers and must still exist when generate()
 * runs.
 */
#include "control/mdl/graphs/MDLGraphNodeGeneratorProvider.h"

#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerSelector.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "module/GraphDefinition.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

namespace Dyx::ModuleDataControl {
// The destructor is the interface's one virtual function that is not pure, so defining it out of
// line gives the vtable a single home on platforms that place it by key function.
ModuleNodeGenerator::~ModuleNodeGenerator() = default;
}

namespace Dyx::MDLDataControl {

namespace {

using Zelk::QLMDataControl::BaseNodeController;
using Zelk::QLMDataControl::InputConnectorController;
using NodeList = std::vector<BaseNodeController*>;
using ContextPtr = std::shared_ptr<MDLGraphNodeGeneratorProvider::Context>;

const std::string& fileTextureName()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and toDBName does not run during static initialisation.
    static const std::string name = Zelk::IRay::toDBName("::base::file_texture");
    return name;
}

const std::string& tangentSpaceNormalTextureName()
{
    static const std::string name = Zelk::IRay::toDBName("::base::tangent_space_normal_texture");
    return name;
}

// The plug-in name of a function: its database name, functions of the built-in module
// named in the "<builtins>" scope.
std::string pluginName(const std::string& dbName)
{
    // A function directly in the "mdl" scope keeps its simple name under the built-in module; a
    // name with a deeper scope passes unchanged. The result serves the lookup in isOffered, while
    // nodes are created from the database name.
    if (Zelk::IRay::getScopeName(dbName) == "mdl")
        return Zelk::IRay::MDLModule::getBuiltinsDBName() + "::" + Zelk::IRay::getSimpleName(dbName);
    return dbName;
}

bool isOffered(const MDLGraphNodeGeneratorProvider::Context& context, const std::string& dbName)
{
    // A missing graph definition has to count as offered, else a graph kind without one would get
    // no texture cast and no conversion constructor.
    return !context.graphDefinition || context.graphDefinition->hasPluginDesc(pluginName(dbName));
}

MDLGraphNodeController* ownerOf(const Zelk::QLMDataControl::ConnectorController* connector)
{
    return connector ? dynamic_cast<MDLGraphNodeController*>(connector->getOwner()) : nullptr;
}

int targetIndex(const MDLGraphNodeGeneratorProvider::Context& context)
{
    const MDLGraphNodeController* target = ownerOf(context.targetInput);
    // The position among the node's input connectors, which acceptsType also takes as the
    // parameter index; -1 when the target belongs to no MDL node. The connector is read only after
    // ownerOf has found a node, so it is not null there.
    return target ? target->getInputConnectorIndex(context.targetInput->getIdentifier()) : -1;
}

// New nodes go into the graph of the source node. Without a source output this is null, and then
// each generate() returns an empty list.
MDLGraphController* graphOf(const MDLGraphNodeGeneratorProvider::Context& context)
{
    const MDLGraphNodeController* source = ownerOf(context.sourceOutput);
    return source ? source->getMDLGraphController() : nullptr;
}

std::shared_ptr<Zelk::IRay::FunctionDefinition> conversionConstructor(const MDLGraphNodeGeneratorProvider::Context& context)
{
    const auto functions = context.iRayContext ? context.iRayContext->getFunctionDefinitionMgr() : nullptr;
    return functions && context.sourceType && context.targetType
               ? functions->getConversionConstructor(*context.sourceType, *context.targetType)
               : nullptr;
}

// The first member of the source struct the target takes at its input; -1 for none.
int acceptedMember(const MDLGraphNodeGeneratorProvider::Context& context)
{
    const auto* structType = dynamic_cast<const Zelk::IRay::MDLTypeStruct*>(context.sourceType.get());
    const MDLGraphNodeController* target = ownerOf(context.targetInput);
    const int index = targetIndex(context);
    if (!structType || !target || index < 0)
        return -1;
    const auto& fields = structType->getFields();
    // For the fields color, float and an input that takes a float, member 0 is refused and 1 is
    // returned. When several members fit, the earliest in getFields() wins.
    for (std::size_t member = 0; member < fields.size(); ++member)
        if (target->acceptsType(index, fields[member].type))
            return int(member);
    return -1;
}

bool canCastFileTexture(const MDLGraphNodeGeneratorProvider::Context& context)
{
    // A null type fails its dynamic_cast, so it needs no test of its own. The cast's result is
    // fitted to the color or float by the follow-up step in GeneratorCastFunction.
    return isOffered(context, fileTextureName())
           && dynamic_cast<const Zelk::IRay::MDLTypeTextureReference*>(context.sourceType.get())
           && (dynamic_cast<const Zelk::IRay::MDLTypeColor*>(context.targetType.get())
               || dynamic_cast<const Zelk::IRay::MDLTypeFloat*>(context.targetType.get()));
}

bool canCastTangentSpaceNormalTexture(const MDLGraphNodeGeneratorProvider::Context& context)
{
    return isOffered(context, tangentSpaceNormalTextureName()) && context.sourceType && context.targetType
           && dynamic_cast<const Zelk::IRay::MDLTypeTextureReference*>(context.sourceType.get())
           && context.targetType->getName() == Zelk::IRay::toDBName("float3");
}

bool canConvert(const MDLGraphNodeGeneratorProvider::Context& context)
{
    const auto constructor = conversionConstructor(context);
    // The constructor passes the same plug-in filter as the texture functions, so a conversion the
    // runtime knows can still be refused by the graph definition.
    return constructor && isOffered(context, constructor->getDBName());
}

// Applies where the input refuses the struct as a whole but takes one of its members. The target
// type is not consulted, so an input without one can still get a selector.
bool canSelectStructMember(const MDLGraphNodeGeneratorProvider::Context& context)
{
    const MDLGraphNodeController* target = ownerOf(context.targetInput);
    const int index = targetIndex(context);
    return target && dynamic_cast<const Zelk::IRay::MDLTypeStruct*>(context.sourceType.get()) && index >= 0
           && !target->acceptsType(index, context.sourceType) && acceptedMember(context) >= 0;
}

// The first input of a node, or the one of that identifier.
InputConnectorController* inputOf(MDLGraphNodeController& node, const std::string& identifier = std::string())
{
    if (identifier.empty())
        return node.getInputConnectors().isEmpty() ? nullptr : node.getInputConnectors().front();
    return node.getInputConnectorByIdentifier(identifier);
}

Zelk::QLMDataControl::OutputConnectorController* firstOutput(MDLGraphNodeController& node)
{
    return node.getOutputConnectors().isEmpty() ? nullptr : node.getOutputConnectors().front();
}

void link(Zelk::QLMDataControl::OutputConnectorController* output, InputConnectorController* input)
{
    if (output && input)
        input->connect(output);
}

// file_texture or tangent_space_normal_texture, followed by what its result still needs.
class GeneratorCastFunction : public MDLGraphNodeGeneratorProvider::Generator
{
public:
    GeneratorCastFunction(ContextPtr context, std::string functionName, std::string inputName)
        : Generator(std::move(context)), functionName(std::move(functionName)), inputName(std::move(inputName))
    {
    }

    NodeList generate() override
    {
        const auto functions = context->iRayContext ? context->iRayContext->getFunctionDefinitionMgr() : nullptr;
        const auto definition = functions ? functions->getFunctionDefinition(functionName) : nullptr;
        MDLGraphController* graph = graphOf(*context);
        MDLGraphNodeController* cast = definition && graph ? graph->addMDLNode(definition->getDBName(), nullptr) : nullptr;
        if (!cast)
            return {};
        NodeList nodes{cast};
        // The copy keeps the original source output, because graphOf finds the graph through it;
        // only the source type changes. The next generator therefore links its node to the
        // original output, and the cast's output is connected to that same input further down.
        auto followUp = std::make_shared<MDLGraphNodeGeneratorProvider::Context>(*context);
        followUp->sourceType = cast->getOutputType(0).type;
        // If the cast already yields the target type, the equal names give no generator and the
        // chain ends after one node. If it yields a struct with a member the target takes, and no
        // conversion constructor applies, the list becomes {cast, selector}.
        if (const auto next = MDLGraphNodeGeneratorProvider::selectGenerator(followUp)) {
            const NodeList more = next->generate();
            nodes.insert(nodes.end(), more.begin(), more.end());
        }
        link(context->sourceOutput, inputOf(*cast, inputName));
        // The cast sits at index 0, so index 1 is the first follow-up node. With one, the cast
        // feeds it, and its own generate() has already linked it to the target; without one, the
        // cast feeds the target itself.
        auto* second = nodes.size() > 1 ? dynamic_cast<MDLGraphNodeController*>(nodes[1]) : nullptr;
        link(firstOutput(*cast), second ? inputOf(*second) : context->targetInput);
        return nodes;
    }

private:
    std::string functionName;
    std::string inputName;
};

class GeneratorCastStructMemberSelector : public MDLGraphNodeGeneratorProvider::Generator
{
public:
    using Generator::Generator;

    NodeList generate() override
    {
        const auto* structType = dynamic_cast<const Zelk::IRay::MDLTypeStruct*>(context->sourceType.get());
        // Worked out again from the context instead of being kept from the selection. If no member
        // fits by now, the list is empty and no node has been added.
        const int member = acceptedMember(*context);
        MDLGraphController* graph = graphOf(*context);
        if (!structType || member < 0 || !graph)
            return {};
        auto* selector = dynamic_cast<MDLGraphNodeControllerSelector*>(graph->addAtomicNode("selector"));
        if (!selector)
            return {};
        // addAtomicNode is told nothing about the struct, so its type name and the field's name
        // are set here, before the links are made.
        selector->setSelectorValues(structType->getName(), structType->getFields()[std::size_t(member)].name);
        link(context->sourceOutput, inputOf(*selector));
        link(firstOutput(*selector), context->targetInput);
        return {selector};
    }
};

class GeneratorConversionConstructor : public MDLGraphNodeGeneratorProvider::Generator
{
public:
    using Generator::Generator;

    NodeList generate() override
    {
        const auto constructor = conversionConstructor(*context);
        MDLGraphController* graph = graphOf(*context);
        MDLGraphNodeController* node = constructor && graph ? graph->addMDLNode(constructor->getDBName(), nullptr) : nullptr;
        if (!node)
            return {};
        // acceptsConnectionByDefault can leave a parameter closed to links, a string for instance,
        // and areTypesCompatible refuses a closed input. The first parameter is the one that
        // receives the source, so it is opened before the link.
        if (const auto parameters = node->getParametersController())
            if (const auto first = parameters->getParameterController(0))
                first->setAcceptConnection(true);
        link(context->sourceOutput, inputOf(*node));
        link(firstOutput(*node), context->targetInput);
        return {node};
    }
};

} // namespace

MDLGraphNodeGeneratorProvider::MDLGraphNodeGeneratorProvider(std::shared_ptr<const Zelk::Module::GraphDefinition> graphDefinition)
    : graphDefinition(std::move(graphDefinition))
{
}

MDLGraphNodeGeneratorProvider::~MDLGraphNodeGeneratorProvider() = default;

std::shared_ptr<MDLGraphNodeGeneratorProvider::Context> MDLGraphNodeGeneratorProvider::createContext(
    const std::shared_ptr<Zelk::IRay::MDLTypeBase>& sourceType, Zelk::QLMDataControl::OutputConnectorController* sourceOutput,
    const std::shared_ptr<Zelk::IRay::MDLTypeBase>& targetType, Zelk::QLMDataControl::InputConnectorController* targetInput) const
{
    Zelk::IRay::Context* iRayContext = currentIRayContext();
    if (!iRayContext)
        return nullptr;
    // Initialised by position: the values must stay in the order of the fields of Context.
    return std::make_shared<Context>(Context{iRayContext, sourceType, sourceOutput, targetType, targetInput, graphDefinition});
}

std::shared_ptr<ModuleDataControl::ModuleNodeGenerator> MDLGraphNodeGeneratorProvider::getGenerator(
    const std::shared_ptr<Zelk::IRay::MDLTypeBase>& sourceType, Zelk::QLMDataControl::OutputConnectorController* sourceOutput,
    const std::shared_ptr<Zelk::IRay::MDLTypeBase>& targetType, Zelk::QLMDataControl::InputConnectorController* targetInput) const
{
    const auto context = createContext(sourceType, sourceOutput, targetType, targetInput);
    return context ? selectGenerator(context) : nullptr;
}

std::shared_ptr<ModuleDataControl::ModuleNodeGenerator> MDLGraphNodeGeneratorProvider::selectGenerator(
    const std::shared_ptr<Context>& context)
{
    if (!context || !context->sourceType)
        return nullptr;
    // Besides refusing needless conversions, this ends the recursion from GeneratorCastFunction
    // once the cast's result has the target's type.
    if (context->targetType && context->targetType->getName() == context->sourceType->getName())
        return nullptr;
    // The order decides between overlapping cases: a texture into a color goes through
    // file_texture even if a conversion constructor exists, and a constructor that takes the whole
    // struct is preferred to selecting one member.
    if (canCastFileTexture(*context))
        return std::make_shared<GeneratorCastFunction>(context, fileTextureName(), "texture");
    if (canCastTangentSpaceNormalTexture(*context))
        return std::make_shared<GeneratorCastFunction>(context, tangentSpaceNormalTextureName(), "texture");
    if (canConvert(*context))
        return std::make_shared<GeneratorConversionConstructor>(context);
    if (canSelectStructMember(*context))
        return std::make_shared<GeneratorCastStructMemberSelector>(context);
    return nullptr;
}

} // namespace Dyx::MDLDataControl

#include "package/content/edits/NodeEdits.h"

#include "package/content/values/ConstantValueMaking.h"
#include "package/content/ContentFactories.h"
#include "package/content/components/DataComponent.h"
#include "package/content/descriptions/DescDefaultValue.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescFunction.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/identifiers/Uids.h"

namespace Zelk::QLMData {

namespace {

constexpr int WhileFunctionKind = 3;

unsigned int filterOutputType(const Desc::Filter& filter)
{
    using namespace Desc::Type;
    const unsigned int allowed = filter.outputTypes;
    if ((allowed & COLOR) && (allowed & GRAYSCALE)) {
        const std::shared_ptr<Desc::ParametersSet> main = filter.getParametersSet("__main__");
        const Desc::DescParameter* colourSwitch = main ? main->find("colorswitch") : nullptr;
        return !colourSwitch || valueFromAny<bool>(*colourSwitch) ? COLOR : GRAYSCALE;
    }
    if (allowed & COLOR)
        return COLOR;
    if (allowed & FLOAT1)
        return FLOAT1;
    return allowed & (~allowed + 1); // the lowest set bit, 0 for none
}

Content::CompNode* newCompNode(const Content::Graph& graph, Data::BaseObject* implementation)
{
    auto* node = new Content::CompNode;
    node->uid.setValueWithoutHistory(generateLocalUid(graph.compNodes));
    node->compImplementation.setValueWithoutHistory(implementation);
    return node;
}

std::string packageUrlOf(Data::BaseObject* object)
{
    return QLMDataControl::getObjectUrl(QLMDataControl::ObjectBox(object)).toStdString();
}

template <class E, class List>
E* insertInto(ModificationContext& context, List& list, E* element, std::size_t index)
{
    list.insert(context, index, element);
    return element;
}

void copyBaseParameterOverrides(const Content::Graph& instantiated, const Desc::ParametersSet& baseParameters,
                                Content::CompInstance& instance)
{
    for (Data::BaseObject* item : instantiated.baseParameterOverrides) {
        const auto* override = static_cast<const Content::CommonParameterOverride*>(item);
        const Desc::DescParameter* description = baseParameters.find(override->identifier.value());
        if (!description)
            continue;
        auto* parameter = new Content::Parameter;
        parameter->name.setValueWithoutHistory(override->identifier.value());
        parameter->relativeTo.setValueWithoutHistory(override->defaultRelativeTo.value());
        parameter->paramValue.setValueWithoutHistory(
            cloneConstantValue(description->type, override->defaultValue.value()));
        instance.parameters.pushBackWithoutHistory(parameter);
    }
}

// One output and one output bridging per graph output, with uids distinct within the node.
void bridgeOutputs(const Content::Graph& instantiated, Content::CompNode& node, Content::CompInstance& instance)
{
    for (Data::BaseObject* item : instantiated.graphOutputs) {
        const auto* output = static_cast<const Content::GraphOutput*>(item);
        const unsigned int uid = generateDictionaryUid(node.compOutputs);
        node.compOutputs.pushBackWithoutHistory(Content::createCompOutput(output->channels.value(), uid));
        auto* bridging = new Content::OutputBridging;
        bridging->uid.setValueWithoutHistory(uid);
        bridging->identifier.setValueWithoutHistory(output->identifier.value());
        instance.outputBridgings.pushBackWithoutHistory(bridging);
    }
}

} // namespace

Content::CompNode* addFilterNode(ModificationContext& context, const Box<Content::Graph>& graph,
                                 const std::shared_ptr<Desc::Filter>& filter)
{
    if (!graph || !filter)
        return nullptr;
    Content::CompNode* node = newCompNode(*graph, Content::createCompFilter(filter));
    node->compOutputs.pushBackWithoutHistory(Content::createCompOutput(filterOutputType(*filter), drawUidStep()));
    return insertInto(context, graph->compNodes, node, graph->compNodes.size());
}

Content::CompNode* addInputNode(ModificationContext& context, const Box<Content::Graph>& graph,
                                const Content::ParamInput& input, const Desc::ParametersSet& baseParameters,
                                std::size_t index)
{
    if (!graph)
        return nullptr;
    // A refused stored default throws out of here; nothing is left behind.
    std::unique_ptr<Content::CompInputBridge> bridge(Content::createCompInputBridge(input.uid.value()));
    for (const auto& description : baseParameters.parameters())
        if (description->flags & Desc::DescParameter::InputNodeParameter)
            addDefaultConstantParameter(bridge->parameters, *description);
    Content::CompNode* node = newCompNode(*graph, bridge.release());
    node->compOutputs.pushBackWithoutHistory(Content::createCompOutput(input.type.value(), drawUidStep()));
    return insertInto(context, graph->compNodes, node, index);
}

Content::CompNode* addOutputBridgeNode(ModificationContext& context, const Box<Content::Graph>& graph,
                                       const Content::GraphOutput& output, std::size_t index)
{
    if (!graph)
        return nullptr;
    return insertInto(context, graph->compNodes,
                      newCompNode(*graph, Content::createCompOutputBridge(output.uid.value())), index);
}

Content::CompNode* addInstanceNode(ModificationContext& context, const Box<Content::Graph>& graph,
                                   const Box<Content::Graph>& instantiated, const Desc::ParametersSet& baseParameters)
{
    if (!graph)
        return nullptr;
    const bool live = instantiated && instantiated->isInDataTree();
    Content::CompInstance* instance =
        Content::createCompInstance(live ? packageUrlOf(instantiated.get()) : std::string());
    Content::CompNode* node = newCompNode(*graph, instance);
    if (live) {
        copyBaseParameterOverrides(*instantiated, baseParameters, *instance);
        bridgeOutputs(*instantiated, *node, *instance);
    }
    return insertInto(context, graph->compNodes, node, graph->compNodes.size());
}

Content::FuncNode* addFunctionNode(ModificationContext& context, const Box<Content::FuncGraph>& graph,
                                   const std::shared_ptr<Desc::Function>& function)
{
    if (!graph)
        return nullptr;
    const unsigned int uid = generateLocalUid<Data::ContainerList<Content::FuncNode>>(graph->paramNodes);
    Content::FuncNode* node = Content::createFuncNode(function, uid);
    if (function && function->typeId == WhileFunctionKind)
        node->funcDatas.pushBackWithoutHistory(makeFuncData("while", Data::Vec<int, 1>{{32}}));
    return insertInto(context, graph->paramNodes, node, graph->paramNodes.size());
}

Content::FuncNode* addFuncInstanceNode(ModificationContext& context, const Box<Content::FuncGraph>& graph,
                                       const Box<Content::Function>& function,
                                       const std::shared_ptr<Desc::Function>& instanceDescription)
{
    if (!graph)
        return nullptr;
    if (!function || !function->isInDataTree() || !instanceDescription)
        return addFunctionNode(context, graph, instanceDescription);
    const unsigned int uid = generateLocalUid<Data::ContainerList<Content::FuncNode>>(graph->paramNodes);
    Content::FuncNode* node = Content::createFuncNode(instanceDescription, uid);
    node->funcDatas.pushBackWithoutHistory(makeFuncData(instanceDescription->identifier, packageUrlOf(function.get())));
    return insertInto(context, graph->paramNodes, node, graph->paramNodes.size());
}

Content::FxMapGraph* addFxMapGraph(ModificationContext& context, const Box<Content::CompFilter>& filter,
                                   const std::string& name)
{
    if (!filter)
        return nullptr;
    auto& graphs = filter->paramsGraphs;
    return insertInto(
        context, graphs,
        Content::createFxMapGraph(name, generateLocalUid<Data::ContainerList<Content::FxMapGraph>>(graphs)),
        graphs.size());
}

Content::FxMapNode* addFxMapNode(ModificationContext& context, const Box<Content::FxMapGraph>& graph,
                                 const std::string& type)
{
    if (!graph)
        return nullptr;
    auto& datas = graph->paramsGraphDatas;
    const unsigned int dataUid = generateLocalUid<Data::ContainerList<Content::FxMapData>>(datas);
    insertInto(context, datas, Content::createFxMapData(type, dataUid), datas.size());
    auto& nodes = graph->paramsGraphNodes;
    const unsigned int uid = generateLocalUid<Data::ContainerList<Content::FxMapNode>>(nodes);
    return insertInto(context, nodes, Content::createFxMapNode(type, dataUid, uid), nodes.size());
}

Content::FxMapNode* addFxMapNodeCopy(ModificationContext& context, const Box<Content::FxMapGraph>& graph,
                                     const Content::FxMapNode& node)
{
    if (!graph)
        return nullptr;
    auto& nodes = graph->paramsGraphNodes;
    const unsigned int uid = generateLocalUid<Data::ContainerList<Content::FxMapNode>>(nodes);
    return insertInto(context, nodes, Content::createFxMapNode(node.type.value(), node.data.value(), uid),
                      nodes.size());
}

Content::ParamsArray* addParamsArray(ModificationContext& context,
                                     const Box<Data::ContainerList<Content::ParamsArray>>& arrays,
                                     const std::string& name)
{
    if (!arrays)
        return nullptr;
    return insertInto(context, *arrays, Content::createParamsArray(name, generateLocalUid(*arrays)), arrays->size());
}

Content::ParamsArrayCell* addParamsArrayCell(ModificationContext& context,
                                             const Box<Data::ContainerList<Content::ParamsArrayCell>>& cells)
{
    if (!cells)
        return nullptr;
    return insertInto(context, *cells, Content::createParamsArrayCell(generateLocalUid(*cells)), cells->size());
}

Content::Parameter* addDynamicParameter(ModificationContext& context,
                                        const Box<Data::ContainerList<Content::Parameter>>& parameters,
                                        const Desc::DescParameter& description)
{
    if (!parameters)
        return nullptr;
    return insertInto(context, *parameters, makeParameter(Content::createFuncGraph(), description), parameters->size());
}

} // namespace Zelk::QLMData

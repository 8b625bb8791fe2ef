/*
 * Builds new nodes, graphs and parameters and adds them to a graph, filter or list. An adder
 * returns null and changes nothing when its target box is empty. Otherwise it fills a detached
 * object without history and then inserts it through the caller's context, so the object enters
 * the tree complete. Where a uid is needed among siblings, it is drawn against the target list
 * just before the insertion.
 */
#include "package/content/NodeEdits.h"

#include "package/content/ConstantValueMaking.h"
#include "package/content/ContentFactories.h"
#include "package/content/DataComponent.h"
#include "package/content/DescDefaultValue.h"
#include "package/content/DescFilter.h"
#include "package/content/DescFunction.h"
#include "package/content/Function.h"
#include "package/content/Graph.h"
#include "package/content/Uids.h"

namespace Zelk::QLMData {

namespace {

using namespace Content;

constexpr int WhileFunctionKind = 3;

// Picks a single output type from the set the filter allows. If both COLOR and GRAYSCALE are
// allowed, the "colorswitch" parameter of the "__main__" set decides, and COLOR is taken when
// there is no such parameter.
unsigned int filterOutputType(const Desc::Filter& filter)
{
    using namespace Desc::Type;
    const unsigned int allowed = filter.outputTypes;
    if ((allowed & COLOR) && (allowed & GRAYSCALE)) {
        const std::shared_ptr<Desc::ParametersSet> main = filter.getParametersSet("__main__");
        const Desc::Parameter* colourSwitch = main ? main->find("colorswitch") : nullptr;
        return !colourSwitch || valueFromAny<bool>(*colourSwitch) ? COLOR : GRAYSCALE;
    }
    if (allowed & COLOR)
        return COLOR;
    if (allowed & FLOAT1)
        return FLOAT1;
    // For 12, ~12 + 1 ends in binary 0100, so the AND leaves 4.
    return allowed & (~allowed + 1); // the lowest set bit, 0 for none
}

// The uid is drawn against the nodes now in graph, so the result must go into that same graph. The
// node holds the implementation from here on.
CompNode* newCompNode(const Graph& graph, Data::BaseObject* implementation)
{
    auto* node = new CompNode;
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

void copyBaseParameterOverrides(const Graph& instantiated, const Desc::ParametersSet& baseParameters,
                                CompInstance& instance)
{
    for (Data::BaseObject* item : instantiated.baseParameterOverrides) {
        const auto* override = static_cast<const CommonParameterOverride*>(item);
        // The description supplies the type needed to clone the value, so an override whose
        // identifier is unknown to baseParameters is left out of the instance.
        const Desc::Parameter* description = baseParameters.find(override->identifier.value());
        if (!description)
            continue;
        auto* parameter = new Parameter;
        parameter->name.setValueWithoutHistory(override->identifier.value());
        parameter->relativeTo.setValueWithoutHistory(override->defaultRelativeTo.value());
        parameter->paramValue.setValueWithoutHistory(
            cloneConstantValue(description->type, override->defaultValue.value()));
        instance.parameters.pushBackWithoutHistory(parameter);
    }
}

// One output and one output bridging per graph output, with uids distinct within the node.
void bridgeOutputs(const Graph& instantiated, CompNode& node, CompInstance& instance)
{
    for (Data::BaseObject* item : instantiated.graphOutputs) {
        const auto* output = static_cast<const GraphOutput*>(item);
        // Drawn anew on each pass, after the previous output was pushed, so that earlier uids are
        // in the list it is checked against. The output and its bridging share this uid, which
        // ties the node's output to the graph output's identifier.
        const unsigned int uid = generateDictionaryUid(node.compOutputs);
        node.compOutputs.pushBackWithoutHistory(createCompOutput(output->channels.value(), uid));
        auto* bridging = new OutputBridging;
        bridging->uid.setValueWithoutHistory(uid);
        bridging->identifier.setValueWithoutHistory(output->identifier.value());
        instance.outputBridgings.pushBackWithoutHistory(bridging);
    }
}

} // namespace

CompNode* addFilterNode(ModificationContext& context, const Box<Graph>& graph,
                        const std::shared_ptr<Desc::Filter>& filter)
{
    if (!graph || !filter)
        return nullptr;
    CompNode* node = newCompNode(*graph, createCompFilter(filter));
    // The node has just this one output, so its uid has no siblings to differ from and needs no
    // check against a list.
    node->compOutputs.pushBackWithoutHistory(createCompOutput(filterOutputType(*filter), drawUidStep()));
    return insertInto(context, graph->compNodes, node, graph->compNodes.size());
}

CompNode* addInputNode(ModificationContext& context, const Box<Graph>& graph, const ParamInput& input,
                       const Desc::ParametersSet& baseParameters, std::size_t index)
{
    if (!graph)
        return nullptr;
    // A refused stored default throws out of here; nothing is left behind.
    std::unique_ptr<CompInputBridge> bridge(createCompInputBridge(input.uid.value()));
    // Only descriptions flagged InputNodeParameter get a constant. This runs before the node
    // exists, while the unique_ptr still owns the bridge and frees it on an exception.
    for (const auto& description : baseParameters.parameters())
        if (description->flags & Desc::Parameter::InputNodeParameter)
            addDefaultConstantParameter(bridge->parameters, *description);
    CompNode* node = newCompNode(*graph, bridge.release());
    node->compOutputs.pushBackWithoutHistory(createCompOutput(input.type.value(), drawUidStep()));
    return insertInto(context, graph->compNodes, node, index);
}

CompNode* addOutputBridgeNode(ModificationContext& context, const Box<Graph>& graph, const GraphOutput& output,
                              std::size_t index)
{
    if (!graph)
        return nullptr;
    return insertInto(context, graph->compNodes, newCompNode(*graph, createCompOutputBridge(output.uid.value())),
                      index);
}

CompNode* addInstanceNode(ModificationContext& context, const Box<Graph>& graph, const Box<Graph>& instantiated,
                          const Desc::ParametersSet& baseParameters)
{
    if (!graph)
        return nullptr;
    // An absent or detached graph has no URL to refer to. The node is still added, but with an
    // empty path, no copied overrides and no bridged outputs.
    const bool live = instantiated && instantiated->isInDataTree();
    CompInstance* instance = createCompInstance(live ? packageUrlOf(instantiated.get()) : std::string());
    CompNode* node = newCompNode(*graph, instance);
    if (live) {
        copyBaseParameterOverrides(*instantiated, baseParameters, *instance);
        bridgeOutputs(*instantiated, *node, *instance);
    }
    return insertInto(context, graph->compNodes, node, graph->compNodes.size());
}

FuncNode* addFunctionNode(ModificationContext& context, const Box<FuncGraph>& graph,
                          const std::shared_ptr<Desc::Function>& function)
{
    if (!graph)
        return nullptr;
    const unsigned int uid = generateLocalUid<Data::ContainerList<FuncNode>>(graph->paramNodes);
    FuncNode* node = createFuncNode(function, uid);
    // A function of typeId 3 gets an extra "while" entry from the start; for the others the node
    // stays as createFuncNode made it.
    if (function && function->typeId == WhileFunctionKind)
        node->funcDatas.pushBackWithoutHistory(makeFuncData("while", Data::Vec<int, 1>{{32}}));
    return insertInto(context, graph->paramNodes, node, graph->paramNodes.size());
}

FuncNode* addFuncInstanceNode(ModificationContext& context, const Box<FuncGraph>& graph,
                              const Box<Function>& function, const std::shared_ptr<Desc::Function>& instanceDescription)
{
    if (!graph)
        return nullptr;
    // Without a live function there is no URL to store, so the description alone makes a plain
    // function node. The description may be null here, which addFunctionNode allows for in its
    // typeId test.
    if (!function || !function->isInDataTree() || !instanceDescription)
        return addFunctionNode(context, graph, instanceDescription);
    const unsigned int uid = generateLocalUid<Data::ContainerList<FuncNode>>(graph->paramNodes);
    FuncNode* node = createFuncNode(instanceDescription, uid);
    // The node refers to the function by its URL, stored under the description's identifier, and
    // not by a pointer.
    node->funcDatas.pushBackWithoutHistory(makeFuncData(instanceDescription->identifier, packageUrlOf(function.get())));
    return insertInto(context, graph->paramNodes, node, graph->paramNodes.size());
}

FxMapGraph* addFxMapGraph(ModificationContext& context, const Box<CompFilter>& filter, const std::string& name)
{
    if (!filter)
        return nullptr;
    auto& graphs = filter->paramsGraphs;
    return insertInto(context, graphs, createFxMapGraph(name, generateLocalUid<Data::ContainerList<FxMapGraph>>(graphs)),
                      graphs.size());
}

FxMapNode* addFxMapNode(ModificationContext& context, const Box<FxMapGraph>& graph, const std::string& type)
{
    if (!graph)
        return nullptr;
    auto& datas = graph->paramsGraphDatas;
    // Data and node draw their uids against separate lists, so the two numbers may coincide. The
    // data goes in first, so that dataUid already has a target when the node that refers to it is
    // inserted.
    const unsigned int dataUid = generateLocalUid<Data::ContainerList<FxMapData>>(datas);
    insertInto(context, datas, createFxMapData(type, dataUid), datas.size());
    auto& nodes = graph->paramsGraphNodes;
    const unsigned int uid = generateLocalUid<Data::ContainerList<FxMapNode>>(nodes);
    return insertInto(context, nodes, createFxMapNode(type, dataUid, uid), nodes.size());
}

FxMapNode* addFxMapNodeCopy(ModificationContext& context, const Box<FxMapGraph>& graph, const FxMapNode& node)
{
    if (!graph)
        return nullptr;
    auto& nodes = graph->paramsGraphNodes;
    const unsigned int uid = generateLocalUid<Data::ContainerList<FxMapNode>>(nodes);
    // Only the type and the data uid are taken over: the copy of a node with data 7 also refers to
    // data 7 and no new data is made. The node should come from this same graph, since data uids
    // are drawn per graph.
    return insertInto(context, nodes, createFxMapNode(node.type.value(), node.data.value(), uid), nodes.size());
}

ParamsArray* addParamsArray(ModificationContext& context, const Box<Data::ContainerList<ParamsArray>>& arrays,
                            const std::string& name)
{
    if (!arrays)
        return nullptr;
    // The uid is drawn against this one list, so the same number may occur in another list.
    return insertInto(context, *arrays, createParamsArray(name, generateLocalUid(*arrays)), arrays->size());
}

ParamsArrayCell* addParamsArrayCell(ModificationContext& context,
                                    const Box<Data::ContainerList<ParamsArrayCell>>& cells)
{
    if (!cells)
        return nullptr;
    return insertInto(context, *cells, createParamsArrayCell(generateLocalUid(*cells)), cells->size());
}

Parameter* addDynamicParameter(ModificationContext& context, const Box<Data::ContainerList<Parameter>>& parameters,
                               const Desc::Parameter& description)
{
    if (!parameters)
        return nullptr;
    // The parameter starts with a new function graph as its value instead of a constant, and takes
    // its identity from the description, so no uid is drawn.
    return insertInto(context, *parameters, makeParameter(createFuncGraph(), description), parameters->size());
}

} // namespace Zelk::QLMData

// The intermediate structures of the cooker: variable scopes, graph and node lookups,
// copies and moves, owner walks, parameter values, type codes and sort orders.

#include "tests/cooker/BaseParameters.h"
#include "cooker/structures/NodeParameter.h"
#include "cooker/structures/Structures.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Zelk::Cooker::Detail {
namespace {

namespace Type = QLMData::Desc::Type;

const QLMData::Desc::Filter* filter(QLMData::Desc::FiltersEnum id)
{
    return QLMDataControl::DataDescAccessor::instance()->getFilters().getFilter(id).get();
}

// With a graph, the node is entered both in its node list and in its uid index; without one it
// stays loose. A second node with the same uid would replace the first in the index while both
// remain in the list.
CompNodeStructPtr makeNode(GraphStruct* graph, std::uint32_t uid)
{
    CompNodeStructPtr node(new CompNodeStruct(Fixtures::baseParameters()));
    node->graph = graph;
    node->uid = uid;
    if (graph) {
        graph->nodes.push_back(node);
        graph->nodeByUid[uid] = node.get();
    }
    return node;
}

// Sets the owner link that the owner walks follow, so the holder must outlive the parameter. An
// existing parameter with the same identifier is replaced in the map.
ParamStructPtr addParameter(ParametersBaseStruct& holder, const char* identifier, ParamValue value,
                            std::uint32_t type)
{
    ParamStructPtr parameter(new ParamStruct);
    parameter->owner = &holder;
    parameter->type = type;
    parameter->value = std::move(value);
    holder.parameters[identifier] = parameter;
    return parameter;
}

// --- Variable scopes -------------------------------------------------------------------

TEST(CookerVariableScope, SlotsAreNumberedAcrossTheChain)
{
    // A new variable starts at the larger of the two counts, not at their sum: max(5, 2) = 5. Its
    // three floats raise the inner count to 5 + 3 = 8, while the outer scope is left alone.
    VariableScope outer;
    outer.slotCount = 5;
    VariableScope inner;
    inner.slotCount = 2;
    inner.attachParent(&outer, false);

    VariableSlot* colour = lookupVariable(&inner, "colour", Type::FLOAT3);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->slot, 5u);
    EXPECT_EQ(inner.slotCount, 8);
    EXPECT_EQ(outer.slotCount, 5);

    // A string takes a slot number but no component.
    VariableSlot* name = lookupVariable(&inner, "name", Type::STRING);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->slot, 8u);
    EXPECT_EQ(inner.slotCount, 8);

    // The same name again is the same variable, whatever type is asked.
    EXPECT_EQ(lookupVariable(&inner, "colour", Type::FLOAT1), colour);
    // Type 0 only searches: an unknown name gives null and creates no entry. Any real type would
    // create the variable.
    EXPECT_EQ(lookupVariable(&inner, "missing", 0), nullptr);
    EXPECT_EQ(inner.entries.count("missing"), 0u);
}

// The outer name lies behind an isolating scope. An untyped search still finds it, but a typed
// request returns null instead of creating a second variable with the same name.
TEST(CookerVariableScope, IsolatingScopeHidesOuterNamesFromTypedRequests)
{
    VariableScope outer;
    lookupVariable(&outer, "seed", Type::INTEGER1);
    VariableScope middle;
    middle.attachParent(&outer, true);
    VariableScope inner;
    inner.attachParent(&middle, false);

    EXPECT_NE(lookupVariable(&inner, "seed", 0), nullptr);
    EXPECT_EQ(lookupVariable(&inner, "seed", Type::INTEGER1), nullptr);
    // The refused request must leave no trace in either scope, otherwise the next lookup would
    // find a variable that shadows the outer one.
    EXPECT_TRUE(inner.entries.empty());
    EXPECT_TRUE(middle.entries.empty());
    // A name in the isolating scope itself is still reachable.
    lookupVariable(&middle, "local", Type::FLOAT1);
    EXPECT_NE(lookupVariable(&inner, "local", Type::FLOAT1), nullptr);

    // A null scope is allowed and simply finds nothing.
    EXPECT_EQ(lookupVariable(nullptr, "seed", 0), nullptr);
}

// The second call is ignored as a whole: the first parent and the first isolating setting both
// stay, so no mixture of the two calls can arise.
TEST(CookerVariableScope, FirstParentAttachmentWins)
{
    VariableScope first, second, scope;
    scope.attachParent(&first, true);
    scope.attachParent(&second, false);
    EXPECT_EQ(scope.parent, &first);
    EXPECT_TRUE(scope.isolating);
}

// --- Graph and node lookups -----------------------------------------------------------

TEST(CookerGraphStruct, FreeUidSkipsNodesAndInputs)
{
    // The search starts 1000000 above the given uid and goes on in steps of 100003 while the
    // candidate is taken.
    GraphStruct empty(Fixtures::baseParameters());
    EXPECT_EQ(empty.makeFreeUid(5), 5u + 1000000u);

    GraphStruct graph(Fixtures::baseParameters());
    // The node occupies the first candidate, 1000005, and the input the second, 1100008. The
    // third, 1200011, is free. Checking nodes alone would return the uid of the input.
    makeNode(&graph, 5 + 1000000);
    ParamInputStructPtr input(new ParamInputStruct);
    input->uid = 5 + 1000000 + 100003;
    graph.inputs[input->uid] = input;
    EXPECT_EQ(graph.makeFreeUid(5), 5u + 1000000u + 2u * 100003u);

    // 32-bit wrap-around.
    EXPECT_EQ(empty.makeFreeUid(0xFFFFFFFFu), 1000000u - 1u);
}

// A leaf graph is instanced in a middle graph, which is instanced in the root. The walk goes up
// from the leaf through the instanceParent links, but the path must list the root's instance
// first.
TEST(CookerGraphStruct, InstancePathListsOutermostInstanceFirst)
{
    // Declared before the graphs so that they outlive the nodes and the path, which refer to these
    // objects by address.
    QLMData::Content::CompNode outerContent, innerContent;
    auto root = std::make_shared<GraphStruct>(Fixtures::baseParameters());
    auto middle = std::make_shared<GraphStruct>(Fixtures::baseParameters());
    auto leaf = std::make_shared<GraphStruct>(Fixtures::baseParameters());
    CompNodeStructPtr outerInstance = makeNode(root.get(), 1);
    outerInstance->content.emplace(&outerContent);
    CompNodeStructPtr innerInstance = makeNode(middle.get(), 2);
    innerInstance->content.emplace(&innerContent);
    middle->instanceParent = InstanceParent{root.get(), outerInstance.get()};
    leaf->instanceParent = InstanceParent{middle.get(), innerInstance.get()};

    InstancePath path;
    EXPECT_TRUE(root->getInstancePath(path).empty());
    leaf->getInstancePath(path);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].get(), &outerContent);
    EXPECT_EQ(path[1].get(), &innerContent);

    // path already holds two entries here and the result is two again, not four, so each call
    // starts afresh and one path object can be reused.
    CompNodeStructPtr leafNode = makeNode(leaf.get(), 3);
    EXPECT_EQ(leafNode->getInstancePath(path).size(), 2u);
    CompNodeStructPtr loose = makeNode(nullptr, 4);
    EXPECT_TRUE(loose->getInstancePath(path).empty());
}

TEST(CookerGraphStruct, InputLookups)
{
    GraphStruct graph(Fixtures::baseParameters());
    ParamInputStructPtr input(new ParamInputStruct);
    input->uid = 9;
    input->identifier = "$outputsize";
    input->guiProperties = {{"max", "4"}, {"min", "0"}};
    graph.inputs[9] = input;

    // Identifiers match with case, so "$OutputSize" is not found.
    EXPECT_EQ(graph.findInputByIdentifier("$outputsize"), input.get());
    EXPECT_EQ(graph.findInputByIdentifier("$OutputSize"), nullptr);
    // The second argument comes back when the property is missing, also for an input with no
    // properties at all.
    EXPECT_STREQ(input->findGuiProperty("max", "1"), "4");
    EXPECT_STREQ(input->findGuiProperty("step", "1"), "1");
    ParamInputStruct bare;
    EXPECT_STREQ(bare.findGuiProperty("max", "1"), "1");
}

TEST(CookerCompNodeStruct, ConnectionAndOverrideLookups)
{
    CompNodeStructPtr a = makeNode(nullptr, 1);
    CompNodeStructPtr b = makeNode(nullptr, 2);
    CompNodeStructPtr node = makeNode(nullptr, 3);
    EXPECT_EQ(node->getInputNode("input1"), nullptr);
    // Zero means that there is no override. It is also what an unlisted uid 0 gives further down.
    EXPECT_EQ(node->findOutputOverride(0), 0u);

    // Two connections share an identifier and the first in the list wins, so the order of inputs
    // matters.
    node->inputs.push_back({"input1", 1, 0, a.get()});
    node->inputs.push_back({"input1", 2, 0, b.get()});
    node->inputs.push_back({"opacity", 2, 0, nullptr});
    // The result points into the inputs vector, so it is valid only until that vector grows.
    EXPECT_EQ(node->findInputConnection("input1"), &node->inputs[0]);
    EXPECT_EQ(node->getInputNode("input1"), a.get());
    // The connection exists but its source is null, so getInputNode returns null just as for a
    // missing connection. Code that must tell the two apart has to use findInputConnection.
    EXPECT_EQ(node->getInputNode("opacity"), nullptr); // not resolved yet
    EXPECT_EQ(node->getInputNode("Input1"), nullptr);

    node->outputOverrides.push_back({7, 70});
    EXPECT_EQ(node->findOutputOverride(7), 70u);
    EXPECT_EQ(node->findOutputOverride(0), 0u);
}

// blendingmode comes with the blend filter, outputsize from the common set. The latter must be the
// set's own object and not a copy, which is why addresses are compared. A graph has no filter and
// uses the common set directly.
TEST(CookerCompNodeStruct, ParameterDescriptionsFromFilterThenCommonSet)
{
    CompNodeStructPtr node = makeNode(nullptr, 1);
    node->filter = filter(QLMData::Desc::BLEND);
    const QLMData::Desc::DescParameter* blending = node->findParameterDesc("blendingmode");
    ASSERT_NE(blending, nullptr);
    EXPECT_EQ(blending->identifier, "blendingmode");
    const QLMData::Desc::DescParameter* size = node->findParameterDesc("outputsize");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size, Fixtures::baseParameters()->find("outputsize"));
    EXPECT_EQ(node->findParameterDesc("nosuchparameter"), nullptr);

    GraphStruct graph(Fixtures::baseParameters());
    EXPECT_EQ(graph.findParameterDesc("randomseed"), Fixtures::baseParameters()->find("randomseed"));
}

// --- Copies and moves -----------------------------------------------------------------

TEST(CookerCompNodeStruct, CopySharesParametersAndDataButNotItsStorage)
{
    // Copying a node duplicates its containers but shares what the pointers in them refer to:
    // parameters, gradient, curve, FX-maps and the instanced graph.
    QLMData::Content::CompNode content;
    GraphStruct graph(Fixtures::baseParameters());
    std::vector<CompNodeStructPtr> sources;
    CompNodeStructPtr node = makeNode(&graph, 10);
    for (std::uint32_t i = 0; i < 5; ++i) {
        sources.push_back(makeNode(&graph, 100 + i));
        node->inputs.push_back({"input", 100 + i, 0, sources.back().get()});
    }
    ParamStructPtr opacity = addParameter(*node, "opacity", 0.5f, Type::FLOAT1);
    boost::intrusive_ptr<GradientStruct> gradient(new GradientStruct);
    node->gradient = gradient;
    node->curve = new CurveStruct;
    node->fxMap.push_back(std::make_shared<FxMapStruct>(node.get(), ""));
    node->instancedGraph = std::make_shared<GraphStruct>(Fixtures::baseParameters());
    node->flags = CompNodeStruct::ReachableMark | CompNodeStruct::ReadsRandomSeed;

    CompNodeStructPtr copy(new CompNodeStruct(*node));
    // The reference count must not be copied along: the source already has several holders, and a
    // copy starting with their count would not be freed when its only holder lets go.
    EXPECT_EQ(copy->use_count(), 1);
    EXPECT_EQ(copy->uid, 10u);
    EXPECT_EQ(copy->flags, node->flags);
    ASSERT_EQ(copy->inputs.size(), 5u);
    EXPECT_NE(copy->inputs.data(), node->inputs.data());
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(copy->inputs[i].source, sources[i].get());
    EXPECT_FALSE(copy->content.has_value());

    // One parameter object for both nodes.
    copy->findParameter("opacity")->value = 0.25f;
    EXPECT_EQ(boost::get<float>(node->findParameter("opacity")->value), 0.25f);

    node->content.emplace(&content);
    CompNodeStruct second(*node);
    ASSERT_TRUE(second.content.has_value());
    EXPECT_EQ(second.content->get(), &content);

    EXPECT_EQ(copy->curve, node->curve);
    EXPECT_EQ(copy->fxMap.front(), node->fxMap.front());
    EXPECT_EQ(copy->instancedGraph, node->instancedGraph);
    // The copy releases its share of everything, so only the source and the second copy remain,
    // plus the test's own pointer for the gradient. A leaked reference would show as one too many.
    copy.reset();
    EXPECT_EQ(gradient->use_count(), 3); // the test, the node and the second copy
    EXPECT_EQ(node->curve->use_count(), 2);
    EXPECT_EQ(node->fxMap.front().use_count(), 2);
    EXPECT_EQ(node->instancedGraph.use_count(), 2);
    EXPECT_EQ(node->findParameter("opacity"), opacity.get());
}

// A move takes parameters and variable entries but leaves parent, slot count and isolation in the
// source. The two-float variable x had raised the count to 2, so a reused source goes on numbering
// behind it.
TEST(CookerParametersBaseStruct, MoveLeavesTheSourceEmptyButChained)
{
    VariableScope enclosing;
    GraphStruct graph(Fixtures::baseParameters());
    FxMapDatasStruct record;
    record.node = nullptr;
    addParameter(record, "size", 1.0f, Type::FLOAT1);
    record.variables.attachParent(&enclosing, true);
    lookupVariable(&record.variables, "x", Type::FLOAT2);

    FxMapDatasStruct moved(std::move(record));
    EXPECT_EQ(moved.parameters.size(), 1u);
    EXPECT_EQ(moved.variables.entries.size(), 1u);
    EXPECT_EQ(moved.variables.parent, &enclosing);
    EXPECT_TRUE(record.parameters.empty());
    EXPECT_TRUE(record.variables.entries.empty());
    EXPECT_EQ(record.variables.parent, &enclosing);
    EXPECT_EQ(record.variables.slotCount, 2);
    EXPECT_TRUE(record.variables.isolating);
}

TEST(CookerFuncNodeStruct, MoveKeepsConnectionsAndTakesTheData)
{
    for (std::size_t count : {2u, 3u}) {
        FuncNodeStruct node;
        for (std::size_t i = 0; i < count; ++i)
            node.inputs.push_back({"a", static_cast<std::uint32_t>(i), 0, nullptr});
        node.data = new ParamStruct;
        ParamStruct* data = node.data.get();

        FuncNodeStruct moved(std::move(node));
        EXPECT_EQ(moved.inputs.size(), count);
        EXPECT_EQ(moved.data.get(), data);
        // A count of 1 shows that the data pointer was moved; a copy that leaves the source
        // holding on would give 2.
        EXPECT_EQ(data->use_count(), 1);
        EXPECT_TRUE(node.inputs.empty());
        EXPECT_EQ(node.data, nullptr);
    }

    // Growing a graph's node vector moves every node with its data.
    FuncGraphStruct graph(nullptr);
    // Twenty additions without reserving space make the vector reallocate on the way, so earlier
    // nodes are moved several times and must not lose their data.
    for (std::uint32_t uid = 0; uid < 20; ++uid) {
        graph.nodes.emplace_back();
        graph.nodes.back().uid = uid;
        graph.nodes.back().data = new ParamStruct;
    }
    for (const FuncNodeStruct& node : graph.nodes)
        EXPECT_NE(node.data, nullptr);
}

// --- Owner walks ----------------------------------------------------------------------

TEST(CookerOwnerWalks, FollowOwnerLinksToTheWantedClass)
{
    GraphStruct graph(Fixtures::baseParameters());
    CompNodeStructPtr node = makeNode(&graph, 1);
    ParamStructPtr nodeParameter = addParameter(*node, "opacity", 1.0f, Type::FLOAT1);
    ParamStructPtr graphParameter = addParameter(graph, "randomseed", 3u, Type::INTEGER1);

    // A dynamic value adds two links to the walk: function node to graph through graph, then graph
    // to parameter through the owner given here.
    auto dynamic = std::make_shared<FuncGraphStruct>(nodeParameter.get());
    nodeParameter->value = dynamic;
    nodeParameter->type = DynamicParamValue;
    dynamic->nodes.emplace_back();
    FuncNodeStruct& functionNode = dynamic->nodes.back();
    functionNode.graph = dynamic.get();

    // The body of a package function belongs to a FunctionStruct and to no parameter or graph, so
    // each of the walks checked below ends in null.
    FunctionStruct function;
    FuncGraphStruct body(&function);
    FuncNodeStruct bodyNode;
    bodyNode.graph = &body;

    auto fxMap = std::make_shared<FxMapStruct>(node.get(), "");
    fxMap->datas.emplace_back();
    FxMapDatasStruct& record = fxMap->datas.back();
    // This link leads from the FX-map record to its composition node. Without it a walk from the
    // record's parameter could not get as far as the graph.
    record.node = node.get();
    ParamStructPtr recordParameter = addParameter(record, "size", 1.0f, Type::FLOAT1);

    PresetStruct preset;

    // The expected pointers show that a walk looks at the start object too: a parameter is its own
    // owner parameter and a graph its own owner graph. Null as a start is allowed and gives null.
    struct Case
    {
        const char* what;
        const IntermStruct* start;
        const GraphStruct* graph;
        const CompNodeStruct* node;
        const ParamStruct* parameter;
    };
    const Case cases[] = {
        {"graph", &graph, &graph, nullptr, nullptr},
        {"node", node.get(), &graph, node.get(), nullptr},
        {"node parameter", nodeParameter.get(), &graph, node.get(), nodeParameter.get()},
        {"graph parameter", graphParameter.get(), &graph, nullptr, graphParameter.get()},
        {"function node of a dynamic value", &functionNode, &graph, node.get(), nodeParameter.get()},
        {"package function body", &bodyNode, nullptr, nullptr, nullptr},
        {"FX-map data parameter", recordParameter.get(), &graph, node.get(), recordParameter.get()},
        {"preset", &preset, nullptr, nullptr, nullptr},
        {"null", nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findOwnerGraph(c.start), c.graph);
        EXPECT_EQ(findOwnerCompNode(c.start), c.node);
        EXPECT_EQ(findOwnerParam(c.start), c.parameter);
    }
    EXPECT_EQ(findOwnerFxMapData(recordParameter.get()), &record);
    // Only a parameter held by a record has one on its chain; a parameter held directly by the
    // node does not.
    EXPECT_EQ(findOwnerFxMapData(nodeParameter.get()), nullptr);
}

TEST(CookerNodeParameter, SetNodeParameterCreatesOrOverwritesAFloat4)
{
    CompNodeStructPtr node = makeNode(nullptr, 1);
    node->filter = filter(QLMData::Desc::UNIFORM);
    // The node has no such parameter yet, so one is created, with owner, type and description
    // filled in by the call.
    ParamStruct& created = setNodeParameter(*node, "outputcolor", {});
    EXPECT_EQ(created.owner, node.get());
    EXPECT_EQ(created.type, Type::FLOAT4);
    EXPECT_NE(created.desc, nullptr);

    // Overwriting must also reset relativeTo, or the new value would still count as relative. The
    // object itself stays the same, so references obtained earlier remain valid.
    created.relativeTo = 7;
    ParamStruct& again = setNodeParameter(*node, "outputcolor", {{1, 2, 3, 4}});
    EXPECT_EQ(&again, &created);
    EXPECT_EQ(again.relativeTo, 0u);
    using Float4 = Data::Vec<float, 4>;
    EXPECT_EQ(boost::get<Float4>(again.value)[3], 4.0f);
}

// --- Parameter values -----------------------------------------------------------------

TEST(CookerParamValue, AlternativesChangeOnlyByAssignment)
{
    // A fresh value is unsigned 0, not an empty state. Asking for the wrong alternative gives null
    // through a pointer and throws through a reference.
    ParamStruct parameter;
    EXPECT_EQ(parameter.value.which(), UIntValue);
    EXPECT_EQ(boost::get<unsigned int>(parameter.value), 0u);
    EXPECT_EQ(boost::get<float>(&parameter.value), nullptr);
    EXPECT_THROW(boost::get<float>(parameter.value), boost::bad_get);

    ParamValue value = 3u;
    value = 7u;
    EXPECT_EQ(value.which(), UIntValue);
    value = 0.5f;
    EXPECT_EQ(value.which(), FloatValue);
    value = static_cast<unsigned int>(-1);
    EXPECT_EQ(boost::get<unsigned int>(value), 4294967295u);

    auto function = std::make_shared<FuncGraphStruct>(nullptr);
    // The weak pointer observes without owning. After the move the variant is the only owner, so
    // assigning a text must destroy the function graph at once.
    std::weak_ptr<FuncGraphStruct> watch = function;
    value = std::move(function);
    EXPECT_EQ(value.which(), FuncGraphValue);
    value = std::string("text");
    EXPECT_TRUE(watch.expired());

    auto resource = std::make_shared<ResourceStruct>();
    EXPECT_TRUE(resource->premultipliedAlpha);
    ParamStruct a, b;
    a.value = resource;
    b.value = a.value;
    EXPECT_EQ(boost::get<std::shared_ptr<ResourceStruct>>(b.value), resource);
    // The local pointer and the two parameters: copying a value shares the resource and does not
    // duplicate it.
    EXPECT_EQ(resource.use_count(), 3);

    PresetInputStruct presetInput;
    EXPECT_EQ(presetInput.value.which(), UIntValue);
    InheritedValue inherited;
    EXPECT_EQ(boost::get<unsigned int>(inherited.value), 0u);
    EXPECT_FALSE(inherited.isDefault);
}

// --- Type codes and sort orders -------------------------------------------------------

TEST(CookerTypeCodes, ComponentsAndEngineCodes)
{
    // The engine code is optional because 0 is a real code, that of FLOAT1, and so cannot stand
    // for none. Image types, texts and paths have no components.
    struct Case
    {
        std::uint32_t code;
        int components;
        std::optional<std::uint32_t> engine;
    };
    const Case cases[] = {
        {Type::COLOR, 0, 255u},   {Type::GRAYSCALE, 0, 5u}, {Type::BOOLEAN, 1, 4u}, {Type::INTEGER1, 1, 4u},
        {Type::INTEGER2, 2, 8u},  {Type::INTEGER3, 3, 9u},  {Type::INTEGER4, 4, 10u}, {Type::FLOAT1, 1, 0u},
        {Type::FLOAT2, 2, 1u},    {Type::FLOAT3, 3, 2u},    {Type::FLOAT4, 4, 3u},  {Type::STRING, 0, 6u},
        {Type::PATH, 0, 7u},      {Type::NO_TYPE, 0, {}},   {Type::VOID, 0, {}},    {Type::COLOR | Type::GRAYSCALE, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(componentCount(c.code), c.components);
        EXPECT_EQ(engineTypeOf(c.code), c.engine);
    }
    // One image bit is enough, even combined with a number type. A colour and grey combination is
    // an image as well, yet it has no single engine code in the table.
    EXPECT_TRUE(isImageType(Type::COLOR | Type::FLOAT1));
    EXPECT_FALSE(isImageType(Type::FLOAT4));
}

TEST(CookerSortOrders, UidNameAndPositionOrders)
{
    std::vector<GraphOutputStructPtr> outputs;
    // The largest uid would be -1 if compared as signed and would come first; it has to come last.
    // The repeated 2 shows that duplicates are kept.
    for (std::uint32_t uid : {1u, 4294967295u, 2u, 2u}) {
        outputs.emplace_back(new GraphOutputStruct);
        outputs.back()->uid = uid;
    }
    std::vector<GraphOutputStruct*> index;
    for (const auto& output : outputs)
        index.push_back(output.get());
    sortByUid(index.begin(), index.end());
    std::vector<std::uint32_t> uids;
    for (const auto* output : index)
        uids.push_back(output->uid);
    EXPECT_EQ(uids, (std::vector<std::uint32_t>{1, 2, 2, 4294967295u}));
    // The lookups run on the range just sorted. For the doubled uid only the number is checked,
    // since either of the two objects may be returned; a missing uid or an empty range gives null.
    EXPECT_EQ(findByUid(index.begin(), index.end(), 4294967295u), outputs[1].get());
    EXPECT_EQ(findByUid(index.begin(), index.end(), 2u)->uid, 2u);
    EXPECT_EQ(findByUid(index.begin(), index.end(), 3u), nullptr);
    EXPECT_EQ(findByUid(index.end(), index.end(), 1u), nullptr);

    const NameLess less;
    EXPECT_TRUE(less("Input", "input"));
    EXPECT_TRUE(less("input", "input1"));
    // Names compare character by character, not by number: at the sixth place "1" is less than
    // "2", so input10 comes before input2.
    EXPECT_TRUE(less("input10", "input2"));
    EXPECT_TRUE(less("z", "\xC3\xA9")); // bytes compare unsigned
    // Equal names must not be less than each other, a requirement of standard sorting and ordered
    // containers.
    EXPECT_FALSE(less("input", "input"));

    std::vector<GradientNodeKey> keys(2);
    keys[0].position = 0.0f;
    keys[1].position = -0.5f;
    // Positions below zero are ordered like any other number, so -0.5 moves in front of 0.
    std::sort(keys.begin(), keys.end(), PositionLess{});
    EXPECT_EQ(keys[0].position, -0.5f);
}

} // namespace
} // namespace Zelk::Cooker::Detail

/*
 * Checks how mergeGraphs gathers the loaded graphs into one cooked graph, root, and tests the URL
 * salt and the scan for input names on their own. The fixture tests build graphs with addGraph,
 * addNode and connect, call mergeGraphs(pass), then read root, the built graphs and the reported
 * errors. Inputs and graph outputs are expected under their uid XORed with graphSalt of the
 * graph's URL, while node uids stay as they were given. Tests that merge several times clear
 * loadedGraphs before each case.
 */
#include "CookPassesFixture.h"

#include "cooker/passes/CookHashes.h"
#include "cooker/passes/InputReferences.h"

#include <string>

namespace Zelk::Cooker::Detail {
namespace {

std::uint32_t crcOf(const char* text)
{
    return crc32(text, std::strlen(text));
}

TEST(GraphSalt, IsTheCrcOfTheUrlWithoutDependencyAndTripleSlash)
{
    // The standard CRC-32 check value for the digits 1 to 9. It pins the polynomial and bit order
    // first, because the salts below are compared with results of the same crc32.
    EXPECT_EQ(crcOf("123456789"), 0xCBF43926u);
    const std::uint32_t plain = crcOf("pkg://pack/graph");
    struct Case
    {
        const char* url;
        bool samePlainSalt;
    };
    const Case cases[] = {
        {"pkg://pack/graph", true},
        {"pkg:///pack/graph", true},
        {"pkg:///pack/graph?dependency=12", true},
        {"pkg:///pack/graph?uid=3", false},
        {"pkg:///pack/other", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(graphSalt(QString::fromLatin1(c.url)) == plain, c.samePlainSalt) << c.url;
    // Each ":///" in the text is shortened, not just the one after the scheme.
    EXPECT_EQ(normalizeGraphUrl(QStringLiteral("a:///b:///c")), QStringLiteral("a://b://c"));
}

TEST(InputReferences, FindTheInputsAVisibilityConditionNames)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> names;
    };
    // Blanks are skipped before and after the dot and before the bracket, but a blank between
    // bracket and quote gives no match. Letters in front of "input" do not prevent one, as
    // "myinput" shows, while a letter after it does. A match whose name starts with an unusable
    // character, such as "-" or a non-ASCII byte, yields an empty name rather than nothing, and a
    // quoted name ends at its first blank.
    const Case cases[] = {
        {"", {}},
        {"input.a && input [\"b\"] == 1", {"a", "b"}},
        {"input \t.\n c", {"c"}},
        {"input[ \"a\"]", {}},
        {"inputs.a", {}},
        {"myinput.name_2$x", {"name_2$x"}},
        {"input.-1", {""}},
        {"input[\"two words\"]", {"two"}},
        {"input.a\rb", {"a"}},
        {"x == input", {}},
        {"input.\xC3\xA9t\xC3\xA9", {""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> views;
        collectInputReferences(c.text, views);
        // The views own no text, so they are copied into strings for the comparison, which also
        // fixes their number and order.
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.names) << c.text;
    }
}

TEST_F(CookPassesTest, MergeSaltsUidsAndTurnsValueBridgesIntoInputValues)
{
    GraphStruct& a = addGraph(QStringLiteral("pkg:///p/a?dependency=4"));
    const std::uint32_t salt = graphSalt(a.url);
    EXPECT_EQ(salt, crcOf("pkg://p/a"));

    ParamInputStruct& image = addInput(a, 10, "img", Type::COLOR);
    ParamInputStruct& amount = addInput(a, 11, "amount", Type::FLOAT1);
    CompNodeStruct& imageBridge = addKindNode(a, 1, CompNodeStruct::InputBridge, Type::COLOR, 10);
    CompNodeStruct& valueBridge = addKindNode(a, 2, CompNodeStruct::InputBridge, Type::FLOAT1, 11);
    CompNodeStruct& blend = addNode(a, 3, Desc::BLEND);
    connect(blend, "source", imageBridge);
    connect(blend, "opacitymult", valueBridge);
    // The blend already has a value entry for this input and the instance node below has none, so
    // the merge must fill an existing entry in one case and create one in the other.
    blend.inputValues.emplace("opacitymult", InputValueEntry{Type::FLOAT1, 0});
    CompNodeStruct& instance = addKindNode(a, 5, CompNodeStruct::InstanceNode, Type::COLOR);
    connect(instance, "amount", valueBridge);
    CompNodeStruct& output = addOutput(a, 4, 20, blend);
    auto preset = std::make_shared<PresetStruct>();
    auto presetInput = std::make_shared<PresetInputStruct>();
    // Names the input "amount" by its uid, so it has to receive the same salt or the preset would
    // lose its input.
    presetInput->uid = 11;
    preset->inputs.push_back(presetInput);
    a.presets.push_back(preset);

    EXPECT_TRUE(mergeGraphs(pass));

    // The value bridge leaves the node list; the image bridge stays with a salted uid.
    EXPECT_EQ(cookedUids(), (std::vector<std::uint32_t>{1, 3, 5}));
    EXPECT_TRUE(valueBridge.hasFlag(CompNodeStruct::RemovedMark));
    // The bridge finds its input through this uid, so it must change in step with the input's key
    // in root->inputs.
    EXPECT_EQ(imageBridge.bridgeUid, salt ^ 10u);
    ASSERT_EQ(root->outputNodes.size(), 1u);
    EXPECT_EQ(root->outputNodes[0].node.get(), &output);
    // The cast compares the values as unsigned, because salt ^ 20 may have its top bit set.
    EXPECT_EQ(std::uint32_t(root->outputNodes[0].requestedOutput), salt ^ 20u);
    ASSERT_EQ(root->outputs.size(), 1u);
    EXPECT_EQ(root->outputs[0]->uid, salt ^ 20u);
    // Inputs: salted in the cooked graph and in themselves, unsalted keys in their graph.
    ASSERT_EQ(root->inputs.size(), 2u);
    EXPECT_EQ(root->inputs.at(salt ^ 10u).get(), &image);
    EXPECT_EQ(root->inputs.at(salt ^ 11u).get(), &amount);
    EXPECT_EQ(a.inputs.count(10u), 1u);
    EXPECT_EQ(amount.uid, salt ^ 11u);
    EXPECT_EQ(presetInput->uid, salt ^ 11u);
    // The value bridge's connections became input values bound to the input's identifier.
    ASSERT_EQ(blend.inputs.size(), 1u);
    EXPECT_STREQ(blend.inputs[0].identifier, "source");
    // The entry stores the address of the identifier's characters as an integer. It therefore
    // depends on that text staying where it is.
    EXPECT_EQ(blend.inputValues.at("opacitymult").extra, reinterpret_cast<std::uintptr_t>(amount.identifier));
    EXPECT_TRUE(instance.inputs.empty());
    ASSERT_EQ(instance.inputValues.count("amount"), 1u);
    EXPECT_EQ(instance.inputValues.at("amount").type, std::uint32_t(Type::FLOAT1));
    EXPECT_EQ(instance.inputValues.at("amount").extra, reinterpret_cast<std::uintptr_t>(amount.identifier));
    EXPECT_EQ(errorCount(QStringLiteral("Cannot find outputs to cook")), 0);
}

TEST_F(CookPassesTest, MergeSkipsOutputsOfOtherRequestsAndReportsACookWithoutOutputs)
{
    GraphStruct& a = addGraph(QStringLiteral("pkg:///p/a"));
    CompNodeStruct& uniform = addNode(a, 1, Desc::UNIFORM);
    // The mark drops the output but not the node behind it: uid 1 is still in the cooked list
    // below.
    addOutput(a, 2, 20, uniform).setFlag(CompNodeStruct::NoOutputMark);
    GraphStruct& unloaded = addGraph(QStringLiteral("pkg:///p/b"));
    addOutput(unloaded, 2, 20, addNode(unloaded, 1, Desc::UNIFORM));
    // A graph in load state 0 contributes nothing. Had it been merged, its own node 1 would show
    // up as a second 1 in cookedUids().
    unloaded.loadState = 0;

    // A cook without outputs is reported as an error, yet the merge itself still returns true.
    EXPECT_TRUE(mergeGraphs(pass));
    EXPECT_TRUE(root->outputNodes.empty());
    EXPECT_EQ(cookedUids(), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(errorCount(QStringLiteral("Cannot find outputs to cook")), 1);
}

TEST_F(CookPassesTest, MergeKeepsTheFirstOfCollidingInputsAndRequestsUnsalted)
{
    // URLs that differ by the dependency item only give one salt.
    GraphStruct& first = addGraph(QStringLiteral("pkg:///p/a?dependency=1"));
    GraphStruct& second = addGraph(QStringLiteral("pkg:///p/a?dependency=2"));
    ParamInputStruct& kept = addInput(first, 10, "x", Type::FLOAT1);
    // Same uid and same salt as "x", hence the same key salt ^ 10; the graph loaded first keeps
    // the place.
    addInput(second, 10, "y", Type::FLOAT1);
    CompNodeStruct& uniform = addNode(second, 1, Desc::UNIFORM);
    boost::intrusive_ptr<CompNodeStruct> request(new CompNodeStruct(Fixtures::baseParameters()));
    request->graph = &second;
    request->kind = CompNodeStruct::OutputRequestNode;
    request->bridgeUid = 5;
    connect(*request, "input", uniform);
    // The request enters outputNodes directly, with its output number 77 already set. That number
    // must come through unchanged, unlike the uid of an output made by addOutput, which is salted.
    second.outputNodes.push_back({request, 77, nullptr});

    mergeGraphs(pass);
    const std::uint32_t salt = graphSalt(first.url);
    ASSERT_EQ(root->inputs.size(), 1u);
    EXPECT_EQ(root->inputs.at(salt ^ 10u).get(), &kept);
    ASSERT_EQ(root->outputNodes.size(), 1u);
    EXPECT_EQ(root->outputNodes[0].requestedOutput, 77);
}

TEST_F(CookPassesTest, MergeAddsTheBuiltinInputsOfExposedParameters)
{
    struct Case
    {
        std::set<std::string> exposed;
        std::vector<std::pair<std::uint32_t, int>> keysAndIndexes; // key XORed with the salt
    };
    // Key and index belong to the parameter's name, not to its place in the set: "randomseed" has
    // -8 both alone and beside the other two.
    const Case cases[] = {
        {{}, {}},
        {{"randomseed"}, {{0x6DA5AF93, -8}}},
        {{"outputsize", "pixelsize", "randomseed"}, {{0x3AD7B9C1, -10}, {0x8DF27FF9, -9}, {0x6DA5AF93, -8}}},
    };
    for (const Case& c : cases) {
        loadedGraphs.clear();
        context.exposedParameters = c.exposed;
        GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
        addOutput(graph, 2, 20, addNode(graph, 1, Desc::UNIFORM));
        mergeGraphs(pass);
        const std::uint32_t salt = graphSalt(graph.url);
        ASSERT_EQ(root->inputs.size(), c.keysAndIndexes.size());
        for (const auto& [key, index] : c.keysAndIndexes) {
            const ParamInputStructPtr& input = root->inputs.at(salt ^ key);
            EXPECT_EQ(input->index, index);
            EXPECT_EQ(input->graph, &graph);
            // A built-in input is stored under its salted key in its own graph too, whereas an
            // ordinary input keeps its unsalted key there.
            EXPECT_EQ(graph.inputs.at(salt ^ key), input);
            ASSERT_TRUE(input->defaultValue);
            EXPECT_EQ(input->defaultValue->type, input->type);
        }
    }
    // root still holds the merge of the last case, the one that exposes "outputsize".
    const ParamInputStructPtr& size = root->inputs.at(graphSalt(QStringLiteral("pkg:///p/g")) ^ 0x3AD7B9C1u);
    EXPECT_STREQ(size->identifier, "$outputsize");
    EXPECT_EQ(size->engineType, 8u);
    // The second pair of parentheses keeps the macro from splitting its argument at the commas
    // inside the template arguments and braces.
    EXPECT_TRUE((boost::get<Data::Vec<int, 2>>(size->defaultValue->value) == Data::Vec<int, 2>{{8, 8}}));
}

TEST_F(CookPassesTest, MergePutsAConverterBeforeAValueOutput)
{
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    CompNodeStruct& value = addNode(graph, 1, Desc::VALUEPROCESSOR, Type::FLOAT2);
    CompNodeStruct& output = addOutput(graph, 2, 20, value);
    mergeGraphs(pass);

    ASSERT_EQ(root->nodes.size(), 2u);
    CompNodeStruct& converter = *root->nodes[1];
    // The output is rewired in place, giving the chain value, converter, output.
    EXPECT_EQ(output.inputs[0].source, &converter);
    EXPECT_EQ(converter.filter->typeId, Desc::VALUEPROCESSOR);
    EXPECT_EQ(converter.type, std::uint32_t(Type::FLOAT2));
    EXPECT_EQ(converter.graph, &graph);
    ASSERT_EQ(converter.inputs.size(), 1u);
    EXPECT_STREQ(converter.inputs[0].identifier, "#input");
    EXPECT_EQ(converter.inputs[0].source, &value);
    // Deterministic mode: uids from the cook's own counter.
    EXPECT_EQ(converter.uid, 1u);
    // The converter joins its graph's node list as well as the cooked one.
    EXPECT_EQ(graph.nodes.back().get(), &converter);
}

class CookPassesVisibilityTest : public CookPassesTest, public ::testing::WithParamInterface<int>
{
protected:
    // The parameter is the set of cook option bits, handed to the base fixture before a test body
    // runs.
    CookPassesVisibilityTest() : CookPassesTest(GetParam()) {}
};

TEST_P(CookPassesVisibilityTest, InputsNamedByVisibilityConditionsAreReferencedOnce)
{
    GraphStruct& graph = addGraph(QStringLiteral("pkg:///p/g"));
    addOutput(graph, 2, 20, addNode(graph, 1, Desc::UNIFORM));
    graph.outputs[0]->visibleIf = "input.c == 1";
    addInput(graph, 30, "a", Type::FLOAT1).visibleIf = "input.b && input[\"b\"] && input.missing";
    addInput(graph, 31, "b", Type::FLOAT1);
    addInput(graph, 32, "c", Type::FLOAT1);
    addInput(graph, 33, "d", Type::FLOAT1);
    mergeGraphs(pass);
    const std::uint32_t salt = graphSalt(graph.url);
    const bool cachingNodeValues = (GetParam() & CookContext::OptionCacheNodeValues) != 0;
    // "b" is named twice and yields one entry, "missing" matches no input, and nothing names "a"
    // or "d", which leaves 31 and 32. With node values cached, no references are collected at all.
    const std::vector<std::uint32_t> expected =
        cachingNodeValues ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{salt ^ 31u, salt ^ 32u};
    EXPECT_EQ(referencedInputs, expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, CookPassesVisibilityTest,
                         ::testing::Values(int(CookContext::OptionDeterministic),
                                           int(CookContext::OptionDeterministic | CookContext::OptionCacheNodeValues)));

} // namespace
} // namespace Zelk::Cooker::Detail

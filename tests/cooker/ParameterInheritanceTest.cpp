// Resolution of the inheritable base parameters of nodes and graphs.

#include "tests/cooker/BaseParameters.h"
#include "cooker/CookContext.h"
#include "cooker/ObjectPathCache.h"
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/structures/Structures.h"
#include "cooker/writers/BinaryStream.h"
#include "cooker/writers/DataBlockBuilder.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescType.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Zelk::Cooker::Detail {
namespace {

namespace Type = QLMData::Desc::Type;
using Int2 = Data::Vec<int, 2>;
using Float2 = Data::Vec<float, 2>;

// Values of relativeTo. An absolute parameter stands as written; the other two combine it with a
// value inherited from the graph or from the node on the primary connection.
constexpr std::uint32_t Absolute = 0;
constexpr std::uint32_t FromParent = 1;
constexpr std::uint32_t FromInput = 2;

// Holds one evaluator and one graph, with a cache that starts empty. Values are resolved once and
// kept, so set parameters and the context before the first request.
class CookerInheritance : public ::testing::Test
{
protected:
    explicit CookerInheritance(int mode = 0)
        : context(mode, QLMDataControl::DataDescAccessor::instance(), {})
        , evaluator(context, Fixtures::baseParameters(), &cache, referencedInputs, formatVersion)
        , graph(Fixtures::baseParameters())
    {
        graph.url = QStringLiteral("pkg:///root");
        graph.setLoaded();
    }

    // With no source the node has no primary input and inherits from the graph. Uids count from 1.
    // The returned reference stays good while more nodes are added, because the vector holds
    // pointers and not the nodes themselves.
    CompNodeStruct& addNode(CompNodeStruct* source = nullptr)
    {
        CompNodeStructPtr node(new CompNodeStruct(Fixtures::baseParameters()));
        node->graph = &graph;
        node->uid = static_cast<std::uint32_t>(graph.nodes.size() + 1);
        node->primaryConnection.source = source;
        graph.nodes.push_back(node);
        return *node;
    }

    // Setting the same identifier again replaces the earlier parameter.
    static void set(ParametersBaseStruct& holder, const char* identifier, std::uint32_t relativeTo, ParamValue value,
                    std::uint32_t type)
    {
        ParamStructPtr parameter(new ParamStruct);
        parameter->owner = &holder;
        parameter->relativeTo = relativeTo;
        parameter->type = type;
        parameter->value = std::move(value);
        holder.parameters[identifier] = parameter;
    }

    // Resolves the node first, then reads its map. at() throws when no entry was made, so this
    // cannot be used for a parameter with an unknown relativeTo.
    const InheritedValue& entry(CompNodeStruct& node, const char* identifier)
    {
        evaluator.computeNodeInheritedValues(node);
        return node.cachedValues->at(identifier);
    }

    // The evaluator is built from the four members declared above it, and the tests change or read
    // them afterwards. Keep them declared before it, since members are initialised in declaration
    // order.
    CookContext context;
    Core::ObjectPathCache cache;
    std::vector<std::uint32_t> referencedInputs;
    std::optional<std::uint32_t> formatVersion;
    ParameterEvaluator evaluator;
    GraphStruct graph;
};

TEST_F(CookerInheritance, ValuesFollowTheirSources)
{
    set(graph, "randomseed", Absolute, 3u, Type::INTEGER1);
    set(graph, "pixelsize", Absolute, Float2{{1.0f, 3.0f}}, Type::FLOAT2);
    set(graph, "format", Absolute, 1u, Type::INTEGER1);

    CompNodeStruct& big = addNode();
    set(big, "outputsize", Absolute, Int2{{9, 9}}, Type::INTEGER2);
    set(big, "randomseed", Absolute, 100u, Type::INTEGER1);
    CompNodeStruct& fed = addNode(&big);
    // Has no input, so everything comes from the graph. Size: (8, 8) + (1, -1) = (9, 7). Seed: 3 +
    // 5 = 8, although it asks for the input. Pixel size: (1, 3) times (2, 0.5) = (2, 1.5). Format:
    // its own 2 is dropped for the graph's 1.
    CompNodeStruct& relative = addNode();
    set(relative, "outputsize", FromParent, Int2{{1, -1}}, Type::INTEGER2);
    set(relative, "randomseed", FromInput, 5u, Type::INTEGER1);
    set(relative, "pixelsize", FromParent, Float2{{2.0f, 0.5f}}, Type::FLOAT2);
    set(relative, "format", FromParent, 2u, Type::INTEGER1);
    // Shows that isDefault tells whether a value was set, not whether it equals the default.
    CompNodeStruct& absoluteDefault = addNode();
    set(absoluteDefault, "outputsize", Absolute, Int2{{8, 8}}, Type::INTEGER2);
    CompNodeStruct& seeded = addNode(&big); // a seed is never taken from an input
    CompNodeStruct& odd = addNode();
    set(odd, "tiling", 5, 1u, Type::INTEGER1);

    struct Case
    {
        const char* what;
        CompNodeStruct& node;
        const char* identifier;
        InheritedParamValue value;
        bool isDefault;
    };
    const Case cases[] = {
        {"size from the primary input", fed, "outputsize", Int2{{9, 9}}, false},
        {"relative size", relative, "outputsize", Int2{{9, 7}}, false},
        {"absolute size equal to the default", absoluteDefault, "outputsize", Int2{{8, 8}}, false},
        {"relative seed adds to the graph's", relative, "randomseed", 8u, false},
        {"seed of a fed node is the graph's", seeded, "randomseed", 3u, false},
        {"relative pixel size multiplies", relative, "pixelsize", Float2{{2.0f, 1.5f}}, false},
        {"relative format takes the parent's", relative, "format", 1u, false},
        {"unset tiling is the default", fed, "tiling", 3u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InheritedValue& value = entry(c.node, c.identifier);
        EXPECT_TRUE(value.value == c.value);
        EXPECT_EQ(value.isDefault, c.isDefault);
        EXPECT_FALSE(value.program);
    }

    // An unknown relativeTo makes no entry; the int reading then reads 0 and adds one.
    evaluator.computeNodeInheritedValues(odd);
    EXPECT_EQ(odd.cachedValues->count("tiling"), 0u);
    // Reading adds the missing entry, so the check that none exists has to come first.
    EXPECT_EQ(evaluator.getCachedNodeValue<int>(odd, "tiling"), 0);
    EXPECT_EQ(odd.cachedValues->count("tiling"), 1u);
    // Only the int reading falls back to 0; asking for a pair under an unknown name throws.
    EXPECT_THROW(evaluator.getCachedNodeValue<Int2>(odd, "nosuchvalue"), boost::bad_get);

    // Resolved once: a second request keeps the map.
    const InheritedValueMap* before = relative.cachedValues.get();
    evaluator.computeNodeInheritedValues(relative);
    EXPECT_EQ(relative.cachedValues.get(), before);
}

TEST_F(CookerInheritance, RootGraphTakesTheContextSize)
{
    context.setOutputSize(10, 9);
    CompNodeStruct& node = addNode();
    // Only the node is requested, yet the graph's own map is filled too, since the node inherits
    // from it.
    evaluator.computeNodeInheritedValues(node);
    const InheritedValueMap& root = *graph.cachedValues;
    EXPECT_TRUE(root.at("outputsize").value == (InheritedParamValue(Int2{{10, 9}})));
    // A size given by the context counts as set, so it is not left out as a default.
    EXPECT_FALSE(root.at("outputsize").isDefault);
    EXPECT_TRUE(root.at("randomseed").isDefault);
    EXPECT_EQ(root.size(), 6u);
    EXPECT_TRUE(referencedInputs.empty());
}

TEST_F(CookerInheritance, ExposedSizeBecomesAProgramThatChildrenContinue)
{
    context.exposedParameters.insert("outputsize");
    // Exposure takes two things here: the name in the context's set, and a graph input whose
    // identifier is that name with a leading "$".
    ParamInputStructPtr input(new ParamInputStruct);
    input->uid = 7;
    input->identifier = "$outputsize";
    graph.inputs[7] = input;
    CompNodeStruct& child = addNode();
    set(child, "outputsize", FromParent, Int2{{1, 1}}, Type::INTEGER2);

    const InheritedValue& value = entry(child, "outputsize");
    const InheritedValue& root = graph.cachedValues->at("outputsize");
    ASSERT_TRUE(root.program);
    // The one instruction reads input 7, which is also reported in referencedInputs.
    EXPECT_EQ(root.program->instructionCount(), 1);
    EXPECT_EQ(std::vector<std::uint32_t>(root.program->inputs.begin(), root.program->inputs.end()),
              std::vector<std::uint32_t>{7});
    EXPECT_EQ(referencedInputs, std::vector<std::uint32_t>{7});

    ASSERT_TRUE(value.program);
    // The continued program: the read, the constant (1, 1), the add of both.
    EXPECT_EQ(value.program->instructionCount(), 3);
    // From byte 2 onwards the child's code begins with the whole of the root's code. The first two
    // bytes are left out of the comparison.
    EXPECT_EQ(value.program->code.substr(2, root.program->code.size() - 2), root.program->code.substr(2));
    const std::size_t second = root.program->code.size();
    // Instruction headers are 16 bits, low byte first. The casts to unsigned char keep bytes of
    // 0x80 and above from being sign-extended.
    const auto header = static_cast<std::uint16_t>(static_cast<unsigned char>(value.program->code[second])
                                                   | (static_cast<unsigned char>(value.program->code[second + 1]) << 8));
    EXPECT_EQ(header & 0x3F, 0); // constant
    // The low six bits of a header give the operation and the top six the number of 16-bit words
    // that follow. A header with 4 on top would thus span 2 * (1 + 4) = 10 bytes.
    const std::size_t third = second + 2 * (1 + (header >> 10));
    EXPECT_EQ(static_cast<unsigned char>(value.program->code[third]) & 0x3F, 18); // add
    // The constant value is worked out beside the program: (8, 8) + (1, 1).
    EXPECT_TRUE(value.value == (InheritedParamValue(Int2{{9, 9}})));

    // Written as a program; the node takes the program's input.
    std::string data;
    DataBlockBuilder builder(data);
    // Needed before a program is written, because it goes to the data block and the record only
    // gets a reference to fix up later.
    evaluator.setBlockBuilder(&builder);
    BinaryStream record;
    EXPECT_EQ(evaluator.writeCachedNodeValue<Int2>(child, "outputsize", record), ParameterEvaluator::DynamicValue);
    EXPECT_EQ(record.fixups().size(), 1u);
    EXPECT_EQ(std::vector<std::uint32_t>(child.uidList.begin(), child.uidList.end()), std::vector<std::uint32_t>{7});
}

TEST_F(CookerInheritance, WrittenValuesLeaveDefaultsOut)
{
    CompNodeStruct& node = addNode();
    set(node, "outputsize", Absolute, Int2{{9, 10}}, Type::INTEGER2);
    BinaryStream record;
    EXPECT_EQ(evaluator.writeCachedNodeValue<int>(node, "randomseed", record), ParameterEvaluator::NoValue);
    EXPECT_EQ(evaluator.writeCachedNodeValue<Float2>(node, "pixelsize", record), ParameterEvaluator::NoValue);
    EXPECT_EQ(evaluator.writeCachedNodeValue<int>(node, "tiling", record), ParameterEvaluator::NoValue);
    // A default writes no bytes at all; the return value is the only sign that it was left out.
    EXPECT_TRUE(record.empty());
    EXPECT_EQ(evaluator.writeCachedNodeValue<Int2>(node, "outputsize", record), ParameterEvaluator::ConstantValue);
    // Two 32-bit integers, low byte first: 9 and 10. The length 8 is given because the text
    // contains zero bytes.
    EXPECT_EQ(record.bytes(), std::string("\x09\0\0\0\x0A\0\0\0", 8));
}

TEST_F(CookerInheritance, LongChainsAndCyclesResolveWithoutRecursion)
{
    set(graph, "randomseed", Absolute, 4u, Type::INTEGER1);
    CompNodeStruct* previous = &addNode();
    set(*previous, "outputsize", Absolute, Int2{{11, 3}}, Type::INTEGER2);
    // Deep enough that one nested call per node would be likely to exhaust the stack. Only the
    // last node is requested, so its size has to travel the whole chain from the first.
    for (int i = 0; i < 100000; ++i)
        previous = &addNode(previous);
    EXPECT_TRUE(entry(*previous, "outputsize").value == (InheritedParamValue(Int2{{11, 3}})));

    // Two nodes feeding each other inherit from their graph where the cycle closes.
    CompNodeStruct& a = addNode();
    CompNodeStruct& b = addNode(&a);
    // The loop can only be closed afterwards, since b needs a to exist first.
    a.primaryConnection.source = &b;
    evaluator.computeNodeInheritedValues(a);
    // Requesting a also resolves b, its source.
    ASSERT_TRUE(b.cachedValues);
    EXPECT_TRUE(a.cachedValues->at("outputsize").value == (InheritedParamValue(Int2{{8, 8}})));
    EXPECT_TRUE(b.cachedValues->at("randomseed").value == InheritedParamValue(4u));
}

class CookerInheritanceCache : public CookerInheritance
{
protected:
    CookerInheritanceCache()
        : CookerInheritance(CookContext::OptionCacheNodeValues)
    {
    }
};

TEST_F(CookerInheritanceCache, ResolvedNodesAreKeptUnderTheirPath)
{
    // These belong to no data tree; the cache needs just their addresses as keys.
    QLMData::Content::CompNode first, second;
    CompNodeStruct& a = addNode();
    a.content.emplace(&first);
    CompNodeStruct& b = addNode();
    b.content.emplace(&second);
    // An empty map, recognised later by its pointer, and filed before anything is resolved.
    auto earlier = std::make_shared<InheritedValueMap>();
    cache.insert(Core::ObjectPathCache::Key(&second), earlier);
    // Has no content object, hence no key: it is resolved like the others but not filed.
    CompNodeStruct& loose = addNode();

    evaluator.computeNodeInheritedValues(a);
    evaluator.computeNodeInheritedValues(b);
    evaluator.computeNodeInheritedValues(loose);
    EXPECT_EQ(cache.find(Core::ObjectPathCache::Key(&first)), a.cachedValues);
    // An entry already in the cache is not overwritten by resolving the node again.
    EXPECT_EQ(cache.find(Core::ObjectPathCache::Key(&second)), earlier);
    EXPECT_EQ(cache.size(), 2u);
}

} // namespace
} // namespace Zelk::Cooker::Detail

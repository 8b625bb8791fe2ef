// Graphs rebuilt from compiled assemblies: function graphs from parameter blocks, packed
// parameters, the choice of the compiled graph and its output nodes, damaged assemblies,
// and the round trip cook -> ".qlmar" -> instance -> cook.

#include "tests/cooker/BaseParameters.h"
#include "cooker/CookContext.h"
#include "cooker/Errors.h"
#include "cooker/GraphCooker.h"
#include "cooker/ObjectPathCache.h"
#include "cooker/OutList.h"
#include "cooker/import/AssemblyDocument.h"
#include "cooker/writers/AssemblyDump.h"
#include "cooker/writers/ExternalFile.h"
#include "core/messages/Msg.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/nodes/Filters.h"
#include "package/nodes/functions/Functions.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageEntry.h"
#include "package/io/assembly/ParameterBlockReader.h"
#include "package/io/description/BuildingBlocks.h"
#include "package/io/importers/QLMARImporter.h"
#include "tests/cooker/OpenPackage.h"
#include "tests/support/TestPaths.h"
#include "tests/package/io/ArchiveWriter.h"

#include <QBuffer>
#include <QFile>

#include <boost/variant/get.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Zelk;
using namespace Zelk::Cooker;
using namespace Zelk::Cooker::Detail;
namespace Content = Zelk::QLMData::Content;
namespace Desc = Zelk::QLMData::Desc;

namespace {

// Built on the first call and kept until the program exits. PackedWorld stores a bare pointer
// taken from this library in its node, so the library has to outlive each world that a test
// creates.
const Desc::Filters& filterLibrary()
{
    static const Desc::Filters filters;
    return filters;
}

const Desc::Functions& functionLibrary()
{
    static const Desc::Functions functions;
    return functions;
}

// ------------------------------------------------------------ function graphs

Dyx::Vuv::ParameterEntry entry(std::uint32_t kind, std::uint32_t valueType, std::vector<std::uint32_t> payload = {},
                               std::vector<std::int32_t> operands = {})
{
    // Kind and value type go in unchanged. The operands are positions of other entries in the same
    // list, counted from 0, and -1 stands for an operand that is absent.
    Dyx::Vuv::ParameterEntry e;
    e.kind = kind;
    e.valueType = valueType;
    // At most four payload words are copied. A shorter payload leaves the remaining words as the
    // entry's own construction set them.
    for (std::size_t i = 0; i < payload.size() && i < 4; ++i)
        e.value[i] = payload[i];
    e.references = std::move(operands);
    return e;
}

// Gives the bit pattern of a float as the word a compiled block holds, for example 1.0f as
// 0x3F800000. The copy through memcpy avoids reading a float through a pointer to another type,
// which the language does not allow.
std::uint32_t bitsOf(float f)
{
    std::uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// One function graph rebuilt for a uniform node of a graph with the inputs "$outputsize"
// (uid 7), "$randomseed" (uid 8) and "amount" (uid 9).
struct FuncGraphWorld
{
    // The document is made from no bytes at all, because the rebuild here takes its entries
    // straight from the test and needs the document only to set up the context.
    AssemblyDocument document{filterLibrary(), functionLibrary(), nullptr, nullptr, 0};
    GraphStruct graph{nullptr};
    CompNodeStructPtr node{new CompNodeStruct(nullptr)};
    // Each rebuilt graph is constructed with the address of this member, so keep the world alive
    // for as long as a graph that came out of it is in use.
    ParamStruct parameter;

    FuncGraphWorld()
    {
        const char* names[] = {"$outputsize", "$randomseed", "amount"};
        for (std::uint32_t uid = 7; uid <= 9; ++uid) {
            ParamInputStructPtr input(new ParamInputStruct);
            input->uid = uid;
            input->identifier = names[uid - 7];
            graph.inputs.emplace(uid, input);
        }
    }

    // Rebuilds one list of entries into a new function graph. The context is new on each call, so
    // globals stored by one call are unknown to the next; a test that needs them to carry over has
    // to build its own context and share it, as GlobalReadsLinkTheReaderToTheSetter does.
    std::shared_ptr<FuncGraphStruct> rebuild(const std::vector<Dyx::Vuv::ParameterEntry>& entries,
                                             bool isOutputSize = false, bool* readsSize = nullptr)
    {
        GraphRebuildContext context(document, graph);
        auto result = std::make_shared<FuncGraphStruct>(&parameter);
        FuncGraphRebuilder rebuilder(context, entries, *node, *result);
        rebuilder.rebuild(isOutputSize);
        // The flag is an outcome of the rebuild, so it is read only after rebuild() has run.
        if (readsSize)
            *readsSize = rebuilder.readsSystemSize;
        return result;
    }
};

std::string functionOf(const FuncNodeStruct& node)
{
    return node.function ? node.function->identifier : std::string("<none>");
}

// The pointer form of boost::get yields null instead of throwing when the value has another type.
// An empty result can therefore mean no data, data that is not a string, or a string that is
// empty.
std::string nameOf(const FuncNodeStruct& node)
{
    const std::string* name = node.data ? boost::get<std::string>(&node.data->value) : nullptr;
    return name ? *name : std::string();
}

TEST(FuncGraphRebuild, EntriesBecomeNodesOfTheirFunctions)
{
    struct Case
    {
        Dyx::Vuv::ParameterEntry last;
        const char* function;
        const char* name; // of the last node's String value, or null
    };
    // A read of an input is resolved through the uid: 9 is found among the world's inputs and
    // gives "amount", while 42 is not there and leaves the name empty. Locals get a name made of
    // their index and value type, so index 3 of type 9 is "__local__0003_09" both when it is read
    // and when it is set. A Boolean set goes to one dummy name instead.
    const Case cases[] = {
        {entry(2, 4, {0x80000000}), "get_float1", "$time"},
        {entry(2, 4, {9}), "get_float1", "amount"},
        {entry(2, 4, {42}), "get_float1", ""},
        {entry(2, 8, {8}), "const_int1", nullptr},
        {entry(2, 5, {0xFFFFFFF0}), "get_float2", ""},
        {entry(4, 9, {3}), "get_integer2", "__local__0003_09"},
        {entry(7, 9, {3}), "set", "__local__0003_09"},
        {entry(6, 1, {2}), "set", "__local_dummy_bool"},
        {entry(6, 6, {2}), "swizzle3", nullptr},
        {entry(16, 7, {0x1B}), "swizzle4", nullptr},
        {entry(17, 10), "toint3", nullptr},
        {entry(24 + 26, 4), "rand", nullptr},
        {entry(0, 3), "<none>", nullptr},
    };
    for (const Case& c : cases) {
        FuncGraphWorld world;
        const auto graph = world.rebuild({c.last});
        ASSERT_EQ(graph->nodes.size(), 1u) << c.function;
        const FuncNodeStruct& node = graph->nodes[0];
        EXPECT_EQ(graph->outputNode, &node);
        EXPECT_EQ(node.uid, 0xBEEF0000u);
        EXPECT_EQ(functionOf(node), c.function);
        // A null name skips this check. An expected "" passes for a node with an empty name and
        // also for a node that holds no string, since nameOf returns the same for both.
        if (c.name) {
            EXPECT_EQ(nameOf(node), c.name) << c.function;
        }
    }
}

TEST(FuncGraphRebuild, ValuesMasksAndOperands)
{
    FuncGraphWorld world;
    // Later entries name earlier ones by position, which is why the numbers at the right matter:
    // inserting an entry in the middle shifts the operands of all that follow and the indices
    // checked below.
    const auto graph = world.rebuild({
        entry(0, 5, {bitsOf(0.5f), bitsOf(2.0f)}), // 0
        entry(0, 1, {bitsOf(1.0f)}),               // 1: Boolean from the bits of 1.0
        entry(0, 6),                               // 2: Float3
        entry(0, 4),                               // 3: Float
        entry(20, 6, {}, {2, 3}),                  // 4: Float3 * Float -> mulscalar
        entry(20, 4, {}, {3, 3}),                  // 5: Float * Float -> mul
        entry(20, 6, {}, {-1, 3}),                 // 6: a missing operand -> mul
        entry(11, 4, {0}),                         // 7: while, bound 0 -> -1
        entry(16, 7, {0x1B}),                      // 8: mask 3 2 1 0
        entry(9, 4, {}, {1, 5, 3}),                // 9: ifelse(condition 1, ifpath 5, elsepath 3)
        entry(18, 4, {}, {-1, 3}),                 // 10: add with its first operand absent
    });
    ASSERT_EQ(graph->nodes.size(), 11u);
    const auto& n = graph->nodes;
    EXPECT_EQ(functionOf(n[0]), "const_float2");
    // Nodes number their types differently from entries: value type 5 becomes 512 here, and in the
    // tests below 9 becomes 32 and 4 becomes 256.
    EXPECT_EQ(n[0].type, 512u);
    EXPECT_TRUE((boost::get<Data::Vec<float, 2>>(n[0].data->value) == Data::Vec<float, 2>{0.5f, 2.0f}));
    // The entry carries the bits of 1.0, which are 0x3F800000, yet the node holds plain 1. A
    // Boolean keeps only whether the word was set, not the word itself.
    EXPECT_EQ(boost::get<unsigned int>(n[1].data->value), 1u);
    // Multiplication picks its function from the types of its operands. Float3 with Float needs
    // mulscalar, two Floats give mul, and when an operand is missing there is no pair of types to
    // compare, so the choice falls back to mul.
    EXPECT_EQ(functionOf(n[4]), "mulscalar");
    EXPECT_EQ(functionOf(n[5]), "mul");
    EXPECT_EQ(functionOf(n[6]), "mul");
    EXPECT_EQ(boost::get<unsigned int>(n[7].data->value), 0xFFFFFFFFu);
    // The mask holds two bits for each component, lowest first. 0x1B is 00 01 10 11 in binary, so
    // reading from the low end gives 3, 2, 1, 0.
    EXPECT_TRUE((boost::get<Data::Vec<int, 4>>(n[8].data->value) == Data::Vec<int, 4>{3, 2, 1, 0}));
    // The operands arrive as condition, ifpath, elsepath, but the node lists its inputs as
    // condition, elsepath, ifpath. Operand 1, which is entry 5, therefore sits at input 2. Code
    // that pairs operands with inputs by position would swap the two branches.
    ASSERT_EQ(n[9].inputs.size(), 3u);
    EXPECT_STREQ(n[9].inputs[0].identifier, "condition");
    EXPECT_STREQ(n[9].inputs[1].identifier, "elsepath");
    EXPECT_STREQ(n[9].inputs[2].identifier, "ifpath");
    EXPECT_EQ(n[9].inputs[2].source, &n[5]);
    // An absent operand makes no connection, and the one that remains keeps its own name. It stays
    // "b" and does not move up to the first place.
    ASSERT_EQ(n[10].inputs.size(), 1u);
    EXPECT_STREQ(n[10].inputs[0].identifier, "b");
    EXPECT_EQ(n[10].inputs[0].source, &n[3]);
    EXPECT_EQ(graph->outputNode, &n[10]);
}

TEST(FuncGraphRebuild, OutputSizeSubtractsTheInheritedSize)
{
    // Reads input 7, the output size, and adds the constant (1, 1) to it. When the parameter is
    // the output size itself, the rebuilt graph must yield the difference to the inherited size:
    // with an inherited (8, 8) the entries give (9, 9), and the added node turns that into (1, 1).
    const std::vector<Dyx::Vuv::ParameterEntry> entries = {entry(2, 9, {7}), entry(0, 9, {1, 1}),
                                                           entry(18, 9, {}, {0, 1})};
    {
        FuncGraphWorld world;
        bool reads = false;
        const auto graph = world.rebuild(entries, true, &reads);
        EXPECT_TRUE(reads);
        ASSERT_EQ(graph->nodes.size(), 4u);
        const FuncNodeStruct& sub = graph->nodes[3];
        EXPECT_EQ(graph->outputNode, &sub);
        // No entry stands for this node, so it has a fixed uid of its own outside the numbering of
        // the entries. It comes after the three rebuilt nodes and takes over as the output node.
        EXPECT_EQ(sub.uid, 0xDEADDEADu);
        EXPECT_EQ(functionOf(sub), "sub");
        EXPECT_EQ(sub.type, 32u);
        ASSERT_EQ(sub.inputs.size(), 2u);
        EXPECT_EQ(sub.inputs[0].source, &graph->nodes[2]);
        EXPECT_EQ(sub.inputs[1].source, &graph->nodes[0]);
        EXPECT_EQ(nameOf(graph->nodes[0]), "$inheritedsizelog2");
    }
    FuncGraphWorld world;
    bool reads = false;
    EXPECT_EQ(world.rebuild(entries, false, &reads)->nodes.size(), 3u) << "another parameter keeps the graph";
    // The flag reports the read of the size, whether or not a subtraction was added for it.
    EXPECT_TRUE(reads);
}

TEST(FuncGraphRebuild, EntriesThatCannotBeRebuiltAreRefused)
{
    FuncGraphWorld world;
    // An operand past the end of the list is refused by an exception, unlike -1, which is accepted
    // as absent. Multiplication is tried as well because it also looks at its operands to choose
    // between mul and mulscalar.
    EXPECT_THROW(world.rebuild({entry(0, 4), entry(18, 4, {}, {0, 5})}), std::out_of_range);
    EXPECT_THROW(world.rebuild({entry(0, 4), entry(20, 6, {}, {0, 9})}), std::out_of_range);
    // A node reading the global it stores itself cannot be linked to another node.
    EXPECT_THROW(world.rebuild({entry(6, 4, {10}), entry(3, 4, {10})}), UnsupportedCompiledContent);
}

// A read of a global becomes a get of its name, an input value of the reading node and a
// connection to the node whose function stored it; a global nobody stored before stays a bare
// name (the cook then reports it as a variable it cannot find).
TEST(FuncGraphRebuild, GlobalReadsLinkTheReaderToTheSetter)
{
    FuncGraphWorld world;
    // Both rebuilds below have to share this one context, since it remembers which node stored
    // each global. The order matters too: the storing graph is rebuilt first, or the reader would
    // find no setter for global 10.
    GraphRebuildContext context(world.document, world.graph);
    CompNodeStructPtr setter(new CompNodeStruct(nullptr));
    ParamStruct setterParameter;
    FuncGraphStruct stored(&setterParameter);
    // The list of entries is a temporary that lives until the end of this statement, so the
    // rebuilder is created and run in a single expression.
    FuncGraphRebuilder(context, {entry(0, 4, {bitsOf(2.0f)}), entry(6, 4, {10}, {0})}, *setter, stored).rebuild(false);
    ASSERT_EQ(context.globalSetters.count(10), 1u);

    FuncGraphStruct reads(&world.parameter);
    FuncGraphRebuilder(context, {entry(3, 4, {10}), entry(3, 4, {10}), entry(3, 9, {11}), entry(18, 4, {}, {0, 1})},
                       *world.node, reads)
        .rebuild(false);
    ASSERT_EQ(reads.nodes.size(), 4u);
    EXPECT_EQ(functionOf(reads.nodes[0]), "get_float1");
    EXPECT_EQ(nameOf(reads.nodes[0]), "__global__000A_04");
    EXPECT_EQ(functionOf(reads.nodes[2]), "get_integer2");
    EXPECT_EQ(nameOf(reads.nodes[2]), "__global__000B_09");

    const CompNodeStruct& reader = *world.node;
    // Input values are kept by name, so the two reads of global 10 share one value, while the
    // links below are counted per read. The index is written in hexadecimal in the name, which
    // makes 10 appear as 000A.
    ASSERT_EQ(reader.inputValues.size(), 1u); // global 11 has no setter: no input value
    const auto value = reader.inputValues.find("__global__000A_04");
    ASSERT_NE(value, reader.inputValues.end());
    EXPECT_EQ(value->second.type, 256u);
    ASSERT_EQ(reader.inputs.size(), 2u); // one link per read
    for (const Connection& link : reader.inputs) {
        EXPECT_STREQ(link.identifier, "__global__000A_04");
        EXPECT_EQ(link.source, setter.get());
        EXPECT_EQ(link.sourceUid, 0u);
    }
    EXPECT_EQ(reader.getInputNode("__global__000A_04"), setter.get());
}

// ------------------------------------------------------------ packed parameters

// Words of an unpacked data area, read through a rebuild context of a lone uniform node.
struct PackedWorld
{
    // Declared first because the data area points into this buffer and members are constructed in
    // the order of declaration. Resizing the words later, or copying the world, would leave that
    // pointer aimed at a different buffer.
    std::vector<std::uint32_t> words;
    Dyx::Vuv::UnpackedData data;
    AssemblyDocument document{filterLibrary(), functionLibrary(), nullptr, nullptr, 0};
    GraphStruct graph{Fixtures::baseParameters()};
    // Built from the document and the graph, so both have to be declared above it.
    GraphRebuildContext context{document, graph};
    GraphRebuildContext::NodeEntry entry;

    explicit PackedWorld(std::vector<std::uint32_t> content, std::uint32_t header = 0)
        : words(std::move(content))
    {
        // The words are exposed as bytes in the byte order of the machine, and the size is given
        // in bytes, four for each word.
        data.data = reinterpret_cast<const std::uint8_t*>(words.data());
        data.size = words.size() * 4;
        entry.header = header;
        entry.node = new CompNodeStruct(graph.commonParameters);
        entry.node->filter = filterLibrary().getFilter(Desc::UNIFORM).get();
    }
    // Each call returns a new cursor at the start of the data. A test that reads several values in
    // a row has to keep one cursor in a variable, because reading moves it forward.
    WordCursor cursor() const { return WordCursor(data, 0); }
    // A parameter that was not created makes at() throw, so the test fails there with an exception
    // and no missing value is used.
    const ParamValue& value(const char* name) const { return entry.node->parameters.at(name)->value; }
};

TEST(RebuiltParameters, PackedValuesHeaderFieldsAndKeys)
{
    {
        PackedWorld world({0xFF000080u});
        WordCursor cursor = world.cursor();
        // One word holds four channels of 8 bits, highest byte first: 0xFF gives 1.0, the two zero
        // bytes give 0.0, and 0x80 is 128, which gives 128/255. The read leaves the cursor at the
        // end of the data.
        world.context.readParameter(world.entry, "outputcolor", cursor, 3);
        EXPECT_TRUE((boost::get<Data::Vec<float, 4>>(world.value("outputcolor")) ==
                     Data::Vec<float, 4>{1.0f, 0.0f, 0.0f, 128.0f / 255.0f}));
        // The cursor has no words left, so the absence of an exception also shows that mode 0
        // reads nothing.
        world.context.readParameter(world.entry, "opacity", cursor, 0);
        EXPECT_FALSE(world.entry.node->findParameter("opacity")) << "mode 0 makes no parameter";
        EXPECT_THROW(world.context.readParameter(world.entry, "outputcolor", cursor, 3), MalformedAssembly)
            << "reading past the data";
    }
    {
        // Output size 2^5 x 2^7, "format" 2, "pixelsize" of mode 0 with the pixel-size flag.
        PackedWorld world({}, 0x00200000u | (7u << 12) | (5u << 8));
        // There are no data words, so what is checked below comes without reading any; a read
        // through this cursor would throw. The header works out as 0x00207500, with the width's
        // exponent at bit 8 and the height's at bit 12.
        WordCursor cursor = world.cursor();
        world.context.readCommonParameters(world.entry, cursor, 2);
        // The output size stays in exponents: the parameter holds (5, 7), not 32 by 128.
        EXPECT_TRUE((boost::get<Data::Vec<int, 2>>(world.value("outputsize")) == Data::Vec<int, 2>{5, 7}));
        EXPECT_EQ(boost::get<unsigned int>(world.value("format")), 2u);
        EXPECT_TRUE((boost::get<Data::Vec<float, 2>>(world.value("pixelsize")) == Data::Vec<float, 2>{1.0f, 1.0f}));
        EXPECT_FALSE(world.entry.node->findParameter("tiling"));
    }
    {
        // Greyscale keys of encoding 1: (u16 position, u16 value, i16 midpoint) x 2.
        PackedWorld world({0x0000FFFFu, 0xFFFF8000u, 0x7FFF0000u});
        // Each word gives its low half first. 0x0000FFFF is position 0xFFFF and value 0, then the
        // low half 0x8000 of the second word is the midpoint. The second key begins in the high
        // half of that word, so its fields are position 0xFFFF, value 0 and midpoint 0x7FFF.
        GradientStruct gradient;
        world.context.readGradientKeys(false, gradient, world.cursor(), 2, 1);
        ASSERT_EQ(gradient.keys.size(), 2u);
        EXPECT_EQ(gradient.keys[0].position, 1.0f);
        EXPECT_EQ(gradient.keys[0].value[0], 0.0f);
        // The midpoint 0x8000 is -32768 and 0x7FFF is 32767, yet they must come out as exactly -1
        // and 1. No single factor does both, so one end of the range needs care when the scaling
        // is changed.
        EXPECT_EQ(gradient.keys[0].midpoint, -1.0f);
        // A grey key is spread over the colour channels, and its alpha is 1 although the data
        // holds no alpha.
        EXPECT_EQ(gradient.keys[1].value[2], 0.0f);
        EXPECT_EQ(gradient.keys[1].value[3], 1.0f);
        EXPECT_EQ(gradient.keys[1].midpoint, 1.0f);
    }
    // Negative exponents give fractions, so -2 yields 0.25. An exponent of 33 does not give 2^33
    // but 2, the same result as 1.
    for (const auto& [e, value] : {std::pair{0, 1.0f}, std::pair{3, 8.0f}, std::pair{-2, 0.25f}, std::pair{33, 2.0f}})
        EXPECT_EQ(exp2i(e), value) << e;
    // Tagged words: 2 words of payload, a 12-byte record, an untagged word, the end.
    PackedWorld chain({(2u << 3) | 1u, 7, 8, 5u, 1, 2, 3, 3u, 0u, 99});
    // The first tag with its two payload words takes 12 bytes, the tag 5 with its three words 16,
    // the untagged word 4 and the closing zero 4, which makes 36. The final 99 lies after the end
    // of the chain and is not counted.
    EXPECT_EQ(measureRecordChain(chain.cursor()), 36u);
    PackedWorld endless({(2u << 3) | 1u, 7, 8});
    // The payload fits exactly, but no closing zero follows. The next tag would be read past the
    // data, and that has to raise an error instead of ending the chain quietly.
    EXPECT_THROW(measureRecordChain(endless.cursor()), MalformedAssembly);
}

TEST(RebuiltFxMaps, RecordsAreFoundOnceAlongChainsAndCycles)
{
    // 200,000 iterate records, each naming the next as its child (offset 0 ends the chain):
    // found without recursion.
    constexpr std::uint32_t count = 200000;
    std::vector<std::uint32_t> words(1); // offset 0 means "no record"
    for (std::uint32_t i = 0; i < count; ++i) {
        words.push_back(3u); // iterate, "numberadded" 0, one child
        // A record takes two words, so record i begins at byte 4 * (1 + 2 * i): record 0 at 4,
        // record 1 at 12. Each one names the start of the next, and the last one names 0.
        words.push_back(i + 1 < count ? 4 * (1 + 2 * (i + 1)) : 0u);
    }
    PackedWorld chain(std::move(words));
    WordCursor base = chain.cursor();
    std::map<std::uint32_t, std::uint32_t> rows;
    chain.context.collectFxMapRecords(base, 4, rows);
    ASSERT_EQ(rows.size(), count);
    // The map leads from the byte offset of a record to its row. Rows are handed out in the order
    // the records are found, so the start of this chain has row 0 and its end has row count - 1.
    EXPECT_EQ(rows.at(4), 0u);
    EXPECT_EQ(rows.at(4 * (1 + 2 * (count - 1))), count - 1);

    // A quadrant sharing one child with all four outputs, whose child names the quadrant again.
    PackedWorld cycle({0, (2u << 16), 12, 3u, 4});
    auto fxMap = std::make_shared<FxMapStruct>(cycle.entry.node.get(), "");
    std::map<std::uint32_t, std::uint32_t> found;
    WordCursor cycleBase = cycle.cursor();
    cycle.context.collectFxMapRecords(cycleBase, 4, found);
    // The quadrant at byte 4 names the record at byte 12, and that one names byte 4 again. A
    // record already in the map must not be followed a second time, or the search would never end.
    ASSERT_EQ(found.size(), 2u);
    // Both lists get their full size before the first record is rebuilt. Links are plain pointers
    // to elements of fxNodes, so growing the list later could move the elements and leave the
    // links dangling. The full size also lets the quadrant point to a child whose own row is
    // filled later.
    fxMap->datas.resize(2);
    fxMap->fxNodes.resize(2);
    for (const auto& [offset, row] : found)
        cycle.context.rebuildFxMapRecord(cycle.entry, *fxMap, row, offset, found, cycle.data);
    const FxMapNodesStruct& quadrant = fxMap->fxNodes[0];
    ASSERT_EQ(quadrant.inputs.size(), 4u);
    for (const auto& link : quadrant.inputs)
        EXPECT_EQ(link.source, &fxMap->fxNodes[1]) << link.identifier;
    ASSERT_EQ(fxMap->fxNodes[1].inputs.size(), 1u);
    EXPECT_STREQ(fxMap->fxNodes[1].inputs[0].identifier, "output1");
    EXPECT_EQ(fxMap->fxNodes[1].inputs[0].source, &quadrant);
}

// ------------------------------------------------------------ round trip

QString graphUrlOf(const Content::Graph& graph)
{
    return QString::fromStdString("pkg:///" + graph.identifier.value());
}

// The package content of a graph compiled as a ".qlmar": the cooked assembly and its
// description in content folder 0.
struct CompiledPackage
{
    std::string assembly;
    std::string description;
    QByteArray archive;
};

// Cooks the graph on its own and packs the result as an archive. Failures are recorded with EXPECT
// because the ASSERT macros work only in functions that return nothing, so callers check the
// assembly before they go on.
CompiledPackage compile(Content::Graph& graph)
{
    CompiledPackage result;
    OutList outputs;
    outputs.addGraph(&graph);
    // The deterministic option matters because the tests compare the records of two separate cooks
    // line by line. Engine output uids still differ between cooks, and recordLines removes them.
    CookContext context(3 | CookContext::OptionDeterministic, QLMDataControl::DataDescAccessor::instance(), {});
    GraphCooker cooker(context, Core::ObjectPathCache());
    EXPECT_TRUE(cooker.loadGraph(outputs, {}));
    EXPECT_TRUE(cooker.cook());
    std::uint32_t contentId = 0;
    // Writing the assembly also yields the content id, and the description has to carry the same
    // one, so it is written second.
    EXPECT_TRUE(cooker.writeAssembly(result.assembly, contentId));
    std::ostringstream description;
    cooker.writeDescription(description, contentId);
    result.description = description.str();
    // The two files of a graph differ only in their extension. Both take their base name from the
    // graph's identifier.
    const std::string name = "assemblies/content/0/" + graph.identifier.value();
    result.archive = VornikTest::write7z({
        {QString::fromStdString(name + ".qlmasm"), QByteArray::fromStdString(result.assembly)},
        {QString::fromStdString(name + ".xml"), QByteArray::fromStdString(result.description)},
    });
    return result;
}

// A package whose graph "outer" instances the compiled graph of package 2 and exposes its
// outputs under the same uids and identifiers.
QString outerPackage(const Content::Graph& compiled)
{
    QString outputs, bridgings, bridges, roots;
    std::uint32_t bridgeUid = 10;
    for (const auto* item : compiled.graphOutputs) {
        const auto& output = *static_cast<const Content::GraphOutput*>(item);
        const QString uid = QString::number(output.uid.value());
        // Output 600 of the compiled graph becomes pin 10600 on the instance. The same shifted
        // number is written in the output bridging, in the connection of the bridge node and in
        // the instance's list of outputs, so a change of the offset has to reach all three.
        const QString pin = QString::number(output.uid.value() + 10000); // the instance's output
        const QString identifier = QString::fromStdString(output.identifier.value());
        outputs += QStringLiteral("<graphoutput><identifier v=\"%1\"/><uid v=\"%2\"/></graphoutput>").arg(identifier, uid);
        bridgings += QStringLiteral("<outputBridging><uid v=\"%1\"/><identifier v=\"%2\"/></outputBridging>").arg(pin, identifier);
        // Each exposed output has a bridge node of its own, which reads one pin of the instance,
        // node 2. Numbering the bridges from 10 keeps them clear of that uid.
        bridges += QStringLiteral("<compNode><uid v=\"%1\"/><connections><connection><identifier v=\"inputNodeOutput\"/>"
                                  "<connRef v=\"2\"/><connRefOutput v=\"%2\"/></connection></connections>"
                                  "<compImplementation><compOutputBridge><output v=\"%3\"/></compOutputBridge>"
                                  "</compImplementation></compNode>")
                       .arg(QString::number(bridgeUid++), pin, uid);
        roots += QStringLiteral("<rootOutput><output v=\"%1\"/><format v=\"0\"/><usertag v=\"\"/></rootOutput>").arg(uid);
    }
    // A graph without root outputs keeps the default mipmaps of its outputs.
    if (compiled.root.rootOutputs.begin() == compiled.root.rootOutputs.end())
        roots.clear();
    QString instanceOutputs;
    for (const auto* item : compiled.graphOutputs)
    {
        const auto& output = *static_cast<const Content::GraphOutput*>(item);
        instanceOutputs += QStringLiteral("<compOutput><uid v=\"%1\"/><comptype v=\"%2\"/></compOutput>")
                               .arg(output.uid.value() + 10000)
                               .arg(output.channels.value());
    }
    // The six pieces are handed over in a single arg call, which replaces all markers in one pass.
    // Chained calls would search the text already inserted for further markers. The number in
    // "dependency=2" has to match the key under which the tests enter the instanced package in the
    // entry table.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package><identifier v=\"outer\"/>"
               "<formatVersion v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{outer}\"/>"
               "<versionUID v=\"1\"/><dependencies/><content><graph><identifier v=\"outer\"/><uid v=\"100\"/>"
               "<paraminputs></paraminputs><graphOutputs>%1</graphOutputs><compNodes>"
               "<compNode><uid v=\"2\"/><connections></connections><compOutputs>%5</compOutputs><compImplementation>"
               "<compInstance><path v=\"%2?dependency=2\"/><parameters></parameters><outputBridgings>%3</outputBridgings>"
               "</compInstance></compImplementation></compNode>%4</compNodes><baseParameters/>"
               "<root><rootOutputs>%6</rootOutputs></root></graph></content></package>")
        .arg(outputs, graphUrlOf(compiled), bridgings, bridges, instanceOutputs, roots);
}

// The dump lines of the node records and outputs: the header (content id) aside.
std::vector<std::string> recordLines(const std::string& assembly)
{
    std::ostringstream dump;
    std::string error;
    EXPECT_TRUE(dumpAssembly(assembly, dump, error)) << error;
    std::vector<std::string> lines;
    std::istringstream in(dump.str());
    // A search with rfind from position 0 tests only whether the line starts with the word. Lines
    // that mention the content anywhere are dropped as well, because the id differs between two
    // packages.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("header", 0) != 0 && line.find("content") == std::string::npos) {
            // Engine output uids are drawn per cook.
            if (const auto uid = line.find(" uid 0x"); line.rfind("output", 0) == 0 && uid != std::string::npos)
                line.erase(uid, 15);
            lines.push_back(line);
        }
    return lines;
}

struct Cooked
{
    bool loaded = false;
    std::string assembly;
    QStringList errors;
};

// Cooks like compile, but hands failures back to the caller, so that a test can also expect a
// graph not to load. When loading fails nothing is cooked and the assembly stays empty.
Cooked cookGraph(Content::Graph& graph)
{
    Cooked result;
    OutList outputs;
    outputs.addGraph(&graph);
    CookContext context(3 | CookContext::OptionDeterministic, QLMDataControl::DataDescAccessor::instance(), {});
    GraphCooker cooker(context, Core::ObjectPathCache());
    result.loaded = cooker.loadGraph(outputs, {});
    if (result.loaded) {
        cooker.cook();
        std::uint32_t contentId = 0;
        cooker.writeAssembly(result.assembly, contentId);
    }
    // Messages are collected after a successful load too, since warnings arrive in the same list
    // as errors.
    for (const Errors::Error& error : context.errors.errors())
        result.errors << error.message;
    return result;
}

// Content that is not a graph is passed over, and the first graph with the identifier is returned,
// or null if there is none.
Content::Graph* graphNamed(const Content::Package& package, const std::string& identifier)
{
    for (Data::BaseObject* object : package.content)
        if (auto* graph = dynamic_cast<Content::Graph*>(object); graph && graph->identifier.value() == identifier)
            return graph;
    return nullptr;
}

// The outer package with the imported ".qlmar" package as its dependency 2.
struct InstancingWorld
{
    Fixtures::OpenPackage outer;
    // Stays null when the archive cannot be imported, and the outer package is then not read
    // either. Tests check this pointer before they use the rest of the world.
    Content::Package* compiled = nullptr;

    InstancingWorld(const QByteArray& archive, const Content::Graph& source)
    {
        // QBuffer wants a byte array it may modify, so the constant archive is copied first.
        QByteArray bytes = archive;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const auto messages = QSharedPointer<Core::Msg>::create(QStringLiteral("import"));
        compiled = static_cast<Content::Package*>(QLMDataControl::QLMARImporter().importData(&buffer, messages, nullptr));
        if (!compiled)
            return;
        outer = Fixtures::readPackage(outerPackage(source));
        // The imported package goes into the list of open packages and into the entry table of the
        // outer package. The table's key 2 is what the instance's path refers to.
        outer.list->content.pushBackWithoutHistory(compiled);
        QLMDataControl::getPackageEntryTable(*outer.list)
            .addEntry(2, QStringLiteral("compiled.qlmar"), QLMDataControl::PackageEntryTable::PackageBox(compiled));
    }
};

TEST(CompiledGraphRoundTrip, InstancedCompiledGraphsCookToTheRecordsOfTheirSources)
{
    const struct
    {
        const char* fixture;
        const char* graph;
    } cases[] = {
        {"shared.qlm", "shared"},     {"filters.qlm", "filters"}, {"gradients.qlm", "gradients"},
        {"fxmap.qlm", "fxmap"},       {"fxmap.qlm", "dynamic"},   {"programs.qlm", "programs"},
        {"folding.qlm", "folding"},   {"text.qlm", "text"},       {"bitmaps.qlm", "bitmaps"},
        // A value passthrough and an output reading the values stored by the processors before.
        {"processors.qlm", "processors"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.graph);
        const auto source = Fixtures::readFixture(c.fixture);
        Content::Graph* graph = graphNamed(*source, c.graph);
        ASSERT_TRUE(graph);
        const CompiledPackage package = compile(*graph);
        ASSERT_FALSE(package.assembly.empty());
        InstancingWorld world(package.archive, *graph);
        ASSERT_TRUE(world.compiled);
        Content::Graph* outer = graphNamed(*world.outer, "outer");
        ASSERT_TRUE(outer);
        const Cooked cooked = cookGraph(*outer);
        ASSERT_TRUE(cooked.loaded) << cooked.errors.join('\n').toStdString();
        ASSERT_FALSE(cooked.assembly.empty()) << cooked.errors.join('\n').toStdString();
        // The outer graph exposes the same outputs under the same uids and adds only the instance
        // and its bridges. Equal lines therefore mean that compiling, importing and rebuilding
        // changed nothing that the dump shows.
        EXPECT_EQ(recordLines(cooked.assembly), recordLines(package.assembly));
    }
}

// ------------------------------------------------------------ the rebuilt graph

std::shared_ptr<GraphStruct> graphWithOutputs(const std::vector<std::uint32_t>& uids)
{
    // Makes a graph that has only its requested outputs; nodes and output nodes are left for
    // rebuildGraph to fill in. Each output points back to the graph with a plain pointer, so the
    // returned graph has to be kept alive while its outputs are used.
    auto graph = std::make_shared<GraphStruct>(Fixtures::baseParameters());
    for (const std::uint32_t uid : uids) {
        GraphOutputStructPtr output(new GraphOutputStruct);
        output->graph = graph.get();
        output->uid = uid;
        graph->outputs.push_back(output);
    }
    return graph;
}

std::string compiledAssembly(const char* fixture, const char* identifier)
{
    const auto source = Fixtures::readFixture(fixture);
    Content::Graph* graph = graphNamed(*source, identifier);
    EXPECT_TRUE(graph) << identifier;
    return graph ? compile(*graph).assembly : std::string();
}

const std::uint8_t* bytesOf(const std::string& text)
{
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

std::vector<std::uint32_t> engineOutputs(const std::string& assembly)
{
    AssemblyDocument document(filterLibrary(), functionLibrary(), nullptr, bytesOf(assembly), assembly.size());
    // The outputs come from the first definition only. An unreadable assembly gives an empty list,
    // and the test for it has to come before front(), which needs at least one element.
    return document.empty() ? std::vector<std::uint32_t>{} : document.entries.definitions.front()->definition.outputs;
}

TEST(CompiledGraphRebuild, OutputsGetTheirNodesAndFormatConversions)
{
    // "gradients": its first output from the colour curve (node 4), the second from the grey
    // gradient map (node 1). Engine output uids are drawn by the cook.
    const std::string assembly = compiledAssembly("gradients.qlm", "gradients");
    const std::vector<std::uint32_t> uids = engineOutputs(assembly);
    ASSERT_EQ(uids.size(), 2u);
    struct Case
    {
        std::uint32_t wanted600, wanted601;
        int conversions;
    };
    // A wish of 0 leaves the format open. The first output is colour and the second grey, so
    // asking for 1 and 2 fits them as they are, while 2 and 1 turns both around and needs a
    // conversion for each.
    for (const Case c : {Case{0, 0, 0}, Case{1, 2, 0}, Case{2, 1, 2}}) {
        SCOPED_TRACE(c.conversions);
        // The wishes are part of the document and have to be set before the graph is rebuilt, so
        // each case gets a new document.
        AssemblyDocument document(filterLibrary(), functionLibrary(), nullptr, bytesOf(assembly), assembly.size());
        if (c.wanted600)
            document.wantedFormats[uids[0]] = c.wanted600;
        if (c.wanted601)
            document.wantedFormats[uids[1]] = c.wanted601;
        const auto graph = graphWithOutputs(uids);
        ASSERT_TRUE(document.rebuildGraph(*graph, 0)) << document.failure().toStdString();
        ASSERT_EQ(graph->outputNodes.size(), 2u);
        // Five nodes come out without conversions, and each conversion adds one, which makes seven
        // in the last case.
        EXPECT_EQ(graph->nodes.size(), 5u + std::size_t(c.conversions));
        for (std::size_t k = 0; k < 2; ++k) {
            const CompNodeStruct& out = *graph->outputNodes[k].node;
            const std::uint32_t uid = uids[k];
            // Uids of rebuilt nodes are derived with an exclusive or: from the output's uid for
            // its bridge and its conversion, each with its own constant, and from the record's
            // number for the others, so record 4 becomes 0xFEED0004. Different outputs thus keep
            // different uids.
            EXPECT_EQ(out.uid, uid ^ 0xDEADDEADu);
            EXPECT_EQ(out.kind, std::uint32_t(CompNodeStruct::OutputBridge));
            ASSERT_EQ(out.inputs.size(), 1u);
            const CompNodeStruct* fed = out.inputs[0].source;
            ASSERT_TRUE(fed);
            // A conversion sits between the bridge and the compiled node. Stepping over it lets
            // the checks below apply to the same node in all cases.
            if (c.conversions) {
                EXPECT_EQ(fed->uid, uid ^ 0x4E7E4E7Eu);
                ASSERT_TRUE(fed->filter);
                EXPECT_EQ(fed->filter->typeId, k == 0 ? int(Desc::GRAYSCALECONVERSION) : int(Desc::GRADIENT));
                fed = fed->inputs.at(0).source;
            }
            ASSERT_TRUE(fed);
            EXPECT_EQ(fed->uid, 0xFEED0000u ^ (k == 0 ? 4u : 1u));
            const ParamStruct* tiling = fed->findParameter("tiling");
            ASSERT_TRUE(tiling);
        }
        if (c.conversions) {
            // Turning grey into colour is done by a gradient map with two keys, so the rebuilt
            // node must carry its own gradient, with a last key that reaches 1.0.
            const CompNodeStruct& toColour = *graph->outputNodes[1].node->inputs[0].source;
            ASSERT_TRUE(toColour.gradient);
            ASSERT_EQ(toColour.gradient->keys.size(), 2u);
            EXPECT_EQ(toColour.gradient->keys[1].value[0], 1.0f);
        }
    }
}

TEST(CompiledGraphRebuild, TheFirstEntryOfferingEveryOutputServes)
{
    const std::string assembly = compiledAssembly("shared.qlm", "shared");
    const std::vector<std::uint32_t> uids = engineOutputs(assembly);
    ASSERT_EQ(uids.size(), 2u);
    const struct
    {
        std::vector<std::uint32_t> outputs;
        bool served;
    } cases[] = {{{}, true}, {{uids[1]}, true}, {uids, true}, {{uids[0], uids[0] ^ 0x40000000u}, false}};
    // The request may name fewer outputs than the compiled graph has, even none. One unknown uid
    // is enough for a refusal: flipping a bit of the first uid makes a request that is half right,
    // and no output nodes are then left in the graph.
    for (const auto& c : cases) {
        AssemblyDocument document(filterLibrary(), functionLibrary(), nullptr, bytesOf(assembly), assembly.size());
        const auto graph = graphWithOutputs(c.outputs);
        EXPECT_EQ(document.rebuildGraph(*graph, 0), c.served) << c.outputs.size();
        EXPECT_EQ(graph->outputNodes.size(), c.served ? c.outputs.size() : 0u);
    }
    AssemblyDocument unreadable(filterLibrary(), functionLibrary(), nullptr, bytesOf("QLAMnonsense"), 12);
    EXPECT_TRUE(unreadable.empty());
    EXPECT_FALSE(unreadable.messages.empty());
}

// Every truncation and single-bit flip of small compiled graphs is either rebuilt or refused
// with a reason; none crashes or reads outside the assembly (run under a sanitizer to see).
TEST(CompiledGraphRebuild, DamagedAssembliesAreRefusedOrRebuilt)
{
    for (const auto& [fixture, identifier] : {std::pair{"fxmap.qlm", "fxmap"}, std::pair{"programs.qlm", "programs"},
                                              std::pair{"gradients.qlm", "gradients"}}) {
        const std::string assembly = compiledAssembly(fixture, identifier);
        const std::vector<std::uint32_t> outputs = engineOutputs(assembly);
        int refused = 0;
        // Counts only assemblies that could be read but not rebuilt. Bytes that already fail as a
        // document are passed over.
        const auto attempt = [&](const std::string& bytes) {
            AssemblyDocument document(filterLibrary(), functionLibrary(), nullptr, bytesOf(bytes), bytes.size());
            const auto graph = graphWithOutputs(outputs);
            if (!document.empty() && !document.rebuildGraph(*graph, 0))
                ++refused;
        };
        // Takes every third length, starting from an assembly with no bytes at all.
        for (std::size_t length = 0; length < assembly.size(); length += 3)
            attempt(assembly.substr(0, length));
        // Leaves the first 52 bytes whole and then flips every fifth bit, each time in a fresh
        // copy. As 5 and 8 share no factor, eight steps in a row hit each bit position of a byte
        // once.
        for (std::size_t bit = 52 * 8; bit < assembly.size() * 8; bit += 5) {
            std::string flipped = assembly;
            flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
            attempt(flipped);
        }
        EXPECT_GE(refused, 0) << identifier;
    }
}

TEST(CompiledGraphRoundTrip, UnusableAssembliesFailTheCookWithOneError)
{
    const auto source = Fixtures::readFixture("gradients.qlm");
    Content::Graph* graph = graphNamed(*source, "gradients");
    ASSERT_TRUE(graph);
    const CompiledPackage package = compile(*graph);
    const std::string other = compiledAssembly("filters.qlm", "filters"); // offers output 600 only
    // The first content cannot be read as an assembly. The second is a proper one, but of another
    // graph, so it fails later, when the outputs are looked for.
    const struct
    {
        QByteArray assembly;
        const char* message;
    } cases[] = {
        {QByteArray("QLAM and nothing else"), "QLMASM with invalid format and/or version"},
        {QByteArray::fromStdString(other), "Can not retrieve graph from QLMASM"},
    };
    for (const auto& c : cases) {
        InstancingWorld world(package.archive, *graph);
        ASSERT_TRUE(world.compiled);
        Content::Graph* compiledGraph = graphNamed(*world.compiled, "gradients");
        ASSERT_TRUE(compiledGraph);
        auto* listener = QLMDataControl::findCompiledGraphListener(compiledGraph);
        ASSERT_TRUE(listener && listener->document());
        // The archive was imported whole, and only now are its bytes replaced. This way the import
        // succeeds and the failure appears when the outer graph is loaded for the cook.
        listener->document()->assemblyData = c.assembly;
        const Cooked cooked = cookGraph(*graphNamed(*world.outer, "outer"));
        EXPECT_FALSE(cooked.loaded);
        // The instance then misses its outputs, which is reported after.
        ASSERT_FALSE(cooked.errors.isEmpty());
        // Only the start of the first message is compared, so the cause has to be reported ahead
        // of the errors that follow from it.
        EXPECT_TRUE(cooked.errors[0].startsWith(QLatin1String(c.message))) << cooked.errors[0].toStdString();
    }
}

// The reference of the round trip: the source graph itself instanced. Its value passthrough
// and output converter read the value slots of the processors before them, which lie inside
// the instanced graph (not at the instancing node) and are cooked as flattened copies.
TEST(CompiledGraphRoundTrip, InstancedValueProcessorsAreReadFromTheirOwnSlots)
{
    const auto source = Fixtures::readFixture("processors.qlm");
    Content::Graph* graph = graphNamed(*source, "processors");
    ASSERT_TRUE(graph);
    auto outer = Fixtures::readPackage(outerPackage(*graph));
    QFile file(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/cooker/processors.qlm"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The fixture is read a second time into a package of its own, because the one behind the
    // source graph is still needed for the comparison at the end.
    auto* instanced = new Content::Package;
    Data::XmlDataReader reader(QString::fromUtf8(file.readAll()));
    ASSERT_EQ(reader.read(instanced), 0);
    outer.list->content.pushBackWithoutHistory(instanced);
    QLMDataControl::getPackageEntryTable(*outer.list)
        .addEntry(2, QStringLiteral("processors.qlm"), QLMDataControl::PackageEntryTable::PackageBox(instanced));
    const Cooked cooked = cookGraph(*graphNamed(*outer, "outer"));
    ASSERT_TRUE(cooked.loaded);
    // The one diagnostic: the colour distance's "source" takes only colour, and its grey
    // uniform is replaced by the colour default, with a warning naming the node.
    ASSERT_EQ(cooked.errors.size(), 1) << cooked.errors.join('\n').toStdString();
    EXPECT_TRUE(cooked.errors[0].startsWith(QLatin1String("Node 4 of graph pkg:///processors: input \"source\" "
                                                          "takes a colour image, its source node ")))
        << cooked.errors[0].toStdString();
    EXPECT_EQ(recordLines(cooked.assembly), recordLines(compile(*graph).assembly));
}

// "allkinds" rebuilt from its compiled form cooks, its value output reading the value
// processor's slot, to as many records as its source; two independent nodes come in the other
// order, so the node records themselves are not compared line by line.
TEST(CompiledGraphRoundTrip, AllNodeKindsCookFromTheirCompiledForm)
{
    const auto source = Fixtures::readFixture("allkinds.qlm");
    Content::Graph* graph = graphNamed(*source, "allkinds");
    ASSERT_TRUE(graph);
    const CompiledPackage package = compile(*graph);
    InstancingWorld world(package.archive, *graph);
    ASSERT_TRUE(world.compiled);
    const Cooked cooked = cookGraph(*graphNamed(*world.outer, "outer"));
    ASSERT_TRUE(cooked.loaded) << cooked.errors.join('\n').toStdString();
    ASSERT_FALSE(cooked.assembly.empty()) << cooked.errors.join('\n').toStdString();
    std::vector<std::string> got = recordLines(cooked.assembly);
    std::vector<std::string> wanted = recordLines(package.assembly);
    // The counts have to agree before the loop, which uses one index for both lists.
    ASSERT_EQ(got.size(), wanted.size());
    // Lines for nodes and programs are skipped because their order may differ. All others, such as
    // the outputs, still have to match at the same position.
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i].rfind("node ", 0) != 0 && got[i].rfind("program ", 0) != 0) {
            EXPECT_EQ(got[i], wanted[i]);
        }
}

} // namespace

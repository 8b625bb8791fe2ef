// The input and output descriptions of a cooked graph.
#include "AssemblyWriterFixture.h"

#include "cooker/writers/AssemblyQueries.h"

#include <boost/variant/get.hpp>

using namespace Zelk::Cooker::Detail;
using namespace WriterTest;
namespace Desc = Zelk::QLMData::Desc;

namespace {

class Queries : public AssemblyWriterFixture
{
protected:
    GraphStruct graphA{root->commonParameters};
    GraphStruct graphB{root->commonParameters};

    Queries()
    {
        root->url = QStringLiteral("static");
        graphA.url = QStringLiteral("pkg:///a");
        graphB.url = QStringLiteral("pkg:///b");
    }

    // Replaces the owner and index given by addInput, since the expected order depends on both and
    // not on the order of the calls.
    ParamInputStruct& addOwnedInput(GraphStruct& owner, uint32_t uid, int index, uint32_t engineType)
    {
        ParamInputStruct& input = addInput(uid, engineType, "x");
        input.graph = &owner;
        input.index = index;
        return input;
    }
};

// Keeps the order of the list, so one comparison checks both which inputs are present and how they
// are sorted.
std::vector<uint32_t> uidsOf(const QList<InputDescription>& list)
{
    std::vector<uint32_t> uids;
    for (const InputDescription& description : list)
        uids.push_back(description.uid);
    return uids;
}

TEST_F(Queries, InputsComeGlobalFirstThenByGraphUrlAndIndex)
{
    // The inputs are added out of order on purpose. Graph a holds uid 3 at index 0 and uid 2 at
    // index 1, and graph b holds uid 1, which gives 3, 2, 1 after the two global ones.
    addOwnedInput(graphB, 1, 0, 0);
    addOwnedInput(graphA, 2, 1, 0);
    addOwnedInput(graphA, 3, 0, 255);
    addOwnedInput(*root, 0x80000001, 1, 4);
    setDefault(addOwnedInput(*root, 0x80000000, 0, 0), 256, 0.5f);

    QList<InputDescription> all;
    ASSERT_TRUE(getInputDescriptions(*root, all, {}));
    EXPECT_EQ(uidsOf(all), (std::vector<uint32_t>{0x80000000, 0x80000001, 3, 2, 1}));
    EXPECT_EQ(all[0].graphUrl, QStringLiteral("static"));
    EXPECT_EQ(boost::get<float>(all[0].defaultValue), 0.5f);
    EXPECT_EQ(all[2].typeFlags, 1u); // colour image
    EXPECT_EQ(all[1].typeFlags, 16u);
    EXPECT_EQ(boost::get<unsigned int>(all[1].defaultValue), 0u); // none: the variant's initial value

    // A graph URL limits the list to that graph's inputs, but the global inputs stay in it.
    QList<InputDescription> filtered;
    ASSERT_TRUE(getInputDescriptions(*root, filtered, "pkg:///b"));
    EXPECT_EQ(uidsOf(filtered), (std::vector<uint32_t>{0x80000000, 0x80000001, 1}));
}

TEST_F(Queries, OutputsAreBoundWithTheirWrittenFormats)
{
    CompNodeStruct& node = addFilter(Desc::UNIFORM, 1, Grayscale, {{9, 7}});
    GraphOutputStruct second;
    second.graph = &graphA;
    second.identifier = "second";
    second.index = 1;
    GraphOutputStruct first;
    first.graph = &graphA;
    first.identifier = "first";
    first.index = 0;
    // The output with index 1 is added before the one with index 0, so the expected order has to
    // come from the index.
    addOutput(node, 20, &second);
    addOutput(node, 30); // a node-output request: not bound
    addOutput(node, 10, &first);
    // The descriptions report formats as written, so the write has to come before the query.
    ASSERT_TRUE(write());

    QList<OutputDescription> outputs;
    ASSERT_TRUE(getOutputDescriptions(*root, outputs));
    ASSERT_EQ(outputs.size(), 2);
    EXPECT_EQ(outputs[0].identifier, "first");
    EXPECT_EQ(outputs[0].uid, 10u);
    EXPECT_EQ(outputs[1].uid, 20u);
    EXPECT_EQ(outputs[0].graphUrl, QStringLiteral("pkg:///a"));
    // The cached size is in log2 units: 2^9 = 512 wide and 2^7 = 128 high.
    EXPECT_EQ(outputs[0].width, 512u);
    EXPECT_EQ(outputs[0].height, 128u);
    EXPECT_EQ(outputs[0].format, 12u); // 8-bit grayscale, as written
    EXPECT_EQ(outputs[0].typeFlags, 2u);
    EXPECT_EQ(outputs[0].mipmaps, 1u);
    EXPECT_FALSE(outputs[0].dynamicSize);
}

} // namespace

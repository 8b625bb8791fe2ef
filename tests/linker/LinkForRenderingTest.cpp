// Graph rendering's link step: linkAssembly with its "Linker" messages, the output map
// reader, and a sub-graph that links once per platform.
#include "core/log/Log.h"
#include "rendering/graph/Linking.h"
#include "rendering/graph/SubGraph.h"
#include "support/LinkerAssemblies.h"
#include "tests/support/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace Dyx::DataRendering;

namespace {

constexpr std::uint32_t NoOut = 0xFFFFFFFF;

// A "PAMC" map as the linker writes it: header, main block with one section of N entries and
// one further item.
std::vector<std::uint32_t> outputMapWords(const std::vector<std::uint32_t>& entries)
{
    std::vector<std::uint32_t> words{0x434D4150, 0x00010000, 0, 0, 1, 7, 7, 7, 1, std::uint32_t(entries.size()), 1};
    words.insert(words.end(), entries.begin(), entries.end());
    words.push_back(0xABCD);
    words[3] = std::uint32_t(4 * (words.size() - 4));
    return words;
}

std::vector<std::uint32_t> readTable(const std::vector<std::uint32_t>& words)
{
    return outputIndexTable(words.data(), 4 * words.size());
}

struct LinkForRendering : ::testing::Test
{
    QStringList linkerWarnings() const
    {
        QStringList texts;
        for (const auto& message : log->messages)
            if (message.channel == QStringLiteral("Linker") && message.level == Zelk::Core::Log::Warning)
                texts.append(message.text);
        return texts;
    }

    QSharedPointer<VornikTest::LogRecorder> log = QSharedPointer<VornikTest::LogRecorder>::create();
    Zelk::Core::Log::ScopedPushLogDelegate guard{log};
};

TEST(LinkerOutputMapReader, BuildsTheIndexTableOfTheLinkedOutputs)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint32_t> entries;
        std::vector<std::uint32_t> table;
    };
    const Case cases[] = {
        {"unused outputs are holes", {3, NoOut, 0}, {2, NoOut, NoOut, 0}},
        {"no entries", {}, {}},
        {"the later of two equal entries wins", {1, 1, 0}, {2, 1}},
        {"only unused outputs", {NoOut, NoOut}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> table = readTable(outputMapWords(c.entries));
        EXPECT_EQ(table, c.table) << c.what;
        EXPECT_EQ(table.capacity(), table.size()) << c.what;
    }
}

TEST(LinkerOutputMapReader, RefusesMapsItDoesNotUnderstand)
{
    struct Case
    {
        const char* what;
        std::size_t word;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"tag", 0, 0x434D4151},
        {"version 0x00010001", 1, 0x00010001},
        {"difference block present", 2, 8},
        {"empty main block", 3, 0},
        {"two sections", 4, 2},
        {"descriptor word 3", 8, 2},
        {"entry count beyond the map", 9, 5},
        {"output index beyond 16 bits", 11, 0x10000},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> words = outputMapWords({0, 1, 2});
        words[c.word] = c.value;
        EXPECT_TRUE(readTable(words).empty()) << c.what;
    }
    const std::vector<std::uint32_t> sound = outputMapWords({0});
    EXPECT_TRUE(outputIndexTable(sound.data(), 40).empty()) << "cut inside the header";
    EXPECT_TRUE(outputIndexTable(nullptr, 0).empty());
    EXPECT_TRUE(readLinkerOutputMap(nullptr).empty());
}

TEST_F(LinkForRendering, MessagesAreWarningsWhateverTheirSeverity)
{
    onLinkerMessage(nullptr, 2, "L1004 Corrupt assembly file.");
    onLinkerMessage(nullptr, 0, "note");
    EXPECT_EQ(linkerWarnings(), (QStringList{"Error (severity 2): L1004 Corrupt assembly file.", "Error (severity 0): note"}));
}

TEST_F(LinkForRendering, AFailedLinkLogsItsMessagesAndLeavesAnEmptyResult)
{
    const std::string notAnAssembly = "QLAX and then some bytes that are no assembly at all";
    const LinkResult result = linkAssembly(notAnAssembly, 0x13);
    EXPECT_EQ(result.handle, nullptr);
    EXPECT_TRUE(result.buffer.empty());
    EXPECT_EQ(result.buffer.size, 0u);
    const QStringList warnings = linkerWarnings();
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Error (severity 2): L100"))) << warnings.first().toStdString();
    EXPECT_EQ(warnings.last(), QStringLiteral("Linking failed !"));
}

TEST_F(LinkForRendering, ALinkedBufferIsAlignedAndKeepsItsOutputMap)
{
    const std::string assembly = LinkerTest::assemblyBytes(LinkerTest::GraphSpec({5, 3}, {}, {12, 12}, {1, 0}));
    const LinkResult result = linkAssembly(assembly, 0x13);
    ASSERT_FALSE(result.buffer.empty()) << linkerWarnings().join('\n').toStdString();
    ASSERT_NE(result.handle, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(result.buffer.data.get()) % 16, 0u);
    // The linked buffer starts with the magic of the platform.
    EXPECT_EQ(result.buffer.data.get()[0] | result.buffer.data.get()[1] << 8, 0x13 << 10 | 142);
    // A copy shares the bytes.
    const LinkedBuffer copy = result.buffer;
    EXPECT_EQ(copy.data.get(), result.buffer.data.get());
    // The handle stays open for the output map: both nodes kept, numbered in intake order.
    EXPECT_EQ(readLinkerOutputMap(result.handle.get()), (std::vector<std::uint32_t>{0, 1}));
}

TEST_F(LinkForRendering, FunctionProgramsOnlyThroughTheDeveloperSwitch)
{
    const std::string assembly = LinkerTest::assemblyBytes(LinkerTest::GraphSpec({5, 3}, {}, {12, 12}, {1, 0}));
    // The target word follows the magic, two output records, the node count and two records.
    const auto codeGeneration = [&] {
        const LinkResult result = linkAssembly(assembly, 0x13);
        return result.buffer.empty() ? -1 : int(result.buffer.data.get()[40]);
    };
    struct Case
    {
        const char* value;
        int codeGeneration;
    };
    const Case cases[] = {{nullptr, 1}, {"1", 0}, {"0", 1}, {"yes", 1}};
    for (const Case& c : cases) {
        if (c.value)
            setenv(LinkProgramsVariable, c.value, 1);
        else
            unsetenv(LinkProgramsVariable);
        EXPECT_EQ(codeGeneration(), c.codeGeneration) << (c.value ? c.value : "unset");
    }
    unsetenv(LinkProgramsVariable);
    LinkRequest programs;
    programs.programs = true;
    EXPECT_EQ(linkAssembly(assembly, 0x13, programs).buffer.data.get()[40], 0);
}

TEST_F(LinkForRendering, ASubGraphLinksAgainOnlyAfterAFailureOrForAnotherPlatform)
{
    details::SubGraph subGraph;
    subGraph.link(0x13);
    EXPECT_TRUE(linkerWarnings().isEmpty()) << "nothing cooked, nothing linked";

    subGraph.cookedData = std::make_shared<details::CookedLinkedData>();
    subGraph.link(0x13);
    EXPECT_TRUE(linkerWarnings().isEmpty()) << "an empty assembly is not linked";

    subGraph.cookedData->assembly = "not an assembly";
    subGraph.cookedData->outputIndexTable = {0};
    subGraph.link(0x13);
    EXPECT_EQ(linkerWarnings().count(QStringLiteral("Linking failed !")), 1);
    EXPECT_TRUE(subGraph.cookedData->linked.empty());
    EXPECT_TRUE(subGraph.cookedData->outputIndexTable.empty());
    EXPECT_EQ(subGraph.cookedData->linkedEngineId, 0x13u);

    // Linked for 0x13 (a stand-in buffer): the same platform does not link again.
    subGraph.cookedData->linked.data = std::make_shared<std::uint8_t>(1);
    subGraph.cookedData->linked.size = 1;
    subGraph.cookedData->outputIndexTable = {4};
    subGraph.link(0x13);
    EXPECT_EQ(linkerWarnings().count(QStringLiteral("Linking failed !")), 1);
    EXPECT_EQ(subGraph.cookedData->outputIndexTable, std::vector<std::uint32_t>{4});

    // Another platform links again and replaces the buffer, the platform and the table.
    subGraph.link(0x10);
    EXPECT_EQ(linkerWarnings().count(QStringLiteral("Linking failed !")), 2);
    EXPECT_TRUE(subGraph.cookedData->linked.empty());
    EXPECT_TRUE(subGraph.cookedData->outputIndexTable.empty());
    EXPECT_EQ(subGraph.cookedData->linkedEngineId, 0x10u);
}

TEST_F(LinkForRendering, ALinkedSubGraphKeepsItsBufferUntilThePlatformChanges)
{
    details::SubGraph subGraph;
    subGraph.cookedData = std::make_shared<details::CookedLinkedData>();
    subGraph.cookedData->assembly = LinkerTest::assemblyBytes(LinkerTest::GraphSpec({5, 3}, {}, {12, 12}, {1, 0}));
    subGraph.link(0x13);
    const LinkedBuffer first = subGraph.cookedData->linked;
    ASSERT_FALSE(first.empty()) << linkerWarnings().join('\n').toStdString();
    EXPECT_EQ(subGraph.cookedData->outputIndexTable, (std::vector<std::uint32_t>{0, 1}));

    subGraph.link(0x13);
    EXPECT_EQ(subGraph.cookedData->linked.data, first.data) << "linked again for the same platform";

    subGraph.link(0x10);
    EXPECT_NE(subGraph.cookedData->linked.data, first.data);
    EXPECT_EQ(subGraph.cookedData->linkedEngineId, 0x10u);
    EXPECT_EQ(subGraph.cookedData->linked.data.get()[1] >> 2, 0x10) << "the magic names the new platform";
}

} // namespace

// The checked-in corpus of linked buffers (tests/data/engine/corpus/: valid buffers of the
// engine fixtures and mutants of their records and pieces) replayed through the parsing that
// handle creation runs: every buffer is accepted or refused with status 3 and a message,
// never anything else (the sanitizer build runs this too).
#include "platform/quelm_engine/src/LinkedGraph.h"
#include "platform/quelm_engine/src/nodes/EngineNode.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace QuelmEngineTest::RecordsCorpus {
namespace {

using namespace Vornik::QuelmCpu;

std::vector<std::filesystem::path> corpusFiles()
{
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = std::filesystem::path(VornikTest::dataDir()) / "engine" / "corpus";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".lnk")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Mutants are named <seed>.mNN.lnk.
bool isMutant(const std::filesystem::path& file)
{
    const std::string tag = file.stem().extension().string();
    return tag.size() == 4 && tag[1] == 'm';
}

TEST(RecordsCorpus, EveryBufferIsAcceptedOrRefusedWithStatus3)
{
    const std::vector<std::filesystem::path> files = corpusFiles();
    ASSERT_GE(files.size(), 50u) << "corpus missing under " << VornikTest::dataDir();
    uint32_t accepted = 0;
    uint32_t validSeedsAccepted = 0;
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LinkedGraph graph;
        EngineError error = parseLinkedGraph(bytes.data(), bytes.size(), graph);
        EngineNodes nodes;
        if (error.ok())
            error = parseNodes(graph, nodes);
        if (error.ok()) {
            ++accepted;
            EXPECT_EQ(nodes.size(), graph.nodes.size()) << file.filename();
            if (!isMutant(file))
                ++validSeedsAccepted;
            continue;
        }
        EXPECT_TRUE(isMutant(file)) << "a buffer of our own linker is refused: " << file.filename() << ": "
                                    << error.message;
        EXPECT_EQ(error.status, QuelmStatus_InvalidLinkedBuffer) << file.filename() << ": " << error.message;
        EXPECT_FALSE(error.message.empty()) << file.filename();
        EXPECT_TRUE(nodes.empty()) << file.filename();
    }
    // The corpus must exercise the record parsers, not only the header checks.
    EXPECT_GT(accepted, validSeedsAccepted);
    EXPECT_GT(validSeedsAccepted, 0u);
}

} // namespace
} // namespace QuelmEngineTest::RecordsCorpus

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/krx/KrxModules.h"
#include "krx/services/Backtrace.h"
#include "krx/StaticModules.h"
#include "krx/services/StretchyArray.h"

namespace {

class KrxBacktraces : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        krxBacktraceModuleEntry(manager, 0);
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PostLoad");
        krxRequest(manager, "IKRXBacktrace", sizeof(IKRXBacktrace), &backtraces);
    }
    void TearDown() override
    {
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PreUnload");
        krxBacktraceModuleEntry(manager, 1);
        KrxServicesTest::TearDown();
    }
    IKRXBacktrace* backtraces = nullptr;
};

__attribute__((noinline)) uint32_t krxCaptureHere(IKRXBacktrace* backtraces)
{
    const uint32_t id = backtraces->captureBacktrace();
    asm volatile(""); // keeps the call from becoming a tail call
    return id;
}

__attribute__((noinline)) uint32_t krxCaptureElsewhere(IKRXBacktrace* backtraces)
{
    const uint32_t id = backtraces->captureBacktrace();
    asm volatile("");
    return id;
}

TEST_F(KrxBacktraces, SameStacksShareIdsInOrderOfFirstCapture)
{
    std::vector<uint32_t> ids;
    volatile int rounds = 2; // a loop the compiler cannot unroll: one call site each
    for (int i = 0; i < rounds; i = i + 1) {
        ids.push_back(krxCaptureHere(backtraces));
        ids.push_back(krxCaptureElsewhere(backtraces));
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 1, 2}));
    EXPECT_EQ(backtraces->captureBacktrace(), 3u);

    uint32_t count = 99;
    backtraces->getFrames(ids[0], &count, nullptr); // the captured count, no symbol work
    EXPECT_GT(count, 2u);
    EXPECT_LE(count, 64u);
    for (uint32_t unknown : {0u, 4u, 1000u}) {
        count = 5;
        backtraces->getFrames(unknown, &count, nullptr);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(backtraces->formatBacktrace(unknown), nullptr);
    }
}

TEST_F(KrxBacktraces, FramesStopAtMainAndLinesHaveTheirShape)
{
    const uint32_t id = krxCaptureHere(backtraces);
    uint32_t captured = 0;
    backtraces->getFrames(id, &captured, nullptr);
    std::vector<KRXBacktraceFrame> frames(captured);
    uint32_t count = captured;
    backtraces->getFrames(id, &count, frames.data());
    ASSERT_GT(count, 0u);
    EXPECT_LE(count, captured);
    // The first frame is the caller of the capturing function: this test's body.
    EXPECT_NE(std::string(frames[0].function).find("FramesStopAtMain"), std::string::npos) << frames[0].function;
    EXPECT_NE(std::string(frames[0].module).find("krx_tests"), std::string::npos) << frames[0].module;
    EXPECT_EQ(std::strncmp(frames[count - 1].function, "main", 4), 0) << "frames below main are not reported";
    EXPECT_LT(count, captured);

    uint32_t fewer = 2;
    backtraces->getFrames(id, &fewer, frames.data());
    EXPECT_EQ(fewer, 2u);

    char* text = backtraces->formatBacktrace(id);
    ASSERT_NE(text, nullptr);
    const std::string formatted = text;
    Zelk::KRX::stretchyFree(memory->heap, text, 1);
    const std::regex withLine(R"([^\n]+\(\d+\): [^\n]+)");
    const std::regex withoutLine(R"([^\n]+: [^\n]+\+\d+)");
    std::stringstream lines(formatted);
    std::string line;
    uint32_t lineCount = 0;
    while (std::getline(lines, line)) {
        ++lineCount;
        EXPECT_TRUE(std::regex_match(line, withLine) || std::regex_match(line, withoutLine)) << line;
    }
    EXPECT_EQ(lineCount, captured); // not cut at main
    EXPECT_EQ(formatted.back(), '\n');
}

} // namespace

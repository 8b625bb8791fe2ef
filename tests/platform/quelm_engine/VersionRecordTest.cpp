/*
 * Checks the version record that quelmGetCurrentVersionImpl writes into memory owned by the
 * caller. The first test pins the record's extent and fixed contents, and the second varies the
 * API version and reads the answer from loadStatus. The last one calls fillVersion directly,
 * because there the result of the native-code self-test is an argument and both outcomes can be
 * tried in one process.
 */
#include "quelm/QuelmEngineApi.h"

#include "platform/quelm_engine/src/VersionRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <tuple>

namespace {

TEST(QuelmVersion, WritesAllSixtyFourBytesAndNothingBeyond)
{
    // One caller hands over a 72-byte record: the last 8 bytes must stay as they were.
    std::array<uint8_t, 72> raw;
    // The filler is neither 0 nor a plausible field value, so a write past byte 63 and a reserved
    // field left unwritten both show up.
    raw.fill(0xAB);
    auto* version = reinterpret_cast<QuelmVersion_*>(raw.data());
    ASSERT_EQ(quelmGetCurrentVersionImpl(version, QUELM_API_VERSION), QuelmStatus_Ok);

    for (std::size_t i = 64; i < raw.size(); ++i)
        EXPECT_EQ(raw[i], 0xAB) << "byte " << i;
    EXPECT_EQ(version->reserved0, 0u);
    EXPECT_EQ(version->reserved1, 0u);

    EXPECT_EQ(version->engineId, QuelmEngineID_Sse2Cpu);
    EXPECT_EQ(version->loadStatus, 0u);
    EXPECT_EQ(version->apiVersion, QUELM_API_VERSION);
    EXPECT_EQ(version->platformLevel, QUELM_PLATFORM_LEVEL);
    // Found by identifier only from 8.4.3 on.
    EXPECT_GE(std::make_tuple(version->major, version->minor, version->patch), std::make_tuple(8u, 4u, 3u));
    ASSERT_NE(version->name, nullptr);
    ASSERT_NE(version->suffix, nullptr);
    ASSERT_NE(version->extraText, nullptr);
    EXPECT_NE(std::string(version->name).find("Vornik"), std::string::npos);
    EXPECT_NE(std::string(version->extraText).find("Vornik project's own CPU engine"), std::string::npos);
}

TEST(QuelmVersion, LoadStatusTellsWhetherTheCallersApiVersionIsServed)
{
    const struct {
        uint32_t apiVersion;
        bool served;
    } cases[] = {
        {QUELM_API_VERSION, true}, {QUELM_MIN_API_VERSION, true}, {0x1000F, true},
        {0x10007, false},          {0x2000C, false},              {0, false},
    };
    for (const auto& c : cases) {
        QuelmVersion_ version;
        // Start from garbage: a field that fillVersion skipped would read 0xCDCDCDCD rather than a
        // lucky zero.
        std::memset(&version, 0xCD, sizeof version);
        ASSERT_EQ(quelmGetCurrentVersionImpl(&version, c.apiVersion), QuelmStatus_Ok);
        EXPECT_EQ(version.loadStatus == 0, c.served) << std::hex << c.apiVersion;
        EXPECT_EQ(version.engineId, QuelmEngineID_Sse2Cpu) << "the record is filled in every case";
        EXPECT_EQ(version.platformLevel, QUELM_PLATFORM_LEVEL);
    }
    // An unserved version still returns Ok and is reported in the record; a null record has
    // nowhere to report to, so the status carries the error.
    EXPECT_EQ(quelmGetCurrentVersionImpl(nullptr, QUELM_API_VERSION), QuelmStatus_InvalidArgument);
}

TEST(QuelmVersion, ASystemThatCannotRunNativeCodeShowsTheBackEndAsUnusable)
{
    // This process maps executable pages (the tests run generated code), so the self-test passes.
    EXPECT_TRUE(Vornik::QuelmCpu::executableMemoryWorks());
    // Failing native code outranks an unserved version: 0x2000C gives 1 when native code cannot
    // run and 2 only when it can.
    const struct {
        uint32_t apiVersion;
        bool nativeCodeRuns;
        uint32_t loadStatus;
    } cases[] = {
        {QUELM_API_VERSION, true, 0}, {QUELM_API_VERSION, false, 1}, {0x2000C, false, 1}, {0x2000C, true, 2},
    };
    for (const auto& c : cases) {
        QuelmVersion_ version;
        std::memset(&version, 0xCD, sizeof version);
        Vornik::QuelmCpu::fillVersion(version, c.apiVersion, c.nativeCodeRuns);
        EXPECT_EQ(version.loadStatus, c.loadStatus) << std::hex << c.apiVersion << " " << c.nativeCodeRuns;
        EXPECT_EQ(version.engineId, QuelmEngineID_Sse2Cpu) << "the record is filled in every case";
    }
}

} // namespace

/*
 * Checks how a platform id, an option array and a CPU feature mask decide whether code generation
 * is enabled and at what level, and that the platform predicates agree with the platform table.
 * The first test calls deriveCodeGeneration before reading the results; the second queries the
 * predicates straight after construction.
 */
#include "linker/api/LinkerApi.h"
#include "linker/core/LinkSettings.h"
#include "quelm/QuelmEngineApi.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

using namespace Dyx::Linker::Detail;

TEST(LinkSettings, CodeGenerationFollowsOptionFourPlatformAndProcessor)
{
    constexpr uint32_t WithSse41 = 1 << 6;
    struct Case
    {
        uint32_t platform;
        uint64_t option4;
        uint32_t cpu;
        uint32_t enabled;
        uint32_t level;
    };
    // An explicit level ignores the CPU mask: 2 stays 2 even with SSE4.1. Only the default 0x10000
    // picks it up, so on 0x13 level 3 becomes 3 | 0x100 = 0x103.
    const Case cases[] = {
        {0x13, 0x1000, WithSse41, 0, 0},       // programs only
        {0x13, 0x1003, 0, 1, 0x1003},          // only the known bits: taken as given
        {0x13, 2, WithSse41, 1, 2},
        {0x13, 0x10000, 0, 1, 3},              // the default: Windows x64 convention
        {0x13, 0x10000, WithSse41, 1, 0x103},  // and SSE4.1 where the machine has it
        {0x10, 0xFFFFFFFF00010000ull, 0, 1, 3}, // the high half of a slot is not read
        {0x16, 0x10000, WithSse41, 1, 1},      // arm64
        {0x1B, 0x10000, WithSse41, 0, 0},      // mobile NEON never compiles
    };
    for (const Case& c : cases) {
        std::array<uint64_t, 5> options{0, 255, 0, 255, c.option4};
        LinkSettings settings(c.platform, options.data(), nullptr);
        settings.deriveCodeGeneration(c.cpu);
        EXPECT_EQ(settings.codeGenEnabled(), c.enabled) << std::hex << c.platform << " " << c.option4;
        EXPECT_EQ(settings.codeGenLevel(), c.level) << std::hex << c.platform << " " << c.option4;
    }
}

TEST(LinkSettings, PlatformTableAndPredicatesAgree)
{
    std::array<uint64_t, 5> options{0, 255, 0, 255, 0x10000};
    const Dyx::Linker::Api::PlatformInfo* row = Dyx::Linker::Api::getPlatformTable();
    std::set<uint32_t> ids;
    int rows = 0;
    // The table carries no length; a row with id 0 ends it.
    for (; row->id != 0; ++row, ++rows) {
        EXPECT_EQ(row->formatVersion, 14u);
        ids.insert(row->id);
        LinkSettings settings(row->id, options.data(), nullptr);
        const std::string name = row->shortName;
        // rfind with position 0 matches only a prefix, so "neon_d" counts but a name with "neon"
        // further in does not.
        const bool cpu = name == "stdc" || name == "sse2" || name.rfind("neon", 0) == 0;
        EXPECT_EQ(isGpuTarget(settings), !cpu) << name;
        EXPECT_EQ(isOpenGlTarget(settings), name.rfind("ogl3", 0) == 0) << name;
        const bool arm = name.find("arm64") != std::string::npos || name == "neon_d";
        EXPECT_EQ(isArm64Target(settings), arm) << name;
    }
    EXPECT_EQ(rows, 16);
    // The set drops duplicates, so 16 ids from 16 rows means no id repeats.
    EXPECT_EQ(ids.size(), 16u);
    // Indexing row 5 also pins the table's order.
    EXPECT_EQ(std::string(Dyx::Linker::Api::getPlatformTable()[5].label), "SSE2 (minimum) CPU engine");
    LinkSettings unknown(0x1E, options.data(), nullptr);
    EXPECT_TRUE(isGpuTarget(unknown)) << "an id outside the table is not a CPU engine";
    EXPECT_FALSE(isArm64Target(unknown));
}

/*
 * Checks the one-line version text, built from plain fields and from the engine's own version
 * record.
 */
#include "rendering/engine/EngineVersionText.h"
#include "platform/quelm_engine/include/quelm/QuelmEngineApi.h"

#include <gtest/gtest.h>

TEST(EngineVersionText, DescribesNameNumbersLabelAndCommit)
{
    struct Case
    {
        Vornik::EngineVersionFields fields;
        const char* expected;
    };
    // A null or empty label drops the hyphen too, and 255 is padded to eight hex digits. The names
    // with %1 and %2 must come out unchanged, not be filled in as QString::arg placeholders.
    const Case cases[] = {
        {{"sse2", 1, 2, 3, "", 255}, "(sse2) 1.2.3 commit 0x000000ff"},
        {{"sse2", 1, 2, 3, "beta", 255}, "(sse2) 1.2.3-beta commit 0x000000ff"},
        {{"sse2", 10, 20, 300, nullptr, 0}, "(sse2) 10.20.300 commit 0x00000000"},
        {{"n%1", 0, 0, 0, "%2", 0xffffffffu}, "(n%1) 0.0.0-%2 commit 0xffffffff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Vornik::engineVersionText(c.fields), QString::fromUtf8(c.expected));

    QuelmVersion_ record{};
    record.name = "sse2";
    record.major = 1;
    record.minor = 2;
    record.patch = 3;
    record.suffix = "";
    record.hexCode = 255;
    EXPECT_EQ(Vornik::engineVersionText(record), "(sse2) 1.2.3 commit 0x000000ff");
}

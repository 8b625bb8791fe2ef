/*
 * Checks how USD diagnostics are filtered and passed to the log. One test runs texts through the
 * filter predicate; the others send diagnostics through a router built from a minimum level and a
 * verbose switch, and compare what a recording log delegate received on the USD channel. Without
 * verbose the router drops known messages and logs the bare text; with it, the router skips that
 * filter and puts file and line in front.
 */
#include "rendering/vumo/UsdDiagnostics.h"

#include "core/log/Log.h"
#include "tests/support/LogRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using VornikTest::LoggedMessage;
using VornikTest::LogRecorder;
using Zelk::VumoUtils::isFilteredUsdDiagnostic;
using Zelk::VumoUtils::UsdDiagnosticRouter;

const std::string indicesSuffix =
    "is not a valid name for a Primvar, because it contains the reserved name \"indices\"";

struct FilterCase
{
    const char* what;
    std::string text;
    bool filtered;
};

// A rule asks for a given start, a given end or both, and both must belong to the same rule: the
// start of rule 2 with the end of rule 5 is kept. What lies between is free, and case counts. Rule
// 3 has an end alone and rule 4 a start alone.
TEST(UsdDiagnosticFilter, dropsExactlyTheFiveKnownMessages)
{
    const FilterCase cases[] = {
        {"rule 1", "Found material bindings on prim at path </World/A> but MaterialBindingAPI is not applied on the prim",
         true},
        {"rule 1 without its suffix", "Found material bindings on prim at path </World/A>", false},
        {"rule 2", "Loading of image surface://wood_albedo failed", true},
        {"rule 2 with a word after its suffix", "Loading of image surface://wood_albedo failed twice", false},
        {"rule 2 in another case", "loading of image surface://wood_albedo failed", false},
        {"rule 3 alone: it has no prefix", indicesSuffix, true},
        {"rule 3 after any text", "Primvar 'uv:indices' " + indicesSuffix, true},
        {"rule 3 cut short", indicesSuffix.substr(1, indicesSuffix.size() - 2), false},
        {"rule 4 alone", "Failed verification: ' !propName.IsEmpty() '", true},
        {"rule 4 with anything after", "Failed verification: ' !propName.IsEmpty() ' -- in CreateAttribute", true},
        {"rule 4 cut short", "Failed verification: ' !propName.IsEmpty()", false},
        {"rule 5", "Cannot create prim at path </A/B>; authoring to an instance proxy is not allowed.", true},
        {"rule 5 prefix alone", "Cannot create prim at path ", false},
        {"rule 2 prefix, rule 5 suffix", "Loading of image surface://x authoring to an instance proxy is not allowed.",
         false},
        {"empty text", "", false},
    };
    for (const FilterCase& c : cases)
        EXPECT_EQ(isFilteredUsdDiagnostic(c.text), c.filtered) << c.what;
}

class UsdDiagnostics : public ::testing::Test
{
protected:
    UsdDiagnostics()
        : recorder(new LogRecorder)
        , guard(recorder)
    {
    }

    QList<LoggedMessage> logged() const { return recorder->messages; }

    QSharedPointer<LogRecorder> recorder;
    Zelk::Core::Log::ScopedPushLogDelegate guard;
};

TEST_F(UsdDiagnostics, filteredModeDropsStatusAndKnownMessages)
{
    const UsdDiagnosticRouter router(1, false);
    router.issue(0, "stage.cpp", 12, "Opened layer");
    router.issue(1, "image.cpp", 40, "Loading of image surface://albedo failed");
    // The word after "failed" breaks the ending that rule 2 needs, so this one is logged where the
    // message before it is dropped.
    router.issue(1, "image.cpp", 41, "Loading of image surface://albedo failed again");
    // Known messages are dropped at error level too.
    router.issue(2, "prim.cpp", 7, "Cannot create prim at path </A>: authoring to an instance proxy is not allowed.");
    // The last two bytes are read as UTF-8 and give one character.
    router.issue(2, "prim.cpp", 8, "Unresolved asset \xc3\xbc");
    EXPECT_EQ(logged(), QList<LoggedMessage>({
                            {1, QStringLiteral("USD"), QStringLiteral("Loading of image surface://albedo failed again")},
                            {2, QStringLiteral("USD"), QString::fromUtf8("Unresolved asset \xc3\xbc")},
                        }));
}

TEST_F(UsdDiagnostics, verboseModeLogsEveryLineWithItsSource)
{
    const UsdDiagnosticRouter router(0, true);
    router.issue(0, "stage.cpp", 12, "Opened layer");
    // The line number is the largest unsigned 64-bit value, 2^64 - 1; a signed or narrower type
    // would print something else. The message matches rule 2 and is logged all the same.
    router.issue(1, "image.cpp", 18446744073709551615u, "Loading of image surface://albedo failed");
    router.issue(2, "/src/t\xc3\xa9st.cpp", 3, "Fatal");
    EXPECT_EQ(logged(),
              QList<LoggedMessage>({
                  {0, QStringLiteral("USD"), QStringLiteral("stage.cpp(12): Opened layer")},
                  {1, QStringLiteral("USD"),
                   QStringLiteral("image.cpp(18446744073709551615): Loading of image surface://albedo failed")},
                  {2, QStringLiteral("USD"), QString::fromUtf8("/src/t\xc3\xa9st.cpp(3): Fatal")},
              }));
}

TEST_F(UsdDiagnostics, minimumLevelDropsBeforeAnyFormatting)
{
    // The minimum is inclusive and holds in verbose mode too: with 2, levels 1 and -1 are dropped
    // and 2 is logged.
    const UsdDiagnosticRouter router(2, true);
    router.issue(1, "a.cpp", 1, "warning");
    router.issue(-1, "a.cpp", 1, "below everything");
    router.issue(2, "a.cpp", 1, "error");
    EXPECT_EQ(logged(), QList<LoggedMessage>({{2, QStringLiteral("USD"), QStringLiteral("a.cpp(1): error")}}));
}

} // namespace

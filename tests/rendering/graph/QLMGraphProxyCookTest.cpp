// Cooking for a QLM graph proxy: the options it gives the cooker (the size limit from the
// user preferences) and the results for live, detached and failing graphs.

#include "core/settings/ApplicationSettings.h"
#include "rendering/graph/QLMGraphProxyCook.h"
#include "tests/rendering/graph/ProxyTestSupport.h"

#include <optional>

using namespace Dyx::DataRendering;
namespace Content = Zelk::QLMData::Content;

namespace {

// Checks the two halves of a proxy's cook: proxyCookOptions(), which turns the stored size limit
// into cooker options, and cookProxiedGraph(), which turns a graph into a binary with its lists.
// The inherited counter of "Cooking..." tasks tells whether a cook was started at all, and the
// recorded log shows what was reported. TearDown removes the preference before the base class
// takes its components down, so a limit set here does not affect other tests.
class QLMGraphProxyCookTest : public ProxyTest::ProxyTestBase
{
protected:
    void TearDown() override
    {
        if (const auto preferences = Zelk::Core::ApplicationSettings::instance().getUserPreferences())
            preferences->remove(QLatin1String(CookSizeLimitPreference));
        ProxyTest::ProxyTestBase::TearDown();
    }
};

TEST_F(QLMGraphProxyCookTest, SizeLimitComesFromTheUserPreferences)
{
    const auto preferences = Zelk::Core::ApplicationSettings::instance().getUserPreferences();
    ASSERT_TRUE(preferences);
    const struct
    {
        const char* stored; // null: no key
        // No value means that no limit applies, which is different from a limit of 0.
        std::optional<int> limit;
    } cases[] = {
        {nullptr, std::nullopt},
        {"11", 11},
        {"0", 0},
        // Not a number: ignored (and logged) rather than cooking every output at one pixel.
        {"eleven", std::nullopt},
    };
    for (const auto& c : cases) {
        // Cleared before each case, so that the case without a key does not read the value of an
        // earlier one.
        preferences->remove(QLatin1String(CookSizeLimitPreference));
        if (c.stored)
            preferences->setValue(QLatin1String(CookSizeLimitPreference), QString::fromLatin1(c.stored));
        EXPECT_EQ(proxyCookOptions().sizeLimit, c.limit) << (c.stored ? c.stored : "(none)");
    }
    // Level, channel and text must all match; the count is 1 because one case stores 'eleven' and
    // the options are read once for it.
    EXPECT_EQ(log->messages.count({Zelk::Core::Log::Warning, QStringLiteral("Cooker"),
                                   QStringLiteral("Ignoring the preference preferences/cooker/sizeLimit = 'eleven': "
                                                  "not a size limit")}),
              1);
}

TEST_F(QLMGraphProxyCookTest, OptionsKeepTheCookerDefaultsAndExposeTheBuiltInInputs)
{
    const CookOptions options = proxyCookOptions();
    EXPECT_FALSE(options.outputSize.isValid());
    EXPECT_EQ(options.uvTile[0], CookOptions::NoTile);
    EXPECT_EQ(options.uvTile[1], CookOptions::NoTile);
    // Named without the "$" that the inputs of a cooked graph carry, as in "$pixelsize".
    EXPECT_EQ(options.exposedParameters, (std::set<std::string>{"outputsize", "pixelsize", "randomseed"}));
}

TEST_F(QLMGraphProxyCookTest, GraphsOutOfTheDataTreeAreNotCooked)
{
    Content::Graph loose;
    const auto graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    edit([&](Zelk::Data::ModificationContext& context) { openPackage("twin")->content.erase(context, graph.get()); });
    // A graph that was not put into a package, one erased from its package, and no graph at all.
    for (const Zelk::Data::DataPointerBox<Content::Graph>& box :
         {Zelk::Data::DataPointerBox<Content::Graph>(&loose), graph, Zelk::Data::DataPointerBox<Content::Graph>()}) {
        const CookedGraph cooked = cookProxiedGraph(box);
        EXPECT_TRUE(cooked.binary.empty());
        EXPECT_TRUE(cooked.outputs.empty());
    }
    EXPECT_EQ(cooks, 0) << "no progress text without a cook";
}

TEST_F(QLMGraphProxyCookTest, LiveGraphCooksAndFailedCookGivesEmptyLists)
{
    const auto shared = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(shared);
    const CookedGraph cooked = cookProxiedGraph(shared);
    EXPECT_EQ(cooked.binary.substr(0, 4), "QLAM");
    ASSERT_EQ(cooked.outputs.size(), 2u);
    EXPECT_EQ(cooked.outputs[0].width, 256);
    EXPECT_EQ(cooks, 1);

    const auto cycle = openGraph("cooker/hostile/cycle.qlm");
    ASSERT_TRUE(cycle);
    // The graph does have outputs, so the empty lists below come from the failure and not from an
    // empty graph.
    ASSERT_FALSE(cycle->graphOutputs.empty());
    const CookedGraph failed = cookProxiedGraph(cycle);
    EXPECT_TRUE(failed.binary.empty());
    EXPECT_TRUE(failed.outputs.empty());
    EXPECT_TRUE(failed.inputs.empty());
    // The failed cook is counted too: the counter tells attempts, not successes.
    EXPECT_EQ(cooks, 2);
}

} // namespace

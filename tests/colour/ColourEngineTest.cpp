/*
 * Drives TestColourEngine, whose calls list shows which requests got past the common checks to the
 * engine's implementation. The tests set its fields, ask for transforms, names, thumbnail tables
 * or profiles, and compare the answers and the recorded calls with what is expected. State carries
 * over within a test: a later initialize adds to the names of an earlier one and replaces the
 * thumbnail table, so the order of the steps in NamesAndInitialisation matters. RecordingLogger
 * catches what the engine logs.
 */
#include "ColourTestSupport.h"
#include "TestColourEngine.h"

#include <gtest/gtest.h>

using namespace Zelk::ColorManagement;
using VornikTest::FunctionTransform;
using VornikTest::TestColourEngine;

namespace {

// Keeps messages of the three levels in one list with the level in front, so one comparison checks
// text, level, number and order.
class RecordingLogger : public ColorManagementLogger
{
public:
    void logInfo(const std::string& message) override { messages.push_back("info " + message); }
    void logError(const std::string& message) override { messages.push_back("error " + message); }
    void logWarning(const std::string& message) override { messages.push_back("warning " + message); }
    std::vector<std::string> messages;
};

} // namespace

// Which requests reach the engine's implementation and which get the shared no-op transform.
TEST(ColourEngine, TransformFactoriesAndTheirNoOpRules)
{
    static const uint8_t Profile[] = {'G', 1, 2};
    enum Factory { Spaces, Icc, IccToTarget };
    const struct
    {
        const char* name;
        Factory kind;
        std::string source, destination;
        const uint8_t* profile;
        uint32_t count;
        bool icc;
        std::string call; // empty: the no-op transform, no call
    } cases[] = {
        {"equal names", Spaces, "sRGB", "sRGB", nullptr, 0, true, ""},
        {"equal unknown names", Spaces, "nowhere", "nowhere", nullptr, 0, true, ""},
        {"from the pass-through space", Spaces, "raw", "linear", nullptr, 0, true, ""},
        {"to the pass-through space", Spaces, "sRGB", "raw", nullptr, 0, true, ""},
        {"between two spaces", Spaces, "sRGB", "linear", nullptr, 0, true, "transform sRGB>linear"},
        {"unknown names go to the engine", Spaces, "nowhere", "linear", nullptr, 0, true, "transform nowhere>linear"},
        {"a null profile", Icc, "", "", nullptr, 3, true, ""},
        {"an empty profile", Icc, "", "", Profile, 0, true, ""},
        {"no ICC support", Icc, "", "", Profile, 3, false, ""},
        {"a profile, to the working space", Icc, "", "", Profile, 3, true, "icc 3>linear"},
        {"a profile, to the ICC target", IccToTarget, "", "", Profile, 3, true, "icc 3>sRGB"},
        {"no ICC support, to the target", IccToTarget, "", "", Profile, 3, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestColourEngine engine;
        engine.icc = c.icc;
        // An object of its own per case, so that comparing pointers tells it from the shared no-op
        // transform.
        engine.transform = std::make_shared<FunctionTransform>();
        std::shared_ptr<const ColorSpaceTransform> result;
        if (c.kind == Spaces)
            result = engine.createTransform(c.source, c.destination);
        else if (c.kind == Icc)
            result = engine.createTransformFromICCProfile(c.profile, c.count);
        else
            result = engine.createTransformFromICCProfileToTarget(c.profile, c.count);
        if (c.call.empty()) {
            // A no-op answer must come with no call at all: equal names, the pass-through space
            // and unusable profiles are settled before the implementation is asked. Equal names
            // win even when they are unknown.
            EXPECT_EQ(result, makeNoOpTransform());
            EXPECT_TRUE(engine.calls.empty());
        } else {
            EXPECT_EQ(result, engine.transform);
            EXPECT_EQ(engine.calls, std::vector<std::string>{c.call});
        }
        // The profile queries share the gate.
        if (c.kind == Icc) {
            // A null pointer, a zero count or an engine without ICC support each closes the gate;
            // the queries then answer false and an empty text.
            const bool open = c.profile && c.count && c.icc;
            EXPECT_EQ(engine.isValidICCProfile(c.profile, c.count), open);
            EXPECT_EQ(engine.getICCProfileDescription(c.profile, c.count), open ? "profile of 3 bytes" : "");
        }
    }
    // The pointer comparisons above rest on this: both calls hand out the same object.
    EXPECT_EQ(makeNoOpTransform(), makeNoOpTransform());
    EXPECT_TRUE(makeNoOpTransform()->isNoOp());
}

TEST(ColourEngine, NamesAndInitialisation)
{
    TestColourEngine engine;
    // Before initialize this name depends on ICC support: it is accepted here and refused below
    // once icc is false.
    EXPECT_TRUE(engine.isColorSpaceSupported("[use_embedded_profile]"));
    EXPECT_FALSE(engine.isColorSpaceSupported("sRGB")) << "no names before initialize";
    EXPECT_EQ(engine.getThumbnailTransform(), nullptr);
    engine.icc = false;
    EXPECT_FALSE(engine.isColorSpaceSupported("[use_embedded_profile]"));

    engine.configurations["first"] = {"linear", "sRGB", "raw"};
    engine.configurations["second"] = {"ACEScg", "[use_embedded_profile]", "raw"};
    engine.displayTransform = std::make_shared<FunctionTransform>([](float* p) { p[0] = 1.0f - p[0]; });
    engine.initialize("first");
    EXPECT_EQ(engine.getConfigurationName(), "first");
    EXPECT_EQ(engine.getWorkingColorSpace(), "linear");
    EXPECT_EQ(engine.getPassThroughColorSpace(), "raw");
    EXPECT_EQ(engine.getDefaultDisplay(), "monitor");
    EXPECT_EQ(engine.getDefaultView("monitor"), "standard");
    const auto firstTable = engine.getThumbnailTransform();
    ASSERT_TRUE(firstTable && firstTable->table());
    // The display transform inverts red, so the first entry, for input 0, is 1.0, stored as 255.
    EXPECT_EQ(firstTable->table()[0], 255);
    std::weak_ptr<const ThumbnailTransform> released = firstTable;

    // A second configuration adds its names and replaces the table.
    engine.defaultView = 1;
    engine.displayTransform = makeNoOpTransform();
    engine.initialize("second");
    // icc is still false here, yet [use_embedded_profile] is accepted, now that a configuration
    // listing it was initialised. "linear" and "sRGB" come from the first configuration and are
    // kept.
    for (const char* name : {"linear", "sRGB", "ACEScg", "raw", "[use_embedded_profile]"})
        EXPECT_TRUE(engine.isColorSpaceSupported(name)) << name;
    EXPECT_FALSE(engine.isColorSpaceSupported("SRGB"));
    // firstTable is kept alive by the test, so the new object cannot reuse its address and
    // different pointers mean a real replacement. The no-op display transform yields no table.
    ASSERT_NE(engine.getThumbnailTransform(), firstTable);
    EXPECT_EQ(engine.getThumbnailTransform()->table(), nullptr);
    EXPECT_EQ(engine.calls.back(), "display monitor/film");
    EXPECT_FALSE(released.expired()) << "still held here";

    // An engine without a transform for its default view gets a table-less preview.
    engine.displayTransform = nullptr;
    engine.initialize("first");
    EXPECT_EQ(engine.getThumbnailTransform()->table(), nullptr);

    // A display transform around the display and view's transform, everything else default.
    engine.displayTransform = std::make_shared<FunctionTransform>();
    const auto display = engine.createDisplayTransform("monitor", "film");
    EXPECT_EQ(display->getColorSpaceTransform(), engine.displayTransform);
    EXPECT_EQ(display->getChannelMode(), DisplayTransform::RGBA);
    EXPECT_EQ(display->getExposure(), 0.0f);
}

TEST(ColourEngine, IccProfileExportAndItsWarning)
{
    const auto logger = std::make_shared<RecordingLogger>();
    TestColourEngine engine(logger);
    std::vector<uint8_t> profile = {1, 2, 3};
    engine.icc = false;
    engine.iccExport = true;
    EXPECT_TRUE(engine.getICCProfile("display", profile));
    // The trailing 0 is the size of the vector the implementation received, although the caller's
    // held three bytes. The export succeeds with icc false, so it does not depend on that flag.
    EXPECT_EQ(engine.calls, std::vector<std::string>{"get display 0"}) << "the vector is cleared first";
    EXPECT_EQ(profile, (std::vector<uint8_t>{'d', 'i', 's', 'p', 'l', 'a', 'y'}));

    engine.iccExport = false;
    profile = {1, 2, 3};
    EXPECT_FALSE(engine.getICCProfile("display", profile));
    // A refused export leaves the caller's bytes as they were.
    EXPECT_EQ(profile, (std::vector<uint8_t>{1, 2, 3}));
    // One message after two calls: the successful export logged nothing.
    EXPECT_EQ(logger->messages,
              std::vector<std::string>{"warning Color Management Engine does not support ICC profiles"});

    TestColourEngine silent;
    silent.icc = false;
    EXPECT_FALSE(silent.getICCProfile("display", profile)) << "no logger: no message, no crash";
}

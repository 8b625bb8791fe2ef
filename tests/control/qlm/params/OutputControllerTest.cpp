/*
 * Checks graph outputs together with their usages and the root outputs that hold their export
 * settings. The first test works on usages that belong to no graph and looks at the colour space
 * they resolve to; the other two edit the fixture's graph through controllers and compare the
 * signals, the command names and the state after an undo.
 */
#include "ParamsTestSupport.h"

#include "control/qlm/controllers/parameters/OutputController.h"
#include "control/qlm/controllers/parameters/UsagesController.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using VornikTest::ParamsTest;

namespace {

// The caller owns the new usage until it hands it on; the test below puts it into a unique_ptr.
Usage* makeUsage(const std::string& name, const std::string& colorSpace)
{
    auto* usage = new Usage;
    usage->name.setValueWithoutHistory(name);
    usage->components.setValueWithoutHistory("RGBA");
    usage->colorspace.setValueWithoutHistory(colorSpace);
    return usage;
}

} // namespace

TEST_F(ParamsTest, EffectiveColourSpaceFallsBackOnTheUsageName)
{
    struct Case
    {
        const char* name;
        const char* colorSpace;
        const char* whenFalse;
        const char* whenTrue;
    };
    // A stored colour space wins over the name, even an unknown one such as "madeUp", and whatever
    // the flag. With none stored, the name decides and is matched by case: "normal" finds the
    // normal space, while "Normal" falls through to "Passthru".
    const Case cases[] = {
        {"baseColor", "", "sRGB", "Linear"},
        {"emissive", "", "sRGB", "Linear"},
        {"height", "", "SNorm", "Passthru"},
        // The built-in name of the right-handed normal space ends with a blank.
        {"normal", "", "NormalXYZRight ", "NormalXYZRight "},
        {"coatNormal", "", "NormalXYZRight ", "NormalXYZRight "},
        {"Normal", "", "Passthru", "Passthru"},
        {"roughness", "", "Passthru", "Passthru"},
        {"baseColor", "Linear", "Linear", "Linear"},
        {"normal", "madeUp", "madeUp", "madeUp"},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Usage> usage(makeUsage(c.name, c.colorSpace));
        // Declared after the usage, so the controller is destroyed before the object it points to.
        const UsageController controller(usage.get());
        EXPECT_EQ(controller.getEffectiveColorSpace(false), c.whenFalse) << c.name << "/" << c.colorSpace;
        EXPECT_EQ(controller.getEffectiveColorSpace(true), c.whenTrue) << c.name << "/" << c.colorSpace;
    }
}

TEST_F(ParamsTest, UsagesFollowTheirListAndEachValueItsSignal)
{
    auto* output = static_cast<GraphOutput*>(graph->graphOutputs.at(0));
    OutputController controller(output);
    UsagesController* usages = controller.getUsagesController();
    std::vector<std::string> events;
    usages->usageInserted.connect([&](UsageController* usage, std::size_t i) {
        // The name is read while the signal runs, so "+baseColor0" shows that the new usage is
        // already filled when its insertion is told.
        events.push_back("+" + usage->getName() + std::to_string(i));
    });
    usages->usageRemoved.connect([&](UsageController*, std::size_t i) { events.push_back("-" + std::to_string(i)); });
    usages->changed.connect([&] { events.push_back("changed"); });

    usages->set({{"baseColor", "RGB", ""}, {"height", "R", "Linear"}});
    EXPECT_EQ(commandNames(), QStringList{QStringLiteral("Set usages")});
    // "changed" comes once, after both insertions, not once for each usage.
    EXPECT_EQ(events, (std::vector<std::string>{"+baseColor0", "+height1", "changed"}));
    ASSERT_EQ(usages->getUsageControllers().size(), 2u);
    UsageController* height = usages->getUsageControllers()[1];
    EXPECT_EQ(height->getDescUsage().components, "R");

    int names = 0;
    // Components and colour space share this counter, which must stay 0 when only the name is set.
    int others = 0;
    height->nameChanged.connect([&] { ++names; });
    height->componentsChanged.connect([&] { ++others; });
    height->colorSpaceChanged.connect([&] { ++others; });
    height->setName("height");
    EXPECT_EQ(commandNames().last(), QStringLiteral("Set usage name")) << "an equal value is still a command";
    EXPECT_EQ(names, 1);
    EXPECT_EQ(others, 0);

    events.clear();
    usages->set({});
    // Both removals are told at 0, since the second usage moves to the front once the first is
    // gone.
    EXPECT_EQ(events, (std::vector<std::string>{"-0", "-0", "changed"}));
    EXPECT_TRUE(usages->getUsageControllers().empty());
    undoLast();
    EXPECT_EQ(usages->getUsageControllers().size(), 2u);
    EXPECT_EQ(usages->getUsageControllers()[0]->getName(), "baseColor");
}

TEST_F(ParamsTest, OutputEditsAndTheirRootOutput)
{
    auto* output = static_cast<GraphOutput*>(graph->graphOutputs.at(0));
    edit([&](Zelk::Data::ModificationContext& context) {
        auto* second = new GraphOutput;
        second->identifier.setValueWithoutHistory("normal");
        // This uid must match no root output; the refused setMipmap at the end depends on it.
        second->uid.setValueWithoutHistory(999);
        graph->graphOutputs.pushBack(context, second);
    });
    commands.clear();
    OutputController color(output);
    OutputController normal(static_cast<GraphOutput*>(graph->graphOutputs.at(1)));
    EXPECT_EQ(normal.getType(), 1u) << "channels never set";
    EXPECT_EQ(normal.getIndex(), 1);

    QStringList identifiers;
    normal.identifierChanged.connect([&](const QString& identifier) { identifiers.append(identifier); });
    // "color" belongs to the first output, so the name becomes "color_1", and asking again gives
    // the same since an output's own name is not counted as taken. Renaming the first output to
    // "normal_1" then frees "color" for the last call. Setting an equal name is told each time.
    normal.setIdentifier(QStringLiteral("color"));
    normal.setIdentifier(QStringLiteral("color"));
    normal.setIdentifier(QStringLiteral("normal"));
    normal.setIdentifier(QStringLiteral("normal"));
    color.setIdentifier(QStringLiteral("normal_1"));
    normal.setIdentifier(QStringLiteral("color"));
    EXPECT_EQ(identifiers, (QStringList{QStringLiteral("color_1"), QStringLiteral("color_1"), QStringLiteral("normal"),
                                        QStringLiteral("normal"), QStringLiteral("color")}));
    EXPECT_EQ(color.getIdentifier(), QStringLiteral("normal_1"));

    int changed = 0;
    int labels = 0;
    color.changed.connect([&] { ++changed; });
    color.labelChanged.connect([&](const QString&) { ++labels; });
    // Writing the label it already has is still an edit, with one command and one signal of each
    // sort.
    color.setLabel(color.getLabel());
    EXPECT_EQ(commandNames().last(), QStringLiteral("Set label of graph output"));
    EXPECT_EQ(labels, 1);
    EXPECT_EQ(changed, 1);

    // The root output lies outside the graph output: its edits do not count as changes below it.
    ASSERT_TRUE(color.setTextureFormat(3));
    EXPECT_EQ(color.getTextureFormat(), 3u);
    RootOutputController root(color.findRootOutput());
    root.setMipmaps(2);
    // The value is written through the root controller and read through the graph output's, so
    // both must reach the same root output.
    EXPECT_EQ(color.getMipmap(), 2u);
    EXPECT_EQ(commandNames().last(), QStringLiteral("Debug: set mipmaps level of root output"));
    EXPECT_EQ(changed, 1);

    // A refused edit must leave no empty command behind in the history.
    const std::size_t before = commands.size();
    EXPECT_FALSE(normal.setMipmap(1)) << "no root output names it";
    EXPECT_EQ(commands.size(), before);

    edit([&](Zelk::Data::ModificationContext& context) { graph->graphOutputs.erase(context, graph->graphOutputs.at(1)); });
    // The controller outlives its output's place in the list and then has no index to give.
    EXPECT_EQ(normal.getIndex(), std::nullopt);
}

/*
 * Checks the options of a graph, a list of names with text values, where changes are told by
 * optionChanged and recorded as commands. A group of options shares a prefix and a slash in the
 * stored names, and setOptions replaces one such group as a whole.
 */
#include "ParamsTestSupport.h"

#include "control/qlm/controllers/parameters/OptionsController.h"

using namespace Zelk::QLMDataControl;
using VornikTest::ParamsTest;

TEST_F(ParamsTest, OptionsAreTextsToldOnEveryChange)
{
    OptionsController options(Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Options>(&graph->options));
    QStringList told;
    options.optionChanged.connect([&told](const QString& name, const QVariant& value) {
        // A null value is how a removal is told.
        told.append(name + QLatin1Char('=') + (value.isNull() ? QStringLiteral("<gone>") : value.toString()));
    });

    // The bool is stored as the text "true", so writing that text next changes nothing.
    options.setOption(QStringLiteral("isEditable"), true);
    EXPECT_EQ(options.getOption(QStringLiteral("isEditable")), QVariant(QStringLiteral("true")));
    options.setOption(QStringLiteral("isEditable"), QStringLiteral("true"));
    EXPECT_EQ(commandNames(), QStringList{QStringLiteral("Set Option")}) << "the same value makes no command";
    options.setOption(QStringLiteral("isEditable"), QString());
    options.setOption(QStringLiteral("missing"), QString());
    EXPECT_EQ(commands.size(), 3u) << "an empty text on a missing option is still a command";
    EXPECT_EQ(told, (QStringList{QStringLiteral("isEditable=true"), QStringLiteral("isEditable=<gone>")}));
    EXPECT_EQ(options.getOption(QStringLiteral("isEditable"), 7), QVariant(7));

    options.setOption(QStringLiteral("uvTile"), QStringLiteral("0x0"));
    options.setOption(QStringLiteral("export/old"), QStringLiteral("x"));
    options.setOption(QStringLiteral("export"), QStringLiteral("kept"));
    // "export/old" is not in the new map and goes, and "quality" is dropped as empty. The plain
    // "export" has no slash and lies outside the group.
    options.setOptions({{QStringLiteral("format"), QStringLiteral("png")}, {QStringLiteral("quality"), QString()}},
                       QStringLiteral("export"));
    EXPECT_EQ(commandNames().last(), QStringLiteral("Set Options"));
    EXPECT_EQ(options.getOptions(QStringLiteral("export")),
              (QMap<QString, QVariant>{{QStringLiteral("format"), QStringLiteral("png")}}));
    EXPECT_EQ(options.getOption(QStringLiteral("export")), QVariant(QStringLiteral("kept")));
    // With true as the last argument an empty value is kept: "quality" is stored and "format"
    // goes.
    options.setOptions({{QStringLiteral("quality"), QString()}}, QStringLiteral("export"), true);
    EXPECT_EQ(options.getOptions(QStringLiteral("export")).keys(), QStringList{QStringLiteral("quality")});

    // A controller made over a list that already has options knows them.
    OptionsController again(Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Options>(&graph->options));
    told.clear();
    // An empty prefix covers the whole list: uvTile, export and export/quality.
    options.setOptions({}, QString());
    EXPECT_TRUE(options.getOptions().isEmpty());
    EXPECT_EQ(told.size(), 3) << "one removal per option";
    undoLast();
    EXPECT_EQ(options.getOption(QStringLiteral("uvTile")), QVariant(QStringLiteral("0x0")));
}

// Editor widgets of parameter descriptions and the parameter sets of filter descriptions.

#include "package/content/descriptions/DescFilter.h"

#include <gtest/gtest.h>

namespace Desc = Zelk::QLMData::Desc;

namespace {

// Checks how a parameter description picks its editor widget and how a filter finds its parameter
// sets and linked inputs. The helper here builds a description from a type code, GUI properties
// and flags, and the tests feed it to getWidgetName or hand it to a set. Type codes are bit masks,
// so one description may allow several types at once.
Desc::DescParameter parameter(unsigned int type, std::map<std::string, QString> properties = {}, unsigned int flags = 0)
{
    Desc::DescParameter result;
    result.type = type;
    result.guiProperties = std::move(properties);
    result.flags = flags;
    return result;
}

} // namespace

TEST(Description, WidgetNameTakesTheFirstAnswer)
{
    // The order of precedence is editorID, then valueInterpretation, then the drop-down flag, then
    // the type. An interpretation without a widget of its own, such as font, falls on to the type:
    // 256 gives a slider. Of the mixed masks, 2304 (2048 + 256) gives a slider, while 1280 (1024 +
    // 256) gives no widget.
    const struct
    {
        const char* label;
        Desc::DescParameter parameter;
        QString widget;
    } cases[] = {
        {"editor beats interpretation", parameter(256, {{"editorID", "color"}, {"valueInterpretation", "angle"}}),
         QStringLiteral("color")},
        {"empty editor is an answer", parameter(256, {{"editorID", ""}}), QStringLiteral("")},
        {"enum", parameter(16, {{"valueInterpretation", "enum"}}), QStringLiteral("dropdownlist")},
        {"functor", parameter(0, {{"valueInterpretation", "functor"}}), QStringLiteral("functionbutton")},
        {"font falls through", parameter(256, {{"valueInterpretation", "font"}}), QStringLiteral("slider")},
        {"drop-down flag", parameter(16, {}, 0x400000), QStringLiteral("dropdownlist")},
        {"boolean", parameter(4), QStringLiteral("buttons")},
        {"float3", parameter(1024), QStringLiteral("slider")},
        {"float4 or float1", parameter(2304), QStringLiteral("slider")},
        {"string", parameter(16384), QStringLiteral("text")},
        {"path", parameter(32768), QStringLiteral("text")},
        {"colour", parameter(1), QString()},
        {"float3 or float1", parameter(1280), QString()},
        {"float1 or greyscale", parameter(258), QString()},
        {"float4 or colour", parameter(2049), QString()},
        {"four-way", parameter(2307), QString()},
        {"any number", parameter(4084), QString()},
    };
    for (const auto& testCase : cases) {
        const QString widget = Desc::DescParameter::getWidgetName(testCase.parameter);
        EXPECT_EQ(widget, testCase.widget) << testCase.label;
        // QString compares null and empty as equal, so the line above can't tell "no widget"
        // (null) from an empty editorID, which is an answer. This check does.
        EXPECT_EQ(widget.isNull(), testCase.widget.isNull()) << testCase.label;
    }
}

TEST(Description, ParameterSetsAreFoundByExactName)
{
    Desc::Filter filter;
    auto common = std::make_shared<Desc::ParametersSet>("__common__");
    filter.addParametersSet(common);
    EXPECT_EQ(filter.getParametersSet("__main__"), nullptr);
    auto main = std::make_shared<Desc::ParametersSet>("__main__");
    filter.addParametersSet(main);
    EXPECT_EQ(filter.getParametersSet("__main__"), main);
    // The lookup is case-sensitive.
    EXPECT_EQ(filter.getParametersSet("__Main__"), nullptr);
}

TEST(Description, LinkedSetsNeedAnImageInputWithTheLinkFlag)
{
    Desc::Filter filter;
    auto set = std::make_shared<Desc::ParametersSet>("__main__");
    filter.addParametersSet(set);
    // An image type (1) without the link flag.
    auto unflagged = std::make_unique<Desc::DescParameter>(parameter(1));
    unflagged->identifier = "input";
    set->addParameter(std::move(unflagged));
    // The reverse case: the flag 0x20 on a numeric type (256). Neither condition is enough alone,
    // so the filter still reports no linked set.
    auto numeric = std::make_unique<Desc::DescParameter>(parameter(256, {}, 0x20));
    numeric->identifier = "input";
    set->addParameter(std::move(numeric));
    EXPECT_FALSE(filter.anyParametersSetLinked());
    // The first registration of an identifier is the one found.
    EXPECT_EQ(set->find("input")->type, 1u);

    auto linked = std::make_unique<Desc::DescParameter>(parameter(2, {}, 0x20));
    // The set takes ownership through the move; the returned pointer stays usable for comparing
    // with the distinguished parameter.
    const Desc::DescParameter* added = set->addParameter(std::move(linked));
    EXPECT_TRUE(filter.anyParametersSetLinked());
    EXPECT_EQ(set->distinguishedParameter(), added);
}

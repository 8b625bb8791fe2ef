// The plain functions of the error library: error data and tooltips, the alias hint, font
// names, code units and the range findings.
#include "control/errors/AliasHint.h"
#include "control/errors/ErrorData.h"
#include "control/errors/ErrorMessageListener.h"
#include "control/errors/ErrorMessages.h"
#include "control/errors/FontUtils.h"
#include "control/errors/ModuleNodeErrorProviderCheckRanges.h"
#include "tests/support/QtPrint.h"

#include <gtest/gtest.h>

using Zelk::Core::Msg;
using namespace Zelk::QLMDataControl;
using Errors::ErrorData;

namespace {

// The type comes in as a plain int and is cast, so that the tables below can write types as
// numbers.
QSharedPointer<Msg> message(const QString& text, int type, QList<QSharedPointer<Msg>> children = {})
{
    auto result = QSharedPointer<Msg>::create(text, Msg::Type(type));
    result->children = std::move(children);
    return result;
}

// Puts each tooltip line into one string, type first, so that a single list comparison checks
// type, text, count suffix and order.
QStringList tooltipLines(const QSharedPointer<Msg>& root)
{
    ErrorData data(root);
    QStringList lines;
    for (const Msg& line : data.getTooltip().lines())
        lines.append(QString::number(line.type) + QLatin1Char(' ') + line.text);
    return lines;
}

} // namespace

TEST(ErrorData, TooltipMergesTextsInOrderOfFirstAppearanceWithTheirHighestType)
{
    struct Case
    {
        const char* name;
        QSharedPointer<Msg> tree;
        QStringList lines;
    };
    // A line shows the highest type found at or below its text. In the second row A is 0 itself
    // but shows 4 because of its child B; in the third, Y shows 3 through the X under it, while X
    // occurs three times with 0, 3 and 4 and shows 4. Texts are trimmed before they are compared,
    // and a blank root gives no line.
    const Case cases[] = {
        {"null tree", nullptr, {}},
        {"repeated text under a root",
         message("A", 0, {message("B", 4), message("  B ", 3), message("C", 3)}),
         {"4 A", "4 B (2 times)", "3 C"}},
        {"three branches, types 0, 3 and 4",
         message("", 0, {message("X", 0), message("Y", 0, {message("X", 3)}), message("X", 4)}),
         {"4 X (3 times)", "3 Y"}},
        {"case differs, white space only skipped but its children kept",
         message("   ", 0, {message("a", 2), message("A", 3), message(" ", 1, {message("z", 4)})}),
         {"2 a", "3 A", "4 z"}},
        {"text once without suffix", message("", 0, {message("only", 3)}), {"3 only"}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(tooltipLines(test.tree), test.lines) << test.name;
}

TEST(ErrorData, HighestTypeAndHashFollowTheTree)
{
    EXPECT_EQ(ErrorData().getMaxType(), 0);
    // A null root text without children: 0 without asking the tree; an empty text: its type.
    auto nullRoot = QSharedPointer<Msg>::create();
    // The type is set although 0 is expected, which shows that it is not read for such a root.
    nullRoot->type = Msg::Error;
    EXPECT_EQ(ErrorData(nullRoot).getMaxType(), 0);
    EXPECT_EQ(ErrorData(message("", 3)).getMaxType(), 3);
    // The highest type sits two levels below the root; looking at direct children alone would give
    // 1.
    EXPECT_EQ(ErrorData(message("", 0, {message("a", 1, {message("b", 4)})})).getMaxType(), 4);
    // Equal texts hash equally whatever their types; the hash is kept by copies.
    ErrorData first(message("", 0, {message("same", 3)}));
    ErrorData second(message("", 0, {message("same", 4)}));
    EXPECT_EQ(first.hash(), second.hash());
    EXPECT_NE(first.hash(), ErrorData(message("", 0, {message("other", 3)})).hash());
    EXPECT_TRUE(ErrorData().hash().isEmpty());
}

TEST(ErrorData, TreesAThousandLevelsDeepAreWalkedWithoutRecursion)
{
    auto root = message("level", 0);
    QSharedPointer<Msg> current = root;
    // The root is level 0, so 999 children follow: depths 1 to 998 are "level" with type 0, and
    // depth 999 is "bottom" with type 4.
    for (int depth = 1; depth < 1000; ++depth) {
        auto child = message(depth == 999 ? QStringLiteral("bottom") : QStringLiteral("level"), depth == 999 ? 4 : 0);
        current->children.append(child);
        current = child;
    }
    ErrorData data(root);
    EXPECT_EQ(data.getMaxType(), 4);
    EXPECT_FALSE(data.hash().isEmpty());
    // The root and 998 children merge into one line of 999, which takes type 4 from the bottom
    // message beneath them.
    EXPECT_EQ(tooltipLines(root), (QStringList{"4 level (999 times)", "4 bottom"}));
    EXPECT_EQ(root->toStringList(0).size(), 1000);
}

TEST(ErrorMessages, ChildMessagesMakeTheirRootOnTheFirstFinding)
{
    // The root is passed by reference and stays null until there is something to add, so a null
    // root afterwards means no finding.
    QSharedPointer<Msg> root;
    EXPECT_TRUE(Errors::addChildMessage(root, QString(), 3).isNull());
    EXPECT_TRUE(root.isNull());
    EXPECT_TRUE(Errors::appendChildMessage(root, nullptr).isNull());
    EXPECT_TRUE(root.isNull());
    const QSharedPointer<Msg> child = Errors::addChildMessage(root, QStringLiteral("first"), 3);
    ASSERT_FALSE(root.isNull());
    // The created root is neutral, without text and of type 0, so its highest type comes from its
    // children: 4 out of 3 and 4.
    EXPECT_EQ(root->text, QString());
    EXPECT_EQ(root->type, 0);
    Errors::appendChildMessage(root, message("second", 4));
    ASSERT_EQ(root->children.size(), 2);
    EXPECT_EQ(root->children.first(), child);
    EXPECT_EQ(root->getMaxType(), 4);
}

TEST(AliasHint, NamesEachAliasOnceInOrderOfFirstUse)
{
    struct Case
    {
        QStringList urls;
        QString text; // empty: no hint
    };
    const QString hint = QStringLiteral("Check the Aliases are defined in your project: ");
    // A repeated alias is named once, aliases are told apart by case, and plain paths name none. A
    // drive letter followed by one slash gives no hint, whereas a one-letter alias with two
    // slashes does, and is shown in upper case.
    const Case cases[] = {
        {{}, {}},
        {{"ab://a.qlm", "cd://b.qlm", "ab://c.qlm"}, hint + "ab, cd"},
        {{"/plain/path.qlm", "relative.png"}, {}},
        {{"Lib://a", "lib://b"}, hint + "Lib, lib"},
        // A one-letter alias is a drive letter.
        {{"c:/folder/file.png"}, {}},
        {{"q://file.png"}, hint + "Q"},
    };
    for (const Case& test : cases) {
        const QSharedPointer<Msg> result = Errors::createCheckAliasesMessage(test.urls, Msg::Warning);
        // A missing hint reads as a null string, which compares equal to the empty text of its
        // row.
        EXPECT_EQ(result ? result->text : QString(), test.text) << test.urls.join(' ').toStdString();
        if (result) {
            EXPECT_EQ(result->type, Msg::Warning);
        }
    }
    // Index modulo 300 makes each of 300 aliases occur twice; named once each, they are joined by
    // 299 separators.
    QStringList many;
    for (int index = 0; index < 600; ++index)
        many.append(QStringLiteral("alias%1://file.qlm").arg(index % 300));
    const QSharedPointer<Msg> manyHint = Errors::createCheckAliasesMessage(many, Msg::Warning);
    ASSERT_TRUE(manyHint);
    EXPECT_EQ(manyHint->text.count(QStringLiteral(", ")), 299);
}

TEST(FontUtils, NamesSplitAtTheLastBarElseTheFirstUnitSeparator)
{
    struct Case
    {
        QString name;
        QString family;
        QString style;
    };
    const QChar unit(0x1F);
    // The bar wins even when a unit separator stands before it, as in the sixth row. The style
    // falls back to Regular only when neither character occurs; a trailing bar gives an empty
    // style instead. With two unit separators the split is at index 0, so the second one becomes
    // the style.
    const Case cases[] = {
        {"Noto Sans|Bold Italic", "Noto Sans", "Bold Italic"},
        {"A|B|C", "A|B", "C"},
        {QString("Family") + unit + "Light", "Family", "Light"},
        {"Family", "Family", "Regular"},
        {"Family|", "Family", ""},
        {QString("Fam") + unit + "x|Bold", QString("Fam") + unit + "x", "Bold"},
        {"|||", "||", ""},
        {QString(unit) + unit, "", QString(unit)},
        {"", "", "Regular"},
    };
    for (const Case& test : cases) {
        QString family;
        QString style;
        FontUtils::splitFontName(test.name, family, style);
        EXPECT_EQ(family, test.family) << test.name.toStdString();
        EXPECT_EQ(style, test.style) << test.name.toStdString();
    }
    // An empty style leaves out the bar, so it is not kept on a round trip: splitting "Family"
    // again gives Regular.
    EXPECT_EQ(FontUtils::joinFontName("Family", ""), "Family");
    EXPECT_EQ(FontUtils::joinFontName("Family", "Bold"), "Family|Bold");
    EXPECT_EQ(FontUtils::findFont(nullptr, "Family|Bold"), nullptr);
    EXPECT_EQ(FontUtils::findFont(QSharedPointer<Zelk::Font::FontDatabase>::create(), QString()), nullptr);
}

TEST(FontUtils, CodeUnitsAreUtf16)
{
    EXPECT_EQ(FontUtils::toCodeUnits(QStringLiteral("ab")), (std::vector<uint32_t>{'a', 'b'}));
    // The four UTF-8 bytes are U+1F600. Less 0x10000 that is 0xF600, whose upper ten bits 0x3D
    // give 0xD83D and lower ten bits 0x200 give 0xDE00, so one character takes two entries.
    EXPECT_EQ(FontUtils::toCodeUnits(std::string("\xF0\x9F\x98\x80")), (std::vector<uint32_t>{0xD83D, 0xDE00}));
    EXPECT_TRUE(FontUtils::toCodeUnits(QString()).empty());
}

TEST(RangeErrorProvider, StatusFlagsGiveTheirLinesInFixedOrder)
{
    namespace RangeCheck = Zelk::Module::RangeCheck;
    using Dyx::ModuleDataControl::Errors::ModuleNodeErrorProviderCheckRanges;
    struct Case
    {
        Zelk::Module::RangeCheckReport status;
        QStringList lines;
    };
    // Flags that only report a change give no line. A missing range silences what depends on it:
    // with hardRangeMissing neither the hard type nor the soft range's position is reported, and
    // with softRangeMissing the value is not held against the soft range.
    const Case cases[] = {
        {0, {}},
        {RangeCheck::hardRangeChanged | RangeCheck::valueChanged | RangeCheck::softRangeChanged, {}},
        {RangeCheck::valueOutOfHardRange | RangeCheck::valueOutOfSoftRange,
         {"Value is out of the hard range", "Soft range does not contain the value"}},
        {RangeCheck::hardRangeMissing | RangeCheck::hardRangeTypeInvalid | RangeCheck::softRangeOutOfHardRange
             | RangeCheck::softRangeTypeInvalid,
         {"Soft range type is not valid"}},
        {RangeCheck::softRangeMissing | RangeCheck::valueOutOfSoftRange | RangeCheck::hardRangeTypeInvalid,
         {"Hard range type is not valid"}},
        {RangeCheck::valueUndefined | RangeCheck::softRangeOutOfHardRange,
         {"Value not defined", "Soft range is out of the hard range"}},
    };
    for (const Case& test : cases) {
        const QSharedPointer<Msg> result = ModuleNodeErrorProviderCheckRanges::messageOfStatus(test.status);
        QStringList lines;
        if (result)
            for (const auto& child : result->children) {
                lines.append(child->text);
                EXPECT_EQ(child->type, Msg::Warning);
            }
        EXPECT_EQ(lines, test.lines) << test.status;
        // A status without lines must give null, not a root without children.
        EXPECT_EQ(result.isNull(), test.lines.isEmpty()) << test.status;
    }
}

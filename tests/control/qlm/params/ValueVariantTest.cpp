/*
 * Checks the value variant through tables of cases: its text form, its conversion from and to
 * boost::any, its reading from text, its equality and its colour queries. The later tests cover
 * the labels of type masks and the creation of content objects by element name. No fixture is
 * needed, as each test builds its own values. The type numbers given to stringToVariant are bits
 * of the same kind that getTypesLabel turns into names.
 */
#include "data/container/ElementByName.h"
#include "package/content/Content.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/values/TypesLabel.h"
#include "control/qlm/values/ValueVariant.h"
#include "control/qlm/controllers/nodes/ConnectorType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace Zelk::QLMDataControl;
using Zelk::Data::Color;
using Zelk::Data::Vec;

TEST(ValueVariantTest, TextFormByAlternative)
{
    struct Case
    {
        ValueVariant value;
        const char* text;
        // Counts numeric components: 0 for the empty value, 1 for a string, and for a colour its
        // vector alone, without the suffix.
        int components;
    };
    // Floats are written with six significant digits and no trailing zeros, so 1/3 gives 0.333333
    // and 1000000 gives 1e+06. A colour adds a bar, its number and its string; with the number 0
    // the whole suffix is left out, even when the string is set.
    const Case cases[] = {
        {ValueVariant(), "", 0},
        {true, "1", 1},
        {false, "0", 1},
        {7u, "7", 1},
        {Vec<int, 3>{{4, -2, 7}}, "4,-2,7", 3},
        {Vec<float, 2>{{0.5f, 1.f}}, "0.5,1", 2},
        {Vec<float, 1>{{1000000.f}}, "1e+06", 1},
        {Vec<float, 1>{{0.1f}}, "0.1", 1},
        {Vec<float, 3>{{0.5f, 1.f, 1.f / 3.f}}, "0.5,1,0.333333", 3},
        {Color<Vec<float, 4>>{{{1.f, 0.5f, 0.f, 1.f}}, 1, "sRGB"}, "1,0.5,0,1|1,sRGB", 4},
        {Color<Vec<float, 4>>{{{1.f, 0.5f, 0.f, 1.f}}, 0, "sRGB"}, "1,0.5,0,1", 4},
        {Color<Vec<float, 3>>{{{0.f, 0.f, 0.f}}, 2, ""}, "0,0,0|2,", 3},
        {std::string("héllo"), "héllo", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(variantToString(c.value), QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(getComponentCount(c.value), c.components) << c.text;
    }
}

TEST(ValueVariantTest, AnyConversionsKeepOrWidenTheHeldType)
{
    struct Case
    {
        boost::any any;
        int index;
    };
    // An int and a float widen to one-component vectors (indexes 3 and 7), while bool and unsigned
    // int keep alternatives of their own. A std::vector is placed by its length: two ints give 4
    // and three floats give 9. Lengths of 0 and 5 fit no alternative and end as the empty value,
    // index 0, as does a double.
    const Case cases[] = {
        {boost::any(), 0},
        {boost::any(true), 1},
        {boost::any(3u), 2},
        {boost::any(5), 3},
        {boost::any(0.5f), 7},
        {boost::any(std::vector<int>{1, 2}), 4},
        {boost::any(std::vector<float>{1.f, 2.f, 3.f}), 9},
        {boost::any(std::vector<float>{1.f, 2.f, 3.f, 4.f, 5.f}), 0},
        {boost::any(std::vector<float>{}), 0},
        {boost::any(1.0), 0},
        {boost::any(Vec<int, 4>{}), 6},
        {boost::any(Color<Vec<float, 3>>{}), 11},
        {boost::any(std::string("x")), 13},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(getTypeIndex(anyToVariant(cases[i].any)), cases[i].index) << i;

    // int becomes Vec<int,1> and stays one on the way back.
    const boost::any back = variantToAny(anyToVariant(boost::any(5)));
    ASSERT_NE((boost::any_cast<Vec<int, 1>>(&back)), nullptr);
    EXPECT_EQ((boost::any_cast<Vec<int, 1>>(back)[0]), 5);
    EXPECT_TRUE(variantToAny(ValueVariant()).empty());
    // A colour has to survive the round trip whole, with its number and string as well as its four
    // components.
    const Color<Vec<float, 4>> colour{{{0.1f, 0.2f, 0.3f, 0.4f}}, 1, "Linear"};
    EXPECT_TRUE(anyToVariant(variantToAny(colour)) == ValueVariant(colour));
}

TEST(ValueVariantTest, EqualityIsByAlternativeThenValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(ValueVariant() == ValueVariant());
    // Floats are compared as the language compares them: a NaN differs even from itself, while 0
    // equals -0. A value holding a NaN therefore looks changed at every comparison.
    EXPECT_FALSE(ValueVariant(Vec<float, 1>{{nan}}) == ValueVariant(Vec<float, 1>{{nan}}));
    EXPECT_TRUE(ValueVariant(Vec<float, 1>{{0.f}}) == ValueVariant(Vec<float, 1>{{-0.f}}));
    // The alternatives are compared first, so an int vector holding 1 and an unsigned 1 differ
    // although the number is the same.
    EXPECT_FALSE(ValueVariant(Vec<int, 1>{{1}}) == ValueVariant(1u));
    EXPECT_FALSE(ValueVariant(Color<Vec<float, 3>>{{}, 1, "a"}) == ValueVariant(Color<Vec<float, 3>>{{}, 1, "b"}));
}

TEST(ValueVariantTest, ColourQueries)
{
    EXPECT_FALSE(hasColorSpace(Color<Vec<float, 3>>{{}, 2, ""}));
    EXPECT_FALSE(hasColorSpace(Vec<float, 3>{}));
    EXPECT_TRUE(hasColorSpace(Color<Vec<float, 4>>{{}, 1, "sRGB"}));

    // The fourth component is dropped, while the number and the string carry over. A value that is
    // no colour, such as 7u, gives a default colour instead of an error.
    const auto rgb = variantToColor(Color<Vec<float, 4>>{{{0.1f, 0.2f, 0.3f, 0.4f}}, 1, "Linear"});
    EXPECT_TRUE((rgb == Color<Vec<float, 3>>{{{0.1f, 0.2f, 0.3f}}, 1, "Linear"}));
    EXPECT_TRUE((variantToColor(7u) == Color<Vec<float, 3>>{}));
}

TEST(ValueVariantTest, TextIsReadBackByType)
{
    EXPECT_TRUE(stringToVariant(QStringLiteral("1,0.5,0|1,sRGB"), 1024) ==
                ValueVariant(Color<Vec<float, 3>>{{{1.f, 0.5f, 0.f}}, 1, "sRGB"}));
    // Without a colour-space suffix a colour comes back as a plain vector.
    EXPECT_EQ(getTypeIndex(stringToVariant(QStringLiteral("1,0.5,0"), 1024)), 9);
    // One unreadable component or one component too many refuses the whole text; no part of "1,x"
    // or "1,2,3" is kept.
    EXPECT_TRUE(isEmpty(stringToVariant(QStringLiteral("1,x"), 512)));
    EXPECT_TRUE(isEmpty(stringToVariant(QStringLiteral("1,2,3"), 512)));
}

// An edit's or a preset's value is read as the package's own values are: whole, never a NaN
// or an infinity that the package could not read back once written.
TEST(ValueVariantTest, TextIsReadWholeOrNotAtAll)
{
    struct Case
    {
        const char* text;
        int type;
    };
    // 1e39 is a finite number as text, but it exceeds the float range of about 3.4e38 and would
    // turn into an infinity. A readable beginning is not enough either: 60% does not give 60, and
    // 1.5 is not cut down to the integer 1. For a bool, numbers other than 0 and 1 are not taken
    // as true, as the row with 2 shows.
    const Case refused[] = {
        {"nan", 0x100},     {"inf", 0x100},   {"-inf", 0x100}, {"1e39", 0x100}, {"0.5,nan", 0x200},
        {"1,inf,0", 0x400}, {"60%", 0x100},   {"0x10", 0x10},  {"1.5", 0x10},   {"flase", 0x4},
        {"2", 0x4},         {"", 0x4},        {"yes", 0x4},
    };
    for (const Case& row : refused)
        EXPECT_TRUE(isEmpty(stringToVariant(QLatin1String(row.text), row.type))) << row.text;

    // Spaces around the number are allowed. -0.25 has an exact float form, so comparing with == is
    // reliable here.
    EXPECT_TRUE(stringToVariant(QStringLiteral(" -2.5e-1 "), 0x100) == ValueVariant(Vec<float, 1>{{-0.25f}}));
    EXPECT_TRUE(stringToVariant(QStringLiteral("FALSE"), 0x4) == ValueVariant(false));
    EXPECT_TRUE(stringToVariant(QStringLiteral("1"), 0x4) == ValueVariant(true));
}

TEST(TypesLabelTest, NamesChainLowestBitFirst)
{
    struct Case
    {
        int mask;
        const char* label;
    };
    // Bits without a name, here 8 and 8192, add nothing, so 16 | 8 reads just Integer. The names
    // follow the bit order and not the order in which the mask is written: 2048 | 1024 still puts
    // Float3 before Float4.
    const Case cases[] = {
        {0, ""},
        {8, ""},
        {8192, ""},
        {16 | 8, "Integer"},
        {2048 | 1024, "Float3 or Float4"},
        {1 | 256 | 16384, "Color or Float or String"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getTypesLabel(c.mask), QString::fromLatin1(c.label)) << c.mask;

    // The first field chooses the source of the label. With 0 the mask is named and the text
    // ignored, with 1 the text is used as it stands, and with 2 the mask 1024 does not show up in
    // the label.
    EXPECT_EQ((ConnectorType{0, 1024 | 2048, "ignored"}.getLabel()), QStringLiteral("Float3 or Float4"));
    EXPECT_EQ((ConnectorType{2, 1024, ""}.getLabel()), QString());
    EXPECT_EQ((ConnectorType{1, 0, "float3"}.getLabel()), QStringLiteral("float3"));
}

TEST(ElementByNameTest, ChainAcceptsExactNamesFromItsFirstClassOn)
{
    using namespace Zelk::QLMData::Content;
    // The result goes straight into a unique_ptr, so each created object is freed by its check,
    // and the null given for an unknown name can be held in the same way.
    const auto full = [](const char* name) {
        return std::unique_ptr<Zelk::Data::BaseObject>(
            Zelk::Data::createElementByName<Group, Resource, ResourceScene, Graph, Function>(QString::fromLatin1(name)));
    };
    EXPECT_NE(dynamic_cast<Group*>(full("group").get()), nullptr);
    EXPECT_NE(dynamic_cast<Graph*>(full("graph").get()), nullptr);
    EXPECT_NE(dynamic_cast<Function*>(full("function").get()), nullptr);
    const auto scene = full("resourceScene");
    ASSERT_NE(dynamic_cast<ResourceScene*>(scene.get()), nullptr);
    EXPECT_EQ(scene->parent(), nullptr);
    const auto resource = full("resource");
    // The negated cast shows that the plain resource was made, and not the scene class that
    // follows it in the list.
    EXPECT_TRUE(dynamic_cast<Resource*>(resource.get()) && !dynamic_cast<ResourceScene*>(resource.get()));
    // Names must match exactly: a different case, a space at either end or a longer word finds
    // nothing.
    for (const char* name : {"Graph", "GROUP", " graph", "graph ", "functions", ""})
        EXPECT_EQ(full(name), nullptr) << name;
    // Both temporaries live until the comparison is over, so different addresses prove that each
    // call makes a new object.
    EXPECT_NE(full("graph"), full("graph"));

    // The same name succeeds with the longer list above, which includes Group. Only the classes
    // given as template arguments can be created.
    EXPECT_EQ((std::unique_ptr<Zelk::Data::BaseObject>(
                  Zelk::Data::createElementByName<Graph, Function>(QStringLiteral("group")))),
              nullptr);
}

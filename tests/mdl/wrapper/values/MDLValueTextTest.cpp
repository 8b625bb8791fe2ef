/*
 * Fixes the text form of MDL values in both directions: what toString() writes and which texts
 * fromString() accepts. Reading is mostly tested through expectReads, which makes a new value for
 * each case, reads one text and compares the returned flag and the text written afterwards.
 * Vectors, colours and matrices separate their numbers with semicolons or spaces, while arrays and
 * structs put their parts in brackets that can nest. The last two tests cover the independence of
 * copies, the bracket splitter, number formatting and Base64.
 */
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/TextFunctions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

namespace {

using namespace Zelk::IRay;

// A value's text after reading a text, and whether the read succeeded.
struct ReadCase
{
    std::string input;
    bool accepted;
    // For a refused read this is normally the starting text. Where it differs, the failed read has
    // already changed part of the value.
    std::string textAfter;
};

// Takes a maker and not a value, so that no case sees what an earlier one left behind and their
// order does not matter.
void expectReads(const std::function<std::shared_ptr<Data>()>& make, const std::vector<ReadCase>& cases)
{
    for (const ReadCase& c : cases) {
        const std::shared_ptr<Data> value = make();
        EXPECT_EQ(value->fromString(c.input), c.accepted) << "input '" << c.input << "'";
        EXPECT_EQ(value->toString(), c.textAfter) << "input '" << c.input << "'";
    }
}

// A package's value is read whole or not at all: a text that only starts with a value, a
// word, an empty text or a number that is no finite value leaves the value as it was.
TEST(MDLValueText, Scalars)
{
    // Starts from true so that an accepted "false" shows. Case and a leading blank are ignored,
    // and "0" counts as false while "0.0" does not.
    expectReads([] { return MDLBoolean::create(true); }, {
                                                              {"FALSE", true, "false"},
                                                              {"0", true, "false"},
                                                              {" false", true, "false"},
                                                              {"", false, "true"},
                                                              {"no", false, "true"},
                                                              {"off", false, "true"},
                                                              {"flase", false, "true"},
                                                              {"0.0", false, "true"},
                                                          });
    // "1.5" is refused, not cut to 1, and 99999999999 is refused, not clamped, because it does not
    // fit into 32 bits.
    expectReads([] { return MDLInteger::create(7); }, {
                                                          {" -12", true, "-12"},
                                                          {"+3", true, "3"},
                                                          {"42abc", false, "7"},
                                                          {"1.5", false, "7"},
                                                          {"abc", false, "7"},
                                                          {"", false, "7"},
                                                          {"-", false, "7"},
                                                          {"99999999999", false, "7"},
                                                      });
    // 0.1 has no exact float, and nine significant digits show that as 0.100000001. 1e40 is above
    // the largest float, about 3.4e38, so it is refused just like "inf".
    expectReads([] { return MDLFloat::create(2.0f); }, {
                                                           {"0.1", true, "0.100000001"},
                                                           {"1", true, "1"},
                                                           {"-.5e1", true, "-5"},
                                                           {"1.5e3x", false, "2"},
                                                           {"60%", false, "2"},
                                                           {"0,6", false, "2"},
                                                           {"1 2 3", false, "2"},
                                                           {"six", false, "2"},
                                                           {"nan", false, "2"},
                                                           {"inf", false, "2"},
                                                           {"", false, "2"},
                                                           {"1e40", false, "2"},
                                                       });
    // Doubles are written with more digits, 18 for 0.1. 1e400 is beyond the largest double, about
    // 1.8e308.
    expectReads([] { return MDLDouble::create(2.0); }, {
                                                           {"0.1", true, "0.100000000000000006"},
                                                           {"x", false, "2"},
                                                           {"1e400", false, "2"},
                                                       });
}

TEST(MDLValueText, FloatsWriteEnoughDigitsToReadBack)
{
    // The extremes matter most here. FLT_TRUE_MIN is a denormal, which a reader that takes
    // underflow for a range error would refuse.
    for (const float f : {0.1f, 1e-7f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, 1.0f / 3.0f}) {
        const auto value = MDLFloat::create(f);
        const auto copy = MDLFloat::create(0.0f);
        ASSERT_TRUE(copy->fromString(value->toString())) << value->toString();
        // Compared exactly, without a tolerance: the text must lead back to the same float.
        EXPECT_EQ(copy->getValue(), f) << value->toString();
        // A colour's components are written by the same writer.
        const auto colour = MDLColor::create(f, -f, 0.5f);
        const auto colourCopy = MDLColor::create(0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(colourCopy->fromString(colour->toString())) << colour->toString();
        EXPECT_EQ(colourCopy->getComponents(), (std::vector<float>{f, -f, 0.5f})) << colour->toString();
    }
    // Nine digits would round this up to 3.40282347e+38, which is more than FLT_MAX. The tenth
    // digit keeps the written number just below the limit, so it still reads as a value in range.
    EXPECT_EQ(MDLFloat::create(FLT_MAX)->toString(), "3.402823466e+38");
}

TEST(MDLValueText, EnumWritesCodesAndRefusesUnknownOnes)
{
    const auto type = std::make_shared<MDLTypeEnum>(
        "::m::e", std::vector<MDLTypeEnum::Enumerator>{{"a", "a", 0, 0}, {"b", "b", 5, 1}, {"c", "c", -3, 2}},
        MDLTypeEnum::UserDefined);
    // Only the codes 0, 5 and -3 are accepted. "b" is refused although it names an enumerator, and
    // 3 because no enumerator has that code.
    expectReads([&] { return MDLEnum::create(type); }, {
                                                           {"5", true, "5"},
                                                           {" -3", true, "-3"},
                                                           {"-3 tail", false, "0"},
                                                           {"3", false, "0"},
                                                           {"b", false, "0"},
                                                       });
    const auto empty = std::make_shared<MDLTypeEnum>("::m::none", std::vector<MDLTypeEnum::Enumerator>{},
                                                     MDLTypeEnum::UserDefined);
    // An enum without enumerators has no first code to start from and still writes "0".
    EXPECT_EQ(MDLEnum::create(empty)->toString(), "0");
}

TEST(MDLValueText, TextsAndParameterReferences)
{
    // A string takes the text as it stands, so brackets, semicolons and even an empty text are
    // accepted.
    expectReads([] { return MDLString::create("x"); }, {{"a];[b", true, "a];[b"}, {"", true, ""}});
    // A parameter reference reads and writes its number, and a word leaves the 3 it was made with.
    expectReads([] { return MDLParameterReference::create(nullptr, 3); }, {
                                                                               {"12", true, "12"},
                                                                               {"x", false, "3"},
                                                                           });
}

TEST(MDLValueText, VectorsColoursAndMatrices)
{
    // A text uses one separator throughout, so "1 2;3" is refused, and the last semicolon in
    // "1;2;3;" is one too many. The number of parts is checked before a component is set: "1;2"
    // changes nothing, whereas "1;x;3" fails only at the second part.
    expectReads([] { return MDLVector::create(MDLTypeVector::createFloat(3)); }, {
                                                                                     {"1;2;3", true, "1;2;3"},
                                                                                     {"4 5 6", true, "4;5;6"},
                                                                                     {"1;2;3;", false, "0;0;0"},
                                                                                     {"1 2;3", false, "0;0;0"},
                                                                                     {"1;2", false, "0;0;0"},
                                                                                     {"1;2;3;4", false, "0;0;0"},
                                                                                     // components before the bad one keep their value
                                                                                     {"1;x;3", false, "1;0;0"},
                                                                                 });
    // Components follow the rules of their own type, so "0" is a valid bool here.
    expectReads([] { return MDLVector::create(MDLTypeVector::createBool(2)); }, {{"true;0", true, "true;false"}});
    // Unlike a vector, a colour is replaced whole or not at all: "1;x;3" leaves 0;0;0 and not
    // 1;0;0. A single number is not spread over the three components.
    expectReads([] { return MDLColor::create(0.0f, 0.0f, 0.0f); },
                {
                    {"0.5;0.25;1", true, "0.5;0.25;1"},
                    {"0.5 0.25 1", true, "0.5;0.25;1"},
                    {"0.1;1e-7;0.000000", true, "0.100000001;1.00000001e-07;0"},
                    {"0.5, 0.25, 1", false, "0;0;0"},
                    {"0.5;0.25;1;1", false, "0;0;0"},
                    {"0.25", false, "0;0;0"},
                    {"#ff8000", false, "0;0;0"},
                    {"1;x;3", false, "0;0;0"},
                    {"1;2", false, "0;0;0"},
                });
    const auto matrix = MDLMatrix::create(MDLTypeMatrix::create(MDLTypeFloat::create(), 2, 2));
    // The numbers fill the matrix column by column. With 2 rows, column 1, row 0 is component 1 *
    // 2 + 0 = 2, which holds the third number.
    ASSERT_TRUE(matrix->fromString("1;2;3;4"));
    EXPECT_EQ(matrix->getComponent(2)->toString(), "3"); // column 1, row 0
    EXPECT_EQ(matrix->toString(), "1;2;3;4");
}

TEST(MDLValueText, ArraysAndStructs)
{
    const MDLValueFactory factory;
    const auto deferredInts = MDLTypeArray::createDeferredSize(MDLTypeInteger::create());
    // A deferred array takes its size from the number of groups. Bad grouping is refused before
    // the size changes, but "[]" is one valid group with an empty text: the array grows to one
    // element, the integer then refuses the text, and "[0]" remains.
    expectReads([&] { return MDLArray::create(factory, deferredInts); }, {
                                                                             {"[1][2][3]", true, "[1][2][3]"},
                                                                             {"", true, ""},
                                                                             {"[1] [2]", false, ""},
                                                                             {"[1]x", false, ""},
                                                                             {"[1][2", false, ""},
                                                                             {"[]", false, "[0]"},
                                                                         });
    const auto pair = MDLTypeArray::create(MDLTypeInteger::create(), 2);
    // A sized array needs exactly as many groups as elements. The empty text has none, so it is
    // refused here although the deferred array accepts it.
    expectReads([&] { return MDLArray::create(factory, pair); }, {
                                                                     {"[4][5]", true, "[4][5]"},
                                                                     {"[1][2][3]", false, "[0][0]"},
                                                                     {"", false, "[0][0]"},
                                                                 });

    const auto member = std::make_shared<MDLTypeStruct>(
        "::m::s", std::vector<MDLTypeStruct::Field>{{MDLTypeInteger::create(), "i"}, {MDLTypeFloat::create(), "f"}},
        MDLTypeStruct::UserDefined);
    const auto structs = MDLTypeArray::createDeferredSize(member);
    const auto array = MDLArray::create(factory, structs);
    // The outer brackets separate array elements and the inner ones struct members. The first
    // element receives "[1][0.5]", which the struct splits again into "1" and "0.5".
    ASSERT_TRUE(array->fromString("[[1][0.5]][[2][1.5]]"));
    EXPECT_EQ(array->getCount(), 2u);
    EXPECT_EQ(array->toString(), "[[1][0.5]][[2][1.5]]");

    const auto stringStruct = std::make_shared<MDLTypeStruct>(
        "::m::t", std::vector<MDLTypeStruct::Field>{{MDLTypeString::create(), "s"}, {MDLTypeInteger::create(), "i"}},
        MDLTypeStruct::UserDefined);
    const auto value = MDLStruct::create(factory, stringStruct);
    // Brackets inside a string are fine as long as they balance: the group ends only when the
    // outer bracket closes, so the string receives "a[b]".
    EXPECT_TRUE(value->fromString("[a[b]][3]"));
    EXPECT_EQ(value->toString(), "[a[b]][3]");
    // A "]" inside a string breaks the grouping.
    EXPECT_FALSE(value->fromString("[a]b][4]"));
    // The group already ends after "a", which leaves the "b" outside brackets. The text is refused
    // before a member is touched, so the earlier value stays.
    EXPECT_EQ(value->toString(), "[a[b]][3]");
}

TEST(MDLValueText, CopiesAreDeep)
{
    const MDLValueFactory factory;
    const auto type = std::make_shared<MDLTypeStruct>(
        "::m::s", std::vector<MDLTypeStruct::Field>{{MDLTypeVector::createFloat(2), "v"}}, MDLTypeStruct::UserDefined);
    const auto original = MDLStruct::create(factory, type);
    ASSERT_TRUE(original->fromString("[1;2]"));
    const auto copy = std::dynamic_pointer_cast<MDLStruct>(original->clone());
    ASSERT_TRUE(copy);
    // Writes through the copy's member; a vector shared by both structs would change the original
    // too.
    ASSERT_TRUE(copy->getMember("v")->fromString("7;8"));
    EXPECT_EQ(original->toString(), "[1;2]");
    // Only the values are copied; both structs point to the same type object.
    EXPECT_EQ(copy->getType(), original->getType());

    // Here the type has to be a different one, because it carries the new modifier, while the
    // content stays the same.
    const auto uniformCopy = original->cloneWithModifier(nullptr, MDLTypeBase::Uniform);
    EXPECT_EQ(uniformCopy->getType()->getModifier(), MDLTypeBase::Uniform);
    EXPECT_EQ(uniformCopy->toString(), "[1;2]");

    const auto texture = std::make_shared<MDLTextureReference>(MDLTypeTextureReference::create(0), "a.png");
    EXPECT_TRUE(std::dynamic_pointer_cast<MDLTextureReference>(texture->clone()));
    // Plain clone() keeps the texture class. Cloning with a modifier does not: the result carries
    // the text but can no longer be cast to MDLTextureReference.
    const auto plain = texture->cloneWithModifier(nullptr, MDLTypeBase::Uniform);
    EXPECT_FALSE(std::dynamic_pointer_cast<MDLTextureReference>(plain));
    EXPECT_EQ(plain->toString(), "a.png");
}

TEST(MDLValueText, BracketGroupsAndTextFunctions)
{
    using Parts = std::optional<std::vector<std::string>>;
    // Only the outermost brackets are removed. The inner ones stay in the part, for the nested
    // value to split in its turn.
    EXPECT_EQ(splitBracketGroups("[[1][2]][3]"), (Parts{{"[1][2]", "3"}}));
    // No groups is a valid result, an empty list and not nullopt. A caller must tell the two
    // apart, since nullopt means a malformed text.
    EXPECT_EQ(splitBracketGroups(""), Parts{std::vector<std::string>{}});
    EXPECT_EQ(splitBracketGroups(" [1]"), std::nullopt);
    EXPECT_EQ(splitBracketGroups("[1][2"), std::nullopt);
    EXPECT_EQ(splitBracketGroups("[1]x"), std::nullopt);

    // The second argument counts significant digits, not decimals: three digits of 1234.5 are
    // 1.23e+03.
    EXPECT_EQ(floatToString(1234.5f, 3), "1.23e+03");
    // A negative digit count is accepted and still gives the short form.
    EXPECT_EQ(doubleToString(0.5, -1), "0.5");
    // The length is passed because the literal contains a zero byte, at which the string would
    // otherwise end after "a". The 0xff checks that bytes outside ASCII survive as well.
    const std::string bytes("a\0b\xff", 4);
    EXPECT_EQ(fromBase64(toBase64(bytes)), bytes);
    // Base64 encodes three bytes at a time, so two bytes need one "=" as padding.
    EXPECT_EQ(toBase64("ab"), "YWI=");
}

} // namespace

/*
 * Checks which kinds of value convert into which others, and with what result. The bulk goes
 * through checkRow, which tries one source against the whole range of kinds and compares typed
 * texts, so a conversion absent from a row is expected to be refused, and adding one to the
 * converter means extending the rows it touches. Enum selection, lists and the registration of
 * further converters need more than a text comparison and are tested directly on the converter.
 */
#include "tests/module/QuietNaN.h"
#include "module/CompoundValues.h"
#include "module/ValueConverter.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace Zelk::Module;
using VornikTest::kNaN;
using VornikTest::kNaNd;

namespace {

// Converts the source to every kind 0 to 35. Targets named by the expected typed texts
// must give those texts (results are bare: modifier 0, no meta); the source's own kind
// gives a copy of the source; every other kind is refused with an empty value.
void checkRow(const Value& source, const std::vector<std::string>& expected, const Type& enumTarget = Type())
{
    // The part before the bracket names the target: "float2(1,1)" is filed under the kind of
    // "float2", and "enum{Target}(5)" under the enum kind.
    std::map<std::int32_t, std::string> byKind;
    for (const std::string& text : expected) {
        const Type type = Type::fromString(text.substr(0, text.find('(')));
        // A misspelt kind name would otherwise be filed under no kind and its text never compared
        // as intended. The assertion leaves only this helper; the calling test goes on with its
        // next row.
        ASSERT_NE(type.kind, KindNone) << text;
        byKind[type.kind] = text;
    }
    const ValueConverterBaseTypes converter;
    const std::int32_t sourceKind = source.getType().kind;
    for (std::int32_t kind = 0; kind < KindCount; ++kind) {
        // The targets ask for varying so that the check on the result can show that this modifier
        // is not taken over. An enum target needs a description to choose an entry from; when a
        // row gives none, an empty type is used in its place and the result has to be empty.
        const Type target = kind == KindEnum ? enumTarget : Type(kind, ModifierVarying);
        const Value result = converter.convert(source, target);
        SCOPED_TRACE(source.toTypedString() + " to kind " + std::to_string(kind));
        // The listed texts are looked up before the source's own kind is considered. An enum
        // source can therefore list its own kind and be checked against the target's entries
        // instead of against a plain copy.
        if (const auto it = byKind.find(kind); it != byKind.end()) {
            EXPECT_EQ(result.toTypedString(), it->second);
            EXPECT_EQ(result.getType().modifier, ModifierNone);
        } else if (kind == sourceKind) {
            // The identity copies, modifier included (compared as text: NaN never equals itself).
            EXPECT_EQ(result.toTypedString(), source.toTypedString());
            EXPECT_EQ(result.getType(), source.getType());
        } else {
            EXPECT_TRUE(result.isEmpty()) << result.toTypedString();
        }
    }
}

// Gives the source a modifier, which a value built directly from a number does not get here. Only
// with one can a row show that the identity keeps the modifier while real conversions drop it.
template<class T>
Value uniform(T v)
{
    return Value(std::make_unique<Value::DataT<T>>(Type(fixedKindOf<T>(), ModifierUniform), v));
}

// Entries keep the order in which they are given, and the index checks below count positions in
// that order.
std::shared_ptr<EnumDesc> makeEnum(const std::string& name, std::vector<std::pair<std::string, int>> entries)
{
    auto desc = std::make_shared<EnumDesc>(name);
    for (auto& [entry, value] : entries)
        desc->addEntry(entry, value);
    return desc;
}

} // namespace

TEST(ValueConverterTest, FromBoolKinds)
{
    // A scalar is spread over all components of a vector or colour.
    checkRow(uniform(true), {"bool2(true,true)", "bool3(true,true,true)", "bool4(true,true,true,true)", "int(1)",
                             "int2(1,1)", "int3(1,1,1)", "int4(1,1,1,1)", "float(1)", "float2(1,1)", "float3(1,1,1)",
                             "float4(1,1,1,1)", "double(1)", "double2(1,1)", "double3(1,1,1)", "double4(1,1,1,1)",
                             "ColorRGB(1,1,1)", "ColorRGBA(1,1,1,1)"});
    // Alpha is the exception to the spreading: it is set to 1 for a scalar, which only shows with
    // a source of zero.
    checkRow(Value(false), {"bool2(false,false)", "bool3(false,false,false)", "bool4(false,false,false,false)",
                            "int(0)", "int2(0,0)", "int3(0,0,0)", "int4(0,0,0,0)", "float(0)", "float2(0,0)",
                            "float3(0,0,0)", "float4(0,0,0,0)", "double(0)", "double2(0,0)", "double3(0,0,0)",
                            "double4(0,0,0,0)", "ColorRGB(0,0,0)", "ColorRGBA(0,0,0,1)"});
    // Components the source lacks become false or 0, but a missing alpha becomes 1. The scalar
    // targets are true or 1 when any component is set, here the second one.
    checkRow(Value(ValueTypes::Bool2{false, true}),
             {"bool(true)", "bool3(false,true,false)", "bool4(false,true,false,false)", "int(1)", "int2(0,1)",
              "int3(0,1,0)", "int4(0,1,0,0)", "float(1)", "float2(0,1)", "float3(0,1,0)", "float4(0,1,0,0)",
              "double(1)", "double2(0,1)", "double3(0,1,0)", "double4(0,1,0,0)", "ColorRGB(0,1,0)",
              "ColorRGBA(0,1,0,1)"});
    checkRow(Value(ValueTypes::Bool3{true, false, true}),
             {"bool(true)", "bool2(true,false)", "bool4(true,false,true,false)", "int(1)", "int2(1,0)", "int3(1,0,1)",
              "int4(1,0,1,0)", "float(1)", "float2(1,0)", "float3(1,0,1)", "float4(1,0,1,0)", "double(1)",
              "double2(1,0)", "double3(1,0,1)", "double4(1,0,1,0)", "ColorRGB(1,0,1)", "ColorRGBA(1,0,1,1)"});
    // With four components alpha is taken from the fourth, so it is 0 here instead of the 1 used
    // as a filler.
    checkRow(Value(ValueTypes::Bool4{true, true, true, false}),
             {"bool(true)", "bool2(true,true)", "bool3(true,true,true)", "int(1)", "int2(1,1)", "int3(1,1,1)",
              "int4(1,1,1,0)", "float(1)", "float2(1,1)", "float3(1,1,1)", "float4(1,1,1,0)", "double(1)",
              "double2(1,1)", "double3(1,1,1)", "double4(1,1,1,0)", "ColorRGB(1,1,1)", "ColorRGBA(1,1,1,0)"});
    // Alpha stays 0 here too, since the source does supply it.
    checkRow(Value(ValueTypes::Bool4{false, false, false, false}),
             {"bool(false)", "bool2(false,false)", "bool3(false,false,false)", "int(0)", "int2(0,0)", "int3(0,0,0)",
              "int4(0,0,0,0)", "float(0)", "float2(0,0)", "float3(0,0,0)", "float4(0,0,0,0)", "double(0)",
              "double2(0,0)", "double3(0,0,0)", "double4(0,0,0,0)", "ColorRGB(0,0,0)", "ColorRGBA(0,0,0,0)"});
}

TEST(ValueConverterTest, FromIntKinds)
{
    // 16777217 has no float: it rounds to the even neighbour, while double keeps it.
    const auto target = makeEnum("Target", {{"Off", 0}, {"Mid", 3}, {"Max", 5}});
    // No entry of the target holds 16777217, so the enum falls back to its first entry, "Off",
    // with the value 0.
    checkRow(uniform(16777217),
             {"bool(true)", "bool2(true,true)", "bool3(true,true,true)", "bool4(true,true,true,true)",
              "int2(16777217,16777217)", "int3(16777217,16777217,16777217)",
              "int4(16777217,16777217,16777217,16777217)", "float(16777216)", "float2(16777216,16777216)",
              "float3(16777216,16777216,16777216)", "float4(16777216,16777216,16777216,16777216)", "double(16777217)",
              "double2(16777217,16777217)", "double3(16777217,16777217,16777217)",
              "double4(16777217,16777217,16777217,16777217)", "ColorRGB(16777216,16777216,16777216)",
              "ColorRGBA(16777216,16777216,16777216,1)", "enum{Target}(0)"},
             Type::fromEnumDesc(target));
    // Unlike bool vectors, an int vector gives its first component to a scalar: 0 makes the bool
    // false although -1 follows. Int vectors do not convert to int or to each other, which the
    // missing int texts assert.
    checkRow(Value(ValueTypes::Int2{0, -1}),
             {"bool(false)", "bool2(false,true)", "bool3(false,true,false)", "bool4(false,true,false,false)",
              "float(0)", "float2(0,-1)", "float3(0,-1,0)", "float4(0,-1,0,0)", "double(0)", "double2(0,-1)",
              "double3(0,-1,0)", "double4(0,-1,0,0)", "ColorRGB(0,-1,0)", "ColorRGBA(0,-1,0,1)"});
    checkRow(Value(ValueTypes::Int3{1, 2, 3}),
             {"bool(true)", "bool2(true,true)", "bool3(true,true,true)", "bool4(true,true,true,false)", "float(1)",
              "float2(1,2)", "float3(1,2,3)", "float4(1,2,3,0)", "double(1)", "double2(1,2)", "double3(1,2,3)",
              "double4(1,2,3,0)", "ColorRGB(1,2,3)", "ColorRGBA(1,2,3,1)"});
    // The fourth component reaches alpha and the fourth bool, but not the scalar targets, which
    // still see only the leading 0.
    checkRow(Value(ValueTypes::Int4{0, 0, 0, 1}),
             {"bool(false)", "bool2(false,false)", "bool3(false,false,false)", "bool4(false,false,false,true)",
              "float(0)", "float2(0,0)", "float3(0,0,0)", "float4(0,0,0,1)", "double(0)", "double2(0,0)",
              "double3(0,0,0)", "double4(0,0,0,1)", "ColorRGB(0,0,0)", "ColorRGBA(0,0,0,1)"});
}

TEST(ValueConverterTest, FromEnum)
{
    // Enums convert by the integer their entry holds, never by position.
    const auto source = makeEnum("Source", {{"Low", 0}, {"High", 5}});
    const auto target = makeEnum("Target", {{"Off", 0}, {"Mid", 3}, {"Max", 5}});
    // The value 5 sits at position 1 in the source and position 2 in the target. Going by position
    // would select "Mid" with 3, so the expected 5 tells the two ways apart.
    checkRow(Value(Enum(source, 5)), {"int(5)", "enum{Target}(5)"}, Type::fromEnumDesc(target));

    const ValueConverterBaseTypes converter;
    const Type targetType = Type::fromEnumDesc(target);
    // A value held by an entry selects that entry, so 5 gives index 2. For 4 and -1 there is no
    // such entry, and both fall back to index 0.
    struct Case {
        int input;
        std::int64_t index;
    } cases[] = {{5, 2}, {3, 1}, {4, 0}, {-1, 0}};
    for (const Case& c : cases) {
        const Value e = converter.convert(Value(c.input), targetType);
        // The pointer is dereferenced next, so a result that is no enum has to end the test here.
        ASSERT_NE(e.getPtr<Enum>(), nullptr);
        EXPECT_EQ(e.getPtr<Enum>()->index, c.index) << c.input;
    }
    // Without entries in the target the source enum stays; without a description nothing is selected.
    const Value kept = converter.convert(Value(Enum(source, 5)), Type::fromEnumDesc(makeEnum("Empty", {})));
    // Comparing the description pointers shows that the source's own enum came back, still at its
    // second entry.
    EXPECT_EQ(kept.getPtr<Enum>()->desc, source);
    EXPECT_EQ(kept.getPtr<Enum>()->index, 1);
    // An int source has no enum to fall back on, so the result is an enum value whose description
    // is null. Callers have to check for that before using it.
    EXPECT_EQ(converter.convert(Value(3), Type::fromEnumDesc(makeEnum("Empty", {}))).getPtr<Enum>()->desc, nullptr);
    // An enum with no current entry has no int to give.
    Enum none(source, 7);
    // Index -1 marks that no entry holds the given value. Converting to int then gives an empty
    // value, not the 7 that was asked for.
    EXPECT_EQ(none.index, -1);
    EXPECT_TRUE(converter.convert(Value(none), Type(KindInt)).isEmpty());
}

TEST(ValueConverterTest, FromFloatKinds)
{
    // Conversion to int rounds halves away from zero, so 2.5 becomes 3. A float has no conversion
    // to an enum, though an int does.
    checkRow(uniform(2.5f), {"bool(true)", "bool2(true,true)", "bool3(true,true,true)", "bool4(true,true,true,true)",
                             "int(3)", "int2(3,3)", "int3(3,3,3)", "int4(3,3,3,3)", "float2(2.5,2.5)",
                             "float3(2.5,2.5,2.5)", "float4(2.5,2.5,2.5,2.5)", "double(2.5)", "double2(2.5,2.5)",
                             "double3(2.5,2.5,2.5)", "double4(2.5,2.5,2.5,2.5)", "ColorRGB(2.5,2.5,2.5)",
                             "ColorRGBA(2.5,2.5,2.5,1)"});
    // NaN counts as true because it is not equal to zero, and as an int it becomes the lowest one,
    // -2147483648. The missing third component is an ordinary 0 and therefore false.
    checkRow(Value(ValueTypes::Float2{10.25f, kNaN}),
             {"bool(true)", "bool2(true,true)", "bool3(true,true,false)", "bool4(true,true,false,false)", "int(10)",
              "int2(10,-2147483648)", "int3(10,-2147483648,0)", "int4(10,-2147483648,0,0)", "float(10.25)",
              "float3(10.25,nan,0)", "float4(10.25,nan,0,0)", "double(10.25)", "double2(10.25,nan)",
              "double3(10.25,nan,0)", "double4(10.25,nan,0,0)", "ColorRGB(10.25,nan,0)", "ColorRGBA(10.25,nan,0,1)"});
    // 3e9 exceeds the int range and gives the same lowest int as NaN, whatever its sign. Negative
    // zero is false and 0 as an int but keeps its sign among the floating kinds, and -0.5 rounds
    // to -1.
    checkRow(Value(ValueTypes::Float3{-0.5f, 3e9f, -0.0f}),
             {"bool(true)", "bool2(true,true)", "bool3(true,true,false)", "bool4(true,true,false,false)", "int(-1)",
              "int2(-1,-2147483648)", "int3(-1,-2147483648,0)", "int4(-1,-2147483648,0,0)", "float(-0.5)",
              "float2(-0.5,3e+09)", "float4(-0.5,3e+09,-0,0)", "double(-0.5)", "double2(-0.5,3000000000)",
              "double3(-0.5,3000000000,-0)", "double4(-0.5,3000000000,-0,0)", "ColorRGB(-0.5,3e+09,-0)",
              "ColorRGBA(-0.5,3e+09,-0,1)"});
    // Colours are not limited to the range 0 to 1: the fourth component becomes an alpha of 4.
    checkRow(Value(ValueTypes::Float4{1, 2, 3, 4}),
             {"bool(true)", "bool2(true,true)", "bool3(true,true,true)", "bool4(true,true,true,true)", "int(1)",
              "int2(1,2)", "int3(1,2,3)", "int4(1,2,3,4)", "float(1)", "float2(1,2)", "float3(1,2,3)", "double(1)",
              "double2(1,2)", "double3(1,2,3)", "double4(1,2,3,4)", "ColorRGB(1,2,3)", "ColorRGBA(1,2,3,4)"});
}

TEST(ValueConverterTest, FromDoubleKinds)
{
    // Bool tests the value before any rounding, so 0.1 is true although its int is 0. The texts
    // show nine significant digits for a float and eighteen for a double, enough to make the loss
    // of precision visible.
    checkRow(uniform(0.1), {"bool(true)", "bool2(true,true)", "bool3(true,true,true)", "bool4(true,true,true,true)",
                            "int(0)", "int2(0,0)", "int3(0,0,0)", "int4(0,0,0,0)", "float(0.100000001)",
                            "float2(0.100000001,0.100000001)", "float3(0.100000001,0.100000001,0.100000001)",
                            "float4(0.100000001,0.100000001,0.100000001,0.100000001)",
                            "double2(0.100000000000000006,0.100000000000000006)",
                            "double3(0.100000000000000006,0.100000000000000006,0.100000000000000006)",
                            "double4(0.100000000000000006,0.100000000000000006,0.100000000000000006,"
                            "0.100000000000000006)",
                            "ColorRGB(0.100000001,0.100000001,0.100000001)",
                            "ColorRGBA(0.100000001,0.100000001,0.100000001,1)"});
    // Rounding is symmetric around zero: 1.5 gives 2 and -2.5 gives -3.
    checkRow(Value(ValueTypes::Double2{1.5, -2.5}),
             {"bool(true)", "bool2(true,true)", "bool3(true,true,false)", "bool4(true,true,false,false)", "int(2)",
              "int2(2,-3)", "int3(2,-3,0)", "int4(2,-3,0,0)", "float(1.5)", "float2(1.5,-2.5)", "float3(1.5,-2.5,0)",
              "float4(1.5,-2.5,0,0)", "double(1.5)", "double3(1.5,-2.5,0)", "double4(1.5,-2.5,0,0)",
              "ColorRGB(1.5,-2.5,0)", "ColorRGBA(1.5,-2.5,0,1)"});
    // 2147483647.5 rounds up to one more than the largest int, so it too becomes the lowest int.
    // The scalar bool takes the leading 0.0 and is false, in spite of the non-zero components
    // after it.
    checkRow(Value(ValueTypes::Double3{0.0, kNaNd, 2147483647.5}),
             {"bool(false)", "bool2(false,true)", "bool3(false,true,true)", "bool4(false,true,true,false)", "int(0)",
              "int2(0,-2147483648)", "int3(0,-2147483648,-2147483648)", "int4(0,-2147483648,-2147483648,0)",
              "float(0)", "float2(0,nan)", "float3(0,nan,2.14748365e+09)", "float4(0,nan,2.14748365e+09,0)",
              "double(0)", "double2(0,nan)", "double4(0,nan,2147483647.5,0)", "ColorRGB(0,nan,2.14748365e+09)",
              "ColorRGBA(0,nan,2.14748365e+09,1)"});
    // 1e39 is too large for a float and becomes infinity, also as alpha, while the int conversion
    // gives the lowest int.
    checkRow(Value(ValueTypes::Double4{1.5, -2.5, 0.25, 1e39}),
             {"bool(true)", "bool2(true,true)", "bool3(true,true,true)", "bool4(true,true,true,true)", "int(2)",
              "int2(2,-3)", "int3(2,-3,0)", "int4(2,-3,0,-2147483648)", "float(1.5)", "float2(1.5,-2.5)",
              "float3(1.5,-2.5,0.25)", "float4(1.5,-2.5,0.25,inf)", "double(1.5)", "double2(1.5,-2.5)",
              "double3(1.5,-2.5,0.25)", "ColorRGB(1.5,-2.5,0.25)", "ColorRGBA(1.5,-2.5,0.25,inf)"});
}

// The scalar int rounds that luminance to 19, while vector targets convert each component by
// itself, so 20.5 becomes 21. The fourth component of a vector made from a colour without alpha is
// 1, where a three-component vector as source gives 0.
TEST(ValueConverterTest, FromColourKinds)
{
    // Scalars take the luminance (11 r + 16 g + 5 b) / 32 = 18.578125 here.
    checkRow(Value(ColorRGB(10.25f, 20.5f, 30.75f)),
             {"bool(true)", "bool2(true,true)", "bool3(true,true,true)", "bool4(true,true,true,true)", "int(19)",
              "int2(10,21)", "int3(10,21,31)", "int4(10,21,31,1)", "float(18.578125)", "float2(10.25,20.5)",
              "float3(10.25,20.5,30.75)", "float4(10.25,20.5,30.75,1)", "double(18.578125)", "double2(10.25,20.5)",
              "double3(10.25,20.5,30.75)", "double4(10.25,20.5,30.75,1)", "ColorRGBA(10.25,20.5,30.75,1)"});
    // The green value is chosen to cancel the red: 11 * 1 - 16 * 0.6875 = 0. The luminance is
    // exactly 0, so the scalar bool is false even though two components are not zero.
    checkRow(Value(ColorRGB(1.0f, -0.6875f, 0.0f)),
             {"bool(false)", "bool2(true,true)", "bool3(true,true,false)", "bool4(true,true,false,true)", "int(0)",
              "int2(1,-1)", "int3(1,-1,0)", "int4(1,-1,0,1)", "float(0)", "float2(1,-0.6875)", "float3(1,-0.6875,0)",
              "float4(1,-0.6875,0,1)", "double(0)", "double2(1,-0.6875)", "double3(1,-0.6875,0)",
              "double4(1,-0.6875,0,1)", "ColorRGBA(1,-0.6875,0,1)"});
    // Alpha plays no part in the luminance: (11 * 1 + 16 * 2 + 5 * 3) / 32 = 1.8125. It does carry
    // over as the fourth component, where 0.25 is a true bool but rounds to 0 as an int.
    checkRow(Value(ColorRGBA(1, 2, 3, 0.25f)),
             {"bool(true)", "bool2(true,true)", "bool3(true,true,true)", "bool4(true,true,true,true)", "int(2)",
              "int2(1,2)", "int3(1,2,3)", "int4(1,2,3,0)", "float(1.8125)", "float2(1,2)", "float3(1,2,3)",
              "float4(1,2,3,0.25)", "double(1.8125)", "double2(1,2)", "double3(1,2,3)", "double4(1,2,3,0.25)",
              "ColorRGB(1,2,3)"});
}

TEST(ValueConverterTest, OtherKindsConvertOnlyToThemselves)
{
    auto listType = Type::makeList(Type(KindInt), 2);
    const Value list(Value::Data::create(listType));
    // An empty list of texts means that only the source's own kind may give a result. That holds
    // for an unsigned 7 although it is a number, and for the string "3", which is not parsed.
    checkRow(list, {});
    checkRow(Value(7u), {});
    checkRow(Value(std::string("3")), {});
    checkRow(Value(), {});
    // A list converted to a list of another element type stays as it was.
    const ValueConverterBaseTypes converter;
    // Both types are of the list kind, so the identity applies and the element type asked for is
    // ignored. A non-empty result is thus no proof that it has the requested type.
    EXPECT_EQ(converter.convert(list, Type::makeList(Type(KindFloat), 2)), list);
}

TEST(ValueConverterTest, Table)
{
    ValueConverterBaseTypes converter;
    EXPECT_TRUE(converter.getConverter(KindInt, KindEnum));
    EXPECT_FALSE(converter.getConverter(KindFloat, KindEnum));
    // Kinds outside the table, on either side, give an empty function, so the result has to be
    // tested before it is called.
    EXPECT_FALSE(converter.getConverter(36, 0));
    EXPECT_FALSE(converter.getConverter(-1, 0));
    // The index is the source kind times 36 plus the target kind: 35 * 36 + 36 = 1296. A table of
    // 36 by 36 ends at 1295, which makes this the first position past it.
    EXPECT_EQ(converter.converterIndex(35, 36), 1296);

    // Returns an int whatever target is asked for, which makes its use easy to recognise below.
    auto fixed = [](const Value&, const Type&) { return Value(42); };
    // Both registrations name a kind outside the table and have to be ignored, since storing them
    // would write beyond its ends.
    converter.registerConverter(35, 36, fixed);
    converter.registerConverter(-1, 0, fixed);
    EXPECT_FALSE(converter.getConverter(-1, 0));
    // There is no conversion from unsigned to float beforehand, so this fills an empty place. The
    // result is handed back as the function made it: an int, although a float was requested.
    converter.registerConverter(KindUInt, KindFloat, fixed);
    EXPECT_EQ(converter.convert(Value(7u), Type(KindFloat)), Value(42));
    // Registering the same pair again replaces the earlier function, so callers can override a
    // conversion.
    converter.registerConverter(KindUInt, KindFloat, [](const Value&, const Type&) { return Value(43); });
    EXPECT_EQ(converter.convert(Value(7u), Type(KindFloat)), Value(43));
    // A target kind past the end gives an empty value, the same answer as a pair without a
    // converter.
    EXPECT_TRUE(converter.convert(Value(1), Type(40)).isEmpty());
}

/*
 * These tests pin down how a Value compares, orders, clones and builds defaults for each kind of
 * data it can hold. Most of them put a Value together from a plain object or a Type, then check it
 * through equality, typed access or its typed text. The two helpers supply what plain constructors
 * do not: a type with a modifier, and an enum description filled in one expression. Compound
 * values lean on shared descriptions, so the tests build the description first and the Enum,
 * Struct or Matrix after it.
 */
#include "tests/module/QuietNaN.h"
#include "module/CompoundValues.h"
#include "module/PluginDesc.h"
#include "module/TypeMeta.h"
#include "module/ValueOrdering.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Zelk::Module;
using VornikTest::kNaN;

namespace {

// Builds the data object by hand because a Value made straight from a number carries no modifier.
// The kind still comes from T, so only the modifier sets the result apart from Value(v).
template<class T>
Value withModifier(T v, std::int32_t modifier)
{
    return Value(std::make_unique<Value::DataT<T>>(Type(fixedKindOf<T>(), modifier), v));
}

// Entries keep the order given, and that order becomes the index an Enum stores: the second pair
// here is index 1. The vector is taken by value so each Value can be moved out of it.
std::shared_ptr<EnumDesc> enumOf(const std::string& name, std::vector<std::pair<std::string, Value>> entries)
{
    auto desc = std::make_shared<EnumDesc>(name);
    for (auto& [entry, value] : entries)
        desc->addEntry(entry, std::move(value));
    return desc;
}

} // namespace

TEST(ValueTest, EqualityIsStrict)
{
    EXPECT_EQ(Value(), Value());
    // An empty Value has no kind, so it differs even from a zero.
    EXPECT_NE(Value(), Value(0));
    EXPECT_EQ(Value().getType().kind, KindNone);
    // The modifier is part of the type record, and equality needs both records to agree before the
    // numbers count.
    EXPECT_NE(Value(1.0f), withModifier(1.0f, ModifierVarying));
    const Value nan(kNaN);
    // Equality follows floating-point rules with no shortcut for the same object, so a NaN differs
    // even from itself. Code that looks for a change by comparing values will see one each time a
    // NaN is involved.
    EXPECT_NE(nan, nan);
    EXPECT_NE(Value(nan), nan);
    // The two zeros have different bits but compare equal, so a bytewise comparison would not do
    // here.
    EXPECT_EQ(Value(-0.0), Value(0.0));
    EXPECT_EQ(Value(ValueTypes::Bool2{true, false}), Value(ValueTypes::Bool2{true, false}));
    EXPECT_NE(Value(ValueTypes::Bool2{true, false}), Value(ValueTypes::Bool2{false, true}));
    EXPECT_NE(Value(1), Value(1u));
    EXPECT_EQ(Value(std::string("a")), Value(std::string("a")));
    // The length argument keeps the embedded null, giving a two-character string. Comparison must
    // use the full length instead of stopping at the null.
    EXPECT_NE(Value(std::string("a")), Value(std::string("a\0", 2)));
    EXPECT_EQ(Value(SpotColor{1, "n", ColorRGB(1)}), Value(SpotColor{1, "n", ColorRGB(1)}));
    EXPECT_NE(Value(SpotColor{1, "n", ColorRGB(1)}), Value(SpotColor{2, "n", ColorRGB(1)}));
    // Void drops the modifier it was asked for, and it has no storage: its value pointer is null
    // even though the Value is not empty. Check the kind before reading through that pointer.
    const Value voidValue(Value::Data::create(Type(KindVoid, ModifierUniform)));
    EXPECT_EQ(voidValue.getType(), Type(KindVoid));
    EXPECT_EQ(voidValue, Value(voidValue));
    EXPECT_EQ(voidValue.data()->getValuePointer(), nullptr);

    // Plug-in values compare by object; a null plug-in alone has no kind.
    auto desc = std::make_shared<PluginDesc>("::m::p", "compnode");
    auto plugin = std::make_shared<Plugin>(desc);
    EXPECT_EQ(Value(plugin), Value(plugin));
    EXPECT_NE(Value(plugin), Value(std::make_shared<Plugin>(desc)));
    EXPECT_EQ(Value(std::shared_ptr<Plugin>()).getType().kind, KindNone);
    // The default of the plug-in kind keeps its kind while holding no plug-in, so it is not the
    // same as a Value built from a null pointer.
    EXPECT_NE(Value(std::shared_ptr<Plugin>()), Value::makeDefault(Type(KindPlugin)));
    EXPECT_EQ(Value(plugin).getType().toString(), "::m::p");
}

TEST(ValueTest, TypedAccess)
{
    Value v(5);
    bool ok = false;
    EXPECT_EQ(v.get<int>(&ok), 5);
    EXPECT_TRUE(ok);
    // Typed access does not convert. Asking an int for a float yields zero and clears the flag, so
    // the flag is the only way to tell a mismatch from a stored zero.
    EXPECT_EQ(v.get<float>(&ok), 0.0f);
    EXPECT_FALSE(ok);
    EXPECT_EQ(v.getPtr<unsigned int>(), nullptr);
    *v.getPtr<int>() = 6;
    // The pointer reaches the stored number itself, so the write through it changed v.
    EXPECT_EQ(v, Value(6));
    EXPECT_EQ(makeDataT(ValueTypes::Int3{1, 2, 3})->type, Type(KindInt3));
    const Value m(Matrix3f(ValueTypes::Float3{1, 2, 3}));
    EXPECT_EQ(m.getType(), Type(KindMatrix3f));
    // Position 5 is 1*3+2, the third number of the second group of three. It holds 3, so the
    // vector is repeated through the matrix; a diagonal fill would leave 0 there.
    EXPECT_EQ(static_cast<const float*>(m.data()->getValuePointer())[5], 3.0f);
}

TEST(ValueTest, Ordering)
{
    // All four results are spelled out because they do not follow from one another. Vectors
    // compare by the first component that differs, and a NaN pair is passed over: (nan,1) is less
    // than (nan,2). Colours are less only when the channels agree, so (1,5,3) and (2,3,4) are
    // neither less nor greater. Within one type, <= is the negation of >, which makes both <= and
    // >= true for such pairs, for strings and for bools. Differing types and empty values give
    // false four times.
    struct Case {
        Value a, b;
        bool lt, le, gt, ge;
    } cases[] = {
        {Value(ValueTypes::Int2{1, 5}), Value(ValueTypes::Int2{2, 0}), true, true, false, false},
        {Value(ValueTypes::Float2{kNaN, 1}), Value(ValueTypes::Float2{kNaN, 2}), true, true, false, false},
        {Value(4294967295u), Value(1u), false, false, true, true},
        {Value(ColorRGB(1, 2, 3)), Value(ColorRGB(2, 3, 4)), true, true, false, false},
        {Value(ColorRGB(1, 5, 3)), Value(ColorRGB(2, 3, 4)), false, true, false, true},
        {Value(std::string("a")), Value(std::string("b")), false, true, false, true},
        {Value(true), Value(false), false, true, false, true},
        {Value(1), withModifier(1, ModifierUniform), false, false, false, false},
        {Value(1), Value(1.0f), false, false, false, false},
        {Value(), Value(), false, false, false, false},
        {Value(kNaN), Value(1.0f), false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.toTypedString() + " vs " + c.b.toTypedString());
        EXPECT_EQ(c.a < c.b, c.lt);
        EXPECT_EQ(c.a <= c.b, c.le);
        EXPECT_EQ(c.a > c.b, c.gt);
        EXPECT_EQ(c.a >= c.b, c.ge);
    }
}

TEST(ValueTest, Defaults)
{
    // Defaults are not all zero: alpha starts at 1 and matrices at identity. A sized list is
    // filled with its element's default, and an untyped one with empty elements, so two of them
    // print as a lone comma. Void again loses its modifier.
    const std::pair<Type, std::string> cases[] = {
        {Type(KindFloat4), "float4(0,0,0,0)"},
        {Type(KindColorRGBA), "ColorRGBA(0,0,0,1)"},
        {Type(KindMatrix4f), "Matrix4f(float4(1,0,0,0),float4(0,1,0,0),float4(0,0,1,0),float4(0,0,0,1))"},
        {Type(KindTransform), "Transform(Matrix3f(float3(1,0,0),float3(0,1,0),float3(0,0,1)),float3(0,0,0))"},
        {Type(KindFloat, ModifierUniform), "uniform float(0)"},
        {Type(KindVoid, ModifierUniform), "void(void)"},
        {Type::makeList(Type(KindColorRGBA), 3), "list<ColorRGBA>[3](ColorRGBA(0,0,0,1),ColorRGBA(0,0,0,1),ColorRGBA(0,0,0,1))"},
        {Type::makeList(Type(KindFloat), 0), "list<float>[0]()"},
        {Type::makeList(Type(), 2), "list[2](,)"},
        {Type::makeList(Type(KindBool), 2), "list<bool>[2](false,false)"},
        {Type(KindList), "list()"},
        {Type::fromMatrixDesc(std::make_shared<MatrixDesc>(Type(KindFloat), 2, 3)),
         "matrix<float>[2][3](float(0),float(0),float(0),float(0),float(0),float(0))"},
        {Type(KindSpotColor), "SpotColor(0,0,0)"},
        {Type(KindString), "string(\"\")"},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(Value::makeDefault(type).toTypedString(), text);

    // Types with no default yield an empty Value instead of a partial one. Lists of void, of lists
    // and of enums are among them, as is a negative size. The last matrix would need 4294967296 *
    // 4294967296 = 2^64 elements, one more than the largest 64-bit count.
    for (const Type& none : {Type(), Type(40), Type(KindCustom), Type::makeList(Type(KindVoid), 2),
                             Type::makeList(Type::makeList(Type(KindInt), 1), 2),
                             Type::makeList(Type::fromEnumDesc(std::make_shared<EnumDesc>("E")), 2),
                             Type::fromString("list<float>[-1]"),
                             Type::fromString("matrix<float>[4294967296][4294967296]")})
        EXPECT_TRUE(Value::makeDefault(none).isEmpty()) << none.toString();

    // A list of 33 bools packs them; equal lists compare equal.
    const Value bits = Value(Value::makeListData(Type::makeList(Type(KindBool), 33), true));
    // The storage is a real std::vector<bool>, so its elements have no addressable bool. With 33
    // flags the last storage word is only partly used, and equality must not depend on the spare
    // bits.
    EXPECT_EQ(bits.getPtr<std::vector<bool>>()->size(), 33u);
    EXPECT_EQ(bits, Value(Value::makeListData(Type::makeList(Type(KindBool), 33), true)));
}

TEST(ValueTest, ListEquality)
{
    const Type sized = Type::makeList(Type(KindFloat), 3);
    const Type unsized = Type::makeList(Type(KindFloat), 0);
    // The vector's length is not forced to match the size in the type, which lets the checks below
    // vary the two separately.
    auto list = [](const Type& t, std::vector<float> v) { return Value(makeListData(v, t)); };
    // Elements are compared one by one with the rules for single floats: signed zeros match, and
    // one NaN makes the whole list unequal.
    EXPECT_EQ(list(sized, {1, -0.0f, 3}), list(sized, {1, 0.0f, 3}));
    EXPECT_NE(list(sized, {1, kNaN, 3}), list(sized, {1, kNaN, 3}));
    EXPECT_NE(list(sized, {1, 2}), list(sized, {1, 2, 3}));
    // The same three numbers differ here because the declared size, 3 against 0, belongs to the
    // type.
    EXPECT_NE(list(sized, {1, 2, 3}), list(unsized, {1, 2, 3}));
    auto untyped = Type::makeList(Type(), 5);
    EXPECT_EQ(Value::makeDefault(untyped), Value::makeDefault(untyped));
    // Element classes differ even when the type records agree.
    const Type bare(KindList);
    EXPECT_NE(Value(makeListData(std::vector<Enum>{}, bare)), Value(makeListData(std::vector<Struct>{}, bare)));
}

TEST(ValueTest, EnumEntries)
{
    // Index and value differ on purpose: High is index 1 with value 5. None holds an empty Value
    // and Uniform a 7 with a modifier, to separate lookup by value from reading the current entry.
    auto mode = enumOf("Mode", {{"Low", Value(0)}, {"High", Value(5)}, {"None", Value()},
                                {"Uniform", withModifier(7, ModifierUniform)}});
    Enum e(mode, 5);
    EXPECT_EQ(e.index, 1);
    EXPECT_EQ(e.getName(), "High");
    EXPECT_EQ(e.getIntValue(), 5);
    // A value without an entry, or a missing description, leaves the index at -1. Use getIndex to
    // test for this, since it reports nothing for such an index.
    EXPECT_EQ(Enum(mode, 9).index, -1);
    EXPECT_FALSE(Enum(mode, 9).getIndex());
    EXPECT_EQ(Enum(nullptr, 0).index, -1);
    // An empty Value is a legitimate key: it finds the entry that holds an empty one.
    EXPECT_EQ(Enum(mode, Value()).index, 2);
    // A failed set leaves the old selection in place.
    EXPECT_FALSE(e.setIntValue(8));
    EXPECT_EQ(e.index, 1);
    EXPECT_FALSE(e.setIntValue(7)); // only a plain int matches
    // Setting the index directly skips the lookup, and reading then ignores the modifier. So 7 can
    // be read from this entry although searching for 7 does not find it.
    e.index = 3;
    EXPECT_EQ(e.getIntValue(), 7);

    // Equal when the current entries hold equal values, whatever the positions.
    auto other = enumOf("Mode", {{"High", Value(5)}});
    EXPECT_EQ(Value(Enum(mode, 5)), Value(Enum(other, 5)));
    EXPECT_NE(Value(Enum(mode, 5)), Value(Enum(enumOf("Other", {{"High", Value(5)}}), 5)));
    // Without a description there is no current entry to compare, so equality is false even
    // against itself.
    const Enum undescribed;
    EXPECT_FALSE(undescribed == undescribed);

    Value holder(Enum(mode, 0));
    EXPECT_TRUE(holder.setEnumIntValue(5));
    EXPECT_EQ(holder.getPtr<Enum>()->index, 1);
    EXPECT_FALSE(Value(3).setEnumIntValue(5));

    const Value emptyDefault = Value::makeDefault(Type::fromEnumDesc(std::make_shared<EnumDesc>("Empty")));
    // The default index is 0 even when the description has no entries. The accessors check the
    // range, so they report nothing and an empty value.
    EXPECT_EQ(emptyDefault.getPtr<Enum>()->index, 0);
    EXPECT_FALSE(emptyDefault.getPtr<Enum>()->getIndex());
    EXPECT_TRUE(emptyDefault.getPtr<Enum>()->getValue().isEmpty());

    EXPECT_EQ(mode->getEntryName(5), "High");
    EXPECT_EQ(mode->getIntValue("Low"), 0);
    EXPECT_FALSE(mode->getIntValue("None"));
    EXPECT_TRUE(mode->hasValue(0));
    // Lookups on the description follow the same plain-int rule as Enum, so the uniform 7 is not
    // found.
    EXPECT_FALSE(mode->hasValue(7));
    EXPECT_EQ(mode->getFirstIntValue(), 0);
    auto floats = enumOf("F", {{"A", Value(1.5f)}});
    EXPECT_FALSE(floats->getFirstIntValue());
    EXPECT_EQ(floats->getEntryType(), Type(KindFloat));
    EXPECT_EQ(std::make_shared<EnumDesc>("E")->getEntryType().kind, KindNone);
}

TEST(ValueTest, StructMembersAreSharedBetweenCopies)
{
    auto inner = std::make_shared<StructDesc>("Inner");
    inner->addMember(std::make_shared<StructDesc::Member>("b", Type(KindFloat), nullptr));
    // This object is given to member d as its default. Members without one get the default of
    // their type, and n, which has no type, ends up with a null value.
    auto shared = std::make_shared<Value>(7);
    auto outer = std::make_shared<StructDesc>("Outer");
    outer->addMember(std::make_shared<StructDesc::Member>("a", Type::fromStructDesc(inner), nullptr));
    outer->addMember(std::make_shared<StructDesc::Member>("c", Type(KindFloat), nullptr));
    outer->addMember(std::make_shared<StructDesc::Member>("d", Type(KindInt), shared));
    outer->addMember(std::make_shared<StructDesc::Member>("n", Type(), nullptr));

    Value value = Value::makeDefault(Type::fromStructDesc(outer));
    Struct& s = *value.getPtr<Struct>();
    // The new struct points at the description's own default object and not at a copy of it, so
    // writing through this pointer would alter the description.
    EXPECT_EQ(s.findMember("d")->value, shared);
    EXPECT_EQ(s.findMember("n")->value, nullptr);

    const Value clone = value;
    // The dotted path walks from a into the inner struct and sets b there. The clone sees 2.5 too,
    // because copying a struct shares its nested values; compare Matrix, which clones.
    EXPECT_TRUE(value.setStructMemberValue("a.b", Value(2.5f)));
    EXPECT_EQ(*clone.getPtr<Struct>()->findMember("a")->value->getPtr<Struct>()->findMember("b")->value, Value(2.5f));
    // Setting a member gives it another value object instead of writing into the current one,
    // which is what protects the shared default.
    EXPECT_TRUE(s.setMemberValue("d", Value(9)));
    EXPECT_EQ(*shared, Value(7)); // the description's default keeps its own value
    // The new value must match the member's type, modifier included. The refusals after it cover
    // descending into an int, empty path parts and unknown names.
    EXPECT_FALSE(s.setMemberValue("c", withModifier(1.0f, ModifierUniform)));
    EXPECT_FALSE(s.setMemberValue("d.x", Value(1)));
    EXPECT_FALSE(s.setMemberValue("", Value(1)));
    EXPECT_FALSE(s.setMemberValue("a..b", Value(1.0f)));
    EXPECT_FALSE(s.setMemberValue("missing", Value(1)));
    EXPECT_FALSE(Value(1).setStructMemberValue("a", Value(1)));
    // A member the struct already has is refused, as is a null one.
    EXPECT_FALSE(s.addMember(outer->members[0]));
    EXPECT_FALSE(s.addMember(nullptr));

    // Members compare by value; two structs of one description with empty members are equal.
    auto empty = std::make_shared<StructDesc>("E");
    empty->addMember(std::make_shared<StructDesc::Member>("x", Type(), nullptr));
    EXPECT_EQ(Value(Struct(empty)), Value(Struct(empty)));
}

TEST(ValueTest, MatrixElementsAreCloned)
{
    auto desc = std::make_shared<MatrixDesc>(Type(KindInt), 2, 3);
    Matrix m(desc);
    ASSERT_EQ(m.elementCount(), 6u);
    EXPECT_TRUE(m.setValue(1, 2, Value(5).data()));
    // Elements are stored row by row: row 1, column 2 of a matrix with three columns is 1*3+2 = 5.
    EXPECT_EQ(m.values[5], Value(5));
    // Two rows allow only 0 and 1, so row 2 is rejected.
    EXPECT_FALSE(m.setValue(2, 0, Value(5).data()));
    const Value original(m);
    Value copy = original;
    // The copy has its own elements, so the original keeps its 0.
    copy.getPtr<Matrix>()->setValue(0, 0, Value(1).data());
    EXPECT_NE(copy, original);
    EXPECT_EQ(*original.getPtr<Matrix>()->values[0].getPtr<int>(), 0);
    // Null data empties an element, which is not the same as resetting it to the default 0.
    copy.getPtr<Matrix>()->setValue(0, 0, nullptr);
    EXPECT_TRUE(copy.getPtr<Matrix>()->values[0].isEmpty());
    EXPECT_NE(copy, original);
}

TEST(ValueTest, ExtremesAndLimits)
{
    EXPECT_EQ(maxValue(Value(3), Value(7)), Value(7));
    // Components are chosen separately: 0 replaces 1, but 2 does not replace the NaN since
    // comparing with NaN is false. The first argument therefore wins when the pair is unordered,
    // and swapping the arguments can change the result.
    EXPECT_EQ(minValue(Value(ValueTypes::Float2{1, kNaN}), Value(ValueTypes::Float2{0, 2})).toTypedString(),
              "float2(0,nan)");
    // The result has the plain type even when both inputs are uniform.
    EXPECT_EQ(maxValue(withModifier(1.0f, ModifierUniform), withModifier(2.0f, ModifierUniform)), Value(2.0f));
    // Colours are combined per channel, so a pair that operator< leaves unordered still has a
    // maximum.
    EXPECT_EQ(maxValue(Value(ColorRGBA(1, 5, 0, 1)), Value(ColorRGBA(2, 3, 0, 0))), Value(ColorRGBA(2, 5, 0, 1)));
    // Kinds without extremes, empty inputs and mismatched types give an empty Value, so check the
    // result before use.
    EXPECT_TRUE(maxValue(Value(std::string("a")), Value(std::string("b"))).isEmpty());
    EXPECT_TRUE(maxValue(Value(), Value(1)).isEmpty());
    EXPECT_TRUE(maxValue(Value(1), Value(1.0f)).isEmpty());

    // Lowest and limits-min part ways for floating point: lowest is the most negative number,
    // limits-min the smallest positive normal one. For int both are -2147483648. Modifiers are
    // dropped here too.
    const std::pair<Value, std::string> cases[] = {
        {Value::makeHighest(Type(KindUInt3)), "uint3(4294967295,4294967295,4294967295)"},
        {Value::makeLowest(Type(KindUInt3)), "uint3(0,0,0)"},
        {Value::makeLowest(Type(KindInt)), "int(-2147483648)"},
        {Value::makeDefaultSoftMax(Type(KindFloat4)), "float4(1,1,1,1)"},
        {Value::makeDefaultSoftMax(Type(KindInt2)), "int2(10,10)"},
        {Value::makeLowest(Type(KindDouble, ModifierUniform)), "double(-1.79769313486231571e+308)"},
        {Value::makeLimitsMin(Type(KindFloat)), "float(1.17549435e-38)"},
        {Value::makeLimitsMin(Type(KindInt)), "int(-2147483648)"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value.toTypedString(), text);
    for (std::int32_t kind : {KindBool, KindColorRGB, KindString, KindEnum, KindList})
        EXPECT_TRUE(Value::makeHighest(Type(kind)).isEmpty());
}

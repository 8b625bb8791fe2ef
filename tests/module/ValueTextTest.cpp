/*
 * These tests fix the text form of a Value in both directions: what is written for each kind, what
 * the reader accepts, and that the two agree. Reading takes a text and a fallback type, and
 * reports success through a flag; when it fails, the returned Value must be empty. Small builders
 * make the enum, struct and list values the tests share. Exact tables come first, then broken and
 * truncated texts held only to that failure rule, and last a round trip over the supported kinds.
 */
#include "module/CompoundValues.h"
#include "module/CustomMetaProviders.h"
#include "module/TypeMeta.h"
#include "module/ValueText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Zelk::Module;

namespace {

// Values 0 and 3 sit at indexes 0 and 1, so a reader that confused the two would be caught by the
// text 3.
std::shared_ptr<EnumDesc> modeEnum()
{
    auto desc = std::make_shared<EnumDesc>("Mode");
    desc->addEntry("Off", 0);
    desc->addEntry("On", 3);
    return desc;
}

// Neither member has a default of its own, so a new struct starts with int 0 and an empty string.
std::shared_ptr<StructDesc> paramsStruct()
{
    auto desc = std::make_shared<StructDesc>("Params");
    desc->addMember(std::make_shared<StructDesc::Member>("a", Type(KindInt), nullptr));
    desc->addMember(std::make_shared<StructDesc::Member>("b", Type(KindString), nullptr));
    return desc;
}

Value listOf(const Type& element, std::uint64_t n)
{
    return Value(Value::Data::create(Type::makeList(element, n)));
}

// The length goes into the type as well, since equality and the text both use the declared size.
template<class E>
Value listValue(const Type& element, std::vector<E> elements)
{
    const std::uint64_t n = elements.size();
    return Value(makeListData(elements, Type::makeList(element, n)));
}

// The true argument asks for quotes around strings, the form that the round trip relies on. The
// null flag means success is not reported.
std::string typed(const Value& v) { return v.toTypedString(nullptr, true); }

} // namespace

TEST(ValueTextTest, WritesEachKindsForm)
{
    auto mode = modeEnum();
    auto stringEnum = std::make_shared<EnumDesc>("Names");
    stringEnum->addEntry("x", Value(std::string("ex")));
    Struct params(paramsStruct());
    // With its value gone, b is written as a bare name without an equals sign.
    params.members[1]->value.reset();
    SpotColor unnamed;
    // Only the name and colour are set. With the leading number left at its default the text holds
    // just the colour, and the name is lost.
    unnamed.name = "lost";
    unnamed.color = ColorRGB(1, 0, 0);

    // Floats get nine significant digits, enough to restore the same float, which is why 0.1f
    // shows as 0.100000001; the largest float carries one more. Quotes inside a string are not
    // escaped. An enum writes the value of its entry, not the index or name, and one without a
    // matching entry leaves the brackets empty.
    const std::pair<Value, std::string> cases[] = {
        {Value(ValueTypes::Float3{1, 0.5f, 2}), "float3(1,0.5,2)"},
        {Value(0.1f), "float(0.100000001)"},
        {Value(0.1), "double(0.100000000000000006)"},
        {Value(std::numeric_limits<float>::max()), "float(3.402823466e+38)"},
        {Value(-7), "int(-7)"},
        {Value(4294967295u), "uint(4294967295)"},
        {Value(unnamed), "SpotColor(1,0,0)"},
        {Value(std::string("say \"hi\"")), "string(\"say \"hi\"\")"},
        {Value(Enum(mode, 3)), "enum{Mode}(3)"},
        {Value(Enum(stringEnum, Value(std::string("ex")))), "enum{Names}(string(\"ex\"))"},
        {Value(Enum(mode, 9)), "enum{Mode}()"},
        {Value(params), "struct{Params}(a=int(0),b)"},
        {Value(Transform()), "Transform(Matrix3f(float3(1,0,0),float3(0,1,0),float3(0,0,1)),float3(0,0,0))"},
        {listValue<int>(Type(KindInt), {1, 2, 3}), "list<int>[3](1,2,3)"},
        {listValue<ValueTypes::Float2>(Type(KindFloat2), {{1, 2}, {3, 4}}), "list<float2>[2](float2(1,2),float2(3,4))"},
        {listValue<std::string>(Type(KindString), {"a", "b"}), "list<string>[2](\"a\",\"b\")"},
        {listOf(Type(KindInt), 0), "list<int>[0]()"},
        {Value(Value::Data::create(Type(KindVoid))), "void(void)"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(typed(value), text);

    bool ok = true;
    // An empty Value has no text form: the result is an empty string and the flag is cleared,
    // which sets it apart from a real value.
    EXPECT_EQ(Value().toTypedString(&ok, true), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(Value(std::string("x")).toTypedString(&ok, false), "string(x)");
    EXPECT_TRUE(ok);
}

// A type named in the text wins over the caller's, so float3(1,2,3) stays a float3 when an int was
// asked for. That also explains ColorRGB(1,0,0),0.5 read as ColorRGBA: the leading name decides,
// and the rest is ignored. An unknown outer name is skipped if a typed value stands inside it, as
// in bogus(int(4)).
TEST(ValueTextTest, ReadsTextsWithTheirOwnOrTheCallersType)
{
    // Numbers are read leniently at the end but strictly in range: 42abc gives 42, while
    // 2147483648 is one past the largest int and fails. For unsigned, -1 wraps to 4294967295.
    // Bools take true or 0 but not True or yes. Component counts must match exactly, so a trailing
    // comma fails.
    struct Case {
        const char* text;
        // Used when the text names no type of its own; an empty type here means the text must
        // supply one.
        Type fallback;
        const char* expected; // typed text of the value read; nullptr: the read fails
    } cases[] = {
        {"float3(1, 2, 3)", Type(), "float3(1,2,3)"},
        {"1,2,3", Type(KindFloat3), "float3(1,2,3)"},
        {"1,2,3", Type(KindInt3), "int3(1,2,3)"},
        {"float3(1,2,3)", Type(KindInt), "float3(1,2,3)"},
        {"uniform float3(1,2,3)", Type(), "float3(1,2,3)"},
        {"1,2", Type(KindFloat3), nullptr},
        {"1,2,3,", Type(KindFloat3), nullptr},
        {"true", Type(KindBool), "bool(true)"},
        {"0", Type(KindBool), "bool(false)"},
        {"True", Type(KindBool), nullptr},
        {"yes", Type(KindBool), nullptr},
        {" 42abc", Type(KindInt), "int(42)"},
        {"2147483648", Type(KindInt), nullptr},
        {"-1", Type(KindUInt), "uint(4294967295)"},
        {"1e39", Type(KindFloat), nullptr},
        {"\"x\"", Type(KindString), "string(\"x\")"},
        {"\"", Type(KindString), "string(\"\")"},
        {"f(x)", Type(KindString), "string(\"x\")"},
        {"a(b", Type(KindString), nullptr},
        {"ColorRGBA(ColorRGB(1,0,0),0.5)", Type(), "ColorRGBA(1,0,0,0.5)"},
        {"1,0,0,0.5", Type(KindColorRGBA), "ColorRGBA(1,0,0,0.5)"},
        {"ColorRGBA(float3(1,0,0),0.5)", Type(), nullptr},
        {"ColorRGB(1,0,0),0.5", Type(KindColorRGBA), "ColorRGB(1,0,0)"},
        {"7|ink|1,0,0", Type(KindSpotColor), "SpotColor(7|ink|1,0,0)"},
        {"ink|1,0,0", Type(KindSpotColor), nullptr},
        {"1,2,3,4,5,6,7,8,9", Type(KindMatrix3f), nullptr},
        {"Matrix3f(float3(1,2,3),float3(4,5,6),int3(7,8,9))", Type(), nullptr},
        {"Plugin()", Type(), "Plugin()"},
        {"Plugin(x)", Type(), nullptr},
        {"list<int>[3]()", Type(), "list<int>[3]()"},
        {"list<int>[3](1,2,3,4)", Type(), "list<int>[3](1,2,3,4)"},
        {"list<float>[1]( )", Type(), nullptr},
        {"list<float2>[1](int2(1,2))", Type(), nullptr},
        {"list<float>[1](float(1))", Type(), nullptr},
        {"list<float3>[2](float3(1,2,3),float3(4,5,6))", Type(), "list<float3>[2](float3(1,2,3),float3(4,5,6))"},
        {"struct{S}(x,y=bogus,z=int(2))", Type(), "struct{S}(z=int(2))"},
        {"matrix<int>[1][2](int(5),nonsense)", Type(), "matrix<int>[1][2](int(5),int(0))"},
        {"matrix<int>[1][2](int(5))", Type(), nullptr},
        {"bogus(int(4))", Type(), "int(4)"},
        {"bogus(4)", Type(), nullptr},
        {"void", Type(KindVoid), "void(void)"},
        {"", Type(KindInt), nullptr},
    };
    for (const Case& c : cases) {
        bool ok = false;
        // Compound kinds differ in how much they forgive. A list may hold more or fewer elements
        // than its type says, but one bad element fails it. A struct drops members it cannot read.
        // A matrix keeps the default for an unreadable element, yet needs the right count: two for
        // [1][2].
        const Value v = Value::fromString(c.text, c.fallback, &ok);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ok, c.expected != nullptr);
        // A failed read must give an empty Value, whose typed text is the empty string.
        EXPECT_EQ(typed(v), c.expected ? c.expected : "");
    }
}

TEST(ValueTextTest, ReadsEnumsByEntryValueWithTheCallersEntries)
{
    const Type mode = Type::fromEnumDesc(modeEnum());
    bool ok = false;
    const Value on = Value::fromString("enum{Mode}(3)", mode, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(on.getPtr<Enum>()->index, 1);
    const Value none = Value::fromString("7", mode, &ok);
    // A number matching no entry still reads successfully, with index -1. Callers that need a
    // valid entry have to check the index as well as the flag.
    EXPECT_TRUE(ok);
    EXPECT_EQ(none.getPtr<Enum>()->index, -1);
    // The type text names the enum but carries no entries to match against.
    Value::fromString("enum{Mode}(3)", Type(), &ok);
    EXPECT_FALSE(ok);
}

TEST(ValueTextTest, MalformedTextFailsCleanly)
{
    std::string deepList;
    std::string deepType;
    // Nesting 20000 levels deep would exhaust the stack of a reader that recursed without a limit.
    // One text nests values, the other nests type names.
    for (int i = 0; i < 20000; ++i) {
        deepList += "list[1](";
        deepType += "list<";
    }
    deepList += std::string(20000, ')');
    deepType += "float" + std::string(20000, '>') + "[1](1)";
    // Unbalanced brackets, wrong counts, huge sizes and unknown names are mixed here. The last
    // text is given its length, 6, so that the null inside the brackets is kept instead of ending
    // the string.
    const std::string texts[] = {
        "(", ")", "((((", "))))", "float3(", "float3(1,2", "float3((1,2,3)", "float3(1,2,3))", ",,,",
        "list<float>[3](1,2,x)", "list[2](int(1),float(", "enum{E}(", "struct{S}(a=int(1)", "struct{S}()",
        "matrix<float>[2][2](float(1))", "matrix<float>[4294967296][4294967296](float(1))",
        "matrix<float>[0][0](float(1))", "list<float>[18446744073709551615](1)", "SpotColor(||||)",
        "SpotColor(1|a|b|c)", "Transform(Matrix3f(float3(1,2,3)),float3(1,2,3))", "ColorRGBA(ColorRGB(1,0),0.5)",
        "string", "\"unterminated(", "list[1](string(\"a,b)", "custom{Nobody}(x)", "void(x)", deepList, deepType,
        std::string("int(\0)", 6),
    };
    for (const std::string& text : texts) {
        // The same text takes different routes with no type, a fixed-size type and an untyped
        // list, so each one is tried with all three.
        for (const Type& fallback : {Type(), Type(KindFloat3), Type::makeList(Type(), 2)}) {
            bool ok = true;
            const Value v = Value::fromString(text, fallback, &ok);
            SCOPED_TRACE(text.substr(0, 60));
            // Success is allowed, since some of these texts may be readable under one of the
            // fallbacks. What is checked is that a failure leaves no half-read value behind.
            if (!ok) {
                EXPECT_TRUE(v.isEmpty());
            }
        }
    }
    bool ok = true;
    EXPECT_TRUE(Value::fromString(deepList, Type(), &ok).isEmpty());
    EXPECT_FALSE(ok);
    // Cutting at the bracket leaves only the nested type name, so the depth limit is checked in
    // the type reader by itself.
    EXPECT_EQ(Type::fromString(deepType.substr(0, deepType.find('['))).kind, KindNone);
}

// Both halves of each cut are read, so the reader meets texts that stop early and texts that start
// in the middle. ColorRGBA(ColorRGB(1,0,0),0.5) has 30 characters, which gives 31 cuts, 62 pieces
// and, with three fallbacks, 186 reads.
TEST(ValueTextTest, EveryCutOfValidTextReadsOrFailsCleanly)
{
    const Type fallbacks[] = {Type(), Type::fromEnumDesc(modeEnum()), Type::fromStructDesc(paramsStruct())};
    const std::string texts[] = {
        "list<enum{Mode}>[2](enum{Mode}(3),enum{Mode}(0))",
        "struct{Params}(a=int(-4),b=string(\"with, comma\"))",
        "matrix<double>[2][1](double(0.1),double(2))",
        "Transform(Matrix3f(float3(1,0,0),float3(0,1,0),float3(0,0,1)),float3(0,0,0))",
        "list[3](int(3),list<float>[1](1.5),)",
        "ColorRGBA(ColorRGB(1,0,0),0.5)",
        "SpotColor(7|ink|0.100000001,0.200000003,0.300000012)",
    };
    for (const std::string& text : texts) {
        // The limit is inclusive so that the whole text and the empty text are both among the
        // pieces.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            for (const std::string& piece : {text.substr(0, cut), text.substr(cut)}) {
                for (const Type& fallback : fallbacks) {
                    bool ok = true;
                    const Value v = Value::fromString(piece, fallback, &ok);
                    if (!ok) {
                        EXPECT_TRUE(v.isEmpty()) << piece;
                    }
                }
            }
        }
    }
}

TEST(ValueTextTest, WrittenTextReadsBackEqualForEveryKind)
{
    // Must come before the custom value is made and read back, because both steps need a provider
    // for the type's name.
    registerOpaqueMetaProvider("RoundTrip");
    auto mode = modeEnum();
    auto params = paramsStruct();
    Struct filled(params);
    filled.setMemberValue("a", Value(-4));
    // The comma inside the quotes must not be taken for the one that separates members.
    filled.setMemberValue("b", Value(std::string("with, comma")));
    auto matrixDesc = std::make_shared<MatrixDesc>(Type(KindDouble), 2, 3);
    Matrix matrix(matrixDesc);
    matrix.setValue(1, 2, Value(0.1).data());
    SpotColor spot{7, "ink", ColorRGB(0.1f, 0.2f, 0.3f)};
    Matrix4d m4d;
    // This number is far below what a float can hold, so passing through float on the way would
    // turn it into 0.
    m4d.m[3] = 1e-300;
    Value custom = Value::makeDefault(makeOpaqueType("RoundTrip"));
    // The text is loaded into an existing custom value, which is why a default is made first.
    custom.customFromString("opaque text");
    std::vector<Value> untyped;
    untyped.emplace_back(3);
    untyped.push_back(listValue<float>(Type(KindFloat), {1.5f}));
    // An empty last element writes nothing after the final comma. The reader must count that gap
    // as an element, or the list would come back with two instead of three.
    untyped.emplace_back();

    // The picks aim at places where text loses information: the int minimum, the largest float, a
    // subnormal, and strings holding commas or brackets. The minimum is written as a subtraction
    // because 2147483648 does not fit an int.
    const Value values[] = {
        Value(Value::Data::create(Type(KindVoid))),
        Value(true), Value(ValueTypes::Bool2{true, false}), Value(ValueTypes::Bool3{}), Value(ValueTypes::Bool4{true, true, false, true}),
        Value(-2147483647 - 1), Value(ValueTypes::Int2{1, -2}), Value(ValueTypes::Int3{3, 4, 5}), Value(ValueTypes::Int4{6, 7, 8, 9}),
        Value(4294967295u), Value(ValueTypes::UInt2{1, 2}), Value(ValueTypes::UInt3{3, 4, 5}), Value(ValueTypes::UInt4{6, 7, 8, 9}),
        Value(0.1f), Value(ValueTypes::Float2{std::numeric_limits<float>::max(), -0.0f}),
        Value(ValueTypes::Float3{1e-40f, 3.14159265f, -2.5f}), Value(ValueTypes::Float4{1, 2, 3, 4}),
        Value(0.1), Value(ValueTypes::Double2{1e300, -1e-300}), Value(ValueTypes::Double3{1, 2, 3}),
        Value(ValueTypes::Double4{0.1, 0.2, 0.3, 0.4}),
        Value(ColorRGB(0.1f, 0.5f, 1)), Value(ColorRGBA(0.25f, 0.5f, 0.75f, 0.3f)), Value(spot),
        Value(Matrix3f(ValueTypes::Float3{0.1f, 0.2f, 0.3f})), Value(Matrix4f(2.5f)), Value(m4d),
        Value(Transform(Matrix3f(0.5f), {1, 2, 3})), Value(std::string("text, with (brackets)")),
        Value(Value::Data::create(Type(KindPlugin))),
        listValue<float>(Type(KindFloat), {0.1f, 2, -3}), listValue<bool>(Type(KindBool), {true, false, true}),
        listValue<std::string>(Type(KindString), {"a,b", "", "c"}),
        listValue<ColorRGBA>(Type(KindColorRGBA), {ColorRGBA(1, 0, 0, 1)}),
        listValue<Matrix3f>(Type(KindMatrix3f), {Matrix3f()}), listValue<Value>(Type(), untyped),
        listValue<Enum>(Type::fromEnumDesc(mode), {Enum(mode, 3), Enum(mode, 0)}),
        listValue<Struct>(Type::fromStructDesc(params), {filled}),
        Value(Enum(mode, 3)), Value(filled), Value(matrix), custom,
    };
    for (const Value& value : values) {
        const std::string text = typed(value);
        bool ok = false;
        // The value's own type is passed because the text of an enum or struct names its
        // description but does not carry it. Without it the enum could not be matched to an entry.
        const Value read = Value::fromString(text, value.getType(), &ok);
        SCOPED_TRACE(text);
        EXPECT_TRUE(ok);
        EXPECT_EQ(read, value);
        // Comparing the text as well catches what equality lets through, such as -0 read back as
        // 0.
        EXPECT_EQ(typed(read), text);
    }
}

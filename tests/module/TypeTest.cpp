/*
 * Exercises module types from several sides: writing them as text, reading them back, comparing
 * them, looking them up in a list, deriving them from QLM flags and giving custom kinds a value.
 * The text form ties the tests together, since reading, lookup and the expected results all rely
 * on it. Custom type names are registered through free functions and nothing here unregisters
 * them, so the tests use separate names, and "Unknown" and "NotRegistered" have to stay
 * unregistered.
 */
#include "module/CustomMetaProviders.h"
#include "module/PluginDesc.h"
#include "module/QlmTypeFlags.h"
#include "module/TypeList.h"
#include "module/TypeMeta.h"

#include <gtest/gtest.h>

using namespace Zelk::Module;

namespace {

// Each call builds a separate description without entries, so two calls with one name share the
// name but not the object. The equality and lookup tests depend on that.
std::shared_ptr<EnumDesc> enumNamed(const std::string& name) { return std::make_shared<EnumDesc>(name); }

} // namespace

TEST(TypeTest, KindNames)
{
    EXPECT_STREQ(Type::kindName(KindPlugin), "Plugin");
    EXPECT_STREQ(Type::kindName(KindColorRGBA), "ColorRGBA");
    // Zero and the values just outside the range on either side have an empty name instead of
    // failing.
    for (int kind : {0, 36, -1})
        EXPECT_STREQ(Type::kindName(kind), "");
    // The loop starts at 1 because kind 0 has no name to read back. Two kinds sharing a name would
    // fail here, as one name can only lead back to one kind.
    for (int kind = 1; kind < KindCount; ++kind)
        EXPECT_EQ(Type::kindFromName(Type::kindName(kind)), kind);
    EXPECT_EQ(Type::kindFromName("Void"), KindNone);
    EXPECT_EQ(Type::kindFromName(""), KindNone);
    EXPECT_TRUE(Type::isBasicKind(KindString));
    EXPECT_FALSE(Type::isBasicKind(KindPlugin));
    EXPECT_FALSE(Type::isBasicKind(KindNone));
}

TEST(TypeTest, TextForm)
{
    const Type float3List = Type::makeList(Type(KindFloat), 2);
    // The modifier is set on the finished list, so it belongs to the list and not to its int
    // elements, and is written in front of "list".
    Type varyingList = Type::makeList(Type(KindInt), 4);
    varyingList.modifier = ModifierVarying;
    // The modifier is a prefix written on its own, which is why a type with no kind still gives
    // "varying " with the trailing space. A list without an element type drops the angle brackets,
    // and a plugin type is written as its bare name with no kind around it.
    const std::pair<Type, std::string> cases[] = {
        {Type(KindFloat), "float"},
        {Type(KindFloat3, ModifierUniform), "uniform float3"},
        {Type::makeList(Type(KindFloat), 4), "list<float>[4]"},
        {Type::makeList(Type(KindColorRGB), 0), "list<ColorRGB>[0]"},
        {Type::makeList(Type(), 3), "list[3]"},
        {Type::makeList(float3List, 3), "list<list<float>[2]>[3]"},
        {varyingList, "varying list<int>[4]"},
        {Type::fromEnumDesc(enumNamed("Mode")), "enum{Mode}"},
        {Type::fromEnumDesc(enumNamed("Mode"), ModifierUniform), "uniform enum{Mode}"},
        {Type::fromMatrixDesc(std::make_shared<MatrixDesc>(Type(KindFloat), 3, 4)), "matrix<float>[3][4]"},
        {makeOpaqueType("Name"), "custom{Name}"},
        {Type::fromPluginDesc(std::make_shared<PluginDesc>("::m::node", "compnode")), "::m::node"},
        {Type(), ""},
        {Type(KindNone, ModifierVarying), "varying "},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(type.toString(), text);
}

TEST(TypeTest, ReadingTypeText)
{
    // This has to run before the rows are read: "custom{Registered}" finds its meta, while
    // "custom{Unknown}" keeps the kind but has no meta and is written back as plain "custom".
    registerOpaqueMetaProvider("Registered");
    // Modifiers match exactly: "Uniform float" loses its modifier, and with two spaces "uniform"
    // is taken but " float" names no kind. A list size is read up to the first character that is
    // not a digit, so "[7abc]" gives 7 and "[x]" gives no type. "[-1]" wraps to 2^64 - 1, while
    // 2^64 itself is refused. Nested lists can be written but not read back.
    struct Case {
        const char* text;
        int kind;
        int modifier;
        const char* written; // toString of the type read
    } cases[] = {
        {"float", KindFloat, 0, "float"},
        {"uniform float3", KindFloat3, 1, "uniform float3"},
        {"Uniform float", KindFloat, 0, "float"},
        {"uniform", KindNone, 0, ""},
        {"uniform  float", KindNone, 1, "uniform "},
        {"", KindNone, 0, ""},
        {"float[3]", KindFloat, 0, "float"},
        {"list<float>[3]", KindList, 0, "list<float>[3]"},
        {"list<float>[]", KindList, 0, "list<float>[0]"},
        {"list[3]", KindList, 0, "list[3]"},
        {"list<float>", KindNone, 0, ""},
        {"list<float>[3][4]", KindNone, 0, ""},
        {"list<float>[x]", KindNone, 0, ""},
        {"list<float>[3][x]", KindList, 0, "list<float>[3]"},
        {"list<float>[7abc]", KindList, 0, "list<float>[7]"},
        {"list<float>[-1]", KindList, 0, "list<float>[18446744073709551615]"},
        {"list<float>[18446744073709551616]", KindNone, 0, ""},
        {"list<bogus>[3]", KindNone, 0, ""},
        {"uniform list<float>[3]", KindList, 1, "uniform list<float>[3]"},
        {"list<list<float>[2]>[3]", KindNone, 0, ""},
        {"list<enum{Mode}>[2]", KindList, 0, "list<enum{Mode}>[2]"},
        {"matrix<float>[3][4]", KindMatrix, 0, "matrix<float>[3][4]"},
        {"matrix<float>[3]", KindNone, 0, ""},
        {"matrix[3][3]", KindNone, 0, ""},
        {"enum{Mode}", KindEnum, 0, "enum{Mode}"},
        {"enum{My Mode}", KindEnum, 0, "enum{My Mode}"},
        {"uniform enum{My Mode}", KindEnum, 1, "uniform enum{My Mode}"},
        {"enum{}", KindEnum, 0, "enum"},
        {"enum{Mode", KindEnum, 0, "enum{Mode}"},
        {"enum", KindNone, 0, ""},
        {"enum[3]", KindEnum, 0, "enum"},
        {"struct{Params}", KindStruct, 0, "struct{Params}"},
        {"custom{Registered}", KindCustom, 0, "custom{Registered}"},
        {"custom{Unknown}", KindCustom, 0, "custom"},
        {"Plugin", KindPlugin, 0, "Plugin"},
    };
    for (const Case& c : cases) {
        const Type t = Type::fromString(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.modifier, c.modifier);
        // Writing the type out again shows what the kind and modifier checks cannot, such as the
        // list size and the name that were kept.
        EXPECT_EQ(t.toString(), c.written);
    }
    // A type read from text equals the described type of the same name.
    auto mode = enumNamed("Mode");
    // The entry makes the two descriptions differ in content, so the equality below shows that
    // enum types compare by name and not by entries.
    mode->addEntry("A", 1);
    EXPECT_EQ(Type::fromString("enum{Mode}"), Type::fromEnumDesc(mode));
    EXPECT_NE(Type::fromString("uniform enum{Mode}"), Type::fromEnumDesc(mode));
    EXPECT_EQ(Type::fromString("list<float>[0]"), Type::makeList(Type(KindFloat), 0));
}

TEST(TypeTest, EqualityFollowsTheMetas)
{
    // Plugin types compare by the second constructor argument: a and b differ in name yet are
    // equal, while a and c share a name and are not.
    auto a = std::make_shared<PluginDesc>("::a::n", "compnode");
    auto b = std::make_shared<PluginDesc>("::b::other", "compnode");
    auto c = std::make_shared<PluginDesc>("::a::n", "qlminstance");
    EXPECT_EQ(Type::fromPluginDesc(a), Type::fromPluginDesc(b));
    EXPECT_NE(Type::fromPluginDesc(a), Type::fromPluginDesc(c));
    EXPECT_NE(Type(KindEnum, 0, Type::fromEnumDesc(enumNamed("X")).meta), Type(KindEnum));
    // Enum and struct metas of one name agree; the kind tells them apart.
    const Type e = Type::fromEnumDesc(enumNamed("X"));
    const Type s = Type::fromStructDesc(std::make_shared<StructDesc>("X"));
    EXPECT_TRUE(e.meta->equals(*s.meta));
    EXPECT_NE(e, s);
    // Both the size and the complete element type count, the element's modifier included.
    EXPECT_NE(Type::makeList(Type(KindFloat), 3), Type::makeList(Type(KindFloat), 0));
    EXPECT_NE(Type::makeList(Type(KindFloat), 3), Type::makeList(Type(KindFloat, ModifierUniform), 3));
    EXPECT_EQ(makeOpaqueType("Same"), makeOpaqueType("Same"));
    EXPECT_NE(makeOpaqueType("Same"), makeOpaqueType("same"));
    // Asking a type that is not a list for its size or element gives 0 and an empty type, so
    // callers need not check the kind first.
    EXPECT_EQ(Type(KindFloat).getListSize(), 0u);
    EXPECT_EQ(Type(KindFloat).getListElementType().kind, KindNone);
    EXPECT_EQ(Type::makeList(Type(KindInt), 3).getListElementType(), Type(KindInt));
    EXPECT_FALSE(Type(KindStruct).getStructDesc());
}

TEST(TypeTest, TypeList)
{
    TypeList list({Type(KindFloat), Type(KindInt), Type(KindFloat, ModifierUniform)});
    EXPECT_TRUE(list.contains(Type(KindInt)));
    // Membership compares the whole type, so an int without a modifier does not stand in for a
    // varying one.
    EXPECT_FALSE(list.contains(Type(KindInt, ModifierVarying)));
    EXPECT_EQ(list.find("uniform float"), Type(KindFloat, ModifierUniform));
    // A miss returns a type with no kind, which is how a caller recognises it.
    EXPECT_EQ(list.find("double").kind, KindNone);
    EXPECT_TRUE(list.containsAny(TypeList({Type(KindBool), Type(KindInt)})));
    EXPECT_FALSE(list.containsAny(TypeList()));

    // Both types are written "enum{E}". The list keeps both, giving 3 + 2 = 5 types, but the
    // lookup by text can lead to only one, and the type added last wins.
    auto first = enumNamed("E");
    auto second = enumNamed("E");
    list.add(Type::fromEnumDesc(first));
    list.add(Type::fromEnumDesc(second));
    EXPECT_EQ(list.types().size(), 5u);
    EXPECT_EQ(list.find("enum{E}").getEnumDesc(), second);
    list.setSingle(Type(KindBool));
    EXPECT_EQ(list.types().size(), 1u);
    // The lookup index must shrink along with the types, or texts of removed types could still be
    // found.
    EXPECT_EQ(list.indexSize(), 1u);
}

TEST(TypeTest, ModuleTypesOfQlmTypeFlags)
{
    using Zelk::QLMDataControl::moduleTypesFromDescType;
    // The vectors are compared whole, so order and count matter as well as content. Two flags that
    // both lead to a string give a single entry, and some flags give no type at all.
    struct Case {
        std::uint32_t flags;
        std::vector<Type> types;
    } cases[] = {
        {0, {}},
        {0x1 | 0x100, {Type(KindColorRGBA, ModifierVarying), Type(KindFloat)}},
        {0x100 | 0x1, {Type(KindColorRGBA, ModifierVarying), Type(KindFloat)}},
        {0x4000 | 0x8000, {Type(KindString)}},
        {0x8000, {Type(KindString)}},
        {0x1 | 0x2, {Type(KindColorRGBA, ModifierVarying), Type(KindFloat, ModifierVarying)}},
        {0x20000 | 0x8 | 0x2000, {}},
        {0x4 | 0x1000 | 0x10000 | 0xF0 | 0xE00,
         {Type(KindBool), Type(KindInt), Type(KindInt2), Type(KindInt3), Type(KindInt4), Type(KindFloat2),
          Type(KindFloat3), Type(KindFloat4), Type(KindTransform), Type(KindVoid)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moduleTypesFromDescType(c.flags), c.types) << c.flags;
}

TEST(TypeTest, OpaqueCustomTypes)
{
    registerOpaqueMetaProvider("Opaque");
    registerOpaqueMetaProvider("Opaque"); // the first provider stays
    const Type type = makeOpaqueType("Opaque", ModifierUniform);
    EXPECT_EQ(type.kind, KindCustom);
    EXPECT_EQ(type.meta->getName(), "Opaque");
    EXPECT_FALSE(findCustomMeta("NotRegistered"));
    // A type can be made for a name that was never registered; the lookup above finds nothing for
    // it, yet the type still carries that name.
    EXPECT_EQ(makeOpaqueType("NotRegistered").meta->getName(), "NotRegistered");

    Value value = Value::makeDefault(type);
    EXPECT_EQ(value.customToString(), "");
    EXPECT_TRUE(value.customFromString("payload"));
    // The copy must own its payload: if it shared storage, changing the clone would change the
    // original too and the last comparison would fail. The trailing space alone makes the payloads
    // differ.
    Value clone = value;
    EXPECT_EQ(clone, value);
    EXPECT_TRUE(clone.customFromString("payload "));
    EXPECT_NE(clone, value);

    const Type listType = Type::makeList(type, 3);
    const Value list = Value::makeDefault(listType);
    ASSERT_NE(list.getPtr<std::vector<OpaqueCustomValue>>(), nullptr);
    EXPECT_EQ(list.getPtr<std::vector<OpaqueCustomValue>>()->size(), 3u);
    // Without a meta nothing says which C++ type to create, so the default value is empty and
    // creating from text gives null.
    EXPECT_TRUE(Value::makeDefault(Type(KindCustom)).isEmpty());
    EXPECT_FALSE(Value::Data::createCustomFromString(Type(KindCustom), "x"));
    EXPECT_EQ(Value(Value::Data::createCustomFromString(type, "x")).customToString(), "x");

    // Asset paths are a plain custom value type.
    const Type assetType(KindCustom, 0, std::make_shared<Type::TypeMetaCustom<AssetPath>>("asset"));
    EXPECT_EQ(assetType.toString(), "custom{asset}");
    const Value assets = Value::makeDefault(Type::makeList(assetType, 2));
    ASSERT_NE(assets.getPtr<std::vector<AssetPath>>(), nullptr);
    EXPECT_EQ(assets.getPtr<std::vector<AssetPath>>()->size(), 2u);
    EXPECT_EQ(Value::makeDefault(assetType), Value::makeDefault(assetType));
}

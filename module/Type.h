#pragma once
// The type record of every module value: kind, modifier and a shared meta.

#include <cstdint>
#include <memory>
#include <string>

namespace Zelk::Module {

class CompoundDesc;
class EnumDesc;
class StructDesc;
class PluginDesc;
struct MatrixDesc;

// The value kinds of the module system; the number is stored in Type::kind.
enum Kind : std::int32_t {
    KindNone = 0,
    KindVoid = 1,
    KindBool, KindBool2, KindBool3, KindBool4,
    KindInt, KindInt2, KindInt3, KindInt4,
    KindUInt, KindUInt2, KindUInt3, KindUInt4,
    KindFloat, KindFloat2, KindFloat3, KindFloat4,
    KindDouble, KindDouble2, KindDouble3, KindDouble4,
    KindColorRGB, KindColorRGBA, KindSpotColor,
    KindMatrix3f, KindMatrix4f, KindMatrix4d, KindTransform,
    KindString, KindPlugin, KindList, KindEnum, KindStruct, KindMatrix, KindCustom,
    KindCount // 36: kinds 0 to 35
};

enum Modifier : std::int32_t { ModifierNone = 0, ModifierUniform = 1, ModifierVarying = 2 };

// The type record of every module value: kind, modifier and a shared, immutable meta.
struct Type {
    class Meta;
    class TypeMetaCompound;
    class TypeMetaEnum;
    class TypeMetaStruct;
    class TypeMetaList;
    class TypeMetaMatrix;
    class TypeMetaPlugin;
    template<class T> class TypeMetaCustom;

    std::int32_t kind = KindNone;
    std::int32_t modifier = ModifierNone;
    std::shared_ptr<Meta> meta;

    Type() = default;
    Type(std::int32_t kind_, std::int32_t modifier_ = ModifierNone, std::shared_ptr<Meta> meta_ = {})
        : kind(kind_), modifier(modifier_), meta(std::move(meta_)) {}

    static const char* kindName(std::int32_t kind);
    static std::int32_t kindFromName(const std::string& name);
    static std::string modifierName(std::int32_t modifier);
    static bool isBasicKind(std::int32_t kind);

    static Type makeList(const Type& elementType, std::uint64_t count);
    static Type fromEnumDesc(std::shared_ptr<EnumDesc> desc, std::int32_t modifier = ModifierNone);
    static Type fromStructDesc(std::shared_ptr<StructDesc> desc, std::int32_t modifier = ModifierNone);
    static Type fromMatrixDesc(std::shared_ptr<MatrixDesc> desc, std::int32_t modifier = ModifierNone);
    static Type fromPluginDesc(std::shared_ptr<PluginDesc> desc, std::int32_t modifier = ModifierNone);
    // Reads the text form that toString writes; never throws, kind 0 for text it cannot read.
    static Type fromString(const std::string& text);

    Type getListElementType() const;
    Type getElementType() const { return getListElementType(); }
    std::uint64_t getListSize() const;
    std::shared_ptr<EnumDesc> getEnumDesc() const;
    std::shared_ptr<StructDesc> getStructDesc() const;
    std::shared_ptr<MatrixDesc> getMatrixDesc() const;
    std::shared_ptr<PluginDesc> getPluginDesc() const;

    // Equal kinds and, for lists of a fixed size, equal sizes.
    bool isKindCompatible(const Type& other) const;

    std::string toString() const;
    bool operator==(const Type& other) const;
    bool operator!=(const Type& other) const { return !(*this == other); }
};

// Both metas absent, or both present and the first accepts the second.
bool metasEqual(const std::shared_ptr<Type::Meta>& a, const std::shared_ptr<Type::Meta>& b);

} // namespace Zelk::Module

/*
 * Reads types from text, writes them back and compares them. A Type is a kind, a modifier and an
 * optional shared meta that carries what the kind alone cannot say, such as a list's element type
 * and size. Parsing splits the text into base name, braces, angle brackets and square brackets,
 * then builds the meta from those parts, recursing for element types. The getters look for one
 * particular meta class and answer with a none type, zero or null when the type carries another.
 */
#include "module/Type.h"

#include "module/CustomMetaProviders.h"
#include "module/PluginDesc.h"
#include "module/TypeMeta.h"

#include "core/text/StringSplit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace Zelk::Module {

namespace {

// Indexed by kind, so the order must follow the kind enumeration; kindName and kindFromName both
// rely on it. The first entry is the empty name of KindNone.
constexpr std::array<const char*, KindCount> kKindNames = {
    "",        "void",     "bool",     "bool2",    "bool3",    "bool4",     "int",       "int2",      "int3",
    "int4",    "uint",     "uint2",    "uint3",    "uint4",    "float",     "float2",    "float3",    "float4",
    "double",  "double2",  "double3",  "double4",  "ColorRGB", "ColorRGBA", "SpotColor", "Matrix3f",  "Matrix4f",
    "Matrix4d", "Transform", "string", "Plugin",   "list",     "enum",      "struct",    "matrix",    "custom"};

// Nested element types are read recursively; text deeper than this is refused.
constexpr int kMaxTypeDepth = 32;

template<class MetaT>
const MetaT* metaAs(const std::shared_ptr<Type::Meta>& meta)
{
    // Casting a null pointer gives null, so a type without a meta and one with a different meta
    // class look the same to callers.
    return dynamic_cast<const MetaT*>(meta.get());
}

// One size of a size part: optional blanks and sign, then digits; the rest is ignored.
std::optional<std::uint64_t> readSize(const std::string& piece)
{
    // Empty brackets mean size 0, as in "list<float>[]".
    if (piece.empty())
        return std::uint64_t(0);
    std::size_t i = 0;
    while (i < piece.size() && std::isspace(static_cast<unsigned char>(piece[i])))
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-'))
        negative = piece[i++] == '-';
    if (i >= piece.size() || !std::isdigit(static_cast<unsigned char>(piece[i])))
        return std::nullopt;
    std::uint64_t value = 0;
    for (; i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i])); ++i) {
        const std::uint64_t digit = std::uint64_t(piece[i] - '0');
        // Tests before multiplying that value * 10 + digit still fits in 64 bits; a number too
        // large is refused rather than wrapped.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // A minus sign wraps modulo 2 to the 64th, so "-1" reads as the largest 64-bit value.
    return negative ? std::uint64_t(0) - value : value;
}

std::vector<std::string> splitByText(const std::string& text, const std::string& separator)
{
    // The separator must not be empty, or the search would never advance. At least one piece comes
    // back, so empty text gives one empty piece.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

Type typeFromString(const std::string& text, int depth)
{
    // A none type stands for failure throughout the parser; the caller one level up then refuses
    // its own type as well.
    if (depth > kMaxTypeDepth)
        return Type();
    // The first occurrence of each bracket marks where its part begins; the modifier, if present,
    // is the word before the first blank.
    const std::size_t npos = std::string::npos;
    const std::size_t blank = text.find(' ');
    const std::size_t brace = text.find('{');
    const std::size_t angle = text.find('<');
    const std::size_t square = text.find('[');

    std::int32_t modifier = ModifierNone;
    if (blank != npos) {
        const std::string word = text.substr(0, blank);
        if (word == "uniform")
            modifier = ModifierUniform;
        else if (word == "varying")
            modifier = ModifierVarying;
    }

    // A modifier word stands before the base name; a blank inside braces does not cut it.
    std::size_t nameStart = 0;
    if (blank != npos && (brace == npos || blank < brace))
        nameStart = blank + 1;
    // The base name ends at the first bracket of whichever sort: "varying matrix<float>[3][4]" has
    // its name from index 8 up to the "<" at 14, which is "matrix".
    const std::size_t nameEnd = std::min({brace, angle, square, text.size()});
    const std::string baseName = nameStart < nameEnd ? text.substr(nameStart, nameEnd - nameStart) : std::string();
    const std::int32_t kind = Type::kindFromName(baseName);

    // List, enum, struct and matrix types need their parts.
    const bool needsMeta = kind >= KindList && kind <= KindMatrix;
    // Without brackets the name has to suffice: "uniform float" is complete here, while a bare
    // "list" is refused.
    if (brace == npos && angle == npos && square == npos)
        return needsMeta ? Type() : Type(kind, modifier);

    std::string namePart;
    if (brace != npos) {
        // The closing brace is searched backwards from the first "<" or "[", so braces in later
        // parts are not mistaken for it. If it is missing, the rest of the text is taken. Enum,
        // struct and custom kinds are the ones that read this part.
        const std::size_t limit = std::min({angle, square, text.size()});
        const std::size_t close = limit > brace ? text.rfind('}', limit - 1) : npos;
        namePart = (close != npos && close > brace) ? text.substr(brace + 1, close - brace - 1) : text.substr(brace + 1);
    }
    std::string argumentPart;
    if (angle != npos) {
        // The same search for the element type, bounded by the first "[".
        const std::size_t limit = std::min(square, text.size());
        const std::size_t close = limit > angle ? text.rfind('>', limit - 1) : npos;
        argumentPart = (close != npos && close > angle) ? text.substr(angle + 1, close - angle - 1) : text.substr(angle + 1);
    }
    std::vector<std::uint64_t> sizes;
    if (square != npos) {
        const std::size_t close = text.rfind(']');
        const std::string sizePart =
            (close != npos && close > square) ? text.substr(square + 1, close - square - 1) : text.substr(square + 1);
        // The outer brackets are already gone, so "[3][4]" arrives as "3][4" and splits into "3"
        // and "4".
        for (const std::string& piece : splitByText(sizePart, "][")) {
            // An unreadable size ends the reading but keeps the sizes before it; the count checks
            // below then decide whether enough were found.
            const auto size = readSize(piece);
            if (!size)
                break;
            sizes.push_back(*size);
        }
    }

    std::shared_ptr<Type::Meta> meta;
    switch (kind) {
    case KindList: {
        Type element;
        // A list may leave out its element type, which then stays none, but an element that is
        // given and cannot be read refuses the whole list.
        if (!argumentPart.empty()) {
            element = typeFromString(argumentPart, depth + 1);
            if (element.kind == KindNone)
                break;
        }
        // A list needs exactly one size; otherwise the meta stays null and the type is refused
        // below.
        if (sizes.size() == 1)
            meta = std::make_shared<Type::TypeMetaList>(element, sizes[0]);
        break;
    }
    case KindEnum:
        // Text carries just the name, so the description is created from that alone.
        meta = std::make_shared<Type::TypeMetaEnum>(std::make_shared<EnumDesc>(namePart));
        break;
    case KindStruct:
        meta = std::make_shared<Type::TypeMetaStruct>(std::make_shared<StructDesc>(namePart));
        break;
    case KindMatrix: {
        Type element = typeFromString(argumentPart, depth + 1);
        // Unlike a list, a matrix must name its element type, and it needs exactly two sizes.
        if (element.kind != KindNone && sizes.size() == 2)
            meta = std::make_shared<Type::TypeMetaMatrix>(std::make_shared<MatrixDesc>(element, sizes[0], sizes[1]));
        break;
    }
    case KindCustom:
        meta = findCustomMeta(namePart);
        break;
    default:
        break;
    }
    if (meta)
        return Type(kind, modifier, std::move(meta));
    // Kinds that cannot exist without their parts fail here. Others, including a custom kind whose
    // meta was not found, remain as a plain kind with the modifier.
    if (needsMeta)
        return Type();
    return Type(kind, modifier);
}

} // namespace

Type::Meta::~Meta() = default;

// These defaults suit a meta that builds no values: null data, empty text and a failed parse. A
// meta with values of its own has to override them.
std::unique_ptr<Value::Data> Type::Meta::createData(const Type&) const { return nullptr; }
std::unique_ptr<Value::Data> Type::Meta::createListData(const Type&) const { return nullptr; }
std::string Type::Meta::valueToString(const void*) const { return {}; }
bool Type::Meta::valueFromString(void*, const std::string&) const { return false; }

bool Type::TypeMetaCompound::equals(const Meta& other) const
{
    const auto* o = dynamic_cast<const TypeMetaCompound*>(&other);
    // The name alone decides, so two descriptions with different contents but one name are equal.
    // A missing description counts as an empty name.
    return o && getName() == o->getName();
}

std::string Type::TypeMetaCompound::getName() const { return desc ? desc->name : std::string(); }

bool Type::TypeMetaList::equals(const Meta& other) const
{
    const auto* o = dynamic_cast<const TypeMetaList*>(&other);
    // Sizes must match exactly here; the rule that 0 accepts any length belongs to
    // isKindCompatible. Comparing the element types may recurse through nested metas.
    return o && elementType == o->elementType && size == o->size;
}

bool Type::TypeMetaMatrix::equals(const Meta& other) const
{
    const auto* o = dynamic_cast<const TypeMetaMatrix*>(&other);
    // A missing description equals just another missing description, and this test also keeps the
    // comparison below from following a null pointer.
    if (!o || !desc || !o->desc)
        return o && !desc && !o->desc;
    return desc->size0 == o->desc->size0 && desc->size1 == o->desc->size1 && desc->elementType == o->desc->elementType;
}

std::string Type::TypeMetaMatrix::getArgumentText() const { return desc ? desc->elementType.toString() : std::string(); }

std::uint64_t Type::TypeMetaMatrix::getDimensionSize(std::uint64_t index) const
{
    if (!desc)
        return 0;
    // A matrix has dimensions 0 and 1; higher indexes give 0.
    return index == 0 ? desc->size0 : index == 1 ? desc->size1 : 0;
}

bool Type::TypeMetaPlugin::equals(const Meta& other) const
{
    const auto* o = dynamic_cast<const TypeMetaPlugin*>(&other);
    if (!o || !desc || !o->desc)
        return o && !desc && !o->desc;
    // Equality goes by type name while getName gives the identifier, so two plug-ins with
    // different identifiers can still have equal types.
    return desc->getTypeName() == o->desc->getTypeName();
}

std::string Type::TypeMetaPlugin::getName() const { return desc ? desc->getIdentifier() : std::string(); }

bool metasEqual(const std::shared_ptr<Type::Meta>& a, const std::shared_ptr<Type::Meta>& b)
{
    // A type without a meta equals only another without one, even when the kinds agree.
    if (!a || !b)
        return !a && !b;
    return a->equals(*b);
}

const char* Type::kindName(std::int32_t kind)
{
    // The range test keeps the table index in bounds; out-of-range kinds get the same empty text
    // as KindNone.
    return (kind > KindNone && kind < KindCount) ? kKindNames[std::size_t(kind)] : "";
}

std::int32_t Type::kindFromName(const std::string& name)
{
    // The search starts at KindVoid, past the empty table entry, and is exact, so letter case
    // matters.
    if (name.empty())
        return KindNone;
    for (std::int32_t k = KindVoid; k < KindCount; ++k)
        if (name == kKindNames[std::size_t(k)])
            return k;
    return KindNone;
}

std::string Type::modifierName(std::int32_t modifier)
{
    return modifier == ModifierUniform ? "uniform" : modifier == ModifierVarying ? "varying" : "";
}

// Relies on the basic kinds standing together in the enumeration, from void to string; a kind
// inserted between them becomes basic too.
bool Type::isBasicKind(std::int32_t kind) { return kind >= KindVoid && kind <= KindString; }

Type Type::makeList(const Type& elementType, std::uint64_t count)
{
    // The list itself carries no modifier; one on the element type stays with the element.
    return Type(KindList, ModifierNone, std::make_shared<TypeMetaList>(elementType, count));
}

Type Type::fromEnumDesc(std::shared_ptr<EnumDesc> desc, std::int32_t modifier)
{
    return Type(KindEnum, modifier, std::make_shared<TypeMetaEnum>(std::move(desc)));
}

Type Type::fromStructDesc(std::shared_ptr<StructDesc> desc, std::int32_t modifier)
{
    return Type(KindStruct, modifier, std::make_shared<TypeMetaStruct>(std::move(desc)));
}

Type Type::fromMatrixDesc(std::shared_ptr<MatrixDesc> desc, std::int32_t modifier)
{
    return Type(KindMatrix, modifier, std::make_shared<TypeMetaMatrix>(std::move(desc)));
}

Type Type::fromPluginDesc(std::shared_ptr<PluginDesc> desc, std::int32_t modifier)
{
    return Type(KindPlugin, modifier, std::make_shared<TypeMetaPlugin>(std::move(desc)));
}

Type Type::fromString(const std::string& text) { return typeFromString(text, 0); }

Type Type::getListElementType() const
{
    const auto* list = metaAs<TypeMetaList>(meta);
    // The none type tells callers that this is no list, or a list with no element type; the
    // PropertyDesc constructor uses it to decide whether to create an element default.
    return list ? list->getElementType() : Type();
}

std::uint64_t Type::getListSize() const
{
    const auto* list = metaAs<TypeMetaList>(meta);
    // Zero can mean a list of open length or no list at all, so check the kind where the
    // difference matters.
    return list ? list->getSize() : 0;
}

std::shared_ptr<EnumDesc> Type::getEnumDesc() const
{
    const auto* m = metaAs<TypeMetaEnum>(meta);
    return m ? m->getEnumDesc() : nullptr;
}

std::shared_ptr<StructDesc> Type::getStructDesc() const
{
    const auto* m = metaAs<TypeMetaStruct>(meta);
    return m ? m->getStructDesc() : nullptr;
}

std::shared_ptr<MatrixDesc> Type::getMatrixDesc() const
{
    const auto* m = metaAs<TypeMetaMatrix>(meta);
    return m ? m->getMatrixDesc() : nullptr;
}

std::shared_ptr<PluginDesc> Type::getPluginDesc() const
{
    const auto* m = metaAs<TypeMetaPlugin>(meta);
    return m ? m->getPluginDesc() : nullptr;
}

bool Type::isKindCompatible(const Type& other) const
{
    if (kind != other.kind)
        return false;
    const std::uint64_t size = getListSize();
    // The test is one-sided: a list of size 0 accepts one of size 4, but not the other way round.
    // Modifiers and element types play no part.
    return kind != KindList || size == 0 || size == other.getListSize();
}

std::string Type::toString() const
{
    // A plug-in type is written as its bare identifier, without kind name or modifier. With no
    // description it falls through to the general form.
    if (kind == KindPlugin) {
        if (auto desc = getPluginDesc())
            return desc->getIdentifier();
    }
    std::string text = kindName(kind);
    // Parts are appended in the order the parser expects: name, argument, sizes. A meta with no
    // name, argument "float" and dimensions 3 and 4 adds "<float>[3][4]" to the kind name.
    if (meta) {
        const std::string name = meta->getName();
        if (!name.empty())
            text.append(1, '{').append(name).append(1, '}');
        const std::string argument = meta->getArgumentText();
        if (!argument.empty())
            text.append(1, '<').append(argument).append(1, '>');
        const std::uint64_t dimensions = meta->getDimensionCount();
        for (std::uint64_t i = 0; i < dimensions; ++i)
            text.append(1, '[').append(std::to_string(meta->getDimensionSize(i))).append(1, ']');
    }
    if (modifier == ModifierNone)
        return text;
    std::string prefixed = modifierName(modifier);
    prefixed.append(1, ' ').append(text);
    return prefixed;
}

bool Type::operator==(const Type& other) const
{
    // The modifier counts, so "uniform float" and "float" differ; use isKindCompatible where it
    // should not matter.
    return kind == other.kind && modifier == other.modifier && metasEqual(meta, other.meta);
}

} // namespace Zelk::Module

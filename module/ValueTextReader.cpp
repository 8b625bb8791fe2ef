/*
 * Turns text back into module values by recursive descent. valueFromText starts readValue at depth
 * 0; readValue splits off a leading type name, lets it override the caller's fallback type and
 * hands the inner text to readInner, which picks a reader by kind. Fixed types are parsed by
 * singleFromText, while lists, enums, structs and matrices cut or parse their text and call
 * readValue one level deeper for nested values. Nothing is shared between calls: success travels
 * in bool results and ok flags, and a null DataPtr means no value. A layout changed here has to
 * change in ValueTextWriter.cpp too.
 */
#include "module/ValueText.h"

#include "module/CompoundValues.h"
#include "module/NumberConversions.h"
#include "module/TypeMeta.h"

#include "core/text/NumberText.h"
#include "core/text/StringSplit.h"

namespace Zelk::Module {

namespace {

using DataPtr = std::unique_ptr<Value::Data>;

// Typed texts nest; deeper text than this is refused rather than read recursively.
constexpr int kMaxDepth = 64;

// Declared ahead because the element, enum, struct and matrix readers below call it for nested
// values. Those calls pass depth + 1; passing depth unchanged would let nesting escape the
// kMaxDepth limit.
DataPtr readValue(const std::string& text, const Type& fallback, bool& ok, int depth);

// The readScalar overloads form one set, so vectorFromText can pick the parser from its element
// type alone. Each of them assigns out before success is known, so a caller must not use out after
// a false result.
bool readScalar(const std::string& text, bool& out)
{
    bool ok = false;
    out = parseBool(text, &ok);
    return ok;
}
bool readScalar(const std::string& text, int& out)
{
    bool ok = false;
    out = Core::parseInt(text, &ok);
    return ok;
}
bool readScalar(const std::string& text, unsigned int& out)
{
    bool ok = false;
    out = Core::parseUInt(text, &ok);
    return ok;
}
bool readScalar(const std::string& text, float& out)
{
    bool ok = false;
    out = parseFloat(text, &ok);
    return ok;
}
bool readScalar(const std::string& text, double& out)
{
    bool ok = false;
    out = Core::parseDouble(text, &ok);
    return ok;
}

// Takes at most one quote off each end, and each end on its own: "ab" becomes ab, and so does "ab
// without a closing quote. Quotes further inside stay.
std::string stripQuotes(const std::string& text)
{
    std::string s = text;
    if (!s.empty() && s.front() == '"')
        s.erase(0, 1);
    // The emptiness test is repeated because a text of one single quote is already empty after the
    // erase, and back() on an empty string is undefined.
    if (!s.empty() && s.back() == '"')
        s.pop_back();
    return s;
}

// Demands the exact count, so a vector of three accepts neither two nor four numbers.
// splitComponents appends, so parts has to arrive empty or the count is off.
bool components(const std::string& text, std::size_t count, std::vector<std::string>& parts)
{
    return splitComponents(text, parts) && parts.size() == count;
}

// Reads N bare scalars, e.g. 1,0.5,2 for N = 3. On failure the leading entries of out may already
// be overwritten; the callers here drop the object in that case.
template<class S, std::size_t N>
bool vectorFromText(const std::string& text, std::array<S, N>& out)
{
    std::vector<std::string> parts;
    if (!components(text, N, parts))
        return false;
    for (std::size_t i = 0; i < N; ++i)
        if (!readScalar(parts[i], out[i]))
            return false;
    return true;
}

// Colour components are read as doubles and stored as floats.
bool floatsFromText(const std::string& text, float* out, std::size_t count)
{
    std::vector<std::string> parts;
    if (!components(text, count, parts))
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = float(Core::parseDouble(parts[i], &ok));
        if (!ok)
            return false;
    }
    return true;
}

// Three numbers in r, g, b order. out is assigned only after all three parse, so a failure leaves
// it as it was.
bool colorRGBFromText(const std::string& text, ColorRGB& out)
{
    float c[3];
    if (!floatsFromText(text, c, 3))
        return false;
    out = ColorRGB(c[0], c[1], c[2]);
    return true;
}

// Accepts two layouts, told apart by the number of top-level components: four numbers such as
// 1,0,0,0.5, or a typed ColorRGB text followed by alpha. In the second layout the commas of the
// colour lie inside its parentheses, so the count is 2 and not 4.
bool colorRGBAFromText(const std::string& text, ColorRGBA& out)
{
    std::vector<std::string> parts;
    if (!splitComponents(text, parts))
        return false;
    if (parts.size() == 4) {
        float c[4];
        if (!floatsFromText(text, c, 4))
            return false;
        out = ColorRGBA(c[0], c[1], c[2], c[3]);
        return true;
    }
    if (parts.size() != 2)
        return false;
    Type type;
    std::string inner;
    ColorRGB rgb;
    // The order matters: inner is parsed as a colour only once the first component has been split
    // and names exactly KindColorRGB. A colour in parentheses without a type name has no kind and
    // is refused.
    if (!splitTypedText(parts[0], type, inner) || type.kind != KindColorRGB || !colorRGBFromText(inner, rgb))
        return false;
    bool ok = false;
    const float alpha = float(Core::parseDouble(parts[1], &ok));
    if (!ok)
        return false;
    out = ColorRGBA(rgb, alpha);
    return true;
}

// Two layouts: a bare colour such as 1,0,0, or id|name|colour such as 7|Gold|1,0.8,0, which the
// bars cut into three parts. With a bare colour, id and name keep the defaults of SpotColor; the
// writer uses that form when the id is 0.
bool spotColorFromText(const std::string& text, SpotColor& out)
{
    const std::vector<std::string> parts = Core::splitString(text, '|', false);
    if (parts.size() != 1 && parts.size() != 3)
        return false;
    SpotColor spot;
    if (parts.size() == 3) {
        bool ok = false;
        spot.id = Core::parseUInt(parts[0], &ok);
        if (!ok)
            return false;
        spot.name = parts[1];
    }
    // The colour is the last part in both layouts: index 0 of one part or index 2 of three.
    if (!colorRGBFromText(parts.back(), spot.color))
        return false;
    out = std::move(spot);
    return true;
}

// A component that must be a typed text of exactly one kind.
template<class T, class Read>
bool typedPartFromText(const std::string& text, std::int32_t kind, T& out, Read read)
{
    Type type;
    std::string inner;
    return splitTypedText(text, type, inner) && type.kind == kind && read(inner, out);
}

// Expects one typed text of kind RowKind per row, e.g. float3(1,0,0),float3(0,1,0),float3(0,0,1)
// for Matrix3f. Nine bare numbers split into nine components instead of three and are refused.
// Rows are collected in m, so out changes only when all of them were read.
template<class M, std::int32_t RowKind>
bool squareMatrixFromText(const std::string& text, M& out)
{
    constexpr std::size_t n = M::size();
    std::vector<std::string> parts;
    if (!components(text, n, parts))
        return false;
    M m;
    for (std::size_t i = 0; i < n; ++i) {
        decltype(m.row(0)) row{};
        if (!typedPartFromText(parts[i], RowKind, row, [](const std::string& t, auto& r) { return vectorFromText(t, r); }))
            return false;
        m.setRow(i, row);
    }
    out = m;
    return true;
}

// Two typed parts: the matrix, itself made of typed rows, then the translation. The && chain stops
// at the first failure, and the closing comma expression copies t to out and yields true, so out
// is never half filled.
bool transformFromText(const std::string& text, Transform& out)
{
    std::vector<std::string> parts;
    if (!components(text, 2, parts))
        return false;
    Transform t;
    return typedPartFromText(parts[0], KindMatrix3f, t.matrix, squareMatrixFromText<Matrix3f, KindFloat3>) &&
           typedPartFromText(parts[1], KindFloat3, t.translation,
                             [](const std::string& s, auto& r) { return vectorFromText(s, r); }) &&
           (out = t, true);
}

// Reads the value text of one fixed value type.
template<class T>
bool singleFromText(const std::string& text, T& out)
{
    // The last branch treats whatever type is left as a std::array of scalars, so a new fixed type
    // of another shape needs its own branch before it. The string branch cannot fail: text without
    // quotes is taken as it stands.
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, unsigned int> ||
                  std::is_same_v<T, float> || std::is_same_v<T, double>)
        return readScalar(text, out);
    else if constexpr (std::is_same_v<T, ColorRGB>)
        return colorRGBFromText(text, out);
    else if constexpr (std::is_same_v<T, ColorRGBA>)
        return colorRGBAFromText(text, out);
    else if constexpr (std::is_same_v<T, SpotColor>)
        return spotColorFromText(text, out);
    else if constexpr (std::is_same_v<T, Matrix3f>)
        return squareMatrixFromText<Matrix3f, KindFloat3>(text, out);
    else if constexpr (std::is_same_v<T, Matrix4f>)
        return squareMatrixFromText<Matrix4f, KindFloat4>(text, out);
    else if constexpr (std::is_same_v<T, Matrix4d>)
        return squareMatrixFromText<Matrix4d, KindDouble4>(text, out);
    else if constexpr (std::is_same_v<T, Transform>)
        return transformFromText(text, out);
    else if constexpr (std::is_same_v<T, std::string>)
        return out = stripQuotes(text), true;
    else
        return vectorFromText(text, out);
}

// Wraps a parsed T as a payload, or gives null, which readInner turns into ok = false. A value
// left half filled by a failed parse ends here and reaches no caller.
template<class T>
DataPtr fixedFromText(const std::string& text)
{
    T value{};
    return singleFromText(text, value) ? makeDataT<T>(std::move(value)) : nullptr;
}

// ---- lists ----

// elementType: the element type of the list being read; described: the caller's element
// type when it is of the same kind (it carries the entries and members text cannot).
template<class E>
bool elementFromText(const std::string& part, const Type& elementType, const Type& described, E& out, int depth)
{
    if constexpr (std::is_same_v<E, Value>) {
        // An element without a value is written as nothing and read back as nothing.
        if (part.empty()) {
            out = Value();
            return true;
        }
        // elementType is KindNone for these lists and lends no type, so each element has to name
        // its own: a bare 1 finds no kind and fails the list.
        bool ok = false;
        DataPtr data = readValue(part, elementType, ok, depth + 1);
        out = Value(std::move(data));
        return ok;
    } else if constexpr (std::is_same_v<E, bool> || std::is_same_v<E, int> || std::is_same_v<E, unsigned int> ||
                         std::is_same_v<E, float> || std::is_same_v<E, double> || std::is_same_v<E, std::string>) {
        // Plain elements bypass readValue, so the parentheses in a quoted string such as "a(b)"
        // are not taken for a type name.
        return singleFromText(part, out);
    } else {
        // Other elements are typed texts of the element kind. Enums and structs take the
        // entries and members their text cannot carry from the caller's element type.
        const bool compound = elementType.kind == KindEnum || elementType.kind == KindStruct;
        bool ok = false;
        // Passing Type() for the other kinds makes the type name compulsory: in a list of Float3,
        // an element written (1,2,3) finds no kind and fails.
        DataPtr data = readValue(part, compound ? described : Type(), ok, depth + 1);
        // A type named in the element's text wins over the fallback inside readValue, so the kind
        // that came back has to be compared. The cast below then confirms the C++ type of the
        // payload before it is copied.
        if (!ok || !data || data->type.kind != elementType.kind)
            return false;
        const auto* typed = dynamic_cast<const Value::DataT<E>*>(data.get());
        if (!typed)
            return false;
        out = typed->value;
        return true;
    }
}

// All or nothing: the first unreadable part discards the whole list, unlike structs and matrices,
// which skip what they cannot read. No parts give an empty list of listType.
template<class E>
DataPtr listOf(const std::vector<std::string>& parts, const Type& listType, const Type& elementType,
               const Type& described, int depth)
{
    std::vector<E> elements;
    elements.reserve(parts.size());
    for (const std::string& part : parts) {
        E element{};
        if (!elementFromText(part, elementType, described, element, depth))
            return nullptr;
        elements.push_back(std::move(element));
    }
    return makeListData(elements, listType);
}

DataPtr listFromText(const std::string& text, const Type& listType, const Type& fallback, int depth)
{
    const Type element = listType.getListElementType();
    const Type fallbackElement = fallback.getListElementType();
    const Type described = fallbackElement.kind == element.kind ? fallbackElement : element;
    // The switch below has no vector type for lists of void, of lists or of custom values, so they
    // are refused before any text is cut.
    if (element.kind == KindVoid || element.kind == KindList || element.kind == KindCustom)
        return nullptr;
    // splitComponents refuses empty text, but for a list empty text is valid and means no
    // elements, hence the separate test.
    std::vector<std::string> parts;
    if (!text.empty() && !splitComponents(text, parts))
        return nullptr;
    using namespace ValueTypes;
    switch (element.kind) {
    case KindNone: return listOf<Value>(parts, listType, element, described, depth);
    // Bits go straight into a std::vector<bool>, under the same rule as listOf: one bad part ends
    // the whole list.
    case KindBool: {
        std::vector<bool> bits;
        for (const std::string& part : parts) {
            bool b = false;
            if (!readScalar(part, b))
                return nullptr;
            bits.push_back(b);
        }
        return makeListData(bits, listType);
    }
    case KindBool2: return listOf<Bool2>(parts, listType, element, described, depth);
    case KindBool3: return listOf<Bool3>(parts, listType, element, described, depth);
    case KindBool4: return listOf<Bool4>(parts, listType, element, described, depth);
    case KindInt: return listOf<int>(parts, listType, element, described, depth);
    case KindInt2: return listOf<Int2>(parts, listType, element, described, depth);
    case KindInt3: return listOf<Int3>(parts, listType, element, described, depth);
    case KindInt4: return listOf<Int4>(parts, listType, element, described, depth);
    case KindUInt: return listOf<UInt>(parts, listType, element, described, depth);
    case KindUInt2: return listOf<UInt2>(parts, listType, element, described, depth);
    case KindUInt3: return listOf<UInt3>(parts, listType, element, described, depth);
    case KindUInt4: return listOf<UInt4>(parts, listType, element, described, depth);
    case KindFloat: return listOf<float>(parts, listType, element, described, depth);
    case KindFloat2: return listOf<Float2>(parts, listType, element, described, depth);
    case KindFloat3: return listOf<Float3>(parts, listType, element, described, depth);
    case KindFloat4: return listOf<Float4>(parts, listType, element, described, depth);
    case KindDouble: return listOf<double>(parts, listType, element, described, depth);
    case KindDouble2: return listOf<Double2>(parts, listType, element, described, depth);
    case KindDouble3: return listOf<Double3>(parts, listType, element, described, depth);
    case KindDouble4: return listOf<Double4>(parts, listType, element, described, depth);
    case KindColorRGB: return listOf<ColorRGB>(parts, listType, element, described, depth);
    case KindColorRGBA: return listOf<ColorRGBA>(parts, listType, element, described, depth);
    case KindSpotColor: return listOf<SpotColor>(parts, listType, element, described, depth);
    case KindMatrix3f: return listOf<Matrix3f>(parts, listType, element, described, depth);
    case KindMatrix4f: return listOf<Matrix4f>(parts, listType, element, described, depth);
    case KindMatrix4d: return listOf<Matrix4d>(parts, listType, element, described, depth);
    case KindTransform: return listOf<Transform>(parts, listType, element, described, depth);
    case KindString: return listOf<String>(parts, listType, element, described, depth);
    case KindPlugin: return listOf<PluginPtr>(parts, listType, element, described, depth);
    case KindEnum: return listOf<Enum>(parts, listType, element, described, depth);
    case KindStruct: return listOf<Struct>(parts, listType, element, described, depth);
    case KindMatrix: return listOf<Matrix>(parts, listType, element, described, depth);
    default: return nullptr;
    }
}

// ---- enums, structs, matrices ----

DataPtr enumFromText(const std::string& text, Type type, const Type& fallback, int depth)
{
    // The text's own type is kept as long as its descriptor lists entries; otherwise the caller's
    // type steps in. If that has no entries either, the test below gives up, because both the
    // entry type and the result's type come from the descriptor.
    if (fallback.kind != KindNone) {
        const auto desc = type.getEnumDesc();
        if (!desc || desc->entries.empty())
            type = fallback;
    }
    const auto desc = type.getEnumDesc();
    if (text.empty() || !desc || desc->entries.empty())
        return nullptr;
    const Type valueType = desc->getEntryType();
    Value value;
    bool ok = false;
    // Counterpart of enumToText: integer entries are written as a bare number such as 2, others as
    // a typed text. valueType is also the fallback, so an untyped text is read as the entry type.
    if (valueType.kind == KindInt) {
        const int i = Core::parseInt(text, &ok);
        value = Value(i);
    } else {
        value = Value(readValue(text, valueType, ok, depth + 1));
    }
    if (!ok)
        return nullptr;
    Enum e(desc, value);
    return std::make_unique<Value::DataT<Enum>>(Type::fromEnumDesc(desc), std::move(e));
}

// Reads name=value parts, e.g. x=float3(1,0,0),y. A member whose value cannot be read is skipped
// and the others still count, so success says only that the text could be cut into parts. Empty
// text gives no struct.
DataPtr structFromText(const std::string& text, Type type, const Type& fallback, int depth)
{
    std::vector<std::string> parts;
    if (text.empty() || !splitComponents(text, parts))
        return nullptr;
    // A struct type read from text names its struct but lists no members; the caller's
    // type of the same name supplies them.
    const auto fallbackDesc = fallback.getStructDesc();
    // A text type that has members of its own, or another name than the caller's struct, is kept;
    // replacing it would file the values under a different struct.
    const auto textDesc = type.getStructDesc();
    if (fallbackDesc && (!textDesc || (textDesc->members.empty() && textDesc->name == fallbackDesc->name)))
        type = fallback;
    Struct value(type.getStructDesc());
    for (const std::string& part : parts) {
        // The first = ends the name, so a later one stays part of the value. The writer gives a
        // member without a value as its bare name; such a part has no = and is passed over,
        // leaving the member as the Struct constructor made it.
        const std::size_t eq = part.find('=');
        if (part.empty() || eq == std::string::npos)
            continue;
        const std::string name = part.substr(0, eq);
        const std::shared_ptr<Struct::Member> member = value.findMember(name);
        bool ok = false;
        // A declared member lends its type, so a bare value is enough for it. Under an unknown
        // name the value has to carry its own type, and the member is then added to the struct
        // with that type.
        DataPtr data = readValue(part.substr(eq + 1), member ? member->desc->type : Type(), ok, depth + 1);
        if (!ok)
            continue;
        if (member) {
            member->value = std::make_shared<Value>(std::move(data));
        } else {
            // The new descriptor needs the value's type, so it is built from read before read is
            // moved into the member.
            Value read(std::move(data));
            auto memberDesc = std::make_shared<StructDesc::Member>(name, read.getType(), nullptr);
            value.members.push_back(std::make_shared<Struct::Member>(
                Struct::Member{std::move(memberDesc), std::make_shared<Value>(std::move(read))}));
        }
    }
    // std::move is only a cast here: the struct is moved inside the DataT constructor, after the
    // type argument has been built from value.desc.
    return std::make_unique<Value::DataT<Struct>>(Type::fromStructDesc(value.desc), std::move(value));
}

// Cells form one flat comma list without row marks, so the sizes come from the descriptor. With
// size0 = 3 and size1 = 2, six parts pass: 6 / 2 is 3 and 3 * 2 is 6. Seven parts also give 7 / 2
// = 3 but fail on the product. Dividing first keeps huge sizes from overflowing that product.
DataPtr matrixFromText(const std::string& text, const Type& type, int depth)
{
    const auto desc = type.getMatrixDesc();
    std::vector<std::string> parts;
    if (text.empty() || !desc || !splitComponents(text, parts))
        return nullptr;
    // The component count bounds the matrix, so a size read from text cannot demand more.
    if (desc->size1 == 0 || desc->size0 > parts.size() / desc->size1 || desc->size0 * desc->size1 != parts.size())
        return nullptr;
    Matrix matrix(desc);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool ok = false;
        DataPtr cell = readValue(parts[i], desc->elementType, ok, depth + 1);
        // A cell that cannot be read keeps what the Matrix constructor put there, and the matrix
        // still counts as read.
        if (ok)
            matrix.values[i] = Value(std::move(cell));
    }
    return std::make_unique<Value::DataT<Matrix>>(Type::fromMatrixDesc(desc), std::move(matrix));
}

// Reads the inner text of a typed text as the effective type.
DataPtr readInner(const std::string& inner, const Type& type, const Type& fallback, bool& ok, int depth)
{
    using namespace ValueTypes;
    // Cleared first so that the early returns report failure. The KindNone case passes on the flag
    // of its nested read; the other cases get theirs from data after the switch.
    ok = false;
    DataPtr data;
    switch (type.kind) {
    // Neither the text nor the caller gave a kind, so the inner text has to name one:
    // (float3(1,0,0)) arrives here as float3(1,0,0) and is read again as that kind, one level
    // deeper.
    case KindNone: {
        const std::size_t open = inner.find('(');
        if (open == std::string::npos || inner.find(')') == std::string::npos)
            return nullptr;
        const std::int32_t kind = Type::kindFromName(inner.substr(0, open));
        if (kind == KindNone)
            return nullptr;
        return readValue(inner, Type(kind), ok, depth + 1);
    }
    case KindVoid:
        // Read back as the void value that was written, so that the text round-trips.
        if (inner == "void")
            data = std::make_unique<Value::DataVoid>();
        break;
    case KindBool: data = fixedFromText<bool>(inner); break;
    case KindBool2: data = fixedFromText<Bool2>(inner); break;
    case KindBool3: data = fixedFromText<Bool3>(inner); break;
    case KindBool4: data = fixedFromText<Bool4>(inner); break;
    case KindInt: data = fixedFromText<int>(inner); break;
    case KindInt2: data = fixedFromText<Int2>(inner); break;
    case KindInt3: data = fixedFromText<Int3>(inner); break;
    case KindInt4: data = fixedFromText<Int4>(inner); break;
    case KindUInt: data = fixedFromText<UInt>(inner); break;
    case KindUInt2: data = fixedFromText<UInt2>(inner); break;
    case KindUInt3: data = fixedFromText<UInt3>(inner); break;
    case KindUInt4: data = fixedFromText<UInt4>(inner); break;
    case KindFloat: data = fixedFromText<float>(inner); break;
    case KindFloat2: data = fixedFromText<Float2>(inner); break;
    case KindFloat3: data = fixedFromText<Float3>(inner); break;
    case KindFloat4: data = fixedFromText<Float4>(inner); break;
    case KindDouble: data = fixedFromText<double>(inner); break;
    case KindDouble2: data = fixedFromText<Double2>(inner); break;
    case KindDouble3: data = fixedFromText<Double3>(inner); break;
    case KindDouble4: data = fixedFromText<Double4>(inner); break;
    case KindColorRGB: data = fixedFromText<ColorRGB>(inner); break;
    case KindColorRGBA: data = fixedFromText<ColorRGBA>(inner); break;
    case KindSpotColor: data = fixedFromText<SpotColor>(inner); break;
    case KindMatrix3f: data = fixedFromText<Matrix3f>(inner); break;
    case KindMatrix4f: data = fixedFromText<Matrix4f>(inner); break;
    case KindMatrix4d: data = fixedFromText<Matrix4d>(inner); break;
    case KindTransform: data = fixedFromText<Transform>(inner); break;
    case KindString: data = fixedFromText<String>(inner); break;
    // A plugin is not rebuilt from its text. Only empty text, which the writer gives for a null
    // plugin, is read, and it yields a null pointer.
    case KindPlugin:
        if (inner.empty())
            data = std::make_unique<Value::DataT<PluginPtr>>(type, nullptr);
        break;
    case KindList: data = listFromText(inner, type, fallback, depth); break;
    case KindEnum: data = enumFromText(inner, type, fallback, depth); break;
    case KindStruct: data = structFromText(inner, type, fallback, depth); break;
    case KindMatrix: data = matrixFromText(inner, type, depth); break;
    case KindCustom:
        // The caller's type decides; a type text names a custom kind only when its provider is registered.
        data = Value::Data::createCustomFromString(fallback.meta ? fallback : type, inner);
        break;
    default:
        break;
    }
    ok = data != nullptr;
    return data;
}

// Nested typed texts come back through here, so this one test bounds the recursion: depths 0 to 64
// are read and 65 is refused. The caller decides what a refusal costs: a list fails, a struct or
// matrix loses that member or cell.
DataPtr readValue(const std::string& text, const Type& fallback, bool& ok, int depth)
{
    ok = false;
    if (depth > kMaxDepth)
        return nullptr;
    Type type;
    std::string inner;
    if (!splitTypedText(text, type, inner))
        return nullptr;
    // A type named in the text wins over the fallback, so the result may be of another kind than
    // the caller passed; code that needs a certain kind has to check it.
    const Type effective = type.kind != KindNone ? type : fallback;
    return readInner(inner, effective, fallback, ok, depth);
}

} // namespace

// Cuts spaces, tabs and line ends from both ends only: for " ab " first is 1 and last is 2, so two
// characters are kept.
std::string trimBlanks(const std::string& text)
{
    static const char* const blanks = " \t\n\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return text;
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Cuts at the first ( and the last ) without pairing them, so it expects one pair around the whole
// text. In float3(1,0.5,2) they are at 6 and 14, which gives the name float3 and the 7 characters
// 1,0.5,2. Text without ( becomes inner with an empty name and still succeeds; a ( without any )
// fails.
bool splitTypeName(const std::string& text, std::string& name, std::string& inner)
{
    const std::size_t open = text.find('(');
    if (open == std::string::npos) {
        name.clear();
        inner = text;
        return true;
    }
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    name = text.substr(0, open);
    inner = close > open ? text.substr(open + 1, close - open - 1) : text.substr(open + 1);
    return true;
}

// An empty name gives a default Type, whose KindNone makes readValue use the fallback. True means
// only that the text could be cut, so callers look at type.kind themselves.
bool splitTypedText(const std::string& text, Type& type, std::string& inner)
{
    std::string name;
    if (!splitTypeName(text, name, inner))
        return false;
    type = name.empty() ? Type() : Type::fromString(name);
    return true;
}

// One pass with a parenthesis count and a quote toggle: a,f(b,c),"d,e" gives the three parts a,
// f(b,c) and "d,e". Empty parts between commas are kept, so 1,,2 counts as three and positions
// hold. Empty text and a nonzero count at the end fail.
bool splitComponents(const std::string& text, std::vector<std::string>& parts)
{
    if (text.empty())
        return false;
    long depth = 0;
    bool quoted = false;
    std::vector<std::string> found;
    std::string current;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            // Reached only outside quotes, so a lone parenthesis in a quoted string cannot upset
            // the count.
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            } else if (c == ',' && depth == 0) {
                found.push_back(trimBlanks(current));
                current.clear();
                continue;
            }
        }
        current += c;
    }
    if (depth != 0)
        return false;
    std::string last = trimBlanks(current);
    if (!(found.empty() && last.empty()))
        found.push_back(std::move(last));
    // Parts go behind what the caller already has, and only at this point, so a failed call leaves
    // parts untouched.
    parts.insert(parts.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

// Starts a new read at depth 0. ok may be null; the result alone is then enough, since it is null
// exactly when the read failed.
std::unique_ptr<Value::Data> valueFromText(const std::string& text, const Type& fallback, bool* ok)
{
    bool good = false;
    DataPtr data = readValue(text, fallback, good, 0);
    if (ok)
        *ok = good;
    return good ? std::move(data) : nullptr;
}

// Counterpart of Value::toTypedString. After a failed read the Value is built from a null payload.
Value Value::fromString(const std::string& text, const Type& type, bool* ok)
{
    return Value(valueFromText(text, type, ok));
}

} // namespace Zelk::Module

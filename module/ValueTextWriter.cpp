/*
 * Turns module values into text by dispatching on their kind. valueToTypedString puts the type
 * name around the text from valueToText, which fetches the C++ payload and passes it to the
 * singleToText overload for its type or, for lists, to listValueToText. Values nested in structs,
 * matrices and untyped lists go back through Value::toTypedString, so they name their own types.
 * No state is kept between calls. The commas, bars, quotes and parentheses written here are what
 * the reader splits at, so a layout changed here has to change in ValueTextReader.cpp too.
 */
#include "module/ValueText.h"

#include "module/CompoundValues.h"
#include "module/PluginDesc.h"
#include "module/TypeMeta.h"

#include "core/text/NumberText.h"

namespace Zelk::Module {

namespace {

// One overload per scalar type, so vectorToText can write any element type with the same call.
std::string scalarText(bool v) { return v ? "true" : "false"; }
std::string scalarText(int v) { return std::to_string(v); }
std::string scalarText(unsigned int v) { return std::to_string(v); }
std::string scalarText(float v) { return Core::floatToString(v, -1); }
std::string scalarText(double v) { return Core::doubleToString(v, -1); }

// Gives a bare comma list, e.g. 1,0.5,2 for three floats. The type name is left to the caller,
// because a colour or a single vector needs it in a different place than a matrix row.
template<class S, std::size_t N>
std::string vectorToText(const std::array<S, N>& v)
{
    std::string text;
    for (std::size_t i = 0; i < N; ++i) {
        if (i)
            text += ',';
        text += scalarText(S(v[i]));
    }
    return text;
}

// The quotes keep commas and parentheses in s from acting as separators when the text is cut
// again; stripQuotes in the reader takes the pair off.
std::string stringToText(const std::string& s, bool quote) { return quote ? '"' + s + '"' : s; }

std::string colorRGBToText(const ColorRGB& c) { return vectorToText(std::array<float, 3>{c.r, c.g, c.b}); }
// Four flat numbers, e.g. 1,0,0,0.5; colorRGBAFromText recognises this layout by its count of
// four.
std::string colorRGBAToText(const ColorRGBA& c) { return colorRGBToText(ColorRGB(c.r, c.g, c.b)) + ',' + scalarText(c.a); }

std::string spotColorToText(const SpotColor& s)
{
    // With id 0 only the colour is written and the name is left out. Otherwise the three parts are
    // joined with bars, e.g. 7|Gold|1,0.8,0.
    if (s.id == 0)
        return colorRGBToText(s.color);
    return std::to_string(s.id) + '|' + s.name + '|' + colorRGBToText(s.color);
}

// Each row is wrapped in its kind name because the reader takes rows only as typed texts: a 3x3
// identity gives float3(1,0,0),float3(0,1,0),float3(0,0,1).
template<class M>
std::string squareMatrixToText(const M& m, std::int32_t rowKind)
{
    std::string text;
    for (std::size_t i = 0; i < M::size(); ++i) {
        if (i)
            text += ',';
        text += wrapWithKindName(rowKind, vectorToText(m.row(i)));
    }
    return text;
}

// Wrapping both halves leaves a single comma outside parentheses, so the reader finds two
// components however many numbers lie inside.
std::string transformToText(const Transform& t)
{
    return wrapWithKindName(KindMatrix3f, squareMatrixToText(t.matrix, KindFloat3)) + ',' +
           wrapWithKindName(KindFloat3, vectorToText(t.translation));
}

// Empty text for a null plugin is the one plugin text that the reader accepts.
std::string pluginToText(const std::shared_ptr<Plugin>& p) { return p ? p->toString() : std::string(); }

// Integer entries are written as a bare number, which enumFromText parses directly. An enum
// without a descriptor, or one that yields no integer, falls through to the typed text of its
// value.
std::string enumToText(const Enum& e)
{
    const Type valueType = e.desc ? e.desc->getEntryType() : Type();
    if (valueType.kind == KindInt) {
        if (const auto v = e.getIntValue())
            return std::to_string(*v);
    }
    return e.getValue().toTypedString(nullptr, true);
}

// Members go out in order as name=typed value, e.g. x=float3(1,0,0),y, where y has no value and so
// no = sign. An entry without a descriptor has no name to write and is left out.
std::string structToText(const Struct& s)
{
    std::string text;
    for (const auto& member : s.members) {
        if (!member || !member->desc)
            continue;
        if (!text.empty())
            text += ',';
        text += member->desc->name;
        if (member->value)
            text += '=' + member->value->toTypedString(nullptr, true);
    }
    return text;
}

// Cells follow each other in storage order without row marks; the reader takes the sizes from the
// descriptor of the matrix type.
std::string matrixToText(const Matrix& m)
{
    std::string text;
    for (const Value& cell : m.values) {
        const std::string cellText = cell.toTypedString(nullptr, true);
        if (!text.empty())
            text += ',';
        text += cellText;
    }
    return text;
}

// The value text of one element or single value of a known value type.
std::string singleToText(bool v) { return scalarText(v); }
std::string singleToText(int v) { return scalarText(v); }
std::string singleToText(unsigned int v) { return scalarText(v); }
std::string singleToText(float v) { return scalarText(v); }
std::string singleToText(double v) { return scalarText(v); }
template<class S, std::size_t N>
std::string singleToText(const std::array<S, N>& v) { return vectorToText(v); }
std::string singleToText(const ColorRGB& v) { return colorRGBToText(v); }
std::string singleToText(const ColorRGBA& v) { return colorRGBAToText(v); }
std::string singleToText(const SpotColor& v) { return spotColorToText(v); }
std::string singleToText(const Matrix3f& v) { return squareMatrixToText(v, KindFloat3); }
std::string singleToText(const Matrix4f& v) { return squareMatrixToText(v, KindFloat4); }
std::string singleToText(const Matrix4d& v) { return squareMatrixToText(v, KindDouble4); }
std::string singleToText(const Transform& v) { return transformToText(v); }
// List strings are quoted whatever the caller chose, since a comma in a bare one would split it in
// two. valueToText has its own string case to honour quoteStrings.
std::string singleToText(const std::string& v) { return stringToText(v, true); }
std::string singleToText(const std::shared_ptr<Plugin>& v) { return pluginToText(v); }
std::string singleToText(const Enum& v) { return enumToText(v); }
std::string singleToText(const Struct& v) { return structToText(v); }
std::string singleToText(const Matrix& v) { return matrixToText(v); }
// Each element names its own type here, so one untyped list can mix kinds.
std::string singleToText(const Value& v) { return v.toTypedString(nullptr, true); }

// elementType is the same for the whole list, so its name is built once. wrap is false for the
// plain kinds, which the reader takes without a type name.
template<class Elements>
std::string listToText(const Elements& elements, const Type& elementType, bool wrap)
{
    const std::string typeName = elementType.toString();
    std::string text;
    bool first = true;
    for (const auto& element : elements) {
        if (!first)
            text += ',';
        // A flag rather than a test for empty text, because an element may write as nothing: its
        // comma is still needed, or the reader would count one element fewer.
        first = false;
        using E = std::decay_t<decltype(element)>;
        std::string elementText;
        // Depending on the standard library, a const std::vector<bool> yields either bool or a
        // proxy object; the cast brings both to the bool overload.
        if constexpr (std::is_same_v<E, std::vector<bool>::const_reference> || std::is_same_v<E, bool>)
            elementText = scalarText(bool(element));
        else
            elementText = singleToText(element);
        text += wrap ? wrapWithTypeName(typeName, elementText) : elementText;
    }
    return text;
}

// E has to be the type the list was stored with, as getPtr is asked for a std::vector<E>; a null
// pointer gives empty text.
template<class E>
std::string typedListToText(const Value& value, const Type& elementType)
{
    const auto* elements = value.getPtr<std::vector<E>>();
    return elements ? listToText(*elements, elementType, !isPlainKind(elementType.kind)) : std::string();
}

// Pairs each element kind with the same C++ type as listFromText does, so a kind added to one
// switch belongs in the other too. Lists of void, of lists or of custom values give empty text,
// and the reader refuses those same kinds.
std::string listValueToText(const Value& value)
{
    const Type element = value.getType().getListElementType();
    using namespace ValueTypes;
    switch (element.kind) {
    case KindNone: return typedListToText<Value>(value, element);
    case KindBool: return typedListToText<bool>(value, element);
    case KindBool2: return typedListToText<Bool2>(value, element);
    case KindBool3: return typedListToText<Bool3>(value, element);
    case KindBool4: return typedListToText<Bool4>(value, element);
    case KindInt: return typedListToText<int>(value, element);
    case KindInt2: return typedListToText<Int2>(value, element);
    case KindInt3: return typedListToText<Int3>(value, element);
    case KindInt4: return typedListToText<Int4>(value, element);
    case KindUInt: return typedListToText<UInt>(value, element);
    case KindUInt2: return typedListToText<UInt2>(value, element);
    case KindUInt3: return typedListToText<UInt3>(value, element);
    case KindUInt4: return typedListToText<UInt4>(value, element);
    case KindFloat: return typedListToText<float>(value, element);
    case KindFloat2: return typedListToText<Float2>(value, element);
    case KindFloat3: return typedListToText<Float3>(value, element);
    case KindFloat4: return typedListToText<Float4>(value, element);
    case KindDouble: return typedListToText<double>(value, element);
    case KindDouble2: return typedListToText<Double2>(value, element);
    case KindDouble3: return typedListToText<Double3>(value, element);
    case KindDouble4: return typedListToText<Double4>(value, element);
    case KindColorRGB: return typedListToText<ColorRGB>(value, element);
    case KindColorRGBA: return typedListToText<ColorRGBA>(value, element);
    case KindSpotColor: return typedListToText<SpotColor>(value, element);
    case KindMatrix3f: return typedListToText<Matrix3f>(value, element);
    case KindMatrix4f: return typedListToText<Matrix4f>(value, element);
    case KindMatrix4d: return typedListToText<Matrix4d>(value, element);
    case KindTransform: return typedListToText<Transform>(value, element);
    case KindString: return typedListToText<String>(value, element);
    case KindPlugin: return typedListToText<PluginPtr>(value, element);
    case KindEnum: return typedListToText<Enum>(value, element);
    case KindStruct: return typedListToText<Struct>(value, element);
    case KindMatrix: return typedListToText<Matrix>(value, element);
    default: return {};
    }
}

// Gives empty text when getPtr finds no T, so a missing payload is not dereferenced.
template<class T>
std::string singleValueText(const Value& value)
{
    const T* v = value.getPtr<T>();
    return v ? singleToText(*v) : std::string();
}

} // namespace

// These are the kinds whose list elements are written without a type name. The reader takes the
// same six bare, in elementFromText and its bool case; a kind changed on one side only would no
// longer be read back.
bool isPlainKind(std::int32_t kind)
{
    return kind == KindBool || kind == KindInt || kind == KindUInt || kind == KindFloat || kind == KindDouble ||
           kind == KindString;
}

// An empty name leaves the text as it is, without parentheses, so the result then reads as an
// untyped text.
std::string wrapWithTypeName(const std::string& typeName, const std::string& text)
{
    return typeName.empty() ? text : typeName + '(' + text + ')';
}

std::string wrapWithTypeName(const Type& type, const std::string& text) { return wrapWithTypeName(type.toString(), text); }

// The explicit std::string selects the overload that takes a name rather than the one that takes a
// Type.
std::string wrapWithKindName(std::int32_t kind, const std::string& text)
{
    return wrapWithTypeName(std::string(Type::kindName(kind)), text);
}

// quoteStrings reaches only a value that is itself a string; strings nested in lists, structs or
// matrices are quoted in any case. Kinds outside the switch give empty text. The word void has to
// stay as it is, because readInner compares against it.
std::string valueToText(const Value& value, bool quoteStrings)
{
    using namespace ValueTypes;
    switch (value.getType().kind) {
    case KindVoid: return "void";
    case KindBool: return singleValueText<bool>(value);
    case KindBool2: return singleValueText<Bool2>(value);
    case KindBool3: return singleValueText<Bool3>(value);
    case KindBool4: return singleValueText<Bool4>(value);
    case KindInt: return singleValueText<int>(value);
    case KindInt2: return singleValueText<Int2>(value);
    case KindInt3: return singleValueText<Int3>(value);
    case KindInt4: return singleValueText<Int4>(value);
    case KindUInt: return singleValueText<UInt>(value);
    case KindUInt2: return singleValueText<UInt2>(value);
    case KindUInt3: return singleValueText<UInt3>(value);
    case KindUInt4: return singleValueText<UInt4>(value);
    case KindFloat: return singleValueText<float>(value);
    case KindFloat2: return singleValueText<Float2>(value);
    case KindFloat3: return singleValueText<Float3>(value);
    case KindFloat4: return singleValueText<Float4>(value);
    case KindDouble: return singleValueText<double>(value);
    case KindDouble2: return singleValueText<Double2>(value);
    case KindDouble3: return singleValueText<Double3>(value);
    case KindDouble4: return singleValueText<Double4>(value);
    case KindColorRGB: return singleValueText<ColorRGB>(value);
    case KindColorRGBA: return singleValueText<ColorRGBA>(value);
    case KindSpotColor: return singleValueText<SpotColor>(value);
    case KindMatrix3f: return singleValueText<Matrix3f>(value);
    case KindMatrix4f: return singleValueText<Matrix4f>(value);
    case KindMatrix4d: return singleValueText<Matrix4d>(value);
    case KindTransform: return singleValueText<Transform>(value);
    case KindString: {
        const String* s = value.getPtr<String>();
        return s ? stringToText(*s, quoteStrings) : std::string();
    }
    case KindPlugin: return singleValueText<PluginPtr>(value);
    case KindList: return listValueToText(value);
    case KindEnum: return singleValueText<Enum>(value);
    case KindStruct: return singleValueText<Struct>(value);
    case KindMatrix: return singleValueText<Matrix>(value);
    case KindCustom: return value.customToString();
    default: return {};
    }
}

// An empty value gives empty text and ok = false, without even a type name; the reader turns an
// empty element of an untyped list back into an empty value. ok may be null. For a Float3 the
// result is a text such as float3(1,0.5,2).
std::string valueToTypedString(const Value& value, bool* ok, bool quoteStrings)
{
    if (ok)
        *ok = !value.isEmpty();
    if (value.isEmpty())
        return {};
    return wrapWithTypeName(value.getType(), valueToText(value, quoteStrings));
}

// Nested values re-enter the writer through this member, so valueToTypedString and valueToText
// recurse by way of it, as deep as the values nest.
std::string Value::toTypedString(bool* ok, bool quoteStrings) const { return valueToTypedString(*this, ok, quoteStrings); }

} // namespace Zelk::Module

/*
 * Implements the values that stand behind MDL types: how they get defaults, turn into text and
 * back, and are copied. The factory asks a type for its value, and arrays and structs keep a copy
 * of the factory to make their own parts the same way. Compounds share one component list: vectors
 * and matrices write it as separated scalars, arrays and structs as bracket groups whose inner
 * text goes to the component's own reader. Copies are built from the type first, with default
 * components, and then filled with clones, so a copy shares no components with its source.
 */
#include "mdl/wrapper/values/MDLData.h"

#include "core/text/NumberText.h"
#include "core/text/ValueReaders.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/TextFunctions.h"

#include "mdl/wrapper/types/TypeMgr.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace Zelk::IRay {

// ---------------------------------------------------------------- text helpers

std::optional<std::vector<std::string>> splitBracketGroups(const std::string& text)
{
    // Only the outermost brackets are taken off; nested ones stay in the group for the component's
    // own reader. "[1][[2][3]]" gives the two groups "1" and "[2][3]".
    std::vector<std::string> groups;
    std::size_t position = 0;
    while (position < text.size()) {
        if (text[position] != '[')
            return std::nullopt;
        int depth = 1;
        std::size_t scan = position + 1;
        for (; scan < text.size() && depth > 0; ++scan) {
            if (text[scan] == '[')
                ++depth;
            else if (text[scan] == ']')
                --depth;
        }
        if (depth != 0)
            return std::nullopt;
        // scan stands one past the closing bracket. For "[ab]" position is 0 and scan is 4, so the
        // length is 4 - 0 - 2 = 2; for "[]" it is 0 and the group is an empty text.
        groups.push_back(text.substr(position + 1, scan - position - 2));
        position = scan;
    }
    return groups;
}

namespace {

// A package's value texts are read whole by the readers every part of a package shares; a text
// that is no value leaves the value as it was.
template <class T>
bool readInto(const std::optional<T>& value, T& out)
{
    // Assigning only on success is what lets callers pass a value's own member as the target.
    if (value)
        out = *value;
    return value.has_value();
}

bool readFloat(const std::string& text, float& out)
{
    return readInto(Core::readFloatValue(text), out);
}

bool readDouble(const std::string& text, double& out)
{
    return readInto(Core::readDoubleValue(text), out);
}

bool readInt(const std::string& text, std::int32_t& out)
{
    return readInto(Core::readIntValue(text), out);
}

// Components are written "r;g;b", as the program writes them; a text without ';' is read with
// single spaces between its components, as the compositing part of a package writes vectors.
char componentSeparator(const std::string& text)
{
    // A lone number such as "5" has no ';' either and is read as one component with the space
    // separator.
    return text.find(';') == std::string::npos ? ' ' : ';';
}

} // namespace

// ---------------------------------------------------------------- factory and root

std::shared_ptr<Data> MDLValueFactory::createData(const std::shared_ptr<MDLTypeBase>& type) const
{
    if (!type)
        return nullptr;
    // The type picks the value class. The factory goes along because array and struct values need
    // it to make their elements and members.
    std::shared_ptr<Data> data = type->createData(*this, type);
    if (!data && context)
        context->log("Fail to create data from type '" + type->getName() + "'", 1);
    return data;
}

Data::~Data() = default;

// ---------------------------------------------------------------- scalars

std::string MDLBoolean::toString() const
{
    return value ? "true" : "false";
}

bool MDLBoolean::fromString(const std::string& text)
{
    return readInto(Core::readBoolValue(text), value);
}

std::string MDLInteger::toString() const
{
    return std::to_string(value);
}

bool MDLInteger::fromString(const std::string& text)
{
    return readInt(text, value);
}

std::string MDLFloat::toString() const
{
    return floatToString(value, -1);
}

bool MDLFloat::fromString(const std::string& text)
{
    return readFloat(text, value);
}

std::string MDLDouble::toString() const
{
    return doubleToString(value, -1);
}

bool MDLDouble::fromString(const std::string& text)
{
    return readDouble(text, value);
}

// ---------------------------------------------------------------- texts

std::shared_ptr<MDLString> MDLString::create(const std::string& text)
{
    // Each call makes a new type object here, unlike the scalars, whose create() shares one type
    // per class.
    return std::make_shared<MDLString>(MDLTypeString::create(), text);
}

std::shared_ptr<Data> MDLString::cloneWithModifier(Context* context, int modifier) const
{
    return std::make_shared<MDLString>(getType()->cloneWithModifier(context, modifier), text);
}

std::shared_ptr<MDLCall> MDLCall::create(const std::string& callName)
{
    return std::make_shared<MDLCall>(MDLTypeCall::create(), callName);
}

std::shared_ptr<Data> MDLCall::cloneWithModifier(Context* context, int modifier) const
{
    return std::make_shared<MDLCall>(getType()->cloneWithModifier(context, modifier), text);
}

std::shared_ptr<Data> MDLReference::cloneWithModifier(Context* context, int modifier) const
{
    return std::make_shared<MDLReference>(getType()->cloneWithModifier(context, modifier), text);
}

// ---------------------------------------------------------------- colour

MDLColor::MDLColor(std::shared_ptr<MDLTypeBase> type, const std::vector<float>& channels)
    : Data(std::move(type)), components(channels)
{
}

std::shared_ptr<MDLColor> MDLColor::create(float red, float green, float blue)
{
    return std::make_shared<MDLColor>(MDLTypeColor::create(), std::vector<float>{red, green, blue});
}

void MDLColor::reset()
{
    // Sets three channels whatever the count was before, so a colour of four channels has three
    // after a reset.
    components.assign(3, 0.0f);
}

std::string MDLColor::toString() const
{
    // The writer of MDLFloat: the shortest text that reads back the same, in the C locale.
    std::string text;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0)
            text += ';';
        text += floatToString(components[i], -1);
    }
    return text;
}

bool MDLColor::fromString(const std::string& text)
{
    // The present channel count is passed as the number of values to read, so the text is read
    // against this colour's own size. The result goes to a separate list first, and a failed read
    // keeps the old channels.
    std::optional<std::vector<float>> read = Core::readFloatValues(text, componentSeparator(text), components.size());
    if (!read)
        return false;
    components = std::move(*read);
    return true;
}

float linearToSRGB(float c)
{
    // The sRGB curve: a straight line near black, a power above it. 0.002 gives 12.92 * 0.002 =
    // 0.02584, and 1 gives 1.055 - 0.055 = 1. Negative input takes the line, so pow never gets a
    // negative base.
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

float sRGBToLinear(float c)
{
    // The inverse of linearToSRGB. Its threshold is the other one seen from this side: 0.04045 /
    // 12.92 is about 0.0031308. The two limits must change together, or the curves no longer meet.
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

namespace {

std::vector<float> convertChannels(const std::vector<float>& channels, float (*convert)(float))
{
    std::vector<float> result = channels;
    // Both bounds are needed: a fourth channel passes through unconverted, and a list shorter than
    // three is not overrun.
    for (std::size_t i = 0; i < result.size() && i < 3; ++i)
        result[i] = convert(result[i]);
    return result;
}

} // namespace

std::vector<float> MDLColor::toSRGB() const
{
    return convertChannels(components, linearToSRGB);
}

std::vector<float> MDLColor::toLinear() const
{
    return convertChannels(components, sRGBToLinear);
}

std::shared_ptr<Data> MDLColor::cloneWithModifier(Context* context, int modifier) const
{
    return std::make_shared<MDLColor>(getType()->cloneWithModifier(context, modifier), components);
}

std::shared_ptr<Data> MDLColor::clone() const
{
    return std::make_shared<MDLColor>(getType(), components);
}

// ---------------------------------------------------------------- enum

MDLEnum::MDLEnum(const std::shared_ptr<MDLTypeEnum>& type) : Data(type), enumType(type)
{
    // enumType is already set when the body runs, so a new value starts at the type's first
    // enumerator.
    reset();
}

std::shared_ptr<MDLEnum> MDLEnum::create(const std::shared_ptr<MDLTypeEnum>& type)
{
    return type ? std::make_shared<MDLEnum>(type) : nullptr;
}

void MDLEnum::reset()
{
    // The default is the first enumerator's code rather than 0, because a type need not define 0.
    // Without a type or an enumerator the value stays as it is, which is 0 after construction.
    if (const MDLTypeEnum::Enumerator* first = enumType ? enumType->getValueAt(0) : nullptr)
        value = first->value;
}

std::string MDLEnum::toString() const
{
    // Writes the code, not the enumerator's name; fromString reads the code back.
    return std::to_string(value);
}

bool MDLEnum::fromString(const std::string& text)
{
    // Read into a local first, because a readable number may still be no code of the type. With
    // codes 0 and 1, the text "7" reads well but setValue refuses it and the old value stays.
    std::int32_t code = 0;
    return readInt(text, code) && setValue(code);
}

std::shared_ptr<MDLEnum> MDLEnum::create(Context* context, const std::string& typeName)
{
    const std::shared_ptr<MDLTypeBase> type = TypeMgr(context).getType(typeName);
    if (!type) {
        if (context)
            context->log("Enum type not found '" + typeName + "'", 1);
        return nullptr;
    }
    const auto enumType = std::dynamic_pointer_cast<MDLTypeEnum>(type);
    if (!enumType && context)
        context->log("Type '" + typeName + "' is not an enum", 1);
    // create() answers null for a null type, so a type of the wrong kind ends here after its log
    // line.
    return create(enumType);
}

namespace {

// Shared end of the three setters: a lookup that found nothing leaves the value alone and reports
// false, so only codes found in the type get stored.
bool setFrom(std::int32_t& value, const MDLTypeEnum::Enumerator* enumerator)
{
    if (!enumerator)
        return false;
    value = enumerator->value;
    return true;
}

} // namespace

bool MDLEnum::setValue(std::int32_t code)
{
    return setFrom(value, enumType ? enumType->findValue(code) : nullptr);
}

// Takes a position, not a code. For a type with the codes 5 and 9, index 1 stores 9, while
// setValue(1) fails.
bool MDLEnum::setValueByIndex(std::uint32_t index)
{
    return setFrom(value, enumType ? enumType->getValueAt(index) : nullptr);
}

bool MDLEnum::setValueByName(const std::string& name)
{
    return setFrom(value, enumType ? enumType->findValueByName(name) : nullptr);
}

std::string MDLEnum::getValueName(bool* error) const
{
    const MDLTypeEnum::Enumerator* current = enumType ? enumType->findValue(value) : nullptr;
    if (error)
        *error = !current;
    // An empty name stands for an unknown code; callers that must tell the cases apart pass error.
    return current ? current->name : std::string();
}

std::uint32_t MDLEnum::getValueIndex(bool* error) const
{
    const MDLTypeEnum::Enumerator* current = enumType ? enumType->findValue(value) : nullptr;
    if (error)
        *error = !current;
    // 0 is also the index of the first enumerator, so only error tells a real 0 from a code the
    // type lacks.
    return current ? std::uint32_t(current->index) : 0;
}

std::shared_ptr<Data> MDLEnum::cloneWithModifier(Context* context, int modifier) const
{
    // Construction selects the first enumerator, so the current code has to be stored again
    // afterwards.
    auto copy = std::make_shared<MDLEnum>(std::dynamic_pointer_cast<MDLTypeEnum>(getType()->cloneWithModifier(context, modifier)));
    // The copy's type is this value's: it defines the code.
    (void)copy->setValue(value);
    return copy;
}

std::shared_ptr<Data> MDLEnum::clone() const
{
    auto copy = std::make_shared<MDLEnum>(enumType);
    // The copy's type is this value's: it defines the code.
    (void)copy->setValue(value);
    return copy;
}

// ---------------------------------------------------------------- parameter reference

MDLParameterReference::MDLParameterReference(std::shared_ptr<MDLTypeBase> type, std::shared_ptr<MDLTypeBase> referencedType,
                                             std::uint64_t position)
    : Data(std::move(type)), parameterType(std::move(referencedType)), index(position)
{
}

std::shared_ptr<MDLParameterReference> MDLParameterReference::create(std::shared_ptr<MDLTypeBase> referencedType,
                                                                     std::uint64_t position)
{
    return std::make_shared<MDLParameterReference>(MDLTypeParameterReference::create(), std::move(referencedType), position);
}

std::string MDLParameterReference::toString() const
{
    return std::to_string(index);
}

bool MDLParameterReference::fromString(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so a stale ERANGE from an earlier call
    // would otherwise reject a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(begin, &end, 10);
    // end equal to begin means that no digits were found. In both failing cases the index keeps
    // its old value.
    if (end == begin || errno == ERANGE)
        return false;
    index = value;
    return true;
}

std::shared_ptr<Data> MDLParameterReference::cloneWithModifier(Context* context, int modifier) const
{
    return std::make_shared<MDLParameterReference>(getType()->cloneWithModifier(context, modifier), nullptr, index);
}

std::shared_ptr<Data> MDLParameterReference::clone() const
{
    return std::make_shared<MDLParameterReference>(getType(), nullptr, index);
}

// ---------------------------------------------------------------- compounds

void MDLCompoundData::reset()
{
    // A component may be null in arrays and structs, where the factory found no value for an
    // element or member type. The list keeps its length, and the parts are reset in place.
    for (const std::shared_ptr<Data>& component : components)
        if (component)
            component->reset();
}

std::shared_ptr<Data> MDLCompoundData::getComponent(std::size_t index) const
{
    return index < components.size() ? components[index] : nullptr;
}

bool MDLCompoundData::setComponent(std::size_t index, std::shared_ptr<Data> value)
{
    if (index >= components.size() || !value)
        return false;
    // The given value is stored itself, not a copy, and its class is not compared with the
    // component's type. getValues and setValues on scalar lists find a foreign class by their
    // casts.
    components[index] = std::move(value);
    return true;
}

void MDLCompoundData::copyComponentsFrom(const MDLCompoundData& other)
{
    // Runs to the shorter of both lists, so this value keeps its own count. Where the other side
    // has a null component, the default made from the type stays.
    for (std::size_t i = 0; i < other.components.size() && i < components.size(); ++i)
        if (other.components[i])
            components[i] = other.components[i]->clone();
}

std::string MDLScalarList::toString() const
{
    std::string text;
    for (const std::shared_ptr<Data>& component : components) {
        if (!text.empty())
            text += ';';
        // Needs no null test: defaultScalars fills the list with clones, and neither setComponent
        // nor copyComponentsFrom stores a null.
        text += component->toString();
    }
    return text;
}

bool MDLScalarList::fromString(const std::string& text)
{
    const char separator = componentSeparator(text);
    // The count is checked before any component is touched, so a text with the wrong number of
    // components changes nothing.
    if (Core::componentCount(text, separator) != components.size())
        return false;
    std::size_t start = 0;
    for (const std::shared_ptr<Data>& component : components) {
        // For the last component find() gives npos, which min() turns into the text's end. "1;2;3"
        // is cut at 0 to 1, 2 to 3 and 4 to 5.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        // Components are read in place: when a later one fails, those before it already hold their
        // new values.
        if (!component->fromString(text.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

namespace {

// Maps a C++ number type to the value class that holds it. The general template has no body, so
// another T fails to compile instead of failing at run time.
template <typename T>
struct ScalarClass;
template <>
struct ScalarClass<bool>
{
    using Type = MDLBoolean;
};
template <>
struct ScalarClass<std::int32_t>
{
    using Type = MDLInteger;
};
template <>
struct ScalarClass<float>
{
    using Type = MDLFloat;
};
template <>
struct ScalarClass<double>
{
    using Type = MDLDouble;
};

} // namespace

template <typename T>
std::optional<std::vector<T>> MDLScalarList::getValues() const
{
    if (components.empty())
        return std::nullopt;
    // All or nothing: one component of another class gives up the whole result, and no conversion
    // takes place. A float vector asked for double answers nullopt.
    std::vector<T> values(components.size());
    for (std::size_t i = 0; i < components.size(); ++i) {
        const auto scalar = std::dynamic_pointer_cast<typename ScalarClass<T>::Type>(components[i]);
        if (!scalar)
            return std::nullopt;
        values[i] = scalar->getValue();
    }
    return values;
}

template <typename T>
bool MDLScalarList::setValues(const std::vector<T>& values)
{
    if (components.empty())
        return false;
    // Stops at the shorter list: two values given to three components set the first two and leave
    // the third.
    for (std::size_t i = 0; i < components.size() && i < values.size(); ++i) {
        const auto scalar = std::dynamic_pointer_cast<typename ScalarClass<T>::Type>(components[i]);
        if (!scalar)
            return false;
        scalar->setValue(values[i]);
    }
    return true;
}

// The template bodies live in this source file, so other files can link only against the kinds
// instantiated here. A new kind needs its ScalarClass entry and both of these lines.
template std::optional<std::vector<bool>> MDLScalarList::getValues() const;
template std::optional<std::vector<std::int32_t>> MDLScalarList::getValues() const;
template std::optional<std::vector<float>> MDLScalarList::getValues() const;
template std::optional<std::vector<double>> MDLScalarList::getValues() const;
template bool MDLScalarList::setValues(const std::vector<bool>&);
template bool MDLScalarList::setValues(const std::vector<std::int32_t>&);
template bool MDLScalarList::setValues(const std::vector<float>&);
template bool MDLScalarList::setValues(const std::vector<double>&);

namespace {

// A scalar of a new type without modifier for the element class; empty for other classes.
std::shared_ptr<Data> scalarPrototype(const std::shared_ptr<MDLTypeBase>& element, bool withIntegers)
{
    // Matrices pass false for withIntegers and so get no components for a bool or int element,
    // while vectors accept all four kinds.
    if (withIntegers && std::dynamic_pointer_cast<MDLTypeBoolean>(element))
        return MDLBoolean::create(false);
    if (withIntegers && std::dynamic_pointer_cast<MDLTypeInteger>(element))
        return MDLInteger::create(0);
    if (std::dynamic_pointer_cast<MDLTypeFloat>(element))
        return MDLFloat::create(0.0f);
    if (std::dynamic_pointer_cast<MDLTypeDouble>(element))
        return MDLDouble::create(0.0);
    return nullptr;
}

std::vector<std::shared_ptr<Data>> defaultScalars(const std::shared_ptr<MDLTypeBase>& element, std::uint64_t count,
                                                  bool withIntegers)
{
    std::vector<std::shared_ptr<Data>> scalars;
    // An element class without a prototype, or a count of 0, gives an empty list. getValues then
    // answers nullopt and setValues false.
    const std::shared_ptr<Data> prototype = count > 0 ? scalarPrototype(element, withIntegers) : nullptr;
    if (!prototype)
        return scalars;
    scalars.reserve(count);
    // Copies of one prototype share its scalar type.
    for (std::uint64_t i = 0; i < count; ++i)
        scalars.push_back(prototype->clone());
    return scalars;
}

} // namespace

MDLVector::MDLVector(const std::shared_ptr<MDLTypeVector>& type) : MDLScalarList(type), vectorType(type)
{
    // Member 0 stands for all, since the components of a vector share one scalar type. A null type
    // is allowed and leaves the vector without components.
    if (type)
        components = defaultScalars(type->getMemberType(0), type->getSize(), true);
}

std::shared_ptr<MDLVector> MDLVector::create(const std::shared_ptr<MDLTypeVector>& type)
{
    return std::make_shared<MDLVector>(type);
}

std::shared_ptr<MDLVector> MDLVector::createBool(std::uint64_t count)
{
    return create(MDLTypeVector::createBool(count));
}

std::shared_ptr<MDLVector> MDLVector::createInt(std::uint64_t count)
{
    return create(MDLTypeVector::createInt(count));
}

std::shared_ptr<MDLVector> MDLVector::createFloat(std::uint64_t count)
{
    return create(MDLTypeVector::createFloat(count));
}

std::shared_ptr<MDLVector> MDLVector::createFloat3(float x, float y, float z)
{
    const auto vector = createFloat(3);
    // setValues fails when the new vector has no float components, and the caller then gets null
    // rather than a partly set vector.
    return vector && vector->setValues(std::vector<float>{x, y, z}) ? vector : nullptr;
}

std::shared_ptr<MDLVector> MDLVector::createDouble(std::uint64_t count)
{
    return create(MDLTypeVector::createDouble(count));
}

std::shared_ptr<Data> MDLVector::cloneWithModifier(Context* context, int modifier) const
{
    // create() never returns null here, even when the cast does, so the copy can be used untested.
    // A null type gives it no components, and copyComponentsFrom then has nothing to fill.
    auto copy = create(std::dynamic_pointer_cast<MDLTypeVector>(getType()->cloneWithModifier(context, modifier)));
    copy->copyComponentsFrom(*this);
    return copy;
}

std::shared_ptr<Data> MDLVector::clone() const
{
    auto copy = create(vectorType);
    copy->copyComponentsFrom(*this);
    return copy;
}

MDLMatrix::MDLMatrix(const std::shared_ptr<MDLTypeMatrix>& type) : MDLScalarList(type), matrixType(type)
{
    // One scalar per cell in a flat list: 3 columns of 2 rows make 6 components.
    if (type)
        components = defaultScalars(type->getMemberType(0), type->getColumns() * type->getRows(), false);
}

std::shared_ptr<MDLMatrix> MDLMatrix::create(const std::shared_ptr<MDLTypeMatrix>& type)
{
    return std::make_shared<MDLMatrix>(type);
}

namespace {

std::shared_ptr<MDLMatrix> smallMatrix(const std::shared_ptr<MDLTypeBase>& scalar, std::uint64_t columns, std::uint64_t rows)
{
    const auto fits = [](std::uint64_t n) { return n >= 2 && n <= 4; };
    // The range is tested before a type is made: 4 by 2 passes, while 1 by 4 gives null.
    return fits(columns) && fits(rows) ? MDLMatrix::create(MDLTypeMatrix::create(scalar, columns, rows)) : nullptr;
}

} // namespace

std::shared_ptr<MDLMatrix> MDLMatrix::createFloat(std::uint64_t columns, std::uint64_t rows)
{
    return smallMatrix(MDLTypeFloat::create(), columns, rows);
}

std::shared_ptr<MDLMatrix> MDLMatrix::createDouble(std::uint64_t columns, std::uint64_t rows)
{
    return smallMatrix(MDLTypeDouble::create(), columns, rows);
}

std::shared_ptr<Data> MDLMatrix::cloneWithModifier(Context* context, int modifier) const
{
    auto copy = create(std::dynamic_pointer_cast<MDLTypeMatrix>(getType()->cloneWithModifier(context, modifier)));
    // Replaces the zeros that the constructor put in with clones of this matrix's cells.
    copy->copyComponentsFrom(*this);
    return copy;
}

std::shared_ptr<Data> MDLMatrix::clone() const
{
    auto copy = create(matrixType);
    copy->copyComponentsFrom(*this);
    return copy;
}

std::string MDLBracketList::toString() const
{
    std::string text;
    for (const std::shared_ptr<Data>& component : components) {
        text += '[';
        // A null component still writes "[]", so the groups after it keep their positions.
        if (component)
            text += component->toString();
        text += ']';
    }
    return text;
}

// ---------------------------------------------------------------- array

MDLArray::MDLArray(const MDLValueFactory& dataFactory, const std::shared_ptr<MDLTypeArray>& type)
    : MDLBracketList(type), factory(dataFactory), arrayType(type)
{
    // A deferred-size array starts without elements and gets them through resize(); a fixed one
    // has its full count from the start.
    if (type && type->getArraySize() > 0)
        for (std::int32_t i = 0; i < type->getArraySize(); ++i)
            components.push_back(factory.createData(type->getElementType()));
}

std::shared_ptr<MDLArray> MDLArray::create(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& type)
{
    // The cast also turns a null type into a null result, which is why copyWithType tests what it
    // gets.
    const auto arrayType = std::dynamic_pointer_cast<MDLTypeArray>(type);
    return arrayType ? std::make_shared<MDLArray>(factory, arrayType) : nullptr;
}

bool MDLArray::resize(std::uint64_t count)
{
    // Comes before the deferred-size test so that fixed arrays accept their own count. fromString
    // and copyWithType rely on this and call resize() for both sorts.
    if (count == components.size())
        return true;
    if (!arrayType || !arrayType->isDeferredSize())
        return false;
    if (count < components.size())
        components.resize(count);
    // Growing keeps the present elements and appends defaults; shrinking above drops only the
    // tail.
    while (components.size() < count)
        components.push_back(factory.createData(arrayType->getElementType()));
    return true;
}

bool MDLArray::fromString(const std::string& text)
{
    // A text that is no list of groups must not read as an empty array of a deferred size.
    const std::optional<std::vector<std::string>> groups = splitBracketGroups(text);
    // A fixed array of 3 refuses "[1][2]" here, before an element changes. An empty text has no
    // groups and so empties a deferred-size array.
    if (!groups || !resize(groups->size()))
        return false;
    for (std::size_t i = 0; i < groups->size(); ++i)
        if (!components[i] || !components[i]->fromString((*groups)[i]))
            return false;
    return true;
}

std::shared_ptr<MDLArray> MDLArray::copyWithType(const std::shared_ptr<MDLTypeBase>& type) const
{
    auto copy = create(factory, type);
    if (!copy)
        return nullptr;
    // Of this value's type: a deferred size takes any count, a fixed one has this count.
    (void)copy->resize(components.size());
    copy->copyComponentsFrom(*this);
    return copy;
}

std::shared_ptr<Data> MDLArray::cloneWithModifier(Context* context, int modifier) const
{
    return copyWithType(getType()->cloneWithModifier(context, modifier));
}

std::shared_ptr<Data> MDLArray::clone() const
{
    return copyWithType(getType());
}

// ---------------------------------------------------------------- struct

MDLStruct::MDLStruct(const MDLValueFactory& dataFactory, const std::shared_ptr<MDLTypeStruct>& type)
    : MDLBracketList(type), factory(dataFactory), structType(type)
{
    if (!type)
        return;
    // Adds one component per field, in field order and even when it is null, because getMember
    // uses the field index as the component index.
    for (const MDLTypeStruct::Field& field : type->getFields())
        components.push_back(factory.createData(field.type));
}

MDLStruct::MDLStruct(const MDLValueFactory& dataFactory, const std::shared_ptr<MDLTypeStruct>& type,
                     std::vector<std::shared_ptr<Data>> fields)
    : MDLBracketList(type), factory(dataFactory), structType(type)
{
    // getMember and fromString go by position, so the given values must stand in the order of the
    // type's fields.
    components = std::move(fields);
}

std::shared_ptr<MDLStruct> MDLStruct::create(const MDLValueFactory& factory, const std::shared_ptr<MDLTypeBase>& type)
{
    const auto structType = std::dynamic_pointer_cast<MDLTypeStruct>(type);
    return structType ? std::make_shared<MDLStruct>(factory, structType) : nullptr;
}

bool MDLStruct::fromString(const std::string& text)
{
    const std::optional<std::vector<std::string>> groups = splitBracketGroups(text);
    // Unlike an array, a struct never changes its count to fit the text. With two members,
    // "[1][2;3;4]" hands "1" to the first and "2;3;4" to the second.
    if (!groups || groups->size() != components.size())
        return false;
    for (std::size_t i = 0; i < groups->size(); ++i)
        if (!components[i] || !components[i]->fromString((*groups)[i]))
            return false;
    return true;
}

std::shared_ptr<Data> MDLStruct::getMember(const std::string& name) const
{
    const std::int32_t index = structType ? structType->getFieldIndex(name) : -1;
    // A negative index covers both an unknown name and a struct without a type; it is caught
    // before the cast to an unsigned index. The member returned is shared, so changing it changes
    // this struct.
    return index < 0 ? nullptr : getComponent(std::size_t(index));
}

std::shared_ptr<MDLStruct> MDLStruct::copyWithType(const std::shared_ptr<MDLTypeBase>& type) const
{
    auto copy = create(factory, type);
    // copy is null when the given type is no struct type, and the null is passed on to the caller.
    if (copy)
        copy->copyComponentsFrom(*this);
    return copy;
}

std::shared_ptr<Data> MDLStruct::cloneWithModifier(Context* context, int modifier) const
{
    return copyWithType(getType()->cloneWithModifier(context, modifier));
}

std::shared_ptr<Data> MDLStruct::clone() const
{
    return copyWithType(getType());
}

} // namespace Zelk::IRay

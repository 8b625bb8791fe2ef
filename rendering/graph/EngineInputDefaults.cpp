/*
 * Turns the default of a graph input, held as a variant, into the value object that the engine
 * takes. The input's declared type decides the shape of the result: numbers are read from
 * whichever alternative holds them, converted, then padded with zeros or cut to the declared
 * width. Where value and type do not go together, the result is a null pointer.
 */
#include "rendering/graph/EngineInputDefaults.h"

#include "quelm/QuelmEngineApi.h"

#include <optional>
#include <vector>

namespace Dyx::DataRendering {

namespace {

using Zelk::Cooker::Detail::ParamValue;

// The count must not exceed the vector's size, as nothing checks it here. Floats read as integers
// lose their fraction: 2.7 gives 2 and -2.7 gives -2.
template <typename T, typename V>
std::vector<T> components(const V& vector, int count)
{
    std::vector<T> result;
    for (int index = 0; index < count; ++index)
        result.push_back(static_cast<T>(vector[index]));
    return result;
}

// Up to four numbers of whatever numeric alternative holds them; nothing for the others.
template <typename T>
std::optional<std::vector<T>> numbersOf(const ParamValue& value)
{
    using namespace Zelk::Cooker::Detail;
    switch (value.which()) {
    // Goes through int first, so a stored 4294967295 arrives as -1, for a float input too.
    case UIntValue: return std::vector<T>{static_cast<T>(static_cast<int>(boost::get<unsigned int>(value)))};
    case Int2Value: return components<T>(boost::get<Zelk::Data::Vec<int, 2>>(value), 2);
    case Int3Value: return components<T>(boost::get<Zelk::Data::Vec<int, 3>>(value), 3);
    case Int4Value: return components<T>(boost::get<Zelk::Data::Vec<int, 4>>(value), 4);
    case FloatValue: return std::vector<T>{static_cast<T>(boost::get<float>(value))};
    case Float2Value: return components<T>(boost::get<Zelk::Data::Vec<float, 2>>(value), 2);
    case Float3Value: return components<T>(boost::get<Zelk::Data::Vec<float, 3>>(value), 3);
    case Float4Value: return components<T>(boost::get<Zelk::Data::Vec<float, 4>>(value), 4);
    default: return std::nullopt;
    }
}

} // namespace

QSharedPointer<EngineInputValue> defaultInputValue(const QuelmInputDesc_& input, const ParamValue& value)
{
    switch (input.valueType) {
    case QuelmValueType_Float:
    case QuelmValueType_Float2:
    case QuelmValueType_Float3:
    case QuelmValueType_Float4:
        if (auto numbers = numbersOf<float>(value)) {
            // Relies on the four float enumerators being consecutive: Float3 lies 2 after Float,
            // which gives 3 numbers. A default (1, 2) then becomes (1, 2, 0), and a fourth number
            // would be cut off.
            numbers->resize(input.valueType - QuelmValueType_Float + 1, 0.0f);
            return QSharedPointer<EngineInputValue>::create(input.uid, *numbers);
        }
        return nullptr;
    case QuelmValueType_Integer:
    case QuelmValueType_Integer2:
    case QuelmValueType_Integer3:
    case QuelmValueType_Integer4:
        if (auto numbers = numbersOf<int>(value)) {
            // The single integer is handled apart, so only Integer2 to Integer4 need to be
            // consecutive: Integer3 gives 1 + 2 = 3.
            numbers->resize(input.valueType == QuelmValueType_Integer ? 1 : input.valueType - QuelmValueType_Integer2 + 2, 0);
            return QSharedPointer<EngineInputValue>::create(input.uid, *numbers);
        }
        return nullptr;
    case QuelmValueType_Text:
        // Given a pointer, boost::get answers null for another alternative instead of throwing;
        // numbers are not turned into text.
        if (const auto* text = boost::get<std::string>(&value))
            return QSharedPointer<EngineInputValue>::create(input.uid, *text);
        return nullptr;
    default:
        return nullptr;
    }
}

} // namespace Dyx::DataRendering

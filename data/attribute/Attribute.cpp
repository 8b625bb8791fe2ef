#include "data/attribute/Attribute.h"

#include "core/text/NumberText.h"
#include "core/text/ValueReaders.h"
#include "data/listener/DataMessage.h"
#include "data/modification/HistoryScratch.h"
#include "data/modification/ModificationContext.h"

#include <boost/lexical_cast/try_lexical_convert.hpp>

#include <charconv>
#include <cmath>
#include <string_view>
#include <algorithm>
#include <limits>

namespace Zelk::Data {

namespace {

// Text forms of the value types: the file format of leaf elements.

std::string toText(bool value) { return value ? "1" : "0"; }
std::string toText(unsigned int value) { return std::to_string(value); }
std::string toText(const std::string& value) { return value; }

// The shortest text that reads back as the same float, in fixed notation but for magnitudes
// below 1e-5 or from 1e17 ("nan", "-nan", "inf" and "-inf" included): a value read from a
// file is written as it was read ("0.06" and "1000000", not "0.0599999987" and "1e+06").
void appendShortest(float value, std::string& text)
{
    char buffer[64];
    const float magnitude = std::fabs(value);
    const bool scientific = magnitude >= 1e17f || (magnitude != 0.0f && magnitude < 1e-5f);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      scientific ? std::chars_format::scientific : std::chars_format::fixed);
    text.append(buffer, result.ptr);
}

std::string toText(float value)
{
    std::string text;
    appendShortest(value, text);
    return text;
}

template <int N>
std::string toText(const Vec<int, N>& value)
{
    std::string text;
    for (int i = 0; i < N; ++i) {
        if (i > 0)
            text += ' ';
        text += std::to_string(value[i]);
    }
    return text;
}

// The shortest text of a float. Whole numbers up to 2^24 and sixteenths below 2^13, most
// components of positions and colours, have an exact text that no shorter one reads back as:
// printed as that, they skip the digit search of the general conversion (above 2^13 a float's
// spacing lets a shorter text stand for a sixteenth).
void appendText(float value, std::string& text)
{
    constexpr float exactIntegers = 16777216.0f;
    constexpr float exactSixteenths = 8192.0f;
    char digits[16];
    if (std::trunc(value) == value && std::fabs(value) <= exactIntegers) {
        const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<int>(value));
        text.append(digits, result.ptr);
        return;
    }
    const float sixteenths = value * 16.0f;
    if (std::trunc(sixteenths) == sixteenths && std::fabs(value) < exactSixteenths) {
        const int count = static_cast<int>(sixteenths);
        const int magnitude = count < 0 ? -count : count;
        if (count < 0)
            text += '-';
        const auto result = std::to_chars(digits, digits + sizeof digits, magnitude / 16);
        text.append(digits, result.ptr);
        text += '.';
        // A sixteenth is a multiple of 0.0625: four decimals, without their trailing zeros.
        int fraction = (magnitude % 16) * 625;
        int length = 4;
        for (; fraction % 10 == 0; fraction /= 10)
            --length;
        for (int i = length - 1; i >= 0; --i, fraction /= 10)
            digits[i] = static_cast<char>('0' + fraction % 10);
        text.append(digits, static_cast<std::size_t>(length));
        return;
    }
    appendShortest(value, text);
}

template <int N>
std::string toText(const Vec<float, N>& value)
{
    std::string text;
    for (int i = 0; i < N; ++i) {
        if (i > 0)
            text += ' ';
        appendText(value[i], text);
    }
    return text;
}

// Blanks around a value are no part of it, for every reader (the vector and value readers of
// Core::ValueReaders skip them too): " 1 " is 1 for a boolean as for an integer.
std::string_view withoutBlanks(const std::string& text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return std::string_view(text).substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Each reader below answers whether the text is a value, setting `value` only when it is.
template <class T>
bool fromText(const std::string& text, T& value)
{
    const std::string_view kept = withoutBlanks(text);
    return boost::conversion::try_lexical_convert(kept.data(), kept.size(), value);
}

bool fromText(const std::string& text, std::string& value)
{
    value = text;
    return true;
}

// Digits after an optional sign, as boost::lexical_cast reads them: a minus wraps within 32
// bits ("-1" gives the largest value), the magnitude must fit. Every element's uid is one.
bool fromText(const std::string& text, unsigned int& value)
{
    const std::string_view digits = withoutBlanks(text);
    const char* cursor = digits.data();
    const char* const end = cursor + digits.size();
    const bool negative = cursor != end && *cursor == '-';
    if (cursor != end && (*cursor == '-' || *cursor == '+'))
        ++cursor;
    unsigned int magnitude = 0;
    const auto result = std::from_chars(cursor, end, magnitude);
    if (result.ec != std::errc() || result.ptr != end || cursor == end || *cursor == '-' || *cursor == '+')
        return false;
    value = negative ? 0u - magnitude : magnitude;
    return true;
}

// Components separated by single spaces, each read whole as the package's value readers
// read it: a component that is no number ("six", "0,6", "nan") fails the whole value.
template <class T, int N>
bool fromText(const std::string& text, Vec<T, N>& value)
{
    const auto read = [&] {
        if constexpr (std::is_same_v<T, float>)
            return Core::readFloatValues(text, ' ', N);
        else
            return Core::readIntValues(text, ' ', N);
    }();
    if (!read)
        return false;
    std::copy(read->begin(), read->end(), value.values);
    return true;
}

template <class T>
bool differs(const T& a, const T& b)
{
    return !(a == b);
}

} // namespace

template <class T>
bool Attribute<T>::isDefined() const
{
    // A NaN component never equals the default, so it counts as defined.
    return differs(m_value, defaultValue());
}

template <class T>
std::string Attribute<T>::toString() const
{
    return toText(m_value);
}

template <class T>
bool Attribute<T>::fromString(const std::string& text)
{
    T parsed{};
    if (!fromText(text, parsed))
        return false;
    m_value = std::move(parsed);
    valueChanged();
    return true;
}

template <class T>
T Attribute<T>::defaultValue() const
{
    return T{};
}

template <class T>
void Attribute<T>::setValue(ModificationContext& context, const T& value)
{
    ModificationItem* record = context.addModificationItem(this, m_value);
    context.history().recordAttribute(this);
    m_value = value;
    valueChanged();
    notifyModification(context, ValueChanged, {record});
}

template class Attribute<bool>;
template class Attribute<unsigned int>;
template class Attribute<float>;
template class Attribute<std::string>;
template class Attribute<Vec<int, 1>>;
template class Attribute<Vec<int, 2>>;
template class Attribute<Vec<int, 3>>;
template class Attribute<Vec<int, 4>>;
template class Attribute<Vec<float, 1>>;
template class Attribute<Vec<float, 2>>;
template class Attribute<Vec<float, 3>>;
template class Attribute<Vec<float, 4>>;

bool UidAttribute::fromString(const std::string& text)
{
    return !withoutBlanks(text).starts_with('-') && Attribute<unsigned int>::fromString(text);
}

} // namespace Zelk::Data

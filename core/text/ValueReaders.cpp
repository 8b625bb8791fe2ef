/*
 * Turns text into single values or lists of a given length, independent of any locale. The number
 * readers trim the text and then demand that the conversion reach its end. The list readers first
 * compare the component count, then hand each piece to the matching single reader, so one bad
 * piece refuses the whole list.
 */
#include "core/text/ValueReaders.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace Zelk::Core {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// from_chars reads no leading '+', and reads "nan" and "inf", which no package value may be.
template <class T>
std::optional<T> readNumber(std::string_view text)
{
    text = trimmed(text);
    // "+5" loses its plus and reads as 5; "+-5" keeps it and fails the test of the first character
    // below.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    // Looks behind a minus, so that "-inf" is turned away before from_chars could accept it. A
    // lone "-" fails too.
    const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
    if (!(first >= '0' && first <= '9') && first != '.')
        return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // In "60%" the conversion stops at the percent sign, short of the end; a number outside the
    // range of T sets the error.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value))
            return std::nullopt;
    return value;
}

template <class T, class Read>
std::optional<std::vector<T>> readValues(std::string_view text, char separator, std::size_t count, Read read)
{
    text = trimmed(text);
    // A count of 0 matches empty text and gives an empty list, not a failure.
    if (componentCount(text, separator) != count)
        return std::nullopt;
    std::vector<T> values;
    values.reserve(count);
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The last piece has no separator behind it and runs to the end of the text. For "1;1;1"
        // start takes 0, 2 and 4; the final 6 lies past the end but is no longer used.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        const std::optional<T> value = read(text.substr(start, end - start));
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        start = end + 1;
    }
    return values;
}

// Folds only text, and only A to Z, so word must be given in lower case.
bool equalsWord(std::string_view text, std::string_view word)
{
    return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
           });
}

} // namespace

std::optional<float> readFloatValue(std::string_view text)
{
    return readNumber<float>(text);
}

std::optional<double> readDoubleValue(std::string_view text)
{
    return readNumber<double>(text);
}

std::optional<int> readIntValue(std::string_view text)
{
    return readNumber<int>(text);
}

std::optional<bool> readBoolValue(std::string_view text)
{
    text = trimmed(text);
    if (text == "1" || equalsWord(text, "true"))
        return true;
    if (text == "0" || equalsWord(text, "false"))
        return false;
    return std::nullopt;
}

std::optional<std::vector<float>> readFloatValues(std::string_view text, char separator, std::size_t count)
{
    return readValues<float>(text, separator, count, readFloatValue);
}

std::optional<std::vector<int>> readIntValues(std::string_view text, char separator, std::size_t count)
{
    return readValues<int>(text, separator, count, readIntValue);
}

std::size_t componentCount(std::string_view text, char separator)
{
    // Counted as the readers read: surrounding spaces are no separators.
    text = trimmed(text);
    // Empty pieces count: "1;;2" has 3 components, and a list reader asked for 3 then fails on the
    // middle one.
    return text.empty() ? 0 : std::size_t(std::count(text.begin(), text.end(), separator)) + 1;
}

} // namespace Zelk::Core

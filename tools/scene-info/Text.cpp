/*
 * Turns numbers and hashes into fixed text forms and reads command words back into typed values.
 * The readers accept a word only when the whole of it parses, and otherwise throw UsageError with
 * the word in its message. Nothing is kept between calls, though number and parseNumber follow the
 * decimal point of the current C locale.
 */
#include "Text.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace SceneInfo {

// Nine significant digits tell any two floats apart, so 0.1f prints as 0.100000001 while the
// double 0.1 prints as 0.1.
std::string number(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

std::string hex64(std::uint64_t value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64, value);
    return buffer;
}

std::string hex32(std::uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08" PRIx32, value);
    return buffer;
}

std::string joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            text += separator;
        text += parts[i];
    }
    return text;
}

double parseNumber(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0')
        throw UsageError("not a number: " + text);
    return value;
}

long long parseInteger(const std::string& text)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so a stale ERANGE would reject a good
    // word.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE)
        throw UsageError("not an integer: " + text);
    return value;
}

bool parseBool(const std::string& text)
{
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    throw UsageError("not true or false: " + text);
}

std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream stream(line);
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

} // namespace SceneInfo

/*
 * Equality checks the lengths, then the bytes pair by pair; the prefix test applies it to the head
 * of the text.
 */
#include "core/text/NoCaseCompare.h"

#include <cctype>

namespace Zelk::Core {

bool equalsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // The casts keep negative char values from std::tolower, which is undefined for them.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    return prefix.size() <= text.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace Zelk::Core

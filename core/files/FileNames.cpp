/*
 * Cuts names that are too long and numbers names already in use. distinctFileName asks the
 * caller's predicate about each candidate and leaves the cutting to fittedFileName, whose hash
 * covers the uncut name, number included.
 */
#include "core/files/FileNames.h"

#include <cstdint>

namespace Zelk::Core {

namespace {

// FNV-1a: stable across runs, builds and machines, which std::hash need not be.
std::uint64_t nameHash(const std::string& name)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

std::string fittedFileName(const std::string& name, std::size_t limit)
{
    constexpr std::size_t hashLength = 16;
    if (name.size() <= limit || limit <= hashLength + 1)
        return name;
    // A limit of 200 gives 183, as 183 + 1 + 16 = 200.
    std::size_t kept = limit - hashLength - 1;
    // name[kept] is the first byte dropped: while it continues a character, the cut moves back
    // towards that character's lead byte.
    while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
        --kept;
    static const char digits[] = "0123456789abcdef";
    std::string fitted = name.substr(0, kept) + '_';
    const std::uint64_t hash = nameHash(name);
    for (int shift = 60; shift >= 0; shift -= 4)
        fitted += digits[(hash >> shift) & 0xF];
    return fitted;
}

std::string distinctFileName(const std::string& name, const std::function<bool(const std::string&)>& taken,
                             std::size_t limit)
{
    std::string candidate = name;
    // The number goes on the original name: a_1, then a_2, not a_1_2.
    for (unsigned number = 1; taken(candidate); ++number)
        candidate = fittedFileName(name + '_' + std::to_string(number), limit);
    return candidate;
}

} // namespace Zelk::Core

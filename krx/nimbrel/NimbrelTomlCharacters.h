#pragma once
// Outside strings and comments a TOML document is ASCII: bare keys, values and whitespace
// hold no other character. Debian's toml++ 3.3 reaches an unreachable point of its own when a
// key position holds some non-ASCII code points, so effect descriptions are scanned for such a
// character before the parser sees them.
#include <cstdint>
#include <optional>
#include <string_view>

namespace KRXNimbrelEffectDescLoaderModule {

struct TomlCharacterFault
{
    uint32_t line = 0;      // 1-based
    uint32_t column = 0;    // 1-based, in code points
    uint32_t codePoint = 0; // the lead byte itself when the bytes are not UTF-8
};

// The first non-ASCII character outside a string or a comment, if any.
std::optional<TomlCharacterFault> findCharacterOutsideStrings(std::string_view text);

} // namespace KRXNimbrelEffectDescLoaderModule

#pragma once
// A four-part version number "a.b.c.d" and its strict parser.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace Zelk::Core {

// A four-part version number, in the order of its text "a.b.c.d".
struct VersionNumbers
{
    std::array<uint32_t, 4> numbers{};
};

// The four numbers, when the text holds exactly four unsigned decimal numbers.
[[nodiscard]] std::optional<VersionNumbers> parseVersionNumbers(const QString& text);

} // namespace Zelk::Core

#pragma once
// The version of package reading: four unsigned numbers, 0.0.0.0 for "no version".

#include "core/versions/VersionNumbers.h"

#include <QString>

#include <compare>
#include <cstdint>

namespace Zelk::Core {

// The version of package reading: four unsigned numbers, the first most significant;
// 0.0.0.0 stands for "no version".
struct Version : VersionNumbers
{
    constexpr Version() = default;
    constexpr Version(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : VersionNumbers{{a, b, c, d}} {}

    constexpr bool isNull() const { return numbers[0] == 0 && numbers[1] == 0 && numbers[2] == 0 && numbers[3] == 0; }

    friend constexpr bool operator==(const Version& a, const Version& b) { return a.numbers == b.numbers; }
    friend constexpr std::strong_ordering operator<=>(const Version& a, const Version& b)
    {
        return a.numbers <=> b.numbers;
    }
};

// "%1.%2.%3.%4", each number unsigned decimal.
QString versionToString(const Version& version);

} // namespace Zelk::Core

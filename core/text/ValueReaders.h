#pragma once
// Strict readers of the values a package writes as text: the whole text is the value, or nothing is read.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace Zelk::Core {

// One reader per value type, shared by every part of a package (compositing parameters,
// function constants, MDL operands and annotations), so that a value is read alike wherever
// it stands. Each reads the whole text or nothing: no leading number of a longer text ("60%",
// "1 2 3", "0,6"), no empty text, no words ("six"), no NaN or infinity. Surrounding spaces
// aside, a number is written in the C locale: an optional sign, digits with '.' as the point,
// an optional exponent.
// Each answers the value read, or none.
[[nodiscard]] std::optional<float> readFloatValue(std::string_view text);
[[nodiscard]] std::optional<double> readDoubleValue(std::string_view text);
// A decimal integer (optional sign) within the range of int.
[[nodiscard]] std::optional<int> readIntValue(std::string_view text);
// "true", "false", "1" or "0", the words without regard to case.
[[nodiscard]] std::optional<bool> readBoolValue(std::string_view text);

// Exactly `count` components, each read as above, with one separator between neighbours
// ("0.7 0.2 0.1 1" with ' ', "1;1;1" with ';'); none for any other count or an unreadable
// component.
[[nodiscard]] std::optional<std::vector<float>> readFloatValues(std::string_view text, char separator,
                                                                std::size_t count);
[[nodiscard]] std::optional<std::vector<int>> readIntValues(std::string_view text, char separator, std::size_t count);

// The number of components a text holds between separators, as the messages tell it.
std::size_t componentCount(std::string_view text, char separator);

} // namespace Zelk::Core

#pragma once
// Splits text at a delimiter as std::getline reads it.

#include <string>
#include <vector>

namespace Zelk::Core {

// Pieces of the text between delimiters, as std::getline reads them (no trailing empty piece).
std::vector<std::string> splitString(const std::string& text, char delimiter, bool skipEmpty);

} // namespace Zelk::Core

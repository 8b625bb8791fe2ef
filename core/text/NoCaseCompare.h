#pragma once
// Byte-wise string comparisons that ignore letter case.

#include <string>

namespace Zelk::Core {

// Byte-by-byte comparisons that ignore letter case (std::tolower of each byte).
bool equalsNoCase(const std::string& a, const std::string& b);
bool startsWithNoCase(const std::string& text, const std::string& prefix);

} // namespace Zelk::Core

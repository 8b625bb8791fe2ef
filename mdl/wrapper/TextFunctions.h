#pragma once
// Numbers as text with a given precision, and Base64.

#include <string>

namespace Zelk::IRay {

// Numbers in the general format with that many significant digits; a negative precision
// gives back every value exactly (18 digits for a double, 9 for a float, 10 at the largest
// float magnitude). Qt writes them, so ties round away from zero and -0 is written 0.
std::string doubleToString(double value, int precision);
std::string floatToString(float value, int precision);

// Standard padded Base64 of the bytes as they are.
std::string toBase64(const std::string& bytes);
std::string fromBase64(const std::string& text);

} // namespace Zelk::IRay

#pragma once

#include <string>

// Numbers to text and text to numbers for the text form of module values. The parsers
// never throw: they return 0 (or false) and report failure through the optional flag.

namespace Zelk::Core {

// General notation; a negative precision selects 18 (double) or 9 (float) digits, enough
// to read the same value back.
std::string doubleToString(double value, int precision = -1);
std::string floatToString(float value, int precision = -1);

double parseDouble(const std::string& text, bool* ok = nullptr);
int parseInt(const std::string& text, bool* ok = nullptr);
unsigned int parseUInt(const std::string& text, bool* ok = nullptr);

bool equalsNoCase(const std::string& a, const std::string& b);
bool startsWithNoCase(const std::string& text, const std::string& prefix);

} // namespace Zelk::Core

namespace Zelk::Module {

// Only "0", "false", "1" and "true", exactly.
bool parseBool(const std::string& text, bool* ok = nullptr);
float parseFloat(const std::string& text, bool* ok = nullptr);

} // namespace Zelk::Module

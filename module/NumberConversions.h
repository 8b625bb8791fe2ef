#pragma once
// Text to booleans and floats for the text form of module values; the parsers never throw.

#include <string>

// Text to scalars for the text form of module values; the number conversions shared with
// the other areas live in core/text/NumberText.h. The parsers never throw: they return 0 (or
// false) and report failure through the optional flag.

namespace Zelk::Module {

// Only "0", "false", "1" and "true", exactly.
bool parseBool(const std::string& text, bool* ok = nullptr);
float parseFloat(const std::string& text, bool* ok = nullptr);

} // namespace Zelk::Module

/*
 * Turns text into a boolean or a float; text outside the four accepted boolean spellings gives
 * false with the flag, if passed, set to false.
 */
#include "module/NumberConversions.h"

#include "core/text/NumberText.h"

#include <cstdlib>

namespace Zelk::Module {

bool parseBool(const std::string& text, bool* ok)
{
    const bool isTrue = text == "1" || text == "true";
    const bool good = isTrue || text == "0" || text == "false";
    if (ok)
        *ok = good;
    return isTrue;
}

float parseFloat(const std::string& text, bool* ok)
{
    return Core::parseNumber<float>(text, ok, [](const char* b, char** e, bool&) { return std::strtof(b, e); });
}

} // namespace Zelk::Module

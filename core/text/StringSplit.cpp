/*
 * Reads the text as lines ended by the delimiter, so "a,,b," gives "a", "" and "b", or just "a"
 * and "b" with skipEmpty.
 */
#include "core/text/StringSplit.h"

#include <sstream>

namespace Zelk::Core {

std::vector<std::string> splitString(const std::string& text, char delimiter, bool skipEmpty)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    std::stringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, delimiter)) {
        if (!skipEmpty || !piece.empty())
            pieces.push_back(piece);
    }
    return pieces;
}

} // namespace Zelk::Core

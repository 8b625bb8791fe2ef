/*
 * Converts tiles to and from text, singly or as lists. The reserved values are dealt with before
 * any number is read or written. fromString turns number errors into the invalid value, while
 * parseList lets them through to its caller.
 */
#include "core/UVTileCoordinate.h"

#include "core/text/StringSplit.h"

#include <stdexcept>

namespace Zelk::Core {

namespace {

const char* const kAllText = "all";

// std::stoi with the system's own exception texts.
int32_t parseInt(const std::string& text)
{
    try {
        return std::stoi(text, nullptr, 10);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stoi argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoi argument out of range");
    }
}

} // namespace

std::string UVTileCoordinate::toString() const
{
    // "No tile" becomes empty text, which fromString reads back as the same value.
    if (*this == invalid)
        return {};
    if (*this == all)
        return kAllText;
    return std::to_string(u) + "x" + std::to_string(v);
}

UVTileCoordinate UVTileCoordinate::fromString(const std::string& text)
{
    if (text.empty())
        return invalid;
    if (text == kAllText)
        return all;
    // The split is at the first 'x' and stoi stops at the first character that is no digit, so
    // "1x2x3" gives {1, 2} here, while parseList skips it for having three parts.
    const size_t separator = text.find('x');
    if (separator == std::string::npos)
        return invalid;
    try {
        const int32_t tileU = parseInt(text.substr(0, separator));
        const int32_t tileV = parseInt(text.substr(separator + 1));
        return {tileU, tileV};
    } catch (const std::logic_error&) {
        return invalid;
    }
}

std::vector<UVTileCoordinate> UVTileCoordinate::parseList(const std::string& text)
{
    const std::vector<std::string> tokens = splitString(text, ' ', true);
    std::vector<UVTileCoordinate> tiles;
    tiles.reserve(tokens.size());
    for (const std::string& token : tokens) {
        if (token == kAllText) {
            tiles.push_back(all);
            continue;
        }
        const std::vector<std::string> parts = splitString(token, 'x', true);
        if (parts.size() != 2)
            continue;
        // v is read before u, so when both parts are bad the exception is the one for v.
        const int32_t tileV = parseInt(parts[1]);
        const int32_t tileU = parseInt(parts[0]);
        tiles.push_back({tileU, tileV});
    }
    return tiles;
}

std::string UVTileCoordinate::listToString(const std::vector<UVTileCoordinate>& tiles)
{
    std::string text;
    for (const UVTileCoordinate& tile : tiles) {
        if (!text.empty())
            text += ' ';
        text += tile.toString();
    }
    return text;
}

} // namespace Zelk::Core

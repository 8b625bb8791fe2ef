/*
 * Scans a visibility condition from left to right for references to graph inputs, without parsing
 * the expression around them. For example, input["a"] == input.b yields a and b.
 */
#include "cooker/passes/InputReferences.h"

#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

bool isIdentifierChar(char c)
{
    return c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

const char* skipBlanks(const char* cursor)
{
    while (isBlank(*cursor))
        ++cursor;
    return cursor;
}

} // namespace

void collectInputReferences(const char* text, std::vector<std::string_view>& views)
{
    if (!text)
        return;
    const char* cursor = text;
    while (*cursor) {
        const char* found = std::strstr(cursor, "input");
        if (!found)
            return;
        cursor = skipBlanks(found + 5);
        if (!*cursor)
            return;
        // When neither form follows, the search resumes from here, already past the word found, so
        // each round moves forward.
        if (*cursor == '.')
            cursor = skipBlanks(cursor + 1);
        else if (cursor[0] == '[' && cursor[1] == '"')
            cursor += 2;
        else
            continue;
        const char* name = cursor;
        while (isIdentifierChar(*cursor))
            ++cursor;
        // The closing quote and bracket are not checked; "input." at the end of the text gives an
        // empty name.
        views.emplace_back(name, std::size_t(cursor - name));
    }
}

} // namespace Zelk::Cooker::Detail

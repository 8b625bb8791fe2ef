#include "krx/nimbrel/NimbrelTomlCharacters.h"

#include <string>

namespace KRXNimbrelEffectDescLoaderModule {
namespace {

enum class Scope { Plain, Comment, Basic, Literal, MultiBasic, MultiLiteral };

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code point starting at `at` (the lead byte when the sequence is not UTF-8).
uint32_t codePointAt(std::string_view text, size_t at)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || at + length > text.size())
        return lead;
    uint32_t value = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if (!isContinuation(byte(k)))
            return lead;
        value = value << 6 | (byte(k) & 0x3F);
    }
    return value;
}

bool startsWith3(std::string_view text, size_t at, char quote)
{
    return text.substr(at, 3) == std::string_view(quote == '"' ? "\"\"\"" : "'''");
}

// The quotes of a run starting at `at`: a multi-line string's delimiter may follow one or two
// quotes of its content, so the whole run closes it.
size_t quoteRun(std::string_view text, size_t at, char quote)
{
    size_t end = at;
    while (end < text.size() && text[end] == quote)
        ++end;
    return end - at;
}

// Where the scan stands outside strings: at a key's place or a value's, inside arrays and
// inline tables, and whether a bare token (a bare key, number, date, true/false or garbage)
// is running. A quote starts a string only where a token may begin.
struct Place
{
    bool value = false;
    bool token = false;
    std::string nesting; // '[' arrays and '{' inline tables, innermost last

    void newline()
    {
        token = false;
        if (nesting.empty())
            value = false;
    }
    void plain(char c)
    {
        switch (c) {
        case ' ':
        case '\t': token = false; break;
        case '=':
            token = value;
            value = true;
            break;
        case '.': token = value; break;
        case '[':
            if (value && !token)
                nesting.push_back('[');
            token = value && token;
            break;
        case '{':
            if (value && !token) {
                nesting.push_back('{');
                value = false;
            }
            token = value && token;
            break;
        case ']':
        case '}':
            if (!nesting.empty() && nesting.back() == (c == ']' ? '[' : '{')) {
                nesting.pop_back();
                value = true;
                token = true;
            } else {
                token = value;
            }
            break;
        case ',':
            token = false;
            value = nesting.empty() || nesting.back() == '[';
            break;
        default: token = true; break;
        }
    }
};

} // namespace

std::optional<TomlCharacterFault> findCharacterOutsideStrings(std::string_view text)
{
    Scope scope = Scope::Plain;
    uint32_t line = 1, column = 0;
    Place place;
    const auto fault = [&](size_t at) { return TomlCharacterFault{line, column, codePointAt(text, at)}; };
    // Skips `count` more ASCII bytes after the one at `at`.
    const auto skip = [&](size_t& at, size_t count) {
        at += count;
        column += uint32_t(count);
    };
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const Scope before = scope;
        if (!isContinuation(static_cast<unsigned char>(c)))
            ++column;
        if (c == '\n') {
            ++line;
            column = 0;
            place.newline();
            // A single-line string or a comment ends with its line, closed or not.
            if (scope == Scope::Comment || scope == Scope::Basic || scope == Scope::Literal)
                scope = Scope::Plain;
            continue;
        }
        switch (scope) {
        case Scope::Plain:
            if (static_cast<unsigned char>(c) >= 0x80)
                return fault(at);
            if (c == '#') {
                scope = Scope::Comment;
            } else if ((c == '"' || c == '\'') && !place.token) {
                const bool multi = startsWith3(text, at, c);
                scope = c == '"' ? (multi ? Scope::MultiBasic : Scope::Basic) : (multi ? Scope::MultiLiteral : Scope::Literal);
                if (multi)
                    skip(at, 2);
            }
            break;
        case Scope::Comment: break;
        case Scope::Basic:
            if (c == '\\' && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80) {
                ++column;
                return fault(at + 1); // no escape starts so
            }
            if (c == '\\' && at + 1 < text.size() && text[at + 1] != '\n')
                skip(at, 1); // an escaped quote or backslash does not end the string
            else if (c == '"')
                scope = Scope::Plain;
            break;
        case Scope::Literal:
            if (c == '\'')
                scope = Scope::Plain;
            break;
        case Scope::MultiBasic:
        case Scope::MultiLiteral: {
            const char quote = scope == Scope::MultiBasic ? '"' : '\'';
            if (quote == '"' && c == '\\') {
                // An escape, or a line-ending backslash: the library skips the whitespace after
                // it and tests the first other character as whitespace too.
                size_t next = at + 1;
                uint32_t nextLine = line, nextColumn = column + 1;
                while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\r' || text[next] == '\n')) {
                    nextColumn = text[next] == '\n' ? 0 : nextColumn + 1;
                    nextLine += text[next] == '\n' ? 1 : 0;
                    ++next;
                }
                if (next < text.size() && static_cast<unsigned char>(text[next]) >= 0x80)
                    return TomlCharacterFault{nextLine, nextColumn + 1, codePointAt(text, next)};
                if (at + 1 < text.size() && text[at + 1] != '\n')
                    skip(at, 1);
            } else if (c == quote) {
                const size_t run = quoteRun(text, at, quote);
                if (run >= 3)
                    scope = Scope::Plain;
                skip(at, run - 1);
            }
            break;
        }
        }
        if (before == Scope::Plain && scope == Scope::Plain)
            place.plain(c);
        else if (before != Scope::Plain && scope == Scope::Plain)
            place.token = true; // a string is a whole token: nothing but a separator may follow
    }
    return std::nullopt;
}

} // namespace KRXNimbrelEffectDescLoaderModule

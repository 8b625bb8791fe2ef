/*
 * Alters a module's text a little: mutate() splits it into tokens, lets a randomly chosen,
 * weighted operator edit the list and joins the tokens again. The operators share one contract:
 * true after an edit, false with the list untouched, so that another can be tried on it. They find
 * their places by token text and nesting depth, not by a parse, so the result may or may not be
 * valid MDL. Inserted text is a single Space token and an edited token may hold several words;
 * such a list is therefore joined and split afresh before the next mutation.
 */
#include "Mutations.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <vector>

namespace MdlDiff {

namespace {

// Space covers comments as well as whitespace, and also the text that operators insert, whatever
// it contains. Code that skips Space passes over all of these.
enum class Kind { Space, Identifier, Number, String, Punctuation };

// In-place edits change `text` and leave `kind` as it was split. A dropped token stays in the list
// with an empty text, which keeps the other indices valid.
struct Token {
    Kind kind;
    std::string text;
};

// Splits MDL text into tokens; whitespace and comments are tokens too, so that joining the
// tokens gives the text back.
std::vector<Token> tokenize(const std::string& text)
{
    // The first match wins, so an operator must stand before its own prefixes: with `>>` ahead of
    // `>>>=`, the text `>>>=` would split into `>>` and `>=`.
    static const char* const longPunctuation[] = {">>>=", "<<=", ">>=", ">>>", "::", "==", "!=", "<=", ">=", "&&", "||", "<<", ">>",
                                                  "++",   "--",  "+=",  "-=",  "*=", "/=", "%=", "&=", "|=", "^="};
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char c = text[i];
        Kind kind = Kind::Punctuation;
        // The casts matter for bytes above 127, as in UTF-8 comments: passing a negative char to
        // the <cctype> functions is undefined behaviour.
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            kind = Kind::Space;
        } else if (text.compare(i, 2, "//") == 0) {
            // The line break is left out of the comment token and starts the next whitespace
            // token. A comment on the last line, with no break after it, runs to the end of the
            // text.
            i = text.find('\n', i);
            i = i == std::string::npos ? text.size() : i;
            kind = Kind::Space;
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            i = i == std::string::npos ? text.size() : i + 2;
            kind = Kind::Space;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
                ++i;
            kind = Kind::Identifier;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            // Letters are taken along, so suffixes, hexadecimal digits and forms like `1.5e` stay
            // in one token. A sign is taken only behind an `e` or `E`: `1.e-2` is one token, `1-2`
            // is three. text[i - 1] is in range, because the first character is a digit or a dot
            // and so never reaches the sign test.
            while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.' ||
                                       ((text[i] == '+' || text[i] == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E'))))
                ++i;
            kind = Kind::Number;
        } else if (c == '"') {
            ++i;
            // A backslash skips the character after it, so an escaped quote does not end the
            // string. A line break ends an unclosed one. The skip can step past the end of the
            // text, which the std::min below brings back into range.
            while (i < text.size() && text[i] != '"' && text[i] != '\n')
                i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, text.size());
            kind = Kind::String;
        } else {
            // A character that begins none of the listed operators, or a byte that is no ASCII
            // character, becomes a token of its own, so the outer loop advances in this branch
            // too.
            i += 1;
            for (const char* p : longPunctuation) {
                if (text.compare(start, std::strlen(p), p) == 0) {
                    i = start + std::strlen(p);
                    break;
                }
            }
        }
        // Cutting from `start` to `i` in every branch, with no character skipped between tokens,
        // is what lets join() restore the text exactly.
        tokens.push_back({kind, text.substr(start, i - start)});
    }
    return tokens;
}

// Adds no separators. Whatever spacing the result needs must be inside the tokens, which is why
// inserted snippets bring their own blanks or line breaks.
std::string join(const std::vector<Token>& tokens)
{
    std::string text;
    for (const Token& token : tokens)
        text += token.text;
    return text;
}

// Used both to recognise types and to draw replacements. Types that a module declares itself are
// not in it, so the operators handle those as ordinary names. A name added here changes what
// isType() accepts as well as what swapType() can write.
const std::vector<std::string> typeNames = {
    "bool",       "bool2",      "bool3",       "int",          "int2",          "int3",           "int4",
    "float",      "float2",     "float3",      "float4",       "double",        "double3",        "float3x3",
    "float4x4",   "float2x3",   "color",       "string",       "texture_2d",    "texture_3d",     "light_profile",
    "bsdf",       "edf",        "vdf",         "hair_bsdf",    "material",      "material_surface",
    "intensity_mode", "auto",   "bsdf_measurement", "material_geometry", "texture_cube"};

// Mixes types and spellings on purpose of variety: 4294967296 is 2 to the 32nd, one more than 32
// unsigned bits hold, and `1.5e` has an exponent letter without digits. The type of the replaced
// value is not considered.
const std::vector<std::string> literals = {"0", "1", "2", "1.0", "0.5", "1.0f", "2.0d", "1f", "2d", "0x1F", "017", "08", "1e3",
                                           "1.e-2", ".5", "1.5e", "true", "false", "4294967296", "-1", "0.0F", "1.0D"};

// `=` is offered as a replacement, while isBinaryOperator() refuses it as a place. So `a == b` can
// turn into `a = b`, but swapOperator() leaves existing assignments alone.
const std::vector<std::string> binaryOperators = {"+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "&&", "||",
                                                  "&", "|", "^", "<<", ">>", ">>>", "="};

const std::vector<std::string> versions = {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7"};

const std::vector<std::string> importParts = {"math",  "maths", "df",      "state", "tex", "anno", "std",  "base", "limits",
                                              "debug", "float3", "material", "core", "_x",  "scene", "x1"};

// Compares the whole token text. A token that an operator has widened, say to `uniform float`, no
// longer counts as a type.
bool isType(const Token& token)
{
    return token.kind == Kind::Identifier && std::find(typeNames.begin(), typeNames.end(), token.text) != typeNames.end();
}

// Looks at the token alone, not at its role. The angle brackets of `cast<int>(x)`, a unary minus
// and the star that ends an import path are accepted too.
bool isBinaryOperator(const Token& token)
{
    return token.kind == Kind::Punctuation && token.text != "=" &&
           std::find(binaryOperators.begin(), binaryOperators.end(), token.text) != binaryOperators.end();
}

// The indices of the tokens that satisfy `test`.
std::vector<std::size_t> where(const std::vector<Token>& tokens, const std::function<bool(std::size_t)>& test)
{
    // Space tokens are filtered out before `test` is called, so a test sees only code. A test that
    // looks at neighbours, such as tokens[i - 2], has to check the bounds itself.
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].kind != Kind::Space && test(i))
            found.push_back(i);
    return found;
}

// Each top-level declaration as a range of tokens [first, last): it starts after a `;` or a
// `}` at depth 0 and ends with the next one (a `}` followed by `;` ends with the `;`).
std::vector<std::pair<std::size_t, std::size_t>> declarations(const std::vector<Token>& tokens)
{
    std::vector<std::pair<std::size_t, std::size_t>> found;
    // One counter serves all three kinds of bracket, which relies on them being balanced in the
    // text.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i].text;
        if (tokens[i].kind != Kind::Punctuation)
            continue;
        if (t == "{" || t == "(" || t == "[")
            ++depth;
        else if (t == "}" || t == ")" || t == "]")
            --depth;
        // In `int f() { return 1; }` the inner `;` is at depth 1 and is passed over; the `}`
        // brings the depth back to 0 and ends the declaration.
        if (depth != 0 || (t != ";" && t != "}"))
            continue;
        std::size_t end = i + 1;
        if (t == "}") {
            std::size_t j = end;
            while (j < tokens.size() && tokens[j].kind == Kind::Space)
                ++j;
            if (j < tokens.size() && tokens[j].text == ";")
                continue; // the `;` ends it
        }
        found.emplace_back(start, end);
        // The ranges adjoin, so blanks and comments in front of a declaration belong to it. Tokens
        // behind the last `;` or `}` at depth 0 are in no range.
        start = end;
    }
    return found;
}

// Returns range.second when the range holds nothing but space, so callers compare the result with
// the end before they read the token.
std::size_t firstWord(const std::vector<Token>& tokens, std::pair<std::size_t, std::size_t> range)
{
    for (std::size_t i = range.first; i < range.second; ++i)
        if (tokens[i].kind != Kind::Space)
            return i;
    return range.second;
}

using Operator = bool (*)(std::vector<Token>&, Random&);

// An empty `text` drops the token without shifting any index. Callers draw `text` before the place
// is drawn here. It may equal the old text; that still counts as an edit and returns true.
bool replaceOne(std::vector<Token>& tokens, Random& random, const std::vector<std::size_t>& places, const std::string& text)
{
    if (places.empty())
        return false;
    tokens[random.pick(places)].text = text;
    return true;
}

bool dropQualifier(std::vector<Token>& tokens, Random& random)
{
    return replaceOne(tokens, random, where(tokens, [&](std::size_t i) { return tokens[i].text == "uniform" || tokens[i].text == "varying"; }), "");
}

bool addQualifier(std::vector<Token>& tokens, Random& random)
{
    const auto places = where(tokens, [&](std::size_t i) { return isType(tokens[i]); });
    if (places.empty())
        return false;
    // The qualifier goes into the type's own token, so no index moves. A type that already has a
    // qualifier is a place as well, which can give `uniform varying float`.
    Token& token = tokens[random.pick(places)];
    token.text = std::string(random.chance(50) ? "uniform " : "varying ") + token.text;
    return true;
}

bool dropExport(std::vector<Token>& tokens, Random& random)
{
    return replaceOne(tokens, random, where(tokens, [&](std::size_t i) { return tokens[i].text == "export"; }), "");
}

bool addExport(std::vector<Token>& tokens, Random& random)
{
    std::vector<std::size_t> places;
    for (const auto& range : declarations(tokens)) {
        const std::size_t i = firstWord(tokens, range);
        // The Identifier test leaves out declarations that begin with punctuation. The version
        // line, imports and declarations already exported are no candidates, but one that begins
        // with `using` is.
        if (i < range.second && tokens[i].kind == Kind::Identifier && tokens[i].text != "export" && tokens[i].text != "mdl" &&
            tokens[i].text != "import")
            places.push_back(i);
    }
    if (places.empty())
        return false;
    Token& token = tokens[random.pick(places)];
    token.text = "export " + token.text;
    return true;
}

// The new type comes from the whole list whatever the place needs: a `float` may become
// `material`, or be drawn as `float` again.
bool swapType(std::vector<Token>& tokens, Random& random)
{
    return replaceOne(tokens, random, where(tokens, [&](std::size_t i) { return isType(tokens[i]); }), random.pick(typeNames));
}

bool swapLiteral(std::vector<Token>& tokens, Random& random)
{
    return replaceOne(tokens, random,
                      where(tokens, [&](std::size_t i) {
                          // In `mdl 1.7` the number stands two tokens behind `mdl`, with the blank
                          // between them; the test keeps it for changeVersion(). `i < 2` comes
                          // first because the subtraction would wrap around for the unsigned
                          // index.
                          return (tokens[i].kind == Kind::Number && (i < 2 || tokens[i - 2].text != "mdl")) || tokens[i].text == "true" ||
                                 tokens[i].text == "false";
                      }),
                      random.pick(literals));
}

bool swapOperator(std::vector<Token>& tokens, Random& random)
{
    return replaceOne(tokens, random, where(tokens, [&](std::size_t i) { return isBinaryOperator(tokens[i]); }), random.pick(binaryOperators));
}

bool moveDeclaration(std::vector<Token>& tokens, Random& random)
{
    const auto ranges = declarations(tokens);
    if (ranges.size() < 3)
        return false;
    // Neither the version line nor the first import moves away from the start often: pick any.
    const auto from = ranges[random.below(ranges.size())];
    // The tokens are copied out before the erase, which destroys them.
    std::vector<Token> moved(tokens.begin() + static_cast<long>(from.first), tokens.begin() + static_cast<long>(from.second));
    tokens.erase(tokens.begin() + static_cast<long>(from.first), tokens.begin() + static_cast<long>(from.second));
    // The erase shifted what stood behind the gap, so the ranges are computed again. With A at
    // [0,5), B at [5,9) and C at [9,12), moving A leaves B at [0,4) and C at [4,7), and A goes in
    // at 4 or 7. Insertion is behind a remaining declaration, so the moved one does not become the
    // first unless none remain.
    const auto rest = declarations(tokens);
    const std::size_t to = rest.empty() ? 0 : rest[random.below(rest.size())].second;
    tokens.insert(tokens.begin() + static_cast<long>(to), moved.begin(), moved.end());
    return true;
}

bool changeVersion(std::vector<Token>& tokens, Random& random)
{
    // Expects one Space token between the keyword and the number, and changes the first match
    // alone. Writing the bound as `i + 2 < size` avoids the wrap that `size - 2` would have on a
    // list of fewer than two tokens. The version drawn can be the one already there.
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i].text == "mdl" && tokens[i + 2].kind == Kind::Number) {
            tokens[i + 2].text = random.pick(versions);
            return true;
        }
    }
    return false;
}

// Changes one name of an import or using declaration, or drops the declaration.
bool renameImport(std::vector<Token>& tokens, Random& random)
{
    std::vector<std::pair<std::size_t, std::size_t>> imports;
    for (const auto& range : declarations(tokens)) {
        std::size_t i = firstWord(tokens, range);
        // Looks behind a leading `export`, so that `export import` and `export using` are
        // recognised like the plain forms.
        if (i < range.second && tokens[i].text == "export")
            i = firstWord(tokens, {i + 1, range.second});
        if (i < range.second && (tokens[i].text == "import" || tokens[i].text == "using"))
            imports.push_back(range);
    }
    if (imports.empty())
        return false;
    const auto range = random.pick(imports);
    std::vector<std::size_t> names;
    // Type names count as well, since a path may contain one such as `float3`. The star and the
    // dots of a relative path are also places; the `::` separators are not.
    for (std::size_t i = range.first + 1; i < range.second; ++i)
        if ((tokens[i].kind == Kind::Identifier && tokens[i].text != "import" && tokens[i].text != "using" && tokens[i].text != "export") ||
            tokens[i].text == "*" || tokens[i].text == ".")
            names.push_back(i);
    // The results 2 and 3 both reach the default branch, so renaming a part is twice as likely as
    // either of the other edits.
    switch (random.below(4)) {
    case 0:
        // Blanks out the code of the declaration and keeps its Space tokens, so comments and line
        // breaks remain and no index moves.
        for (std::size_t i = range.first; i < range.second; ++i)
            tokens[i].text = tokens[i].kind == Kind::Space ? tokens[i].text : "";
        return true;
    case 1:
        if (!names.empty()) {
            Token& token = tokens[random.pick(names)];
            // A dot vanishes, `*` becomes the plain name `f`, and any other name is put in quotes:
            // `math` turns into `"math"`.
            token.text = token.text == "." ? "" : token.text == "*" ? "f" : "\"" + token.text + "\"";
            return true;
        }
        return false;
    default:
        return replaceOne(tokens, random, names, random.pick(importParts));
    }
}

// Replaces one name by another name of the module (a use before, or of a wrong kind).
bool swapName(std::vector<Token>& tokens, Random& random)
{
    // Keywords are Identifier tokens too, so `return` or `if` can be replaced or serve as the
    // replacement. Two places are the least with which a different name could be drawn.
    const auto places = where(tokens, [&](std::size_t i) { return tokens[i].kind == Kind::Identifier && !isType(tokens[i]); });
    if (places.size() < 2)
        return false;
    // The last argument refers to a string inside `tokens`. That holds because replaceOne()
    // assigns to a token without resizing the vector, and assigning a string to itself is harmless
    // when both draws hit the same token.
    return replaceOne(tokens, random, places, tokens[random.pick(places)].text);
}

// where() has already left out Space, so the dropped token is a piece of code.
bool dropToken(std::vector<Token>& tokens, Random& random)
{
    return replaceOne(tokens, random, where(tokens, [](std::size_t) { return true; }), "");
}

// ---- statements, expressions and declarations of function bodies

// A statement of a block: tokens [first, last), `block` numbering the block it stands in.
struct Statement {
    // Directly behind the previous statement or the opening brace, so leading blanks and comments
    // are part of the statement.
    std::size_t first;
    std::size_t last;
    // Blocks are numbered in the order in which their braces open. Two statements are siblings
    // when these numbers are equal.
    std::size_t block;
};

// The statements of every block of code (function bodies and the blocks within; not struct or
// enum bodies, which follow a name): a statement ends with a `;` outside parentheses or with the
// `}` of a block not followed by `else`, `while` (of a `do`) or `;`.
std::vector<Statement> statements(const std::vector<Token>& tokens)
{
    // One entry per brace that is still open. `start` is where the next statement of that block
    // begins, `parens` the parenthesis depth at the brace, and `code` tells whether the block
    // holds statements.
    struct Open {
        std::size_t start;
        std::size_t block;
        int parens;
        bool code;
    };
    std::vector<Statement> found;
    std::vector<Open> open;
    std::size_t blocks = 0;
    int parens = 0;
    // Gives the text of the next token that is not Space, or an empty string at the end of the
    // list, so the comparisons below need no bounds check.
    const auto next = [&](std::size_t i) {
        std::size_t j = i + 1;
        while (j < tokens.size() && tokens[j].kind == Kind::Space)
            ++j;
        return j < tokens.size() ? tokens[j].text : std::string();
    };
    std::string previous;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == Kind::Space)
            continue;
        const std::string& t = tokens[i].text;
        // `before` is the last token that is not Space ahead of this one. It has to be saved
        // before `previous` is overwritten, and `previous` is updated ahead of the punctuation
        // test so that it can hold names as well.
        const std::string before = previous;
        previous = t;
        if (tokens[i].kind != Kind::Punctuation)
            continue;
        // A brace opens code when it follows `)`, `uniform` or `varying`, as behind a parameter
        // list, or when it stands inside code. `struct s {` at the top level follows a name, so
        // its fields are not reported as statements.
        if (t == "(")
            ++parens;
        else if (t == ")")
            --parens;
        else if (t == "{")
            open.push_back({i + 1, blocks++, parens,
                            (!open.empty() && open.back().code) || before == ")" || before == "uniform" || before == "varying"});
        else if (t == "}" && !open.empty()) {
            // The block is popped first because its `}` may end a statement of the enclosing
            // block. The brace that closes a function body has no enclosing block of code and so
            // reports nothing.
            open.pop_back();
            const std::string after = next(i);
            // In `if (a) { } else { }` the first brace is followed by `else`, so the whole becomes
            // one statement that ends with the second. A `do` body likewise waits for the `;`
            // behind its `while`.
            if (!open.empty() && open.back().code && after != "else" && after != "while" && after != ";") {
                found.push_back({open.back().start, i + 1, open.back().block});
                open.back().start = i + 1;
            }
        } else if (t == ";" && !open.empty() && open.back().code && parens == open.back().parens) {
            // Comparing `parens` with the depth at the opening brace skips the two semicolons in a
            // `for` header, which stand one parenthesis deeper.
            found.push_back({open.back().start, i + 1, open.back().block});
            open.back().start = i + 1;
        }
    }
    // A nested statement is listed before the one around it. In `if (a) { x = 1; }` the assignment
    // comes first, and its tokens also lie within the range of the `if`.
    return found;
}

// Returns copies, so the result survives a later erase or insert in `tokens`.
std::vector<Token> slice(const std::vector<Token>& tokens, std::size_t first, std::size_t last)
{
    return {tokens.begin() + static_cast<long>(first), tokens.begin() + static_cast<long>(last)};
}

// However long the text, the list grows by exactly one token. Indices from `at` on move up by one,
// those below stay. A caller with two insertions does the later position first or corrects for the
// shift.
void insertText(std::vector<Token>& tokens, std::size_t at, const std::string& text)
{
    tokens.insert(tokens.begin() + static_cast<long>(at), Token{Kind::Space, text});
}

// Makes `::state` visible by an import right after the version line, unless one is there.
void importState(std::vector<Token>& tokens)
{
    // Searches the joined text because an earlier insertion may hold the import inside a single
    // token. The spelling must match exactly; another form of the import leads to a second one
    // being added.
    const std::string text = join(tokens);
    if (text.find("import ::state::*") != std::string::npos || text.find("import ::state;") != std::string::npos)
        return;
    const auto ranges = declarations(tokens);
    // The end of the first declaration is the end of the version line in a module that begins with
    // one. Without any declaration nothing is inserted, so callers must not count on the list
    // growing.
    if (!ranges.empty())
        insertText(tokens, ranges.front().second, "\nimport ::state::*;");
}

// The parameter names of the declaration that holds token `at`.
std::vector<std::string> parametersAround(const std::vector<Token>& tokens, std::size_t at)
{
    std::vector<std::string> names;
    for (const auto& range : declarations(tokens)) {
        if (at < range.first || at >= range.second)
            continue;
        // Everything ahead of the first parenthesis is the result type and the name, which are
        // skipped.
        std::size_t i = range.first;
        while (i < range.second && tokens[i].text != "(")
            ++i;
        // For `float f(float a = g(b), uniform int n)` the names found are `a` and `n`: `a` is
        // taken at the `=`, the parenthesis of the call clears `g`, `b` is too deep to count, and
        // the closing parenthesis takes `n`.
        int depth = 0;
        int brackets = 0;
        std::string last;
        for (; i < range.second; ++i) {
            const std::string& t = tokens[i].text;
            if (tokens[i].kind == Kind::Space)
                continue;
            // The last test of this chain lowers `depth` at each `)`, but leaves the loop only at
            // the one that closes the parameter list.
            if (t == "[")
                ++brackets;
            else if (t == "]")
                --brackets;
            else if (t == "(")
                ++depth;
            else if (t == ")" && --depth == 0) {
                if (!last.empty())
                    names.push_back(last);
                break;
            }
            // Has to run before the next test, which clears `last` at the same `=` or `,`.
            if (depth == 1 && brackets == 0 && (t == "=" || t == ",") && !last.empty())
                names.push_back(last);
            // Each identifier at the level of the list overwrites the one before. In `uniform int
            // n` the word `uniform` is held first and then replaced by `n`.
            if (depth == 1 && brackets == 0 && tokens[i].kind == Kind::Identifier && !isType(tokens[i]))
                last = t;
            else if (t == "=" || t == "," || (depth > 1 || brackets > 0))
                last.clear();
        }
        // Ranges do not overlap, so no later one can hold `at`.
        break;
    }
    return names;
}

// A condition that is constant, varying, or over a parameter of the function around `at`.
std::string condition(std::vector<Token>& tokens, Random& random, std::size_t at)
{
    // Read before the switch, because the import added in its last branch would make `at` point
    // one token too early.
    const auto parameters = parametersAround(tokens, at);
    switch (random.below(3)) {
    case 0: return random.pick({"true", "false", "1 < 2"});
    case 1: {
        if (!parameters.empty()) {
            // Comparing a parameter with itself gives a condition that depends on the parameter
            // without needing to know its type.
            const std::string& p = random.pick(parameters);
            return p + " == " + p;
        }
        return "false";
    }
    // May add one token near the top. Callers compare the size of the list before and after, and
    // shift the indices they hold.
    default: importState(tokens); return "::state::position().x > 0.5";
    }
}

bool onStatement(std::vector<Token>& tokens, Random& random, const std::function<bool(const std::vector<Statement>&, const Statement&)>& edit)
{
    // `found` lives until `edit` returns, so the references passed on stay valid. The indices in
    // it describe the list before the edit and go stale with the first insertion or erase.
    const auto found = statements(tokens);
    if (found.empty())
        return false;
    return edit(found, found[random.below(found.size())]);
}

bool swapStatements(std::vector<Token>& tokens, Random& random)
{
    return onStatement(tokens, random, [&](const std::vector<Statement>& all, const Statement& s) {
        // The neighbour must begin exactly where this statement ends and stand in the same block.
        // The last statement of a block has none, and the operator then reports failure.
        const auto after = std::find_if(all.begin(), all.end(), [&](const Statement& o) { return o.block == s.block && o.first == s.last; });
        if (after == all.end())
            return false;
        // Both are copied before their common range is erased, then put back as one piece with the
        // second in front. Each keeps its leading blanks and comments.
        std::vector<Token> second = slice(tokens, after->first, after->last);
        std::vector<Token> first = slice(tokens, s.first, s.last);
        tokens.erase(tokens.begin() + static_cast<long>(s.first), tokens.begin() + static_cast<long>(after->last));
        second.insert(second.end(), first.begin(), first.end());
        tokens.insert(tokens.begin() + static_cast<long>(s.first), second.begin(), second.end());
        return true;
    });
}

bool duplicateStatement(std::vector<Token>& tokens, Random& random)
{
    return onStatement(tokens, random, [&](const std::vector<Statement>&, const Statement& s) {
        // The copy is needed because inserting a vector's own range into itself is undefined
        // behaviour.
        const std::vector<Token> copy = slice(tokens, s.first, s.last);
        tokens.insert(tokens.begin() + static_cast<long>(s.last), copy.begin(), copy.end());
        return true;
    });
}

// Puts a statement inside a block, an if, a loop or a switch.
bool wrapStatement(std::vector<Token>& tokens, Random& random)
{
    return onStatement(tokens, random, [&](const std::vector<Statement>&, const Statement& s) {
        const std::size_t size = tokens.size();
        // Must come before the insertions, since it may add an import above the statement. It is
        // computed for every wrapper, so the import can appear even with the plain block, which
        // uses no condition.
        const std::string c = condition(tokens, random, s.first);
        const std::size_t shift = tokens.size() - size; // an import made for it goes in above every statement
        std::string before, after;
        // A declaration wrapped in braces moves into the scope of the new block, so statements
        // behind it may no longer find its name. That is one of the results wanted from this edit
        // being blind to what it wraps.
        switch (random.below(7)) {
        case 0: before = " { "; after = " } "; break;
        case 1: before = " if (" + c + ") "; break;
        case 2: before = " if (" + c + ") { "; after = " } else { } "; break;
        case 3: before = " while (" + c + ") { "; after = " break; } "; break;
        case 4: before = " for (int mdiff_i = 0; mdiff_i < 2; ++mdiff_i) { if (" + c + ") continue; "; after = " } "; break;
        case 5: before = " do { "; after = " } while (" + c + "); "; break;
        default: before = " switch (" + c + " ? 1 : 0) { case 1: "; after = " break; default: break; } "; break;
        }
        // The end goes first: inserting `before` first would push s.last up by one and leave
        // `after` inside the statement.
        insertText(tokens, s.last + shift, after);
        insertText(tokens, s.first + shift, before);
        return true;
    });
}

// The places of a primary expression inside a block: a name (not a type, not followed by
// '(' or '::') or a number.
std::vector<std::size_t> primaries(const std::vector<Token>& tokens)
{
    // Nested statements are visited on their own and again as part of the ones around them, so a
    // name in `if (a) { x = 1; }` such as `x` is listed twice. Deeper places are therefore drawn
    // more often.
    std::vector<std::size_t> found;
    for (const Statement& s : statements(tokens))
        for (std::size_t i = s.first; i < s.last; ++i) {
            if (tokens[i].kind != Kind::Number && (tokens[i].kind != Kind::Identifier || isType(tokens[i])))
                continue;
            std::size_t j = i + 1;
            while (j < tokens.size() && tokens[j].kind == Kind::Space)
                ++j;
            // `k` ends one past the previous token that is not Space, and is 0 when there is none.
            std::size_t k = i;
            while (k > 0 && tokens[k - 1].kind == Kind::Space)
                --k;
            const std::string before = k > 0 ? tokens[k - 1].text : "";
            const std::string after = j < tokens.size() ? tokens[j].text : "";
            // A name right behind a type is being declared, as `x` in `float x = 1.0`, and is no
            // operand. The tokens[i] fallback is known not to be a type, so at the start of the
            // list the test passes.
            if (after != "(" && after != "::" && before != "::" && before != "." && !isType(k > 0 ? tokens[k - 1] : tokens[i]))
                found.push_back(i);
        }
    return found;
}

bool wrapExpression(std::vector<Token>& tokens, Random& random)
{
    const auto places = primaries(tokens);
    if (places.empty())
        return false;
    std::size_t at = random.pick(places);
    // Copied, because the token is about to be overwritten and an import may move the list's
    // storage.
    const std::string x = tokens[at].text;
    switch (random.below(4)) {
    case 0: {
        const std::size_t size = tokens.size();
        const std::string c = condition(tokens, random, at);
        // Follows the token if condition() has added an import above it: the difference is 1 then
        // and 0 otherwise.
        at += tokens.size() - size;
        tokens[at].text = "(" + c + " ? " + x + " : " + x + ")";
        break;
    }
    case 1: tokens[at].text = "cast<" + random.pick(typeNames) + ">(" + x + ")"; break;
    // The blank in `- -` keeps the two signs apart; written together they would read as a
    // decrement.
    case 2: tokens[at].text = random.pick({"-", "+", "!", "~", "- -", "!!"}) + std::string("(") + x + ")"; break;
    default: tokens[at].text = random.pick(typeNames) + "(" + x + ")"; break;
    }
    return true;
}

bool compoundAssignment(std::vector<Token>& tokens, Random& random)
{
    std::vector<std::size_t> places;
    // Places are `=` and two-character forms such as `+=`. `==`, `<=`, `>=` and `!=` also end in
    // `=`, but their first characters are not in the strchr list. The shifts with assignment can
    // be written as replacements, yet are not places themselves. The `=` of a local declaration
    // counts, so `int x = 1;` may become `int x += 1;`.
    for (const Statement& s : statements(tokens))
        for (std::size_t i = s.first; i < s.last; ++i)
            if (tokens[i].kind == Kind::Punctuation && (tokens[i].text == "=" || (tokens[i].text.size() == 2 && tokens[i].text[1] == '=' &&
                                                                                   std::strchr("+-*/%&|^", tokens[i].text[0]))))
                places.push_back(i);
    return replaceOne(tokens, random, places, random.pick({"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", ">>>=", "="}));
}

// A function or material with a body: its declaration and the token that opens the body ('{' or '=').
struct Definition {
    // These are indices into the token list and hold only until tokens are inserted or erased.
    std::pair<std::size_t, std::size_t> range;
    std::size_t body;
    std::size_t name;
};

std::vector<Definition> definitions(const std::vector<Token>& tokens)
{
    std::vector<Definition> found;
    for (const auto& range : declarations(tokens)) {
        // range.second stands for "no name yet". A `{` or `=` met in that state is not a body,
        // which keeps `const int k = 1;` out of the result.
        std::size_t name = range.second;
        int depth = 0;
        for (std::size_t i = range.first; i < range.second; ++i) {
            const std::string& t = tokens[i].text;
            if (tokens[i].kind == Kind::Space)
                continue;
            // These words start declarations of another kind, so the rest of the range is skipped.
            if (t == "struct" || t == "enum" || t == "typedef" || t == "import" || t == "using" || t == "annotation" || t == "mdl")
                break;
            // `depth++` runs at each `(`, whatever the rest of the condition gives. The first one
            // at depth 0 that follows an identifier fixes the name; for `export float f(float x) {
            // return x; }` that is `f`, and the `{` becomes the body. A prototype such as `float
            // f();` ends without a body and is not listed.
            if (t == "(" && depth++ == 0 && name == range.second) {
                std::size_t k = i;
                while (k > range.first && tokens[k - 1].kind == Kind::Space)
                    --k;
                if (k > range.first && tokens[k - 1].kind == Kind::Identifier)
                    name = k - 1;
            } else if (t == ")")
                --depth;
            else if (depth == 0 && name != range.second && (t == "{" || t == "=")) {
                found.push_back({range, i, name});
                break;
            }
        }
    }
    return found;
}

bool forwardDeclaration(std::vector<Token>& tokens, Random& random)
{
    const auto found = definitions(tokens);
    if (found.empty())
        return false;
    // Refers into `found`, not into `tokens`, so the insertion below leaves it valid.
    const Definition& d = random.pick(found);
    // Runs from the start of the range up to the body, with leading blanks, `export`, defaults and
    // annotations included. `float f(float x = 1.0) { ... }` thus gets `float f(float x = 1.0) ;`
    // in front of it, with the default in both.
    const std::string header = join(slice(tokens, d.range.first, d.body));
    insertText(tokens, d.range.first, header + ";");
    return true;
}

bool addVariant(std::vector<Token>& tokens, Random& random)
{
    const auto found = definitions(tokens);
    if (found.empty())
        return false;
    const Definition& d = random.pick(found);
    std::string result;
    // Collects everything between the first word and the name except `export`, which is drawn anew
    // below. Starting at the first word leaves out leading comments. The blank before the name is
    // part of the collected text and separates type and name.
    for (std::size_t i = firstWord(tokens, d.range); i < d.name; ++i)
        if (tokens[i].text != "export")
            result += tokens[i].text;
    const std::string name = tokens[d.name].text;
    // For `color tint(color c) { ... }` the variant is `color tint_variant(*) = tint();` or, with
    // an argument, something like `tint(c: 0.5)`. The literal is drawn without regard to the
    // parameter's type.
    const auto parameters = parametersAround(tokens, d.name);
    std::string arguments;
    if (!parameters.empty() && random.chance(50))
        arguments = parameters.front() + ": " + random.pick(literals);
    insertText(tokens, d.range.second, std::string("\n") + (random.chance(50) ? "export " : "") + result + name + "_variant(*) = " + name +
                                          "(" + arguments + ");");
    return true;
}

bool introduceTypedef(std::vector<Token>& tokens, Random& random)
{
    // `auto` names no type of its own that an alias could stand for.
    const auto places = where(tokens, [&](std::size_t i) { return isType(tokens[i]) && tokens[i].text != "auto"; });
    if (places.empty())
        return false;
    const std::size_t at = random.pick(places);
    const std::string type = tokens[at].text;
    const auto ranges = declarations(tokens);
    // Before the declaration that uses it, after the imports' place at the top.
    std::size_t before = tokens.size();
    for (const auto& range : ranges)
        if (at >= range.first && at < range.second)
            before = range.first;
    // tokens.size() means that no declaration holds the place, 0 that the first one does. Both are
    // refused; in the second case the typedef would land ahead of the version line.
    if (before == tokens.size() || before == 0)
        return false;
    // Changed before the insertion, which would shift `at`. One use of the type gets the alias
    // while the others keep the name, so `float` and `float_t` meet in the same module.
    tokens[at].text = type + "_t";
    insertText(tokens, before, std::string("\n") + (random.chance(50) ? "export " : "") + "typedef " + type + " " + type + "_t;");
    return true;
}

bool addDefault(std::vector<Token>& tokens, Random& random)
{
    std::vector<std::size_t> places;
    for (const Definition& d : definitions(tokens)) {
        int depth = 0;
        for (std::size_t i = d.name; i < d.body; ++i) {
            const std::string& t = tokens[i].text;
            if (t == "(")
                ++depth;
            else if (t == ")")
                --depth;
            // In `(float a, int n = 3)` the name `a` is followed by a comma and qualifies, while
            // `n` is followed by `=` and does not. Depth 1 keeps the arguments of calls inside
            // defaults out.
            if (depth == 1 && tokens[i].kind == Kind::Identifier && !isType(tokens[i])) {
                std::size_t j = i + 1;
                while (j < d.body && tokens[j].kind == Kind::Space)
                    ++j;
                if (j < d.body && (tokens[j].text == "," || tokens[j].text == ")"))
                    places.push_back(i);
            }
        }
    }
    if (places.empty())
        return false;
    Token& token = tokens[random.pick(places)];
    // The literal may not fit the parameter's type, and parameters behind this one may still have
    // no default.
    token.text += " = " + random.pick(literals);
    return true;
}

// A local variable declared with a type becomes `auto`.
bool autoLocal(std::vector<Token>& tokens, Random& random)
{
    std::vector<std::size_t> places;
    for (const Statement& s : statements(tokens)) {
        // The type must be the first word of the statement, so locals that begin with `uniform` or
        // with a type the module declares stay as they are.
        const std::size_t i = firstWord(tokens, {s.first, s.last});
        if (i < s.last && isType(tokens[i]))
            places.push_back(i);
    }
    return replaceOne(tokens, random, places, "auto");
}

bool commentBetweenTokens(std::vector<Token>& tokens, Random& random)
{
    // Insertion is in front of the chosen token. In a module that begins with `mdl 1.7;` the
    // earliest place is thus before the `;`, since `mdl`, the blank and the number have the
    // indices 0 to 2.
    const auto places = where(tokens, [&](std::size_t i) { return i > 2; });
    if (places.empty())
        return false;
    // The line comment brings its own line break; without it, the rest of the line would become
    // part of the comment.
    insertText(tokens, random.pick(places), random.pick({"/* c */", "/**/", "// c\n", "/* a\n b */"}));
    return true;
}

bool dropBlanks(std::vector<Token>& tokens, Random& random)
{
    // The bounds guarantee a neighbour on both sides. One of them must be punctuation, so two
    // words are not run together: the blank in `float x` stays, one in `a + b` may go. Two
    // punctuation tokens can merge, as `- -` into `--`. Block comments are Space and can be
    // dropped too.
    std::vector<std::size_t> places;
    for (std::size_t i = 1; i + 1 < tokens.size(); ++i)
        if (tokens[i].kind == Kind::Space && tokens[i].text.find("//") == std::string::npos &&
            (tokens[i - 1].kind == Kind::Punctuation || tokens[i + 1].kind == Kind::Punctuation))
            places.push_back(i);
    return replaceOne(tokens, random, places, "");
}

// ---- the forms the rules of the MDL text speak of: resource paths, the lookup of a called name,
// constant expressions, the places of 'let', name spaces, size identifiers, parameters and
// arguments, annotations and the places of 'uniform' and 'varying'

// The index of the next token that is not space after `i`, `tokens.size()` for none.
std::size_t nextWord(const std::vector<Token>& tokens, std::size_t i)
{
    // `i` must be a valid index. The step comes before the loop, so the token at `i` itself is not
    // examined.
    ++i;
    while (i < tokens.size() && tokens[i].kind == Kind::Space)
        ++i;
    return i;
}

std::size_t previousWord(const std::vector<Token>& tokens, std::size_t i)
{
    // The "none" value is tokens.size(), since 0 is a valid index. Callers must test for it before
    // going further back: handed in again as `i`, it would start over from the end of the list.
    while (i > 0 && tokens[i - 1].kind == Kind::Space)
        --i;
    return i > 0 ? i - 1 : tokens.size();
}

// The ')' that closes the '(' at `open`, `tokens.size()` for none.
std::size_t closing(const std::vector<Token>& tokens, std::size_t open)
{
    // The parenthesis at `open` brings the count to 1. In `(a(b)c)` the inner `)` takes it from 2
    // to 1, and only the outer one reaches 0.
    int depth = 0;
    for (std::size_t i = open; i < tokens.size(); ++i) {
        if (tokens[i].kind != Kind::Punctuation)
            continue;
        if (tokens[i].text == "(")
            ++depth;
        else if (tokens[i].text == ")" && --depth == 0)
            return i;
    }
    return tokens.size();
}

// The '(' of a definition's parameter list.
std::size_t parameterList(const std::vector<Token>& tokens, const Definition& d)
{
    // Gives tokens.size() when no parenthesis follows the name ahead of the body, so callers test
    // for that before using the index.
    const std::size_t open = nextWord(tokens, d.name);
    return open < d.body && tokens[open].text == "(" ? open : tokens.size();
}

// Each parameter of a definition as tokens [first, last) (without the separating commas).
std::vector<std::pair<std::size_t, std::size_t>> parameters(const std::vector<Token>& tokens, const Definition& d)
{
    std::vector<std::pair<std::size_t, std::size_t>> found;
    const std::size_t open = parameterList(tokens, d);
    const std::size_t close = open < tokens.size() ? closing(tokens, open) : tokens.size();
    // Empty for three reasons: no closing parenthesis ahead of the body, nothing between the
    // parentheses, or the `(*)` of a variant. The first test must lead, because it also covers an
    // `open` that is not a valid index.
    if (close >= d.body || nextWord(tokens, open) == close || tokens[nextWord(tokens, open)].text == "*")
        return found;
    int depth = 0;
    std::size_t start = open + 1;
    // Includes the closing parenthesis, which does not lower the depth, so that the last parameter
    // is recorded like those ended by a comma. In `(float a, int b = f(1, 2))` the comma inside
    // the call is at depth 1, and two parameters result.
    for (std::size_t i = open + 1; i <= close; ++i) {
        const std::string& t = tokens[i].text;
        if (tokens[i].kind != Kind::Punctuation)
            continue;
        if (t == "(" || t == "[")
            ++depth;
        else if ((t == ")" || t == "]") && i != close)
            --depth;
        if (depth == 0 && (t == "," || i == close)) {
            found.emplace_back(start, i);
            start = i + 1;
        }
    }
    return found;
}

// A resource's path with a dot, two dots, a back slash or a colon put in (2.2 names which are
// allowed); the file stays the one named, so that only the path's form is judged.
bool resourcePath(std::vector<Token>& tokens, Random& random)
{
    static const std::vector<std::string> constructors = {"texture_2d", "texture_3d", "texture_cube", "texture_ptex", "light_profile",
                                                          "bsdf_measurement"};
    // The string must come directly behind the `(` of one of the constructors. Requiring more than
    // two characters leaves out `""`, so that path.front() below has a character to read.
    const auto places = where(tokens, [&](std::size_t i) {
        const std::size_t open = previousWord(tokens, i);
        const std::size_t name = open < tokens.size() ? previousWord(tokens, open) : tokens.size();
        return tokens[i].kind == Kind::String && tokens[i].text.size() > 2 && name < tokens.size() && tokens[open].text == "(" &&
               std::find(constructors.begin(), constructors.end(), tokens[name].text) != constructors.end();
    });
    if (places.empty())
        return false;
    Token& token = tokens[random.pick(places)];
    std::string path = token.text.substr(1, token.text.size() - 2);
    // A leading slash is taken off here and put back at the end, so the change is made behind it:
    // `/a/b.png` becomes `/a/./b.png` and stays absolute.
    const bool absolute = path.front() == '/';
    if (absolute)
        path.erase(0, 1);
    const std::size_t slash = path.find('/');
    // `a/b.png` can become `./a/b.png`, `a/./b.png`, `mdiff/../a/b.png` or `a//b.png`. The back
    // slash is written twice, as an escape inside the MDL string. The last form needs a slash; a
    // plain `b.png` stays unchanged there and still counts as an edit.
    switch (random.below(7)) {
    case 0: path = "./" + path; break;
    case 1: path = "././" + path; break;
    case 2: path = slash == std::string::npos ? "x/../" + path : path.substr(0, slash) + "/./" + path.substr(slash + 1); break;
    case 3: path = "mdiff/../" + path; break;
    case 4: path = slash == std::string::npos ? ".\\\\" + path : path.substr(0, slash) + "\\\\" + path.substr(slash + 1); break;
    case 5: path = "c:" + path; break;
    default: path = slash == std::string::npos ? path : path.substr(0, slash) + "//" + path.substr(slash + 1); break;
    }
    token.text = "\"" + std::string(absolute ? "/" : "") + path + "\"";
    return true;
}

// A local variable named as a function that the statement after it calls (12.4: the innermost
// declaration of a called name must be a function).
bool callHidden(std::vector<Token>& tokens, Random& random)
{
    std::vector<std::pair<std::size_t, std::size_t>> places; // statement start, call name
    for (const Statement& s : statements(tokens))
        for (std::size_t i = s.first; i < s.last; ++i) {
            // A name behind `::` or `.` is qualified or a member, and a local variable of that
            // name would not hide it.
            const std::size_t after = nextWord(tokens, i);
            const std::size_t before = previousWord(tokens, i);
            if (tokens[i].kind == Kind::Identifier && !isType(tokens[i]) && after < s.last && tokens[after].text == "(" &&
                (before >= tokens.size() || (tokens[before].text != "::" && tokens[before].text != ".")))
                places.emplace_back(s.first, i);
        }
    if (places.empty())
        return false;
    const auto [at, name] = random.pick(places);
    // The text is built from tokens[name] before the insertion shifts that index. `return
    // blend(a);` becomes `float blend = 1.0; return blend(a);`, with the variable in the same
    // block as the call.
    insertText(tokens, at, " " + std::string(random.pick({"float", "int", "auto", "color"})) + " " + tokens[name].text + " = " +
                               (random.chance(50) ? "1.0" : "2") + "; ");
    return true;
}

// An operand of a constant expression (a case label, an array size, a constant's initializer)
// put under an operator: '?:' and a call are not among those of constant expressions (6.6).
bool constantOperator(std::vector<Token>& tokens, Random& random)
{
    const auto places = where(tokens, [&](std::size_t i) {
        const std::size_t before = previousWord(tokens, i);
        if (before >= tokens.size() || (tokens[i].kind != Kind::Number && tokens[i].kind != Kind::Identifier) || isType(tokens[i]))
            return false;
        const std::size_t after = nextWord(tokens, i);
        const std::string next = after < tokens.size() ? tokens[after].text : "";
        // A case label qualifies by the word ahead of it; an array size must be the one token
        // between the brackets.
        if (tokens[before].text == "case" || (tokens[before].text == "[" && next == "]"))
            return true;
        // Walks back through `const int k = 3`: from the number to `=`, then to `k`, `int` and
        // `const`. Each step checks for "none" first, since previousWord() would otherwise resume
        // at the end of the list. The `;` that must follow restricts this to initializers of a
        // single token.
        const std::size_t name = previousWord(tokens, before);
        const std::size_t type = name < tokens.size() ? previousWord(tokens, name) : tokens.size();
        const std::size_t keyword = type < tokens.size() ? previousWord(tokens, type) : tokens.size();
        return tokens[before].text == "=" && keyword < tokens.size() && tokens[keyword].text == "const" && next == ";";
    });
    if (places.empty())
        return false;
    Token& token = tokens[random.pick(places)];
    const std::string x = token.text;
    // Several forms keep the value: for 3, `(3 % 1 + 3)` is 0 + 3. `(3 / 0)` divides by zero
    // instead, and the conditional and the call change the kind of expression.
    token.text = random.pick({"(true ? " + x + " : " + x + ")", "(" + x + " + 0)", "(" + x + " * 1)", "(-(-" + x + "))",
                              "(" + x + " << 0)", "(" + x + " | 0)", "(" + x + " / 0)", "int(" + x + ")", "(1 < 2 ? " + x + " : 0)",
                              "(" + x + " % 1 + " + x + ")"});
    return true;
}

// A parameter's default or a constant's initializer given by a let-expression (a let-expression
// is no constant expression, and stands only in the bodies of 12.9 and 13.8).
bool letPlace(std::vector<Token>& tokens, Random& random)
{
    // Both loops stop at the first `=` of a parameter or constant and take what follows. For a
    // constant the last token, its `;`, is left out.
    std::vector<std::pair<std::size_t, std::size_t>> places; // the expression's tokens [first, last)
    for (const Definition& d : definitions(tokens))
        for (const auto& [first, last] : parameters(tokens, d))
            for (std::size_t i = first; i < last; ++i)
                if (tokens[i].text == "=") {
                    places.emplace_back(i + 1, last);
                    break;
                }
    for (const auto& range : declarations(tokens)) {
        const std::size_t first = firstWord(tokens, range);
        if (first < range.second && (tokens[first].text == "const" || (tokens[first].text == "export" && tokens[nextWord(tokens, first)].text == "const")))
            for (std::size_t i = first; i < range.second; ++i)
                if (tokens[i].text == "=") {
                    places.emplace_back(i + 1, range.second - 1);
                    break;
                }
    }
    if (places.empty())
        return false;
    const auto [first, last] = random.pick(places);
    // Joined before the erase removes the tokens. `float x = 1.0` becomes `float x = let { auto
    // mdiff_l = 1.0; } in mdiff_l`; the original expression is kept whole inside the let.
    const std::string expression = join(slice(tokens, first, last));
    tokens.erase(tokens.begin() + static_cast<long>(first), tokens.begin() + static_cast<long>(last));
    insertText(tokens, first, " let { auto mdiff_l = " + expression + "; } in mdiff_l");
    return true;
}

// A declaration of another kind with the name of one the module declares (functions, types,
// constants and annotations share one name space, 14 and 12).
bool nameSpaceClash(std::vector<Token>& tokens, Random& random)
{
    std::vector<std::string> names;
    for (const Definition& d : definitions(tokens))
        names.push_back(tokens[d.name].text);
    // Scans the whole list, so types declared inside function bodies are collected along with
    // those of the module.
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].text == "struct" || tokens[i].text == "enum" || tokens[i].text == "annotation")
            if (const std::size_t n = nextWord(tokens, i); n < tokens.size() && tokens[n].kind == Kind::Identifier)
                names.push_back(tokens[n].text);
    if (names.empty())
        return false;
    const std::string name = random.pick(names);
    // The kind of the chosen name is not looked at. A function `f` may meet `struct f`, but also
    // another function `f` that takes an int.
    const std::string declaration = random.pick({"annotation " + name + "();", "struct " + name + " { int mdiff_f; };",
                                                 "enum " + name + " { mdiff_e };", "const int " + name + " = 1;",
                                                 "int " + name + "(int mdiff_p) { return mdiff_p; }", "typedef int " + name + ";"});
    // Goes to the end of the module, behind the declaration it clashes with.
    tokens.push_back({Kind::Space, std::string("\n") + (random.chance(50) ? "export " : "") + declaration + "\n"});
    return true;
}

// A size identifier declared a second time, used where it is declared, or named as a
// parameter (7, 12.5).
bool sizeIdentifier(std::vector<Token>& tokens, Random& random)
{
    // The parenthesis that closes the parameter list, and the name of the size declared within it.
    struct Place {
        std::size_t close;
        std::string size;
    };
    std::vector<Place> places;
    for (const Definition& d : definitions(tokens)) {
        const std::size_t open = parameterList(tokens, d);
        const std::size_t close = open < tokens.size() ? closing(tokens, open) : tokens.size();
        // `[<n>]` is split into five tokens, so a size declaration shows as a `<` directly behind
        // a `[` with a name after it. Index 0 cannot occur at the inner lookup, because the scan
        // starts at the `(` behind the function's name.
        for (std::size_t i = open; close < tokens.size() && i < close; ++i)
            if (tokens[i].text == "<" && tokens[previousWord(tokens, i)].text == "[")
                if (const std::size_t n = nextWord(tokens, i); n < close && tokens[n].kind == Kind::Identifier)
                    places.push_back({close, tokens[n].text});
    }
    if (places.empty())
        return false;
    const Place& p = random.pick(places);
    const std::string type = random.pick({"float", "int", "color", "float3"});
    // Adds one parameter at the end of the list. For a size `n` that is a second `[<n>]`, a use as
    // `[n]`, an `int n`, or an array that declares `n` and is itself called `n`.
    insertText(tokens, p.close, random.pick({", " + type + "[<" + p.size + ">] mdiff_s", ", " + type + "[" + p.size + "] mdiff_s",
                                              ", int " + p.size, ", " + type + "[<" + p.size + ">] " + p.size}));
    return true;
}

// A parameter's default dropped, a parameter repeated, or a named argument renamed.
bool parameterEdit(std::vector<Token>& tokens, Random& random)
{
    std::vector<std::pair<std::size_t, std::size_t>> params;
    for (const Definition& d : definitions(tokens))
        for (const auto& range : parameters(tokens, d))
            params.push_back(range);
    // A named argument is an identifier between `(` or `,` and a single colon. `::` is a token of
    // its own, so qualified names do not match, and neither does the middle operand of `a ? b :
    // c`, which follows a `?`.
    const auto named = where(tokens, [&](std::size_t i) {
        const std::size_t after = nextWord(tokens, i);
        const std::size_t before = previousWord(tokens, i);
        return tokens[i].kind == Kind::Identifier && after < tokens.size() && tokens[after].text == ":" && before < tokens.size() &&
               (tokens[before].text == "(" || tokens[before].text == ",");
    });
    switch (random.below(3)) {
    case 0:
        // Several draws, since the parameter picked may have no default to drop. After four misses
        // the operator gives up, even if some parameter has one.
        for (int attempt = 0; attempt < 4 && !params.empty(); ++attempt) {
            const auto [first, last] = random.pick(params);
            for (std::size_t i = first; i < last; ++i)
                if (tokens[i].text == "=") {
                    // Erases from the `=` to the end of the parameter, so `float a = 1.0` leaves
                    // `float a`. It returns at once, because the erase has made the collected
                    // ranges stale.
                    tokens.erase(tokens.begin() + static_cast<long>(i), tokens.begin() + static_cast<long>(last));
                    return true;
                }
        }
        return false;
    case 1: {
        if (params.empty())
            return false;
        const auto [first, last] = random.pick(params);
        // Inserted at the parameter's end, ahead of the comma or parenthesis there: `(float a)`
        // becomes `(float a, float a)`.
        insertText(tokens, last, ", " + join(slice(tokens, first, last)));
        return true;
    }
    default:
        if (named.empty())
            return false;
        tokens[random.pick(named)].text = random.pick({"x", "a", "tint", "mdiff_n", "value"});
        return true;
    }
}

// An annotation block put where 14.1 and the grammar put one, or where they do not: after a
// name or a parameter list, after a parameter, before a type; empty, or with a trailing comma.
bool annotationEdit(std::vector<Token>& tokens, Random& random)
{
    const auto found = definitions(tokens);
    if (found.empty())
        return false;
    const Definition& d = random.pick(found);
    const std::string block = random.pick({"[[ ::anno::hidden() ]]", "[[ ]]", "[[ ::anno::hidden(), ]]", "[[ ::anno::description(1) ]]",
                                           "[[ ::anno::unused(), ::anno::hidden() ]]", "[[ ::anno::display_name(\"a\") ]]"});
    const std::size_t open = parameterList(tokens, d);
    const auto params = parameters(tokens, d);
    // Stays at the end of the list when the chosen position does not exist; that is tested below,
    // before anything is inserted.
    std::size_t at = tokens.size();
    switch (random.below(4)) {
    case 0: at = d.name + 1; break;
    // If no closing parenthesis were found, the sum would be one past the end, which is why the
    // test below uses `>=`.
    case 1: at = open < tokens.size() ? closing(tokens, open) + 1 : tokens.size(); break;
    case 2: at = params.empty() ? tokens.size() : random.pick(params).second; break;
    default: at = firstWord(tokens, d.range); break;
    }
    if (at >= tokens.size())
        return false;
    insertText(tokens, at, " " + block + " ");
    // Computed after the insertion, which has shifted the ranges. The block is a single Space
    // token, so its brackets do not disturb the depth count.
    const auto ranges = declarations(tokens);
    // The import makes `anno` reachable for the block. The search is for this exact spelling, so a
    // module that imports single names from it gets this line as well.
    if (join(tokens).find("import ::anno::*") == std::string::npos && !ranges.empty())
        insertText(tokens, ranges.front().second, "\nimport ::anno::*;");
    return true;
}

// 'uniform' or 'varying' put before a declaration, after a parameter's name, after a parameter
// list (a function's own modifier), or between a constant's type and name.
bool modifierPosition(std::vector<Token>& tokens, Random& random)
{
    const auto found = definitions(tokens);
    if (found.empty())
        return false;
    const Definition& d = random.pick(found);
    const std::string modifier = random.pick({"uniform", "varying"});
    const std::size_t open = parameterList(tokens, d);
    const auto params = parameters(tokens, d);
    std::size_t at = tokens.size();
    switch (random.below(4)) {
    case 0: at = firstWord(tokens, d.range); break;
    case 1: at = open < tokens.size() ? closing(tokens, open) + 1 : tokens.size(); break;
    case 2: at = params.empty() ? tokens.size() : random.pick(params).second; break;
    // Directly in front of the name, and so behind the result type.
    default: at = d.name; break;
    }
    if (at >= tokens.size())
        return false;
    // The blanks keep the modifier from running into the names next to it.
    insertText(tokens, at, " " + modifier + " ");
    return true;
}

// Appends declarations to the module, at its end.
bool append(std::vector<Token>& tokens, const std::string& text)
{
    // Returns true in every case, so that an operator can end with `return append(...)`.
    tokens.push_back(Token{Kind::Space, "\n" + text + "\n"});
    return true;
}

// What importers reach through exported declarations (15.2): a default, a field default, an
// annotation's parameter, an 'auto' result or a variant's argument naming a type, a value or a
// constant that is exported or not, directly or through a cast, an operator, a nested call, an
// array constructor or a field read; annotation overloads that differ by parameter names only
// (14).
bool exportThrough(std::vector<Token>& tokens, Random& random)
{
    // With the empty string, the helper type or constant stays private to the module while an
    // exported declaration refers to it; with `export ` the same text becomes the counterpart that
    // exports it.
    const std::string hidden = random.chance(50) ? "" : "export ";
    const std::string enumeration = hidden + "enum md_e { md_a, md_b };\nexport int md_g(int x) { return x; }\n";
    const std::string structure = hidden + "struct md_s { int x = 1; };\n";
    // None of the cases reads the module. The `md_` names are fixed, so applying this operator
    // twice to one text can declare the same names twice.
    switch (random.below(8)) {
    case 0:
        return append(tokens, enumeration + "export int md_f(int v = " +
                                  random.pick({"md_b", "int(md_b)", "md_b + 1", "md_g(md_b)", "md_g(md_g(md_b)) * 2", "int[](md_a, md_b)[1]"}) +
                                  ") { return v; }");
    case 1: return append(tokens, enumeration + "export enum md_e2 { md_x, md_y };\nexport md_e2 md_f(md_e2 v = cast<md_e2>(md_b)) { return v; }");
    case 2: return append(tokens, structure + "export int md_f(int v = " + random.pick({"md_s().x", "md_s(2).x + 1"}) + ") { return v; }");
    case 3: return append(tokens, structure + random.pick({"export auto md_f() { return md_s(); }", "export struct md_t { int y = md_s().x; };",
                                                           "export annotation md_n(md_s v);"}));
    case 4: return append(tokens, enumeration + random.pick({"export annotation md_n(int v = md_b);", "export material md_m(int v = md_b) = material();"}));
    case 5:
        // The constant is reached through the variant's argument, either directly or by way of one
        // or two calls of `md_h`.
        return append(tokens, hidden + "const float md_k = 2.0;\nexport float md_h(float x) { return x; }\n"
                                       "export float md_f(float x = 1.0) { return x; }\nexport float md_v(*) = md_f(x: " +
                                  random.pick({"md_k", "md_h(md_k)", "md_h(md_h(md_k) + 1.0)"}) + ");");
    case 6: return append(tokens, std::string("export annotation md_n(int x);\nexport annotation md_n(") + random.pick({"int y", "float y", "int x, int y"}) + ");");
    default: return append(tokens, hidden + "struct md_s { int x = 1; };\nexport md_s md_f() { return md_s(); }");
    }
}

// A struct or an enumeration declared in a function body (the grammar's statement may declare
// types): in a nested block, a loop's body, after a typedef, hiding a type of the module, or
// named outside its scope.
bool typeInBody(std::vector<Token>& tokens, Random& random)
{
    const auto found = statements(tokens);
    if (found.empty())
        return false;
    std::vector<std::string> globalTypes;
    // Expects one Space token between the keyword and the name, hence the offset of two.
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i)
        if ((tokens[i].text == "struct" || tokens[i].text == "enum") && tokens[i + 2].kind == Kind::Identifier)
            globalTypes.push_back(tokens[i + 2].text);
    // Taking the name of an existing type makes the local declaration hide it; `md_s` is the usual
    // choice and serves when the module declares no type.
    const std::string name = !globalTypes.empty() && random.chance(30) ? random.pick(globalTypes) : std::string("md_s");
    // `%s` is a plain placeholder filled in below, not a printf format, and may occur any number
    // of times in a form. Each form ends with a blank, because the text is put directly in front
    // of a statement.
    static const char* const forms[] = {
        "struct %s { int x = 1; }; %s md_v; md_v.x = 2; ",
        "enum %s { md_a, md_b = 3 }; %s md_w = md_b; ",
        "{ struct %s { float y = 2.0; }; %s md_v; } ",
        "for (int md_i = 0; md_i < 2; ++md_i) { enum %s { md_a }; } ",
        "typedef int md_t; struct %s { md_t x = 1; }; %s md_v = %s(2); ",
        "{ struct %s { int x = 1; }; } %s md_v; ",
        "struct %s { int x = 1; }; struct %s { int y = 1; }; ",
        "enum %s { md_a }; int md_a = 1; ",
    };
    // std::size takes the count from the array, so a form added above is drawn without another
    // change.
    std::string text = forms[random.below(std::size(forms))];
    // The search resumes at the replaced position. It ends because the name is an identifier and
    // cannot contain `%s` itself.
    for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at))
        text.replace(at, 2, name);
    insertText(tokens, found[random.below(found.size())].first, text);
    return true;
}

// A using alias of an absolute path, at the beginning of an import's path or after another
// package name (15.4).
bool absoluteAlias(std::vector<Token>& tokens, Random& random)
{
    const auto ranges = declarations(tokens);
    if (ranges.empty())
        return false;
    const std::string package = random.pick({"md_p", "state", "p", "base"});
    const std::string path = random.pick({"md_al::md_h::*", "::md_q::md_al::md_h::*", "::md_al::md_h::*", "md_al::*", "::md_q::md_al::*"});
    // Both lines go in together, the alias ahead of the import that uses it. With `state` and the
    // first path this reads `using md_al = ::state;` and `import md_al::md_h::*;`. Paths that
    // start with `::` place the alias where a package name is expected.
    insertText(tokens, ranges.front().second, "\nusing md_al = ::" + package + ";\nimport " + path + ";");
    return true;
}

// A loop counted by a variable that only ever takes a constant and itself plus one, left under
// a varying condition: the count is uniform inside the loop, varying after it (6.3, 12.2).
bool varyingExitLoop(std::vector<Token>& tokens, Random& random)
{
    importState(tokens);
    // Decides whether the counter is declared ahead of the loop. Only then is it still in scope
    // behind the loop, so `after` may use it in that case alone.
    const bool outside = random.chance(50);
    const std::string step = random.pick({"++md_i", "md_i++", "md_i += 1", "md_i = md_i + 1"});
    // The three ways to leave or shorten a turn under the varying condition. `return md_r` works
    // because md_r is declared ahead of the loop.
    const std::string exit = random.pick({"break", "continue", "return md_r"});
    const std::string after = outside && random.chance(50) ? "md_u(float(md_i))" : "md_r";
    // `md_u` takes a uniform parameter, so a call with the counter as its argument is accepted or
    // refused by whether the count is held to be uniform at that place.
    return append(tokens, "float md_u(uniform float u = 1.0) { return u; }\nexport float md_g() { float md_r = 0.0; " +
                              std::string(outside ? "int md_i = 0; for (; " : "for (int md_i = 0; ") + "md_i < 3; " + step +
                              ") { if (::state::position().x > 0.5) " + exit + "; md_r += md_u(float(md_i)); } return " + after + "; }");
}

struct NamedOperator {
    const char* name;
    Operator apply;
    // A share relative to the sum of the table, not a percentage.
    unsigned weight;
};

// The weights add up to 235, so type-swap with 14 is drawn in about 6 of 100 attempts and
// token-drop with 2 in fewer than one. The sum is computed in mutate() and needs no upkeep here.
// Changing the order, the weights or the entries changes which mutation a given seed produces.
const NamedOperator operators[] = {
    {"qualifier-drop", dropQualifier, 10}, {"qualifier-add", addQualifier, 12}, {"export-drop", dropExport, 8},
    {"export-add", addExport, 6},          {"type-swap", swapType, 14},         {"literal-swap", swapLiteral, 12},
    {"operator-swap", swapOperator, 12},   {"declaration-move", moveDeclaration, 8}, {"version", changeVersion, 10},
    {"import-rename", renameImport, 8},    {"name-swap", swapName, 6},          {"token-drop", dropToken, 2},
    {"statement-swap", swapStatements, 6}, {"statement-duplicate", duplicateStatement, 5}, {"statement-wrap", wrapStatement, 14},
    {"expression-wrap", wrapExpression, 12}, {"compound-assignment", compoundAssignment, 5},
    {"forward-declaration", forwardDeclaration, 5}, {"variant-add", addVariant, 5}, {"typedef-introduce", introduceTypedef, 5},
    {"default-add", addDefault, 5},        {"auto-local", autoLocal, 5},        {"comment-insert", commentBetweenTokens, 4},
    {"blank-drop", dropBlanks, 4},         {"resource-path", resourcePath, 4},  {"call-hidden", callHidden, 4},
    {"constant-operator", constantOperator, 4}, {"let-place", letPlace, 4},    {"name-space", nameSpaceClash, 4},
    {"size-identifier", sizeIdentifier, 4}, {"parameter-edit", parameterEdit, 5}, {"annotation-edit", annotationEdit, 5},
    {"modifier-position", modifierPosition, 4}, {"export-through", exportThrough, 4}, {"type-in-body", typeInBody, 4},
    {"absolute-alias", absoluteAlias, 3},     {"varying-exit-loop", varyingExitLoop, 3},
};

} // namespace

// Edits `text` in place and returns the name of the operator that did it, which at() records with
// the case.
std::string mutate(std::string& text, Random& random)
{
    std::vector<Token> tokens = tokenize(text);
    unsigned total = 0;
    for (const NamedOperator& op : operators)
        total += op.weight;
    // An operator that finds no place returns false and leaves the tokens as they were, so the
    // next attempt can use the same list. Eight attempts bound the work on a module with few
    // places.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::size_t roll = random.below(total);
        const NamedOperator* chosen = operators;
        // Walks down the table and takes each weight off the roll. A roll of 25 passes
        // qualifier-drop (10) with 15 left and qualifier-add (12) with 3 left, then stops at
        // export-drop, whose 8 exceeds 3.
        for (const NamedOperator& op : operators) {
            if (roll < op.weight) {
                chosen = &op;
                break;
            }
            roll -= op.weight;
        }
        if (chosen->apply(tokens, random)) {
            text = join(tokens);
            return chosen->name;
        }
    }
    // Reached when all attempts failed; `text` has not been written to and is still the original.
    return "none";
}

} // namespace MdlDiff

#include "Mutations.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <vector>

namespace MdlDiff {

namespace {

enum class Kind { Space, Identifier, Number, String, Punctuation };

struct Token {
    Kind kind;
    std::string text;
};

// Splits MDL text into tokens; whitespace and comments are tokens too, so that joining the
// tokens gives the text back.
std::vector<Token> tokenize(const std::string& text)
{
    static const char* const longPunctuation[] = {">>>=", "<<=", ">>=", ">>>", "::", "==", "!=", "<=", ">=", "&&", "||", "<<", ">>",
                                                  "++",   "--",  "+=",  "-=",  "*=", "/=", "%=", "&=", "|=", "^="};
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char c = text[i];
        Kind kind = Kind::Punctuation;
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            kind = Kind::Space;
        } else if (text.compare(i, 2, "//") == 0) {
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
            while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.' ||
                                       ((text[i] == '+' || text[i] == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E'))))
                ++i;
            kind = Kind::Number;
        } else if (c == '"') {
            ++i;
            while (i < text.size() && text[i] != '"' && text[i] != '\n')
                i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, text.size());
            kind = Kind::String;
        } else {
            i += 1;
            for (const char* p : longPunctuation) {
                if (text.compare(start, std::strlen(p), p) == 0) {
                    i = start + std::strlen(p);
                    break;
                }
            }
        }
        tokens.push_back({kind, text.substr(start, i - start)});
    }
    return tokens;
}

std::string join(const std::vector<Token>& tokens)
{
    std::string text;
    for (const Token& token : tokens)
        text += token.text;
    return text;
}

const std::vector<std::string> typeNames = {
    "bool",       "bool2",      "bool3",       "int",          "int2",          "int3",           "int4",
    "float",      "float2",     "float3",      "float4",       "double",        "double3",        "float3x3",
    "float4x4",   "float2x3",   "color",       "string",       "texture_2d",    "texture_3d",     "light_profile",
    "bsdf",       "edf",        "vdf",         "hair_bsdf",    "material",      "material_surface",
    "intensity_mode", "auto",   "bsdf_measurement", "material_geometry", "texture_cube"};

const std::vector<std::string> literals = {"0", "1", "2", "1.0", "0.5", "1.0f", "2.0d", "1f", "2d", "0x1F", "017", "08", "1e3",
                                           "1.e-2", ".5", "1.5e", "true", "false", "4294967296", "-1", "0.0F", "1.0D"};

const std::vector<std::string> binaryOperators = {"+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "&&", "||",
                                                  "&", "|", "^", "<<", ">>", ">>>", "="};

const std::vector<std::string> versions = {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7"};

const std::vector<std::string> importParts = {"math",  "maths", "df",      "state", "tex", "anno", "std",  "base", "limits",
                                              "debug", "float3", "material", "core", "_x",  "scene", "x1"};

bool isType(const Token& token)
{
    return token.kind == Kind::Identifier && std::find(typeNames.begin(), typeNames.end(), token.text) != typeNames.end();
}

bool isBinaryOperator(const Token& token)
{
    return token.kind == Kind::Punctuation && token.text != "=" &&
           std::find(binaryOperators.begin(), binaryOperators.end(), token.text) != binaryOperators.end();
}

// The indices of the tokens that satisfy `test`.
std::vector<std::size_t> where(const std::vector<Token>& tokens, const std::function<bool(std::size_t)>& test)
{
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
        start = end;
    }
    return found;
}

std::size_t firstWord(const std::vector<Token>& tokens, std::pair<std::size_t, std::size_t> range)
{
    for (std::size_t i = range.first; i < range.second; ++i)
        if (tokens[i].kind != Kind::Space)
            return i;
    return range.second;
}

using Operator = bool (*)(std::vector<Token>&, Random&);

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

bool swapType(std::vector<Token>& tokens, Random& random)
{
    return replaceOne(tokens, random, where(tokens, [&](std::size_t i) { return isType(tokens[i]); }), random.pick(typeNames));
}

bool swapLiteral(std::vector<Token>& tokens, Random& random)
{
    return replaceOne(tokens, random,
                      where(tokens, [&](std::size_t i) {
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
    std::vector<Token> moved(tokens.begin() + static_cast<long>(from.first), tokens.begin() + static_cast<long>(from.second));
    tokens.erase(tokens.begin() + static_cast<long>(from.first), tokens.begin() + static_cast<long>(from.second));
    const auto rest = declarations(tokens);
    const std::size_t to = rest.empty() ? 0 : rest[random.below(rest.size())].second;
    tokens.insert(tokens.begin() + static_cast<long>(to), moved.begin(), moved.end());
    return true;
}

bool changeVersion(std::vector<Token>& tokens, Random& random)
{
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
        if (i < range.second && tokens[i].text == "export")
            i = firstWord(tokens, {i + 1, range.second});
        if (i < range.second && (tokens[i].text == "import" || tokens[i].text == "using"))
            imports.push_back(range);
    }
    if (imports.empty())
        return false;
    const auto range = random.pick(imports);
    std::vector<std::size_t> names;
    for (std::size_t i = range.first + 1; i < range.second; ++i)
        if ((tokens[i].kind == Kind::Identifier && tokens[i].text != "import" && tokens[i].text != "using" && tokens[i].text != "export") ||
            tokens[i].text == "*" || tokens[i].text == ".")
            names.push_back(i);
    switch (random.below(4)) {
    case 0:
        for (std::size_t i = range.first; i < range.second; ++i)
            tokens[i].text = tokens[i].kind == Kind::Space ? tokens[i].text : "";
        return true;
    case 1:
        if (!names.empty()) {
            Token& token = tokens[random.pick(names)];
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
    const auto places = where(tokens, [&](std::size_t i) { return tokens[i].kind == Kind::Identifier && !isType(tokens[i]); });
    if (places.size() < 2)
        return false;
    return replaceOne(tokens, random, places, tokens[random.pick(places)].text);
}

bool dropToken(std::vector<Token>& tokens, Random& random)
{
    return replaceOne(tokens, random, where(tokens, [](std::size_t) { return true; }), "");
}

struct NamedOperator {
    const char* name;
    Operator apply;
    unsigned weight;
};

const NamedOperator operators[] = {
    {"qualifier-drop", dropQualifier, 10}, {"qualifier-add", addQualifier, 12}, {"export-drop", dropExport, 8},
    {"export-add", addExport, 6},          {"type-swap", swapType, 14},         {"literal-swap", swapLiteral, 12},
    {"operator-swap", swapOperator, 12},   {"declaration-move", moveDeclaration, 8}, {"version", changeVersion, 10},
    {"import-rename", renameImport, 8},    {"name-swap", swapName, 6},          {"token-drop", dropToken, 2},
};

} // namespace

std::string mutate(std::string& text, Random& random)
{
    std::vector<Token> tokens = tokenize(text);
    unsigned total = 0;
    for (const NamedOperator& op : operators)
        total += op.weight;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::size_t roll = random.below(total);
        const NamedOperator* chosen = operators;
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
    return "none";
}

} // namespace MdlDiff

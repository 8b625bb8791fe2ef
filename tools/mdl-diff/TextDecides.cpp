#include "TextDecides.h"

#include <algorithm>
#include <regex>

namespace MdlDiff {

namespace {

// Only one side refuses, with a first error matching `pattern`; the text gives the other verdict.
struct Form {
    bool compilerRefuses; // else only our runtime refuses
    const char* pattern;
    const char* section;
};

const Form forms[] = {
    // The compiler reads "(p) - p" as a cast the grammar does not have.
    {true, "Error C273: forbidden C-style cast", "6.5"},
    // It keeps a uniform or varying struct or enum value from a result without a modifier.
    {true, "Error C139: cannot convert 'uniform .* in return", "6.3, 12.1"},
    {true, "Error C139: cannot convert 'varying .* in return", "6.3, 12.2"},
    // It refuses an exported declaration given again before its definition.
    {true, "Error C224: exported function .* not defined", "12"},
    // It gives the case blocks of a switch no scope of their own: a name declared in one is
    // taken as declared again in a later switch of the same block, or as a parameter's.
    {true, "Error C104: redeclaration of", "11.2"},
    {true, "Error C106: redeclaration of parameter", "11.2"},
    // It refuses a matrix compared with a scalar, which is converted to a matrix by its
    // constructor.
    {true, "Error C302: conversion from '(int|float|double)' to '(float|double)\\dx\\d' must be explicit", "6.10.4"},
    {true, "Error C160: '(==|!=)' : illegal, (left|right) operand has type '(float|double)\\dx\\d'", "6.10.4"},
    // It takes a call of a function declared with a uniform result as varying when that
    // function's body calls a varying function; only an auto-typed result varies that way.
    {true, "Error C281: return value of 'uniform .* is varying", "12.2"},
    // It lets a uniform parameter take a varying or auto-typed value in the body or by default.
    {false, "value assigned to a uniform variable", "6.3, 12.1"},
    {false, "varying default for uniform parameter", "6.3, 12.2"},
    {false, "unknown escape sequence", "5.7.5"},
    {false, "function variant .* cannot be overloaded", "12.7"},
    // It converts what has no implicit conversion: double to float, float or double to int, a
    // string default of an annotation parameter to the parameter's type.
    {false, "cannot convert 'double(\\d(x\\d)?)?' to 'float|cannot convert '(double|float)' to 'int'",
     "6.8.2, 6.9.2, 6.10.2, 7.1"},
    {false, "cannot convert 'string' to", "14"},
    // It exports an alias.
    {false, "'export' is not allowed on an alias declaration", "15.4"},
    // It reads modules of versions after 1.7, which this text does not describe (4.1: the version
    // line names the text a module is written in).
    {false, "unsupported MDL version", "4.1"},
    // It imports one declaration unqualified from two modules where one exports it again.
    {false, "is imported unqualified from both", "15.2"},
    // It gives a struct's use the modifier opposite to one of its fields'.
    {false, "this use gives its struct the other modifier", "8"},
    // It shifts by an int vector.
    {false, "the right-hand side of '(<<|>>|>>>)' must be an int", "6.9.4"},
    // It takes a constant of a resource type, which is no type of a constant expression.
    {false,
     "a constant cannot have the type "
     "'(texture_2d|texture_3d|texture_cube|texture_ptex|light_profile|bsdf_measurement)",
     "6.6"},
    // It takes an octal escape above a byte, where the table of escapes writes "byte nnn".
    {false, "octal escape sequence out of range", "5.7.5"},
    // It takes annotation overloads that differ by their parameters' names only.
    {false, "annotation '.*' is declared again with the same parameter types", "14"},
    // It finds a module in an archive beside a package folder of its name, or beside an
    // archive whose package path overlaps, where neither may exist.
    {false, "refused: the package '.*' beside it duplicates its contents", "24.1.3"},
};

// The compiler gives the case blocks of a switch no scope of their own: a name declared in one
// stays visible after the switch, where 11.2 ends its scope with the case block. True when the
// first error (`named` finds the name in it: our unknown identifier, or the compiler's call of
// a variable that hides a function) names what a case block of `text` declares.
bool declaredInCaseBlock(const std::string& first, const std::regex& named, const std::string& text)
{
    std::smatch match;
    if (!std::regex_search(first, match, named))
        return false;
    const std::regex declaration("\\b[A-Za-z_][\\w:]*\\s+" + match[1].str() + "\\s*[=;(]");
    for (std::size_t at = text.find("case "); at != std::string::npos; at = text.find("case ", at + 5)) {
        const std::size_t end = std::min({text.find("case ", at + 5), text.find("default", at), text.find('}', at)});
        const std::string block = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (std::regex_search(block, declaration))
            return true;
    }
    return false;
}

// The compiler takes a division by zero in a case label or an array size, where 6.6 makes it
// an error of the constant expression. True when our first error refuses such a constant and
// `text` divides by a literal zero.
bool constantDividedByZero(const std::string& ours, const std::string& text)
{
    static const std::regex refused("case label must be a constant|invalid array size|division by zero");
    static const std::regex byZero("[/%]\\s*0\\s*\\)");
    return std::regex_search(ours, refused) && std::regex_search(text, byZero);
}

// The compiler takes a body that ends in a do loop whose body continues before it returns; the
// continue goes to the condition (11.1), so the function can end without a return (12.1).
bool continueSkipsReturn(const std::string& ours, const std::string& text)
{
    if (ours.find("can end without returning a value") == std::string::npos)
        return false;
    // Each do loop's body, blocks within it included.
    static const std::regex open("\\bdo\\s*\\{");
    for (std::sregex_iterator it(text.begin(), text.end(), open), end; it != end; ++it) {
        const std::size_t from = std::size_t(it->position() + it->length());
        std::size_t to = from;
        for (int depth = 1; to < text.size() && depth > 0; ++to)
            depth += text[to] == '{' ? 1 : text[to] == '}' ? -1 : 0;
        const std::string body = text.substr(from, to - from);
        const std::size_t jump = body.find("continue");
        if (jump != std::string::npos && body.find("return", jump) != std::string::npos)
            return true;
    }
    return false;
}

// The compiler refuses a vertical tab between tokens with a syntax error; 5.1 counts the
// tabulators as whitespace.
bool verticalTabRefused(const std::string& reference, const std::string& text)
{
    return reference.find("Error C100:") != std::string::npos && text.find('\v') != std::string::npos;
}

// Where line `line` of `text` starts, counted from 1; 0 for the first line and for none.
std::size_t lineStart(const std::string& text, long line)
{
    std::size_t at = 0;
    for (; line > 1; --line) {
        at = text.find('\n', at);
        if (at == std::string::npos)
            return 0;
        ++at;
    }
    return at;
}

// The compiler takes a call of a function declared with a uniform result as varying when an
// argument is varying; 12.2 makes only an auto-typed result varying that way. True when the
// declaration it refuses (C218), or the line of the argument it refuses for a uniform parameter
// (C151), calls such a function of `text`, however deep in other calls.
bool callsUniformResultFunction(const std::string& reference, const std::string& text)
{
    static const std::regex refused("\\((\\d+),\\d+\\): Error C(218: cannot declare variable '\\w+' of type 'uniform|151: .* from 'varying)");
    static const std::regex uniformResult("(^|\\n)\\s*(export\\s+)?uniform\\s+[\\w:]+(\\s*\\[\\w*\\])?\\s+(\\w+)\\s*\\(");
    std::smatch match;
    if (!std::regex_search(reference, match, refused))
        return false;
    const std::size_t at = lineStart(text, std::stol(match[1].str()));
    if (at == 0)
        return false;
    const std::string declaration = text.substr(at, text.find('\n', at) - at);
    for (std::sregex_iterator it(text.begin(), text.end(), uniformResult), end; it != end; ++it)
        if (std::regex_search(declaration, std::regex("\\b" + (*it)[4].str() + "\\s*\\(")))
            return true;
    return false;
}

// The compiler refuses a function variant whose result type is written through a typedef of
// the underlying function's (C283); 10 makes a typedef name the same type, and 12.7 asks for the
// same return type. True when one of the types it names is a typedef of `text` for the other.
bool variantResultThroughTypedef(const std::string& reference, const std::string& text)
{
    static const std::regex refused("Error C283: function preset's return type must be '([^']+)' not '([^']+)'");
    std::smatch match;
    if (!std::regex_search(reference, match, refused))
        return false;
    const auto simple = [](const std::string& name) { return name.substr(name.rfind(':') + 1); };
    const std::string a = simple(match[1].str());
    const std::string b = simple(match[2].str());
    return std::regex_search(text, std::regex("\\btypedef\\s+(" + a + "\\s+" + b + "|" + b + "\\s+" + a + ")\\s*;"));
}

// Our first error is a varying result stored or returned as uniform.
bool varyingResultRefused(const std::string& ours)
{
    static const std::regex refused("uniform function '\\w+' returns a varying value|varying value assigned to uniform variable");
    return std::regex_search(ours, refused);
}

// The compiler takes the result of an auto-typed function whose varying parameter does not
// reach it as uniform; 12.2 makes it varying whether or not the value influences it. True when
// our first error is such a result stored or returned as uniform and `text` has a varying
// parameter.
bool resultOverVaryingParameter(const std::string& ours, const std::string& text)
{
    static const std::regex varyingParameter("[(,]\\s*varying\\s+[\\w:]+(\\s*\\[\\w*\\])?\\s+\\w+");
    return varyingResultRefused(ours) && std::regex_search(text, varyingParameter);
}

// The compiler takes the result of a function variant as varying only where the function it
// varies comes from another module or the module calls it itself; 12.7 makes a variant a
// function calling it, which varies when that function's body calls a varying function (12.2).
// True when our first error is such a result stored or returned as uniform and `text` declares
// a function variant.
bool resultOfVariant(const std::string& ours, const std::string& text)
{
    static const std::regex variant("\\(\\s*\\*\\s*\\)\\s*=");
    return varyingResultRefused(ours) && std::regex_search(text, variant);
}

// The compiler takes the uniformity of a call or a variant from a function's body only where
// the body stands before it; 12.2 and 12.7 take it from the body wherever it stands. True when
// our first error is a varying argument of a uniform parameter and `text` declares a function
// ahead of its definition.
bool bodyAfterPrototype(const std::string& ours, const std::string& text)
{
    static const std::regex refused("varying argument for uniform parameter");
    static const std::regex prototype("(^|\\n)\\s*(export\\s+)?[\\w:]+(\\s*\\[\\w*\\])?\\s+(\\w+)\\s*\\([^;{]*\\)\\s*;");
    if (!std::regex_search(ours, refused))
        return false;
    for (std::sregex_iterator it(text.begin(), text.end(), prototype), end; it != end; ++it)
        if (std::regex_search(text.substr(std::size_t(it->position() + it->length())),
                              std::regex("\\b" + (*it)[4].str() + "\\s*\\([^;{]*\\)\\s*(varying\\s*)?\\{")))
            return true;
    return false;
}

// The compiler takes an exported variant whose argument, a default of the variant, names
// something not exported, where 15.2 asks defaults of exported functions to name exported
// identifiers only (and 12.7 makes a variant's arguments its defaults). True when our first error
// is such a default of a variant `text` declares, wherever in the argument it stands.
bool variantDefaultNotExported(const std::string& ours, const std::string& text)
{
    static const std::regex refused("default of parameter '\\w+' of exported '(\\w+)' uses '[\\w:]+' that is not exported");
    std::smatch match;
    return std::regex_search(ours, match, refused) && std::regex_search(text, std::regex("\\b" + match[1].str() + "\\s*\\(\\s*\\*\\s*\\)\\s*="));
}

// The compiler takes a loop's count after the loop, left under a varying condition, as uniform;
// the count differs between shading points there (6.3, 12.2). True when our first error is a
// varying argument of a uniform parameter past the end of a loop whose body breaks (a continue
// leaves the count of a loop's step the same for every point: there we are too strict).
bool countAfterVaryingExit(const std::string& ours, const std::string& text)
{
    static const std::regex refused("\\((\\d+),(\\d+)\\): varying argument for uniform parameter");
    std::smatch match;
    if (!std::regex_search(ours, match, refused))
        return false;
    std::size_t at = lineStart(text, std::stol(match[1].str()));
    if (at == 0)
        return false;
    at = std::min(text.size(), at + std::stoul(match[2].str()) - 1);
    const std::size_t loop = std::max(text.rfind("for (", at) == std::string::npos ? 0 : text.rfind("for (", at),
                                      text.rfind("while (", at) == std::string::npos ? 0 : text.rfind("while (", at));
    if (loop == 0)
        return false;
    const std::string span = text.substr(loop, at - loop);
    const std::size_t body = span.find('{');
    int depth = 0;
    bool closed = false;
    for (std::size_t i = body; body != std::string::npos && i < span.size(); ++i)
        if (span[i] == '{')
            ++depth;
        else if (span[i] == '}' && --depth == 0)
            closed = true;
    return closed && span.find("break") != std::string::npos;
}

// The compiler takes a let-expression in an annotation's argument of a material variant, which
// is no constant expression (6.6, 14). True when our first error refuses a let-expression inside
// an annotation block of `text`.
bool letInAnnotation(const std::string& ours, const std::string& text)
{
    static const std::regex refused("\\((\\d+),(\\d+)\\): 'let' is allowed in materials, variants and functions defined by an expression");
    std::smatch match;
    if (!std::regex_search(ours, match, refused))
        return false;
    const std::size_t line = lineStart(text, std::stol(match[1].str()));
    if (line == 0)
        return false;
    const std::size_t at = std::min(text.size(), line + std::stoul(match[2].str()) - 1);
    const std::size_t open = text.rfind("[[", at);
    const std::size_t close = text.rfind("]]", at);
    return open != std::string::npos && (close == std::string::npos || close < open);
}

} // namespace

std::string textDecides(const std::string& ours, const std::string& reference, const std::string& text)
{
    static const std::regex unknown("unknown identifier '(\\w+)'");
    static const std::regex calledVariable("Error C145: called object '(\\w+)' is not a function");
    if ((reference.empty() && declaredInCaseBlock(ours, unknown, text)) || (ours.empty() && declaredInCaseBlock(reference, calledVariable, text)))
        return "11.2";
    if (ours.empty() && verticalTabRefused(reference, text))
        return "5.1";
    if (reference.empty() && constantDividedByZero(ours, text))
        return "6.6";
    if (reference.empty() && continueSkipsReturn(ours, text))
        return "11.1, 12.1";
    if (reference.empty() && resultOverVaryingParameter(ours, text))
        return "12.2";
    if (reference.empty() && resultOfVariant(ours, text))
        return "12.7, 12.2";
    if (reference.empty() && bodyAfterPrototype(ours, text))
        return "12.7, 12.2, 13.1";
    if (reference.empty() && variantDefaultNotExported(ours, text))
        return "15.2, 12.7";
    if (reference.empty() && countAfterVaryingExit(ours, text))
        return "6.3, 12.2";
    if (reference.empty() && letInAnnotation(ours, text))
        return "6.6, 14";
    if (ours.empty() && callsUniformResultFunction(reference, text))
        return "12.2";
    if (ours.empty() && variantResultThroughTypedef(reference, text))
        return "12.7, 10";
    static const std::vector<std::regex> patterns = [] {
        std::vector<std::regex> compiled;
        for (const Form& form : forms)
            compiled.emplace_back(form.pattern);
        return compiled;
    }();
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        const Form& form = forms[i];
        if ((form.compilerRefuses ? ours.empty() : reference.empty()) &&
            std::regex_search(form.compilerRefuses ? reference : ours, patterns[i]))
            return form.section;
    }
    return {};
}

} // namespace MdlDiff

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
    // It takes a call of a function declared with a uniform result as varying when that
    // function's body calls a varying function; only an auto-typed result varies that way.
    {true, "Error C281: return value of 'uniform .* is varying", "12.2"},
    // It lets a uniform parameter take a varying or auto-typed value in the body or by default.
    {false, "value assigned to a uniform variable", "6.3, 12.1"},
    {false, "varying default for uniform parameter", "6.3, 12.2"},
    {false, "unknown escape sequence", "5.7.5"},
    {false, "function variant .* cannot be overloaded", "12.7"},
    // It converts what has no implicit conversion: double to float, a string default of an
    // annotation parameter to the parameter's type.
    {false, "cannot convert 'double(\\d(x\\d)?)?' to 'float", "6.8.2, 6.9.2, 6.10.2, 7.1"},
    {false, "cannot convert 'string' to", "14"},
    // It exports an alias.
    {false, "'export' is not allowed on an alias declaration", "15.4"},
    // It reads modules of versions after 1.7, which this text does not describe (4.1: the version
    // line names the text a module is written in).
    {false, "unsupported MDL version", "4.1"},
    // It shifts by an int vector.
    {false, "the right-hand side of '(<<|>>|>>>)' must be an int", "6.9.4"},
};

// The compiler gives the case blocks of a switch no scope of their own: a name declared in one
// stays visible after the switch, where 11.2 ends its scope with the case block. True when our
// first error is an unknown `name` that a case block of `text` declares.
bool declaredInCaseBlock(const std::string& ours, const std::string& text)
{
    static const std::regex unknown("unknown identifier '(\\w+)'");
    std::smatch match;
    if (!std::regex_search(ours, match, unknown))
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

} // namespace

std::string textDecides(const std::string& ours, const std::string& reference, const std::string& text)
{
    if (reference.empty() && declaredInCaseBlock(ours, text))
        return "11.2";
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

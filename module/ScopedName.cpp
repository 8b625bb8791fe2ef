/*
 * Splits, joins and tests names made of scopes joined by "::". Most pieces derive from
 * getScopeName, which finds the last separator outside signature, array and template parts;
 * getModuleName tidies its result and getSimpleName takes what follows.
 */
#include "module/ScopedName.h"

#include <algorithm>

namespace Zelk::Module {

// The AnnotationNames constants call normalizeScopedName, which reads this string during start-up.
// Initialisation within one source file follows definition order, so this must stay above them.
const std::string kScopeSeparator = "::";

namespace {

std::string cutBeforeLastParen(const std::string& name)
{
    const std::size_t paren = name.rfind('(');
    return paren == std::string::npos ? name : name.substr(0, paren);
}

} // namespace

std::string normalizeScopedName(const std::string& name)
{
    // One trailing separator is dropped: "a::" becomes "a", and "::" alone becomes empty.
    if (name.size() >= 2 && endsWith(name, kScopeSeparator))
        return name.substr(0, name.size() - 2);
    return name;
}

std::string getScopeName(const std::string& name)
{
    // The signature goes first, so that separators inside parameter types are not taken for
    // scopes.
    const std::string head = cutBeforeLastParen(name);
    std::size_t cut = head.size();
    const std::size_t square = head.find('[');
    if (square != std::string::npos)
        cut = square;
    const std::size_t angle = head.find('<');
    if (angle != std::string::npos) {
        // A "<" normally starts template arguments and ends the searchable part: "a::b<c::d>" is
        // cut to "a::b", giving scope "a". Directly after "::" it belongs to the name itself, so
        // the next "<" is used instead.
        const bool afterSeparator = angle >= 2 && head.compare(angle - 2, 2, kScopeSeparator) == 0;
        if (!afterSeparator) {
            cut = std::min(cut, angle);
        } else {
            const std::size_t next = head.find('<', angle + 1);
            if (next != std::string::npos)
                cut = std::min(cut, next);
        }
    }
    const std::string kept = head.substr(0, cut);
    const std::size_t separator = kept.rfind(kScopeSeparator);
    return separator == std::string::npos ? std::string() : kept.substr(0, separator);
}

std::string getModuleName(const std::string& name) { return normalizeScopedName(getScopeName(name)); }

std::string getSimpleName(const std::string& name)
{
    if (name.empty())
        return {};
    // The module and its separator are skipped: "a::b::f(int)" has module "a::b", so 4 + 2
    // characters go and "f(int)" remains. A name without a scope gives an empty string, not the
    // name.
    const std::string module = getModuleName(name);
    if (module.empty() || module.size() + 2 > name.size())
        return {};
    return name.substr(module.size() + 2);
}

std::string getSimpleNameWithoutSignature(const std::string& name) { return cutBeforeLastParen(getSimpleName(name)); }
std::string getNameWithoutSignature(const std::string& name) { return cutBeforeLastParen(name); }

std::string joinScopedName(const std::string& scope, const std::string& name)
{
    if (name.empty())
        return scope;
    std::string joined = scope;
    // A name that brings its own leading separator does not get a second one: "a" with "b" or
    // "::b" gives "a::b". An empty scope yields "::b".
    if (name.compare(0, kScopeSeparator.size(), kScopeSeparator) != 0)
        joined += kScopeSeparator;
    joined += name;
    return normalizeScopedName(joined);
}

void appendScopedName(std::string& target, const std::string& name)
{
    // Unlike joinScopedName, this adds the separator without looking at how the name starts.
    if (!name.empty())
        target.append(kScopeSeparator).append(name);
}

std::string getFirstScope(const std::string& name)
{
    // A leading "::" makes the first scope empty, and dropFirstScope then removes just that
    // separator.
    const std::size_t at = name.find(kScopeSeparator);
    return at == std::string::npos ? name : name.substr(0, at);
}

std::string dropFirstScope(const std::string& name)
{
    const std::size_t at = name.find(kScopeSeparator);
    return at == std::string::npos ? name : name.substr(at + kScopeSeparator.size());
}

bool isInScope(const std::string& name, const std::string& scope)
{
    // Comparing with the separator attached keeps "ab::c" out of scope "a".
    return name == scope || name.compare(0, scope.size() + 2, scope + kScopeSeparator) == 0;
}

bool hasAtMostOneScope(const std::string& name)
{
    // "a::f" passes because its module "a" has no separator; "a::b::f" does not.
    return getModuleName(name).find(kScopeSeparator) == std::string::npos;
}

std::size_t getParameterCount(const std::string& signature)
{
    const std::size_t open = signature.rfind('(');
    const std::size_t close = signature.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return 0;
    // Empty parentheses must be caught here, as the comma count plus one would give 1.
    if (close == open + 1)
        return 0;
    // Returning before the count matters, because std::count needs a range that runs forward.
    if (close < open)
        return 1;
    // Parameters are commas plus one: "f(int,float)" gives 2.
    return std::size_t(std::count(signature.begin() + std::ptrdiff_t(open), signature.begin() + std::ptrdiff_t(close), ',')) + 1;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The length test comes first so that the unsigned subtraction cannot wrap.
    return suffix.size() <= text.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

namespace AnnotationNames {
const std::string author = normalizeScopedName("author");
const std::string contributor = normalizeScopedName("contributor");
const std::string copyrightNotice = normalizeScopedName("copyright_notice");
const std::string description = normalizeScopedName("description");
const std::string displayName = normalizeScopedName("display_name");
const std::string gammaType = normalizeScopedName("gamma_type");
const std::string hardRange = normalizeScopedName("hard_range");
const std::string hidden = normalizeScopedName("hidden");
const std::string inGroup = normalizeScopedName("in_group");
const std::string keyWords = normalizeScopedName("key_words");
const std::string softRange = normalizeScopedName("soft_range");
const std::string samplerUsage = normalizeScopedName("sampler_usage");
const std::string visibleByDefault = normalizeScopedName("visible_by_default");
const std::string visibleIf = normalizeScopedName("visible_if");
} // namespace AnnotationNames

} // namespace Zelk::Module

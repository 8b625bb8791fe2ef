/*
 * Takes MDL names apart and puts them together by text search alone, without asking the SDK
 * whether a name exists or is well formed. getScopeName finds the scope, getModuleDBName puts it
 * in database form, and getSimpleName uses the length of that result to find where the simple name
 * starts. The version and signature helpers build on these cuts.
 */
#include "mdl/wrapper/QualifiedNames.h"

#include <algorithm>

namespace Zelk::IRay {

namespace {

const std::string scopeSeparator = "::";
const std::string rootName = "mdl";
const std::string rootPrefix = "mdl::";

std::string cutBeforeLastParenthesis(const std::string& name)
{
    const std::size_t open = name.rfind('(');
    return open == std::string::npos ? name : name.substr(0, open);
}

} // namespace

std::string toDBName(std::string name)
{
    if (name.empty())
        return name;
    // Drops a closing "::" only when it is the first one in the name: "mdl::" becomes "mdl", while
    // "a::b::" keeps its end.
    if (name.size() >= 2 && name.find(scopeSeparator) == name.size() - 2)
        name.resize(name.size() - 2);
    if (name == rootName || name.starts_with(rootPrefix))
        return name;
    if (name.starts_with(scopeSeparator))
        return rootName + name;
    return rootPrefix + name;
}

std::string stripMdlPrefix(const std::string& name)
{
    // Cuts "mdl" but keeps the separator: "mdl::a::b" becomes "::a::b". A bare "mdl" stays.
    return name.starts_with(rootPrefix) ? name.substr(rootName.size()) : name;
}

std::string getScopeName(const std::string& name)
{
    // The signature goes first, since its types may hold "::" themselves, as in
    // "mdl::a::f(::b::c)".
    const std::string text = cutBeforeLastParenthesis(name);
    std::size_t end = std::min(text.size(), text.find('['));
    const std::size_t angle = text.find('<');
    if (angle != std::string::npos) {
        // A "<" right after "::" belongs to a module name, not to a template part, so the search
        // stops at the next "<" instead. In "mdl::<m>::f<a::b>" the first "<" is at 5 and the
        // limit becomes 11; the last "::" before that is at 8, which gives "mdl::<m>".
        const bool opensModuleName = angle >= 2 && text.compare(angle - 2, 2, scopeSeparator) == 0;
        const std::size_t limit = opensModuleName ? text.find('<', angle + 1) : angle;
        end = std::min(end, limit);
    }
    const std::size_t last = text.substr(0, end).rfind(scopeSeparator);
    return last == std::string::npos ? std::string() : text.substr(0, last);
}

std::string getModuleDBName(const std::string& name)
{
    return toDBName(getScopeName(name));
}

std::string getSimpleName(const std::string& name)
{
    // The name must already be in database form, because the start is measured in that form. For
    // "mdl::a::f(float)" the module "mdl::a" has 6 characters, so the simple name starts at 8.
    const std::size_t start = getModuleDBName(name).size() + 2;
    return start >= name.size() ? std::string() : name.substr(start);
}

std::string getSimpleNameWithoutSignature(const std::string& name)
{
    return cutBeforeLastParenthesis(getSimpleName(name));
}

std::string removeSignature(const std::string& name)
{
    return cutBeforeLastParenthesis(name);
}

std::string getDBNameWithoutSignature(const std::string& name)
{
    return toDBName(removeSignature(name));
}

bool hasSignature(const std::string& name)
{
    return name.find('(') != std::string::npos;
}

int getSignatureParameterCount(const std::string& name)
{
    const std::size_t open = name.rfind('(');
    const std::size_t close = name.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close == open + 1)
        return 0;
    // The last ")" lies before the last "(", so the signature is not closed; it counts as one
    // parameter.
    if (close < open)
        return 1;
    // One more than the commas: "f(color,float)" has one comma and gives 2. "f()" has already
    // returned 0 above.
    return int(std::count(name.begin() + long(open), name.begin() + long(close), ',')) + 1;
}

std::string joinScopedName(const std::string& scope, const std::string& name)
{
    // The scope comes back as it is here, not put in database form.
    if (name.empty())
        return scope;
    std::string joined = scope;
    if (!name.starts_with(scopeSeparator))
        joined += scopeSeparator;
    return toDBName(joined + name);
}

void appendScope(std::string& target, const std::string& name)
{
    if (!name.empty())
        target += scopeSeparator + name;
}

std::string removeFirstScope(const std::string& name)
{
    const std::size_t first = name.find(scopeSeparator);
    return first == std::string::npos ? name : name.substr(first + 2);
}

std::optional<std::string> getVersionSuffix(const std::string& name)
{
    const std::string simple = getSimpleNameWithoutSignature(name);
    const std::size_t dollar = simple.rfind('$');
    if (dollar == std::string::npos || dollar + 1 == simple.size())
        return std::nullopt;
    return simple.substr(dollar);
}

std::string removeVersionSuffix(const std::string& name)
{
    const std::size_t dollar = name.find('$');
    if (dollar == std::string::npos)
        return name;
    // Everything from the first "$" up to the next "(" is dropped: "mdl::a::f$1.5(color)" becomes
    // "mdl::a::f(color)". A name without "$" has already returned unchanged, whatever its form.
    const std::size_t open = name.find('(', dollar);
    return toDBName(name.substr(0, dollar)) + (open != std::string::npos ? name.substr(open) : std::string());
}

} // namespace Zelk::IRay

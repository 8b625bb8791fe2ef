#include "scene/usdvalues/SdfPath.h"

#include <algorithm>
#include <optional>

namespace Zelk::UsdValues {

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

struct Parsed {
    bool absolute = false;
    std::vector<std::string> elements;
    std::string property;
};

// Splits the text at '/' and checks every element; nothing for text that is no path.
std::optional<Parsed> parse(const std::string& text)
{
    Parsed parsed;
    std::string rest = text;
    if (!rest.empty() && rest[0] == '/') {
        parsed.absolute = true;
        rest.erase(0, 1);
        if (rest.empty())
            return parsed; // the absolute root
    } else if (rest == ".") {
        return parsed; // the reflexive path
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = rest.find('/', start);
        parts.push_back(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    bool pastParents = parsed.absolute;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == "..") {
            if (pastParents)
                return std::nullopt;
            parsed.elements.push_back(part);
            continue;
        }
        if (part == "." && i == 0 && !parsed.absolute && !last)
            continue; // "./A" is "A"
        pastParents = true;
        const std::size_t dot = part.find('.');
        if (dot != std::string::npos) {
            if (!last)
                return std::nullopt;
            parsed.property = part.substr(dot + 1);
            part.erase(dot);
            if (!SdfPath::IsValidNamespacedIdentifier(parsed.property))
                return std::nullopt;
            if (part.empty()) {
                // ".p" on its own or after "..": a property of the relative prim path before it
                if (parsed.absolute && parsed.elements.empty())
                    return std::nullopt;
                continue;
            }
        }
        if (!SdfPath::IsValidIdentifier(part))
            return std::nullopt;
        parsed.elements.push_back(part);
    }
    return parsed;
}

bool isParentElement(const std::string& element)
{
    return element == "..";
}

} // namespace

SdfPath::SdfPath(const std::string& text)
{
    if (text.empty())
        return;
    std::optional<Parsed> parsed = parse(text);
    if (!parsed)
        return;
    *this = SdfPath(parsed->absolute, std::move(parsed->elements), std::move(parsed->property));
}

SdfPath::SdfPath(bool absolute, std::vector<std::string> elements, std::string property)
    : m_kind(property.empty() ? Kind::Prim : Kind::Property), m_absolute(absolute), m_elements(std::move(elements)),
      m_property(std::move(property))
{
    updateText();
}

void SdfPath::updateText()
{
    m_text.clear();
    if (m_absolute)
        m_text = "/";
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        if (i > 0)
            m_text += '/';
        m_text += m_elements[i];
    }
    if (m_kind == Kind::Property) {
        if (!m_elements.empty() && isParentElement(m_elements.back()))
            m_text += '/';
        m_text += '.';
        m_text += m_property;
    } else if (!m_absolute && m_elements.empty()) {
        m_text = ".";
    }
}

const SdfPath& SdfPath::EmptyPath()
{
    static const SdfPath* path = new SdfPath;
    return *path;
}

const SdfPath& SdfPath::AbsoluteRootPath()
{
    static const SdfPath* path = new SdfPath(true, {}, {});
    return *path;
}

const SdfPath& SdfPath::ReflexiveRelativePath()
{
    static const SdfPath* path = new SdfPath(false, {}, {});
    return *path;
}

bool SdfPath::IsValidIdentifier(const std::string& name)
{
    if (name.empty() || !isLetter(name[0]))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return isLetter(c) || isDigit(c); });
}

bool SdfPath::IsValidNamespacedIdentifier(const std::string& name)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = name.find(':', start);
        if (!IsValidIdentifier(name.substr(start, colon == std::string::npos ? std::string::npos : colon - start)))
            return false;
        if (colon == std::string::npos)
            return true;
        start = colon + 1;
    }
}

bool SdfPath::IsValidPathString(const std::string& text)
{
    return !text.empty() && parse(text).has_value();
}

const std::string& SdfPath::GetName() const
{
    static const std::string* empty = new std::string;
    if (m_kind == Kind::Property)
        return m_property;
    if (m_kind == Kind::Prim && !m_elements.empty())
        return m_elements.back();
    if (m_kind == Kind::Prim && !m_absolute)
        return m_text; // "."
    return *empty;
}

SdfPath SdfPath::GetParentPath() const
{
    if (IsEmpty() || IsAbsoluteRootPath())
        return {};
    if (m_kind == Kind::Property)
        return SdfPath(m_absolute, m_elements, {});
    std::vector<std::string> elements = m_elements;
    const bool onlyParents = std::all_of(elements.begin(), elements.end(), isParentElement);
    if (!m_absolute && onlyParents)
        elements.push_back("..");
    else
        elements.pop_back();
    return SdfPath(m_absolute, std::move(elements), {});
}

SdfPath SdfPath::GetPrimPath() const
{
    return m_kind == Kind::Property ? SdfPath(m_absolute, m_elements, {}) : *this;
}

bool SdfPath::HasPrefix(const SdfPath& prefix) const
{
    if (IsEmpty() || prefix.IsEmpty() || m_absolute != prefix.m_absolute)
        return false;
    if (prefix.m_kind == Kind::Property)
        return *this == prefix;
    return prefix.m_elements.size() <= m_elements.size() &&
           std::equal(prefix.m_elements.begin(), prefix.m_elements.end(), m_elements.begin());
}

SdfPath SdfPath::AppendChild(const TfToken& childName) const
{
    if (m_kind != Kind::Prim || !IsValidIdentifier(childName.GetString()))
        return {};
    std::vector<std::string> elements = m_elements;
    elements.push_back(childName.GetString());
    return SdfPath(m_absolute, std::move(elements), {});
}

SdfPath SdfPath::AppendProperty(const TfToken& propertyName) const
{
    if (!IsPrimPath() || !IsValidNamespacedIdentifier(propertyName.GetString()))
        return {};
    return SdfPath(m_absolute, m_elements, propertyName.GetString());
}

SdfPath SdfPath::AppendElementString(const std::string& element) const
{
    if (element.size() > 1 && element[0] == '.')
        return AppendProperty(TfToken(element.substr(1)));
    return AppendChild(TfToken(element));
}

SdfPath SdfPath::AppendPath(const SdfPath& suffix) const
{
    if (IsEmpty() || suffix.IsEmpty() || suffix.m_absolute)
        return {};
    if (m_kind == Kind::Property)
        return suffix == ReflexiveRelativePath() ? *this : SdfPath();
    SdfPath result = *this;
    for (const std::string& element : suffix.m_elements) {
        if (isParentElement(element)) {
            if (result.IsAbsoluteRootPath())
                return {};
            result = result.GetParentPath();
        } else {
            result = result.AppendChild(TfToken(element));
        }
    }
    if (suffix.m_kind == Kind::Property)
        return result.AppendProperty(TfToken(suffix.m_property));
    return result;
}

SdfPath SdfPath::MakeRelativePath(const SdfPath& anchor) const
{
    if (IsEmpty() || !anchor.IsAbsolutePath() || !anchor.IsAbsoluteRootOrPrimPath())
        return {};
    if (!m_absolute)
        return *this;
    std::size_t common = 0;
    while (common < m_elements.size() && common < anchor.m_elements.size() &&
           m_elements[common] == anchor.m_elements[common])
        ++common;
    std::vector<std::string> elements(anchor.m_elements.size() - common, "..");
    elements.insert(elements.end(), m_elements.begin() + std::ptrdiff_t(common), m_elements.end());
    return SdfPath(false, std::move(elements), m_property);
}

} // namespace Zelk::UsdValues

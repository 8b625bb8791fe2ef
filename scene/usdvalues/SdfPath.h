#pragma once
// Paths that name prims and properties in a scene description, with the USD path grammar.

#include "scene/usdvalues/TfToken.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Zelk::UsdValues {

// A path that names a prim or a property in a scene description, with the USD path
// grammar: "/" the absolute root, "/A/B" an absolute prim path, "/A/B.p:q" a property of it,
// relative paths such as "B", "../B", "." (the reflexive path) and ".p". Prim names are
// identifiers, property names namespaced identifiers ("a:b"). Variant selections ("{v=x}"),
// target paths ("[...]") and expression paths are not part of this layer: they read as invalid.
// Text that is no valid path, and every operation that cannot give a valid path, gives the
// empty path.
class SdfPath
{
public:
    SdfPath() = default;
    explicit SdfPath(const std::string& text);
    explicit SdfPath(const char* text) : SdfPath(std::string(text ? text : "")) {}

    static const SdfPath& EmptyPath();
    static const SdfPath& AbsoluteRootPath();
    static const SdfPath& ReflexiveRelativePath();

    // Non-empty, a letter or '_' first, then letters, digits and '_' (ASCII).
    static bool IsValidIdentifier(const std::string& name);
    // Identifiers joined by ':'.
    static bool IsValidNamespacedIdentifier(const std::string& name);
    static bool IsValidPathString(const std::string& text);

    bool IsEmpty() const { return m_kind == Kind::Empty; }
    bool IsAbsolutePath() const { return !IsEmpty() && m_absolute; }
    bool IsAbsoluteRootPath() const { return m_absolute && m_elements.empty() && m_kind == Kind::Prim; }
    // A prim path: neither empty, nor the absolute root, nor a property path. Relative paths
    // of prim elements only (".", "..", "A/B") count.
    bool IsPrimPath() const { return m_kind == Kind::Prim && !IsAbsoluteRootPath(); }
    bool IsAbsoluteRootOrPrimPath() const { return m_kind == Kind::Prim; }
    bool IsPropertyPath() const { return m_kind == Kind::Property; }

    const std::string& GetString() const { return m_text; }
    const std::string& GetAsString() const { return m_text; }
    const char* GetText() const { return m_text.c_str(); }
    TfToken GetAsToken() const { return TfToken(m_text); }

    // The last element: a prim name, a property name, ".." or "."; empty for the empty path
    // and the absolute root.
    const std::string& GetName() const;
    TfToken GetNameToken() const { return TfToken(GetName()); }

    // One element up: a property path gives its prim path, "/A" the absolute root, the root
    // the empty path; relative paths go on through "." and "..".
    SdfPath GetParentPath() const;
    // The path itself for a prim path, the prim path of a property path.
    SdfPath GetPrimPath() const;
    // Element-wise prefix, the path itself included; false when either path is empty.
    bool HasPrefix(const SdfPath& prefix) const;

    SdfPath AppendChild(const TfToken& childName) const;
    SdfPath AppendProperty(const TfToken& propertyName) const;
    // A prim name appends a child, ".name" a property.
    SdfPath AppendElementString(const std::string& element) const;
    SdfPath AppendElementToken(const TfToken& element) const { return AppendElementString(element.GetString()); }
    // Appends a relative path, whose ".." elements go up from this path (not above the root).
    SdfPath AppendPath(const SdfPath& suffix) const;
    // This absolute path relative to an absolute prim path (or the root); a relative path
    // stays as it is.
    SdfPath MakeRelativePath(const SdfPath& anchor) const;

    bool operator==(const SdfPath& other) const { return m_text == other.m_text && m_kind == other.m_kind; }
    bool operator!=(const SdfPath& other) const { return !(*this == other); }
    bool operator<(const SdfPath& other) const { return m_text < other.m_text; }
    std::size_t GetHash() const { return std::hash<std::string>()(m_text); }

private:
    enum class Kind { Empty, Prim, Property };

    SdfPath(bool absolute, std::vector<std::string> elements, std::string property);
    void updateText();

    Kind m_kind = Kind::Empty;
    bool m_absolute = false;
    // Prim elements; a relative path may begin with "..". The reflexive path has none.
    std::vector<std::string> m_elements;
    std::string m_property;
    std::string m_text;
};

} // namespace Zelk::UsdValues

template<>
struct std::hash<Zelk::UsdValues::SdfPath> {
    std::size_t operator()(const Zelk::UsdValues::SdfPath& path) const { return path.GetHash(); }
};

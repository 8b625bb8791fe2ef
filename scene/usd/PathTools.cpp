/*
 * Moves, compares and extends scene paths. The reparenting variants differ only in argument order
 * and end in reparentPath, which goes through a relative path. The descendant tests work on the
 * path texts and need no scene.
 */
#include "scene/usd/PathTools.h"

namespace Zelk::USDTools {

SdfPath reparentPath(const SdfPath& path, const SdfPath& oldParent, const SdfPath& newParent)
{
    // Moving /A/B/C from /A to /X makes B/C here, and appending that to the new parent gives
    // /X/B/C.
    const SdfPath relative = path.MakeRelativePath(oldParent);
    const SdfPath& base = newParent.IsEmpty() ? SdfPath::AbsoluteRootPath() : newParent;
    return base.AppendPath(relative);
}

SdfPath reparentPathFromTo(const SdfPath& oldParent, const SdfPath& newParent, const SdfPath& path)
{
    return reparentPath(path, oldParent, newParent);
}

SdfPath reparentPathToFrom(const SdfPath& newParent, const SdfPath& oldParent, const SdfPath& path)
{
    return reparentPath(path, oldParent, newParent);
}

SdfPath mapPathUnderParent(const SdfPath& newParent, const SdfPath& path)
{
    std::string text = path.GetString();
    const bool absolute = !text.empty() && text[0] == '/';
    // Skips a leading '/' so that it is not taken for the end of the first element: "/A/B" and
    // "A/B" both leave "B", while "/A" leaves "A".
    const std::size_t slash = text.find('/', absolute ? 1 : 0);
    if (slash != std::string::npos)
        text.erase(0, slash + 1);
    else if (absolute)
        text.erase(0, 1);
    return newParent.AppendPath(SdfPath(text));
}

void forEachAncestorPath(const SdfPath& path, const std::function<void(const SdfPath&)>& function)
{
    if (!path.IsAbsolutePath())
        return;
    // The loop ends only when GetParentPath gives the empty path.
    for (SdfPath parent = path.GetParentPath(); !parent.IsEmpty(); parent = parent.GetParentPath())
        function(parent);
}

bool isDescendantPath(const SdfPath& path, const SdfPath& ancestor)
{
    if (path.IsEmpty() || ancestor.IsEmpty())
        return false;
    const std::string& text = path.GetString();
    const std::string& prefix = ancestor.GetString();
    // The size test keeps the index in range. The final '/' test keeps /AB from counting as below
    // /A, and with the prefix "/" it looks at the second character, which is why the root matches
    // nothing.
    return prefix.size() < text.size() && text.compare(0, prefix.size(), prefix) == 0 && text[prefix.size()] == '/';
}

bool isSameOrDescendantPath(const SdfPath& path, const SdfPath& ancestor)
{
    return path == ancestor || isDescendantPath(path, ancestor);
}

SdfPath appendChild(const SdfPath& parent, const std::string& name)
{
    return parent.AppendChild(TfToken(name));
}

SdfPath appendChild(const SdfPath& parent, const TfToken& name)
{
    return parent.AppendChild(name);
}

bool isValidIdentifier(const std::string& name)
{
    return SdfPath::IsValidIdentifier(name);
}

std::string toValidIdentifier(std::string name)
{
    for (char& c : name) {
        // Works on bytes, so a letter that takes two bytes in UTF-8 becomes two underscores, and
        // different names can end up equal: "a-b" and "a.b" both give "a_b".
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit)
            c = '_';
    }
    return name;
}

} // namespace Zelk::USDTools

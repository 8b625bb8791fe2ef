#pragma once
// Adds folders to the runtime's MDL search path and resource path.

#include <list>
#include <optional>
#include <string>

namespace Zelk::IRay {

class Context;

// Adds folders to the runtime's MDL search path (kind 0) and resource path (kind 1).
class PathMgr
{
public:
    enum Kind : int { ModulePath = 0, ResourcePath = 1 };

    explicit PathMgr(Context* context);

    // None when the runtime took the change, else why not (a folder that does not exist is not
    // handed over); other kinds than the two change nothing.
    [[nodiscard]] std::optional<std::string> addPath(int kind, const std::string& folder);
    [[nodiscard]] std::optional<std::string> removePath(int kind, const std::string& folder);

private:
    Context* context;
};

// A module file named from the placeholder root "${shader}" and its database name.
struct ModuleReference
{
    std::string path;
    std::string dbName;
};

ModuleReference makeModuleReference(const std::string& file, const std::list<std::string>& searchFolders);
// An MDL identifier of the same length in bytes: a leading non-letter becomes "X", any
// other character outside letters, digits and "_" becomes "_".
std::string makeIdentifier(const std::string& text);

} // namespace Zelk::IRay

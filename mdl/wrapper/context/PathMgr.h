#pragma once
// Adds folders to the runtime's MDL search path and resource path.

#include <list>
#include <string>

namespace Zelk::IRay {

class Context;

// Adds folders to the runtime's MDL search path (kind 0) and resource path (kind 1).
class PathMgr
{
public:
    enum Kind : int { ModulePath = 0, ResourcePath = 1 };

    explicit PathMgr(Context* context);

    // True unless the runtime refused the folder; a missing folder is still handed over.
    [[nodiscard]] bool addPath(int kind, const std::string& folder);
    [[nodiscard]] bool removePath(int kind, const std::string& folder);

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

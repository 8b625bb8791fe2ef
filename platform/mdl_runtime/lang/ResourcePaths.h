#pragma once
// Where the file of a resource named in a module lies, by MDL's rules.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mdlrt::lang {

// The absolute file of `path` ("./a.png", "../maps/a.png", "/pkg/a.png", "a.png") used by the
// module `moduleMdlName` read from `moduleFile`:
// - "/x" (absolute) is looked for under each MDL search root, then each resource root; under a
//   search root also in the archive of each package "/x" lies in ("/a/b/t.png" is the member
//   "a/b/t.png" of "<root>/a.mdr" or "<root>/a.b.mdr");
// - "./x" and "../x" (strictly relative) lie beside the module and never above the search root
//   the module was found in;
// - "x" (weakly relative) beside the module first, then as "/x".
// Names with uv-tile markers ("<UDIM>", "<UVTILE0>", "<UVTILE1>") or a sequence marker ("<#>",
// "<##>", ...) resolve when one file of the set exists; the pattern is returned. A module
// inside a container (`moduleFile` "<container>:<member>", an archive or MDLE) finds relative
// paths among the container's members (never above its top). A member found is
// "<container>:<member>", the members of a container answered by `files`. Built-in modules
// resolve only absolute paths. Empty when no file fits.
// Why `path` is no file path of MDL: it holds a control code, DEL, ':' or '\\' (`character`,
// "the forbidden character '<c>'"), or names a directory "." other than its first, or ".." after
// a directory that is not another leading ".." ("the invalid directory name '..'"). Empty
// `reason` when it is one.
struct ResourcePathProblem {
    std::string reason;
    bool character = false;
};
ResourcePathProblem resourcePathProblem(const std::string& path);

// The plain files of a container, by their member names; none when it is no container to read.
using ContainerFiles = std::function<std::vector<std::string>(const std::string& container)>;
std::optional<std::string> resolveResourcePath(const std::string& path, const std::string& moduleFile,
                                               const std::string& moduleMdlName,
                                               const std::vector<std::string>& mdlRoots,
                                               const std::vector<std::string>& resourceRoots,
                                               const ContainerFiles& files = {});

} // namespace mdlrt::lang

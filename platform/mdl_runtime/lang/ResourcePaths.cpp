#include "platform/mdl_runtime/lang/ResourcePaths.h"

#include "platform/mdl_runtime/lang/ModuleLoader.h"
#include "platform/mdl_runtime/src/resources/ResourceSets.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace mdlrt::lang {

namespace fs = std::filesystem;

namespace {

// A file, or for a set (tiles, frames) at least one of its files, exists at `candidate`.
bool fileOrTileExists(const fs::path& candidate)
{
    std::error_code ec;
    if (!hasSetMarker(candidate.filename().string()))
        return fs::is_regular_file(candidate, ec);
    return !findSetMembers(candidate.string()).empty();
}

bool within(const fs::path& file, const fs::path& root)
{
    const fs::path relative = file.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

// "<container>:<member>" when the member, or for a set one of its files, is a file of the container.
std::optional<std::string> memberOrTile(const std::string& container, const std::string& member,
                                        const ContainerFiles& files)
{
    if (!files)
        return std::nullopt;
    const bool set = hasSetMarker(member);
    for (const std::string& name : files(container))
        if (set ? matchSetMember(member, name).has_value() : name == member)
            return container + ":" + member;
    return std::nullopt;
}

// "a/b/t.png" in the archive of the package "a" or "a::b" of `root`.
std::optional<std::string> inRootArchives(const fs::path& root, const fs::path& relative, const ContainerFiles& files)
{
    std::string dotted;
    std::error_code ec;
    for (auto part = relative.begin(); files && std::next(part) != relative.end(); ++part) {
        dotted += (dotted.empty() ? "" : ".") + part->string();
        const fs::path archive = root / (dotted + ".mdr");
        if (fs::is_regular_file(archive, ec))
            if (auto found = memberOrTile(archive.string(), relative.generic_string(), files))
                return found;
    }
    return std::nullopt;
}

// `absolute` under the first root that holds it, as a file or, with `files`, in a root's archive.
std::optional<std::string> onRoots(const std::string& absolute, const std::vector<std::string>& roots,
                                   const ContainerFiles& files)
{
    for (const std::string& root : roots) {
        const fs::path normalRoot = fs::path(root).lexically_normal();
        const fs::path candidate = (fs::path(root) / absolute.substr(1)).lexically_normal();
        if (!within(candidate, normalRoot))
            continue;
        if (fileOrTileExists(candidate))
            return candidate.string();
        if (auto member = inRootArchives(fs::path(root), candidate.lexically_relative(normalRoot), files))
            return member;
    }
    return std::nullopt;
}

// Beside a module inside a container: "<container>:<dir>/<path>" when that member exists.
std::optional<std::string> inContainer(const std::string& path, const std::string& moduleFile,
                                       const ContainerFiles& files)
{
    const std::size_t colon = moduleFile.rfind(':');
    std::error_code ec;
    if (colon == std::string::npos || !fs::is_regular_file(moduleFile.substr(0, colon), ec))
        return std::nullopt;
    const fs::path candidate = (fs::path(moduleFile.substr(colon + 1)).parent_path() / path).lexically_normal();
    if (candidate.empty() || *candidate.begin() == ".." || candidate.is_absolute())
        return std::nullopt;
    return memberOrTile(moduleFile.substr(0, colon), candidate.generic_string(), files);
}

} // namespace

ResourcePathProblem resourcePathProblem(const std::string& path)
{
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            return {std::string("the forbidden character '") + code + "'", true};
        }
        if (c == ':' || c == '\\')
            return {std::string("the forbidden character '") + c + "'", true};
    }
    // A relative path may start with one "." or with ".." as often as wanted; no other
    // directory is named so.
    const bool absolute = path.rfind('/', 0) == 0;
    bool climbing = !absolute;
    for (std::size_t begin = absolute ? 1 : 0, end; (end = path.find('/', begin)) != std::string::npos; begin = end + 1) {
        const std::string_view part(path.data() + begin, end - begin);
        const bool valid = part == "." ? begin == 0 : part != ".." || climbing;
        if (!valid)
            return {"the invalid directory name '" + std::string(part) + "'"};
        climbing = climbing && part == "..";
    }
    return {};
}

std::optional<std::string> resolveResourcePath(const std::string& path, const std::string& moduleFile,
                                               const std::string& moduleMdlName,
                                               const std::vector<std::string>& mdlRoots,
                                               const std::vector<std::string>& resourceRoots,
                                               const ContainerFiles& files)
{
    if (path.empty() || path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
        return std::nullopt;
    if (path.front() == '/') {
        if (auto found = onRoots(path, mdlRoots, files))
            return found;
        // Archives lie on the search roots only.
        return onRoots(path, resourceRoots, {});
    }
    // Beside the module: in its folder, or among its container's members.
    std::optional<std::string> beside;
    std::error_code ec;
    if (!moduleFile.empty() && fs::is_regular_file(moduleFile, ec)) {
        const fs::path folder = fs::path(moduleFile).parent_path().lexically_normal();
        fs::path root = folder;
        for (std::size_t i = 1; i < ModuleLoader::nameComponents(moduleMdlName).size(); ++i)
            root = root.parent_path();
        const fs::path candidate = (folder / path).lexically_normal();
        if (within(candidate, root) && fileOrTileExists(candidate))
            beside = candidate.string();
    } else {
        beside = inContainer(path, moduleFile, files);
    }
    const bool strict = path.rfind("./", 0) == 0 || path.rfind("../", 0) == 0;
    if (beside || strict)
        return beside;
    return resolveResourcePath("/" + path, moduleFile, moduleMdlName, mdlRoots, resourceRoots, files);
}

} // namespace mdlrt::lang

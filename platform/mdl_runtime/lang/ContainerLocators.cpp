/*
 * Maps MDL module names to files inside containers and reads the module text from there. Each
 * locator gives one of three answers: nothing, a source with text, or a source whose refusal says
 * why the module may not be used. A refusal is a filled result, so it ends a search over the roots
 * just as a hit does. The returned lambdas hold the loader by reference and ask for its search
 * paths at each lookup, so the loader must outlive them.
 */
#include "platform/mdl_runtime/lang/ContainerLocators.h"

#include "platform/mdl_runtime/src/archives/ArchiveApi.h"
#include "platform/mdl_runtime/src/zip/MdleFormat.h"

#include <filesystem>

namespace mdlrt::lang {

namespace fs = std::filesystem;

namespace {

constexpr const char* mdleSuffix = ".mdle";

// The strict size test keeps the subtraction from wrapping and rejects text that is only the
// suffix: "f.mdle" matches, a bare ".mdle" does not.
bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Joins the first `count` parts, which must not exceed the size of `parts`: {"a", "b", "m"} with 2
// and "." gives "a.b".
std::string joined(const std::vector<std::string>& parts, std::size_t count, const char* separator)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += (i ? separator : "") + parts[i];
    return out;
}

std::optional<ModuleSource> member(const std::string& container, const std::string& name, bool archive)
{
    std::error_code ec;
    if (!fs::is_regular_file(container, ec))
        return std::nullopt;
    std::string text;
    std::string problem;
    // Only the archive reader is given `problem`; a failed read of a zip member therefore ends as
    // not found, never as a refusal.
    const bool read = archive ? readArchiveMember(container, name, text, ModuleLoader::MaxSourceBytes, &problem)
                              : readZipMember(container, name, text, ModuleLoader::MaxSourceBytes);
    // Tested before `read`, so that a reported problem reaches the caller with its reason instead
    // of passing for a missing member.
    if (!problem.empty()) {
        ModuleSource refused;
        refused.fileName = container;
        refused.refusal = std::move(problem);
        return refused;
    }
    if (!read)
        return std::nullopt;
    return ModuleSource{std::move(text), container + ":" + name};
}

bool pathExists(const fs::path& path)
{
    // With an error code the test does not throw; a path that cannot be examined counts as absent.
    std::error_code ec;
    return fs::exists(path, ec);
}

// An archive of `root` holding one of the packages `parts` names, and why it and what duplicates
// it hold no module: a folder or module of its package beside it, or another archive of a package
// inside its own. Empty when there is none.
struct DuplicatedArchive {
    std::string file;
    std::string reason;
};
DuplicatedArchive duplicatedArchive(const std::string& root, const std::vector<std::string>& parts)
{
    // Tries each prefix of the name, shortest first, the whole name included: "::a::b::m" looks
    // for "a.mdr", "a.b.mdr" and "a.b.m.mdr".
    for (std::size_t package = 1; package <= parts.size(); ++package) {
        const std::string dotted = joined(parts, package, ".");
        if (!pathExists(fs::path(root) / (dotted + ".mdr")))
            continue;
        const std::string folder = joined(parts, package, "/");
        if (pathExists(fs::path(root) / folder) || pathExists(fs::path(root) / (folder + ".mdl")))
            return {dotted + ".mdr", "the package '" + joined(parts, package, "::") + "' beside it duplicates its contents"};
        std::error_code ec;
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string other = it->path().filename().string();
            // The dot after the name keeps "ab.mdr" from counting as inside "a". "a.mdr" itself
            // also starts with "a.", hence the last test.
            if (other.compare(0, dotted.size() + 1, dotted + ".") == 0 && endsWith(other, ".mdr") && other != dotted + ".mdr")
                return {dotted + ".mdr", "the archive '" + other + "' beside it holds a package inside its own"};
        }
    }
    return {};
}

} // namespace

ModuleLoader::Locator archiveLocator(const ModuleLoader& loader)
{
    return [&loader](const std::string& mdlName) -> std::optional<ModuleSource> {
        const std::vector<std::string> parts = ModuleLoader::nameComponents(mdlName);
        // Names ending in ".mdle" are left to mdleLocator, which makes the opposite test.
        if (parts.empty() || endsWith(parts.back(), mdleSuffix))
            return std::nullopt;
        // "::a::b::m" in "a.mdr" or "a.b.mdr" (the archive of a package), a top-level "::t" in
        // "t.mdr" holding "t.mdl".
        const std::string memberName = joined(parts, parts.size(), "/") + ".mdl";
        // An earlier root wins over a later one, and within a root the shorter archive name. The
        // package count stops before the module's own name, except for a single part: three parts
        // try 1 and 2, one part tries 1.
        for (const std::string& root : loader.searchPaths())
            for (std::size_t package = 1; package < parts.size() + (parts.size() == 1); ++package)
                if (auto source = member(root + "/" + joined(parts, package, ".") + ".mdr", memberName, true))
                    return source;
        return std::nullopt;
    };
}

void addArchiveLocators(ModuleLoader& loader)
{
    // Asked before the roots: what an archive duplicates is not found in the root's folders either.
    loader.addLocator(
        [&loader](const std::string& mdlName) -> std::optional<ModuleSource> {
            const std::vector<std::string> parts = ModuleLoader::nameComponents(mdlName);
            for (const std::string& root : loader.searchPaths()) {
                if (DuplicatedArchive duplicated = duplicatedArchive(root, parts); !duplicated.file.empty()) {
                    ModuleSource refused;
                    refused.fileName = root + "/" + duplicated.file;
                    refused.refusal = duplicated.reason + "; neither is used";
                    return refused;
                }
                // Comes after the duplicate test, so a module file beside its package's archive is
                // refused, while duplicates in later roots do not affect a module this root
                // already provides.
                if (pathExists(fs::path(root) / (joined(parts, parts.size(), "/") + ".mdl")))
                    break; // found in this root, as the roots are asked after
            }
            return std::nullopt;
        },
        true);
    loader.addLocator(archiveLocator(loader));
}

ModuleLoader::Locator mdleLocator(const ModuleLoader& loader)
{
    return [&loader](const std::string& mdlName) -> std::optional<ModuleSource> {
        const std::vector<std::string> parts = ModuleLoader::nameComponents(mdlName);
        if (parts.empty() || !endsWith(parts.back(), mdleSuffix))
            return std::nullopt;
        const std::string relative = joined(parts, parts.size(), "/");
        // A damaged container is refused with its reason before anything is read from it.
        auto checked = [](const std::string& file) -> std::optional<ModuleSource> {
            std::error_code ec;
            if (!fs::is_regular_file(file, ec))
                return std::nullopt;
            // An empty string from verify means that no problem was found.
            if (std::string problem = mdle::verify(file); !problem.empty()) {
                ModuleSource refused;
                refused.fileName = file;
                refused.refusal = std::move(problem);
                return refused;
            }
            return member(file, mdle::mainMember, false);
        };
        // The absolute path goes first; a damaged file there is refused without trying the roots.
        if (auto source = checked("/" + relative))
            return source;
        for (const std::string& root : loader.searchPaths())
            if (auto source = checked(root + "/" + relative))
                return source;
        return std::nullopt;
    };
}

std::string mdleModuleName(const std::string& path)
{
    if (!endsWith(path, mdleSuffix))
        return {};
    std::error_code ec;
    // Normalizing works on the text alone, so "." and ".." do not end up as name components:
    // "/x/./y/../f.mdle" becomes "::x::f.mdle".
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (ec)
        return {};
    std::string name;
    // relative_path drops the leading "/", which would otherwise become a component of its own.
    for (const fs::path& part : absolute.relative_path())
        name += "::" + part.string();
    return name;
}

} // namespace mdlrt::lang

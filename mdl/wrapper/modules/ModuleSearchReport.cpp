/*
 * Turns a module's database name into the files that could hold it and looks for them in the
 * search folders, then words the outcome for the user. moduleNotLoadedReason builds on
 * findModuleFile: the kind of file found, or none, picks one of three messages.
 */
#include "mdl/wrapper/modules/ModuleSearchReport.h"

#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/QualifiedNames.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace Zelk::IRay {

namespace {

// "mdl::a::b" (or "::a::b") as the file path below a search folder: "a/b.mdl".
std::string relativeModuleFile(const std::string& dbName)
{
    // With "::a::b" the leading "::" adds no slash as the path is still empty; the one after "a"
    // does, giving "a/b".
    const std::string name = stripMdlPrefix(dbName);
    std::string path;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 2, "::") != 0) {
            path += name[i];
            continue;
        }
        if (!path.empty())
            path += '/';
        // Steps over the second colon; the loop's own increment passes the first.
        ++i;
    }
    return path + ".mdl";
}

} // namespace

// Builds the candidates in order of preference, then tries each of them in all folders before the
// next.
std::optional<std::string> findModuleFile(const MDLModuleMgr& modules, const std::string& dbName)
{
    // Its own file in any folder comes first, then the archives that may hold it, as the
    // runtime looks: "a.mdr", "a.b.mdr" for "a/b/m.mdl", "t.mdr" for "t.mdl".
    const std::string relative = relativeModuleFile(dbName);
    std::vector<std::string> candidates{relative};
    // For "a/b/m.mdl" the slashes at 1 and 3 cut off "a" and "a/b", which become "a.mdr" and
    // "a.b.mdr".
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        std::string package = relative.substr(0, slash);
        std::replace(package.begin(), package.end(), '/', '.');
        candidates.push_back(package + ".mdr");
    }
    // A single candidate means the path had no slash: a top-level module, whose archive bears its
    // own name.
    if (candidates.size() == 1)
        candidates.push_back(relative.substr(0, relative.size() - std::strlen(".mdl")) + ".mdr");
    // Candidates outside, folders inside: the module's own file in the last folder wins over an
    // archive in the first.
    for (const std::string& candidate : candidates)
        for (const std::string& folder : modules.getSearchPaths()) {
            const std::filesystem::path file = std::filesystem::path(folder) / candidate;
            // With an error code, a folder that cannot be read counts as not holding the file
            // instead of throwing.
            std::error_code error;
            if (std::filesystem::is_regular_file(file, error))
                return file.string();
        }
    return std::nullopt;
}

// The ending tells the cases apart, since each candidate ends in ".mdl" or ".mdr".
std::string moduleNotLoadedReason(const MDLModuleMgr& modules, const std::string& dbName)
{
    if (const std::optional<std::string> file = findModuleFile(modules, dbName); file && file->ends_with(".mdr"))
        return "The module '" + toDBName(dbName) + "' does not load from the archive '" + *file + "'";
    else if (file) {
        // The reasons are added only where the module manager has some for this name.
        const std::optional<std::string> reasons = modules.warnedFailure(toDBName(dbName));
        return "The module '" + toDBName(dbName) + "' ('" + *file + "') does not compile" +
               (reasons ? ": " + *reasons : std::string());
    }
    std::string folders;
    for (const std::string& folder : modules.getSearchPaths())
        folders += (folders.empty() ? "" : ", ") + folder;
    return "No MDL search folder holds '" + relativeModuleFile(dbName) + "' (searched: " +
           (folders.empty() ? std::string("none") : folders) +
           "): add the folder that holds it with --mdl-root-dir <folder>";
}

} // namespace Zelk::IRay

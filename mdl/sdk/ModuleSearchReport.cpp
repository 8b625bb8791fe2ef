/*
 * Explains why an MDL module could not be loaded by mapping its name to a relative file and
 * probing the search folders for it. Whether a file turns up decides between the two messages.
 */
#include "mdl/sdk/ModuleSearchReport.h"

#include "mdl/sdk/MDLModuleMgr.h"
#include "mdl/sdk/QualifiedNames.h"

#include <filesystem>
#include <system_error>

namespace Zelk::IRay {

namespace {

// "mdl::a::b" (or "::a::b") as the file path below a search folder: "a/b.mdl".
std::string relativeModuleFile(const std::string& dbName)
{
    const std::string name = stripMdlPrefix(dbName);
    std::string path;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // For "::a::b" the first separator adds no slash because the path is still empty, the
        // second gives "a/b"; the extra increment skips the second colon.
        if (name.compare(i, 2, "::") != 0) {
            path += name[i];
            continue;
        }
        if (!path.empty())
            path += '/';
        ++i;
    }
    return path + ".mdl";
}

} // namespace

std::string findModuleFile(const MDLModuleMgr& modules, const std::string& dbName)
{
    const std::string relative = relativeModuleFile(dbName);
    for (const std::string& folder : modules.getSearchPaths()) {
        const std::filesystem::path file = std::filesystem::path(folder) / relative;
        std::error_code error;
        // The first folder in search order wins. With the error code overload an unreadable folder
        // counts as a miss instead of throwing.
        if (std::filesystem::is_regular_file(file, error))
            return file.string();
    }
    return {};
}

std::string moduleNotLoadedReason(const MDLModuleMgr& modules, const std::string& dbName)
{
    // Nothing is compiled here: the file's presence alone selects this message, so call it only
    // after a load has failed.
    if (const std::string file = findModuleFile(modules, dbName); !file.empty())
        return "The module '" + toDBName(dbName) + "' ('" + file + "') does not compile";
    std::string folders;
    for (const std::string& folder : modules.getSearchPaths())
        folders += (folders.empty() ? "" : ", ") + folder;
    return "No MDL search folder holds '" + relativeModuleFile(dbName) + "' (searched: " +
           (folders.empty() ? std::string("none") : folders) +
           "): add the folder that holds it with --mdl-root-dir <folder>";
}

} // namespace Zelk::IRay

/*
 * Changes the runtime's search folders and derives the names under which module files are known.
 * addPath and removePath reach the runtime's configuration through the context and report a
 * refusal as text, an empty optional meaning no complaint. makeModuleReference works on strings
 * alone: it cuts a file down to its part below a search folder, then builds both the placeholder
 * path and the database name from that part.
 */
#include "mdl/wrapper/context/PathMgr.h"

#include "mdl/wrapper/Utf8Paths.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/QualifiedNames.h"

#include <algorithm>
#include <cctype>

namespace Zelk::IRay {

namespace {

const std::string shaderRoot = "${shader}";

// Plain range tests do not depend on the locale and accept the negative char values that bytes
// above 127 can have.
bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string forwardSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
std::string replaceAll(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string relativeToSearchFolders(const std::string& file, const std::list<std::string>& searchFolders)
{
    if (file.compare(0, shaderRoot.size(), shaderRoot) == 0) {
        const std::string rest = file.substr(shaderRoot.size());
        return !rest.empty() && rest[0] == '/' ? rest.substr(1) : rest;
    }
    const std::string path = forwardSlashes(file);
    // The first matching folder in list order wins, not the longest, so a nested folder must come
    // before its parent to take effect.
    for (const std::string& searchFolder : searchFolders) {
        std::string prefix = forwardSlashes(searchFolder);
        // The closing slash makes the match end at a folder boundary: "/lib" takes "/lib/a.mdl"
        // but not "/library/a.mdl".
        if (prefix.empty() || prefix.back() != '/')
            prefix += '/';
        if (path.compare(0, prefix.size(), prefix) == 0)
            return path.substr(prefix.size());
    }
    return path;
}

} // namespace

PathMgr::PathMgr(Context* owner)
    : context(owner)
{
}

std::optional<std::string> PathMgr::addPath(int kind, const std::string& folder)
{
    if (kind != ModulePath && kind != ResourcePath)
        return std::nullopt;
    // The runtime would refuse the missing folder in two more lines: this one says it.
    if (!Zelk::Core::dirExists(folder))
        return "MDL search dir path not found '" + folder + "'";
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    mi::neuraylib::IMdl_configuration* configuration = sdkContext ? sdkContext->getMdlConfiguration() : nullptr;
    // Both runtime calls return 0 on success; a missing configuration counts as a refusal.
    const bool accepted = configuration && (kind == ModulePath ? configuration->add_mdl_path(folder.c_str())
                                                               : configuration->add_resource_path(folder.c_str())) == 0;
    if (!accepted)
        return "Fail to add Path: " + folder;
    return std::nullopt;
}

std::optional<std::string> PathMgr::removePath(int kind, const std::string& folder)
{
    // Unlike addPath, this does not ask whether the folder exists, so one deleted from disk
    // meanwhile can still be taken off the list.
    if (kind != ModulePath && kind != ResourcePath)
        return std::nullopt;
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    mi::neuraylib::IMdl_configuration* configuration = sdkContext ? sdkContext->getMdlConfiguration() : nullptr;
    const bool accepted = configuration && (kind == ModulePath ? configuration->remove_mdl_path(folder.c_str())
                                                               : configuration->remove_resource_path(folder.c_str())) == 0;
    if (!accepted)
        return "Fail to remove Resource Path: " + folder;
    return std::nullopt;
}

// With search folder "/lib", the file "/lib/wood/oak.mdl" gives the path "${shader}/wood/oak.mdl"
// and passes "wood::oak" to toDBName.
ModuleReference makeModuleReference(const std::string& file, const std::list<std::string>& searchFolders)
{
    const std::string relative = relativeToSearchFolders(file, searchFolders);
    ModuleReference reference;
    reference.path = relative.empty() ? shaderRoot : shaderRoot + "/" + relative;
    std::string suffix = Zelk::Core::extension(relative);
    // The lower-case copy serves the comparison only, so "AXF" matches while the path keeps its
    // letter case. Taking unsigned char matters because std::tolower is undefined for negative
    // values other than EOF.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (suffix == "axf") {
        reference.dbName =
            toDBName("mdl::axf::" + makeIdentifier(Zelk::Core::baseName(relative).value_or(std::string())));
        return reference;
    }
    const std::size_t dot = relative.rfind('.');
    reference.dbName = toDBName(replaceAll(dot == std::string::npos ? relative : relative.substr(0, dot), "/", "::"));
    return reference;
}

// "3d-wood" becomes "Xd_wood", and a leading "_" also turns into "X". Different texts can meet in
// one identifier: "a-b" and "a b" both give "a_b". Empty text stays empty.
std::string makeIdentifier(const std::string& text)
{
    std::string result = text;
    for (std::size_t i = 0; i < result.size(); ++i) {
        const char c = result[i];
        if (i == 0)
            result[i] = isAsciiLetter(c) ? c : 'X';
        else if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_')
            result[i] = '_';
    }
    return result;
}

} // namespace Zelk::IRay

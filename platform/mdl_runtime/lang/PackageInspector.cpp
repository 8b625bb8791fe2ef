#include "platform/mdl_runtime/lang/PackageInspector.h"

#include "platform/mdl_runtime/lang/ContainerLocators.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"
#include "platform/mdl_runtime/lang/ResourcePaths.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace mdlrt::lang {

namespace {

const char* exportKey(const SemanticDefinition& d)
{
    switch (d.kind) {
    case DefinitionKind::Material: return "exports.material";
    case DefinitionKind::Annotation: return "exports.annotation";
    case DefinitionKind::Function: break;
    }
    // Constructors, operators and field getters come with their types.
    return d.semantic == Semantic::Unknown ? "exports.function" : nullptr;
}

void addExports(const SemanticModule& module, ManifestFields& fields)
{
    std::set<std::pair<std::string, std::string>> seen;
    auto add = [&](const char* key, const std::string& name) {
        if (seen.insert({key, name}).second)
            fields.emplace_back(key, module.mdlName + "::" + name);
    };
    // The manifest lists structs and enums; type aliases have no field of their own.
    for (const SemanticType* t : module.types) {
        const std::string name = t->symbol.substr(t->symbol.rfind("::") + 2);
        if (module.exports.count(name) && (t->kind == TypeKind::Struct || t->kind == TypeKind::Enum))
            add(t->kind == TypeKind::Struct ? "exports.struct" : "exports.enum", name);
    }
    for (const std::string& name : module.exportedConstants)
        add("exports.const", name);
    for (const auto& d : module.definitions)
        if (const char* key = d->exported ? exportKey(*d) : nullptr)
            add(key, d->simpleName);
}

// The dependency field of a file found in an archive (a module or a resource, "<archive>.mdr:<member>"):
// the archive's name without ".mdr", a space and the archive's version ("a.b 1.2.0"). None for
// a file of a plain folder, which no archive dependency can name, and for an archive whose
// manifest gives no version.
std::optional<std::string> archiveDependency(const std::string& file)
{
    const std::size_t suffix = file.find(".mdr:");
    if (suffix == std::string::npos)
        return std::nullopt;
    const std::string archive = file.substr(0, suffix + 4);
    std::string text, problem;
    if (!readArchiveMember(archive, "MANIFEST", text, std::size_t(1) << 20))
        return std::nullopt;
    // A manifest that does not read was refused where the archive was opened.
    const std::optional<ManifestFields> fields = manifest::parse(text, problem);
    const std::optional<std::string> version = fields ? manifest::value(*fields, "version") : std::nullopt;
    if (!version)
        return std::nullopt;
    const std::string name = archive.substr(archive.find_last_of('/') + 1);
    return name.substr(0, name.size() - 4) + " " + *version;
}

// Whether the file found for a resource lies in the folder, as the archive of the folder holds
// it. A member of a container (an archive or an MDLE the search roots hold) counts as held
// wherever the container lies: it is found in its container, not in the folder.
bool packedWithFolder(const std::string& found, const std::string& folder)
{
    namespace fs = std::filesystem;
    if (found.find(".mdr:") != std::string::npos || found.find(".mdle:") != std::string::npos)
        return true;
    std::error_code error;
    const fs::path file = fs::weakly_canonical(found, error);
    const fs::path root = fs::weakly_canonical(folder, error);
    const auto [rootEnd, at] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    return !error && rootEnd == root.end() && at != file.end();
}

} // namespace

bool inspectPackage(const std::string& folder, const std::string& packageName, const std::vector<std::string>& modules,
                    const std::vector<std::string>& searchPaths, ManifestFields& fields,
                    std::vector<std::string>& errors)
{
    ModuleLoader loader;
    loader.setSearchPaths(searchPaths);
    // The folder is the package, whatever the search roots hold under that name.
    loader.addLocator(
        [&](const std::string& mdlName) -> std::optional<ModuleSource> {
            if (!mdlName.starts_with(packageName + "::"))
                return std::nullopt;
            std::string relative;
            for (const std::string& part : ModuleLoader::nameComponents(mdlName.substr(packageName.size())))
                relative += "/" + part;
            const std::string file = folder + relative + ".mdl";
            if (auto source = ModuleLoader::readFile(file))
                return source;
            ModuleSource missing{{}, file};
            missing.missing = true;
            return missing;
        },
        true);
    // So are its resources: an absolute path into the package ("/p/t.png", or the weakly
    // relative "p/t.png" taken as one) names the folder's file, as it will in the archive.
    std::string packagePath;
    for (const std::string& part : ModuleLoader::nameComponents(packageName))
        packagePath += "/" + part;
    packagePath += "/";
    // The archives the package's contents need: those of the modules it imports and of the
    // resources it finds in another archive, in the order they are met.
    // An earlier archive of the package itself that the search roots hold is none of them.
    std::string ownArchive = packagePath.substr(1, packagePath.size() - 2);
    std::replace(ownArchive.begin(), ownArchive.end(), '/', '.');
    std::set<std::string> dependencies;
    auto addDependency = [&](const std::string& file) {
        const std::optional<std::string> dependency = archiveDependency(file);
        if (dependency && !dependency->starts_with(ownArchive + " ") && dependencies.insert(*dependency).second)
            fields.emplace_back("dependency", *dependency);
    };
    // A file of the package's modules found outside the folder would be missing from the archive.
    std::set<std::string> outside;
    loader.setResourceFinder([&](const std::string& path, const SemanticModule& module) {
        if (const auto found =
                resolveResourcePath(path, module.fileName, module.mdlName, searchPaths, {}, containerFiles)) {
            if (!module.mdlName.starts_with(packageName + "::"))
                return true;
            addDependency(*found);
            if (!packedWithFolder(*found, folder))
                outside.insert("The resource '" + path + "' of '" + module.mdlName + "' is the file '" + *found +
                               "', which lies outside the package folder '" + folder +
                               "': the archive would not hold it.");
            return true;
        }
        if (path.empty() || path.starts_with("./") || path.starts_with("../"))
            return false;
        const std::string absolute = path.front() == '/' ? path : "/" + path;
        return absolute.starts_with(packagePath) &&
               resolveResourcePath(absolute.substr(packagePath.size() - 1), {}, {}, {folder}, {}).has_value();
    });
    // Imports outside the package are found where module loading finds them, archives included.
    addArchiveLocators(loader);
    ManifestFields exports;
    for (const std::string& name : modules) {
        Diagnostics diags;
        const SemanticModule* module = loader.load(name, diags);
        if (!module) {
            for (const Diagnostic& d : diags.all())
                if (d.severity == Severity::Error)
                    errors.push_back(d.text());
            continue;
        }
        addExports(*module, exports);
        for (const SemanticModule* imported : module->imports) {
            if (!imported->builtin && !imported->mdlName.starts_with(packageName + "::"))
                addDependency(imported->fileName);
        }
    }
    fields.insert(fields.end(), exports.begin(), exports.end());
    errors.insert(errors.end(), outside.begin(), outside.end());
    return errors.empty();
}

} // namespace mdlrt::lang

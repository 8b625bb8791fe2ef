/*
 * Follows the imports of an MDL text breadth first and copies the file of each module it reaches
 * within one scope. The text's import statements fill a queue, and each copied module adds its own
 * imports to it; a set of database names keeps a module from being queued twice, so import cycles
 * end. The first failure stops the walk and leaves the files copied so far in the folder, which
 * the saver then removes.
 */
#include "mdl/wrapper/saving/ImportedModuleFiles.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/QualifiedNames.h"

#include "core/files/ReplacingFile.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>

namespace Zelk::IRay {

namespace {

namespace fs = std::filesystem;

// The result points into the given text and is valid only as long as that text is.
std::string_view trimmedView(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The qualified names of the text's import statements: "::a::b::c" of "import ::a::b::c;",
// one per name of "import ::a::x, ::b::*;".
std::vector<std::string> importedNames(const std::list<std::string>& lines)
{
    constexpr std::string_view keyword = "import ";
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        std::string_view text = trimmedView(line);
        // Only a statement that begins its line and has its ";" on the same line is read; anything
        // behind the ";" is ignored.
        if (!text.starts_with(keyword) || text.find(';') == std::string_view::npos)
            continue;
        text = text.substr(keyword.size(), text.find(';') - keyword.size());
        while (!text.empty()) {
            const std::size_t comma = text.find(',');
            // Stored as strings of their own, since the views end with this function's use of the
            // line.
            names.emplace_back(trimmedView(text.substr(0, comma)));
            text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        }
    }
    return names;
}

// "mdl::zelk::base::core" -> "zelk/base/core.mdl".
fs::path packagePath(const std::string& moduleDBName)
{
    fs::path relative;
    // The name must begin with "mdl::", which is cut off unchecked. For "zelk::base::core" the
    // loop moves "zelk" and "base" into the path and leaves "core" for the file name.
    std::string_view rest = std::string_view(moduleDBName).substr(std::string_view("mdl::").size());
    for (std::size_t end = rest.find("::"); end != std::string_view::npos; end = rest.find("::")) {
        relative /= std::string(rest.substr(0, end));
        rest.remove_prefix(end + 2);
    }
    return relative / (std::string(rest) + ".mdl");
}

// The program's module file copied through a new file renamed over the target, as every file
// the program writes; false with the system's reason.
bool copyModuleFile(const std::string& source, const fs::path& target, std::string& reason)
{
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        reason = "it cannot be read";
        return false;
    }
    // The extra parentheses keep this from being parsed as a function declaration. The bytes are
    // read in binary mode, so line ends are copied unchanged.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Zelk::Core::replaceFileContent(target.string(), bytes.data(), bytes.size(), reason);
}

} // namespace

bool writeImportedModules(Context* context, const std::list<std::string>& lines, const std::string& scope,
                          const std::string& folder, std::string& error)
{
    const auto modules = context ? context->getMDLModuleMgr() : nullptr;
    // The closing "::" keeps out names that merely begin alike: "mdl::zelkova::x" is not in
    // "mdl::zelk".
    const std::string prefix = scope + "::";
    std::deque<MDLModule::SPtr> pending;
    std::set<std::string> seen;
    const auto enqueue = [&](const MDLModule::SPtr& module) {
        if (seen.insert(module->getDBName()).second)
            pending.push_back(module);
    };
    for (const std::string& name : importedNames(lines)) {
        const std::string dbName = toDBName(name);
        if (!dbName.starts_with(prefix))
            continue;
        // "::m::e" and "::m::*" import from the module ::m; a name may also be a whole module.
        const std::size_t last = dbName.rfind("::");
        // For "mdl::zelk::base::core" the last "::" is at 15, past the scope's 9 characters, so
        // "mdl::zelk::base" is tried first and the full name second. For "mdl::zelk::core" it is
        // at 9, and only the full name is tried. Without a module manager any import of the scope
        // fails below.
        MDLModule::SPtr module = modules && last > scope.size() ? modules->getModule(dbName.substr(0, last)) : nullptr;
        if (!module && modules)
            module = modules->getModule(dbName);
        if (!module) {
            error = "the module of the import '" + name + "' is not loaded";
            return false;
        }
        enqueue(module);
    }
    while (!pending.empty()) {
        const MDLModule::SPtr module = pending.front();
        pending.pop_front();
        const std::string file = module->getFileName().value_or(std::string());
        std::error_code failure;
        const std::string mdlName = stripMdlPrefix(module->getDBName());
        if (file.empty() || !fs::is_regular_file(file, failure)) {
            error = "the imported module '" + mdlName + "' is not a file of its own";
            return false;
        }
        const fs::path target = fs::path(folder) / packagePath(module->getDBName());
        fs::create_directories(target.parent_path(), failure);
        std::string reason = failure.message();
        // When the folder cannot be made the copy is not attempted and reason keeps the system's
        // message; otherwise a failed copy supplies its own.
        if (failure || !copyModuleFile(file, target, reason)) {
            error = "the imported module '" + mdlName + "' cannot be copied to '" + target.string() + "': " + reason;
            return false;
        }
        for (const std::string& imported : module->getImports()) {
            // Imports outside the scope are neither copied nor reported.
            if (!imported.starts_with(prefix))
                continue;
            // The manager cannot be null here, because a module enters the queue only after being
            // found through it.
            const MDLModule::SPtr next = modules->getModule(imported);
            if (!next) {
                error = "the module '" + stripMdlPrefix(imported) + "' that '" + mdlName + "' imports is not loaded";
                return false;
            }
            enqueue(next);
        }
    }
    return true;
}

} // namespace Zelk::IRay

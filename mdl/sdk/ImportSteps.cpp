#include "mdl/sdk/MDLModuleSaverSteps.h"

#include <set>
#include <string_view>

namespace Zelk::IRay {

namespace {

using Lines = std::list<std::string>;

// The imported name of a line "import <name>;", empty for any other line.
std::string importedName(const std::string& line)
{
    constexpr std::string_view prefix = "import ";
    if (line.size() <= prefix.size() + 1 || line.compare(0, prefix.size(), prefix) != 0 || line.back() != ';')
        return {};
    const std::string name = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    return name.find_first_of(" ,") == std::string::npos ? name : std::string();
}

// "::m::" of "::m::x" or "::m::*".
std::string moduleScopeOf(const std::string& name)
{
    return name.substr(0, name.rfind("::") + 2);
}

bool isWildcard(const std::string& name)
{
    return name.ends_with("::*");
}

// Drops the imports of single entities of a module that a wildcard imports whole: the
// module is imported once.
Lines withoutCoveredImports(const Lines& lines)
{
    std::set<std::string> wholeModules;
    for (const std::string& line : lines)
        if (const std::string name = importedName(line); isWildcard(name))
            wholeModules.insert(moduleScopeOf(name));
    Lines output;
    for (const std::string& line : lines) {
        const std::string name = importedName(line);
        if (name.empty() || isWildcard(name) || !wholeModules.count(moduleScopeOf(name)))
            output.push_back(line);
    }
    return output;
}

// Drops the imports the text no longer uses once annotations were cleaned away: repeated
// lines, a module's wildcard when nothing of the module is named, and a declaration of
// "::anno" (annotations only) that is not named. Other declarations stay, named or not: an
// enum type is used by values that do not repeat its name, a struct type by a selection of
// its fields. Then a module's wildcard that stays covers its single imports.
class PostProcessRemoveUnusedImports : public MDLModuleSaver::PostProcess
{
public:
    Lines process(const std::string&, const Lines& lines) override
    {
        std::string text;
        for (const std::string& line : lines)
            if (importedName(line).empty())
                text += line + '\n';
        const auto named = [&text](const std::string& name) { return text.find(name) != std::string::npos; };
        Lines output;
        std::set<std::string> kept;
        for (const std::string& line : lines) {
            const std::string name = importedName(line);
            if (name.empty()) {
                output.push_back(line);
                continue;
            }
            if (!kept.insert(name).second)
                continue;
            const std::string module = moduleScopeOf(name);
            const bool unused = isWildcard(name) ? !named(module) : module == "::anno::" && !named(name);
            if (!unused)
                output.push_back(line);
        }
        return withoutCoveredImports(output);
    }

    std::string getName() const override { return "RemoveUnusedImports"; }
};

} // namespace

std::shared_ptr<MDLModuleSaver::PostProcess> createRemoveUnusedImportsStep()
{
    return std::make_shared<PostProcessRemoveUnusedImports>();
}

} // namespace Zelk::IRay

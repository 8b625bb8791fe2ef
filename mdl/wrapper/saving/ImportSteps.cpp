#include "mdl/wrapper/saving/MDLModuleSaverSteps.h"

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
void dropCoveredImports(Lines& lines)
{
    std::set<std::string> wholeModules;
    for (const std::string& line : lines)
        if (const std::string name = importedName(line); isWildcard(name))
            wholeModules.insert(moduleScopeOf(name));
    for (auto line = lines.begin(); line != lines.end();) {
        const std::string name = importedName(*line);
        if (name.empty() || isWildcard(name) || !wholeModules.count(moduleScopeOf(name)))
            ++line;
        else
            line = lines.erase(line);
    }
}

// What a wildcard import asks for in the rest of the text (its module's scope) and what an
// "::anno" declaration asks for (its own name); other imports ask for nothing.
std::string usageOf(const std::string& name)
{
    const std::string module = moduleScopeOf(name);
    return isWildcard(name) ? module : module == "::anno::" ? name : std::string();
}

// The asked-for names that some line other than an import contains. One pass over the
// lines: a large module's text is not joined into a second copy.
std::set<std::string> namedInText(const Lines& lines)
{
    std::set<std::string> pending;
    for (const std::string& line : lines)
        if (const std::string usage = usageOf(importedName(line)); !usage.empty())
            pending.insert(usage);
    std::set<std::string> named;
    for (auto line = lines.begin(); line != lines.end() && !pending.empty(); ++line) {
        if (!importedName(*line).empty())
            continue;
        for (auto name = pending.begin(); name != pending.end();) {
            if (line->find(*name) == std::string::npos) {
                ++name;
                continue;
            }
            named.insert(*name);
            name = pending.erase(name);
        }
    }
    return named;
}

// Drops the imports the text no longer uses once annotations were cleaned away: repeated
// lines, a module's wildcard when nothing of the module is named, and a declaration of
// "::anno" (annotations only) that is not named. Other declarations stay, named or not: an
// enum type is used by values that do not repeat its name, a struct type by a selection of
// its fields. Then a module's wildcard that stays covers its single imports.
class PostProcessRemoveUnusedImports : public MDLModuleSaver::PostProcess
{
public:
    Lines process(const std::string&, Lines lines) override
    {
        const std::set<std::string> named = namedInText(lines);
        std::set<std::string> kept;
        for (auto line = lines.begin(); line != lines.end();) {
            const std::string name = importedName(*line);
            const std::string usage = usageOf(name);
            const bool goes = !name.empty() && (!kept.insert(name).second || (!usage.empty() && !named.count(usage)));
            line = goes ? lines.erase(line) : std::next(line);
        }
        dropCoveredImports(lines);
        return lines;
    }

    std::string getName() const override { return "RemoveUnusedImports"; }
};

} // namespace

std::shared_ptr<MDLModuleSaver::PostProcess> createRemoveUnusedImportsStep()
{
    return std::make_shared<PostProcessRemoveUnusedImports>();
}

} // namespace Zelk::IRay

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

// Drops the imports the text no longer uses once annotations were cleaned away: repeated
// lines, a module's wildcard when nothing of the module is named, and a declaration of
// "::anno" (annotations only) that is not named. Other declarations stay, named or not: an
// enum type is used by values that do not repeat its name, a struct type by a selection of
// its fields.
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
            const std::string module = name.substr(0, name.rfind("::") + 2);
            const bool wildcard = name.compare(module.size(), std::string::npos, "*") == 0;
            const bool unused = wildcard ? !named(module) : module == "::anno::" && !named(name);
            if (!unused)
                output.push_back(line);
        }
        return output;
    }

    std::string getName() const override { return "RemoveUnusedImports"; }
};

} // namespace

std::shared_ptr<MDLModuleSaver::PostProcess> createRemoveUnusedImportsStep()
{
    return std::make_shared<PostProcessRemoveUnusedImports>();
}

} // namespace Zelk::IRay

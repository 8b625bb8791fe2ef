/*
 * Filters a sorted set of import lines by looking up, for each single-entity line, the "::*" line
 * of the same module in that same set. The set is only read, so the result depends on neither
 * order nor earlier drops.
 */
#include "platform/mdl_runtime/src/printing/ImportLines.h"

#include <string_view>

namespace mdlrt {

namespace {

constexpr std::string_view importKeyword = "import ";

// "::m" of "import ::m::x;", empty for a line of another form.
std::string_view moduleOf(std::string_view line)
{
    if (!line.starts_with(importKeyword) || !line.ends_with(';'))
        return {};
    const std::string_view name = line.substr(importKeyword.size(), line.size() - importKeyword.size() - 1);
    // In "import ::base::tint;" the last "::" is at 6, giving "::base"; "import ::x;" has it at 0,
    // names no module and is kept.
    const std::size_t scope = name.rfind("::");
    return scope == std::string_view::npos || scope == 0 ? std::string_view() : name.substr(0, scope);
}

bool wholeImport(std::string_view line)
{
    return line.ends_with("::*;");
}

} // namespace

std::vector<std::string> importLines(const std::set<std::string>& imports)
{
    std::vector<std::string> lines;
    for (const std::string& line : imports) {
        const std::string_view module = moduleOf(line);
        // A whole import also yields its module, so without the wholeImport test it would find
        // itself and be dropped.
        const bool covered = !module.empty() && !wholeImport(line)
                          && imports.count(std::string(importKeyword) + std::string(module) + "::*;");
        if (!covered)
            lines.push_back(line);
    }
    return lines;
}

} // namespace mdlrt

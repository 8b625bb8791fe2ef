#include "control/mdl/exporters/PostProcessRemoveZelkReferences.h"

#include <algorithm>
#include <string_view>

namespace Dyx::MDLDataControl {

namespace {

constexpr std::string_view RootCall = "::zelk::base::core::material_root(";
constexpr std::string_view AnnotationsModule = "::zelk::base::annotations::";

using Lines = std::list<std::string>;

void replaceAll(std::string& text, std::string_view pattern, std::string_view replacement)
{
    std::size_t position = 0;
    while ((position = text.find(pattern, position)) != std::string::npos) {
        text.replace(position, pattern.size(), replacement);
        position += replacement.size();
    }
}

// Replaces each pattern, which ends inside an opened "material(", and drops the ")" that
// closes that constructor, on this line or a later one: the root call's own ")" then closes
// the constructor. The search goes on after that ")" (or after the replacement when the
// constructor is not closed).
void unwrapRootAroundConstructor(Lines& lines, std::string_view pattern, std::string_view replacement)
{
    auto line = lines.begin();
    std::size_t from = 0;
    while (line != lines.end()) {
        const std::size_t found = line->find(pattern, from);
        if (found == std::string::npos) {
            ++line;
            from = 0;
            continue;
        }
        line->replace(found, pattern.size(), replacement);
        from = found + replacement.size();
        int depth = 1;
        for (auto closing = line; closing != lines.end() && depth > 0; ++closing) {
            for (std::size_t i = closing == line ? from : 0; i < closing->size(); ++i) {
                if ((*closing)[i] == '(') {
                    ++depth;
                } else if ((*closing)[i] == ')' && --depth == 0) {
                    closing->erase(i, 1);
                    line = closing;
                    from = i;
                    break;
                }
            }
            if (depth == 0)
                break;
        }
    }
}

std::string_view trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

std::list<std::string> PostProcessRemoveZelkReferences::process(const std::string&, std::list<std::string> lines)
{
    // The lines as the step always read them, from the text joined at line feeds: it begins
    // at the first line with content, and a line that an earlier step gave line feeds (an
    // annotation written back) is several.
    while (lines.size() > 1 && lines.front().empty())
        lines.pop_front();
    if (lines.empty())
        lines.emplace_back();
    for (auto line = lines.begin(); line != lines.end(); ++line)
        for (std::size_t feed = line->find('\n'); feed != std::string::npos; feed = line->find('\n')) {
            line = std::next(lines.insert(line, line->substr(0, feed)));
            line->erase(0, feed + 1);
        }

    for (std::string& line : lines)
        replaceAll(line, "::zelk::base::core::material_root(materialRoot: tmp0);",
                   "material(thin_walled: tmp0.thin_walled,surface : tmp0.surface,backface : tmp0.backface,"
                   "ior : tmp0.ior,volume : tmp0.volume,geometry : tmp0.geometry); ");
    unwrapRootAroundConstructor(lines, ": ::zelk::base::core::material_root(materialRoot: material(", ": material(");
    unwrapRootAroundConstructor(lines, "= ::zelk::base::core::material_root(materialRoot: material(", "= material(");
    const bool rootCalled = std::any_of(lines.begin(), lines.end(),
                                        [](const std::string& line) { return line.find(RootCall) != std::string::npos; });
    if (!rootCalled)
        for (std::string& line : lines)
            replaceAll(line, "import ::zelk::base::core::material_root;", "");

    for (auto line = lines.begin(); line != lines.end();) {
        const std::string_view content = trimmed(*line);
        if (startsWith(content, "import")) {
            // The word and the character after it.
            const std::string_view imported = trimmed(content.substr(std::min<std::size_t>(7, content.size())));
            line = startsWith(imported, AnnotationsModule) ? lines.erase(line) : std::next(line);
        } else if (startsWith(content, AnnotationsModule)) {
            // One annotation per line: the line goes.
            line = lines.erase(line);
        } else {
            if (startsWith(content, "]]") && line != lines.begin()) {
                std::string& previous = *std::prev(line);
                if (!previous.empty() && previous.back() == ',')
                    previous.pop_back();
            }
            ++line;
        }
    }
    return lines;
}

std::string PostProcessRemoveZelkReferences::getName() const
{
    return "RemoveZelkReferences";
}

} // namespace Dyx::MDLDataControl

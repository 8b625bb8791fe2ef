/*
 * Edits an exported MDL module's text, held as a list of lines, in passes that restore annotations
 * hidden in base64, erase annotations without content, and take away the brackets left around
 * nothing. The passes keep no state between calls; the list returned by one is the input of the
 * next. The saver restores before it cleans, so a restored annotation with empty arguments is
 * cleaned like the others. Imports added while restoring may repeat existing ones, which the later
 * import step drops.
 */
#include "mdl/wrapper/saving/MDLModuleSaverSteps.h"

#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/TextFunctions.h"

#include <algorithm>
#include <vector>

namespace Zelk::IRay {

namespace {

using Lines = std::list<std::string>;

const std::string hiddenMarker = "::anno::unused(\"BA_";
const std::string hiddenMarkerEnd = "\")";
const std::string blockOpen = "[[";
const std::string blockClose = "]]";
const std::string groupAnnotation = "::anno::in_group(";

// Standard annotations that say nothing when all their arguments are empty.
const std::vector<std::string> emptyAnnotations = {
    "::anno::in_group(\"\")",
    "::anno::in_group(\"\",\"\")",
    "::anno::in_group(\"\",\"\",\"\")",
    "::anno::description(\"\")",
    "::anno::author(\"\")",
    "::anno::display_name(\"\")",
    "::anno::copyright_notice(\"\")",
    "::anno::key_words(string[]())",
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string trimmed(const std::string& line)
{
    const auto first = std::find_if_not(line.begin(), line.end(), isBlank);
    // On a line of blanks alone first is end() and last is begin(), so the comparison below yields
    // an empty string instead of building one from a reversed range.
    const auto last = std::find_if_not(line.rbegin(), line.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string replaceAll(std::string text, const std::string& what, const std::string& with)
{
    // The search resumes behind the inserted text, so a match formed by a replacement and what
    // stands before it is not seen. The searched text must not be empty, or the loop would not
    // end.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// The module of a qualified name in MDL form with its leading "::".
std::string moduleOf(const std::string& name)
{
    return stripMdlPrefix(getModuleDBName(toDBName(name)));
}

// Keeps the modules unique and in the order they were first seen.
void addModule(std::vector<std::string>& modules, const std::string& module)
{
    if (!module.empty() && std::find(modules.begin(), modules.end(), module) == modules.end())
        modules.push_back(module);
}

// The annotation's own module, then the modules its qualified arguments name.
void collectModules(const std::string& annotation, std::vector<std::string>& modules)
{
    addModule(modules, moduleOf(annotation));
    const std::string simple = getSimpleName(toDBName(annotation));
    // From the first "(" to the last ")", so parentheses inside the arguments stay part of them.
    const std::size_t open = simple.find('(');
    const std::size_t close = simple.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open)
        return;
    const std::string arguments = simple.substr(open + 1, close - open - 1);
    std::size_t start = 0;
    while (true) {
        // Commas inside nested calls split too: "::b::g(1,2),3" gives "::b::g(1", "2)" and "3".
        // Only the first starts like a qualified name, and it is cut to "::b::g" before its module
        // is taken.
        const std::size_t comma = arguments.find(',', start);
        std::string piece = arguments.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (startsWith(piece, "::") || startsWith(piece, "mdl::")) {
            piece = piece.substr(0, piece.find_first_of("(["));
            addModule(modules, moduleOf(piece));
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

// A line whose trimmed text ends with its only "[[".
bool opensEmptyBlock(const std::string& line)
{
    const std::string text = trimmed(line);
    // For a text of one character size() - 2 wraps around to npos, which is also what find gives
    // for no match; without the size check a lone "}" would count as an opening line.
    return text.size() >= 2 && text.find(blockOpen) == text.size() - 2;
}

bool closesBlock(const std::string& line)
{
    return startsWith(trimmed(line), blockClose);
}

std::string cutBeforeLastOpen(const std::string& line)
{
    return line.substr(0, line.rfind(blockOpen));
}

// The line must contain "]]", since erase throws for a position of npos; both callers test
// closesBlock first.
std::string withoutFirstClose(std::string line)
{
    return line.erase(line.find(blockClose), blockClose.size());
}

// Puts back annotations that travel through the export as the base64 argument of an
// "::anno::unused" annotation, and imports the modules they name, which the exported text need not
// import itself.
class PostProcessNotExportableAnnotations final : public MDLModuleSaver::PostProcess
{
public:
    Lines process(const std::string&, Lines lines) override
    {
        std::vector<std::string> modules;
        for (auto line = lines.begin(); line != lines.end();) {
            const std::size_t marker = line->find(hiddenMarker);
            if (marker == std::string::npos) {
                ++line;
                continue;
            }
            const std::size_t payloadStart = marker + hiddenMarker.size();
            // The last end marker of the line counts, so a line is expected to carry one hidden
            // annotation. With the marker at 4 and a payload of 8 characters, the payload starts
            // at 23 and ends at 31, and 29 characters are replaced; a comma behind them stays.
            const std::size_t end = line->rfind(hiddenMarkerEnd);
            // Without an end marker, or with an empty payload, there is nothing to restore and the
            // whole line goes.
            if (end == std::string::npos || end <= payloadStart) {
                line = lines.erase(line);
                continue;
            }
            const std::string annotation = fromBase64(line->substr(payloadStart, end - payloadStart));
            line->replace(marker, end + hiddenMarkerEnd.size() - marker, annotation);
            collectModules(annotation, modules);
            ++line;
        }
        if (!modules.empty() && !lines.empty()) {
            // The first line keeps its place because an MDL module opens with its version
            // statement. Each insert lands directly before the old second line, so modules ::a and
            // ::b give an empty line, the import of ::b, then that of ::a.
            const auto second = std::next(lines.begin());
            lines.insert(second, "");
            for (auto module = modules.rbegin(); module != modules.rend(); ++module)
                lines.insert(second, "import " + *module + "::*;");
        }
        return lines;
    }

    std::string getName() const override { return "NotExportableAnnotations"; }
};

class PostProcessCleanAnnotations final : public MDLModuleSaver::PostProcess
{
public:
    Lines process(const std::string&, Lines kept) override
    {
        for (auto line = kept.begin(); line != kept.end();) {
            const std::string text = trimmed(*line);
            // A prefix match, so a trailing comma does not hide an empty annotation. The whole
            // line is erased, which relies on each annotation standing on a line of its own.
            const bool empty = std::any_of(emptyAnnotations.begin(), emptyAnnotations.end(),
                                           [&](const std::string& annotation) { return startsWith(text, annotation); });
            if (empty) {
                line = kept.erase(line);
                continue;
            }
            // Trailing empty groups are cut: ("A","","") becomes ("A") and ("A","B","") becomes
            // ("A","B"). The longer pattern must go first; the shorter one alone would turn
            // ("A","","") into ("A","") and stop there.
            if (startsWith(text, groupAnnotation))
                *line = replaceAll(replaceAll(std::move(*line), ",\"\",\"\")", ")"), ",\"\")", ")");
            ++line;
        }
        // Brackets left with nothing between them go; the line after a removal is not
        // looked at as the opening line of a pair. A list: a module of many materials has
        // as many such pairs, and erasing each from an array moved all the lines after it.
        for (auto open = kept.begin(); open != kept.end() && std::next(open) != kept.end();) {
            const auto close = std::next(open);
            if (!opensEmptyBlock(*open) || !closesBlock(*close)) {
                open = close;
                continue;
            }
            *open = cutBeforeLastOpen(*open);
            *close = withoutFirstClose(*close);
            const bool openGoes = trimmed(*open).empty();
            const bool closeGoes = trimmed(*close).empty();
            // Taken before the erasures: erasing from a list invalidates only iterators to the
            // erased element, so next stays usable while open and close may not.
            auto next = std::next(close);
            if (closeGoes)
                kept.erase(close);
            if (openGoes)
                kept.erase(open);
            // What the pass looks at next: the closing line when both stay, else the line
            // after the pair, or the one after that when both went.
            if (!openGoes && !closeGoes)
                open = close;
            else if (openGoes && closeGoes && next != kept.end())
                open = std::next(next);
            else
                open = next;
        }
        return kept;
    }

    std::string getName() const override { return "CleanAnnotations"; }
};

// Handles pairs still present after the cleaning pass, such as one that pass stepped over. It
// erases no line, so a line holding just brackets is left blank.
class PostProcessRemoveEmptyAnnotationsBlock final : public MDLModuleSaver::PostProcess
{
public:
    Lines process(const std::string&, Lines lines) override
    {
        for (auto line = lines.begin(); line != lines.end(); ++line) {
            const auto next = std::next(line);
            if (next != lines.end() && opensEmptyBlock(*line) && closesBlock(*next)) {
                *line = cutBeforeLastOpen(*line);
                *next = withoutFirstClose(std::move(*next));
                // With the loop's own increment this steps over the closing line, which is
                // therefore not tried as the opening line of another pair.
                line = next;
            }
        }
        return lines;
    }

    std::string getName() const override { return "RemoveEmptyAnnotationsBlock"; }
};

} // namespace

// Has to run ahead of the cleaning step, which recognises empty annotations only in their restored
// form.
std::shared_ptr<MDLModuleSaver::PostProcess> createNotExportableAnnotationsStep()
{
    return std::make_shared<PostProcessNotExportableAnnotations>();
}

std::shared_ptr<MDLModuleSaver::PostProcess> createCleanAnnotationsStep()
{
    return std::make_shared<PostProcessCleanAnnotations>();
}

std::shared_ptr<MDLModuleSaver::PostProcess> createRemoveEmptyAnnotationsBlockStep()
{
    return std::make_shared<PostProcessRemoveEmptyAnnotationsBlock>();
}

} // namespace Zelk::IRay

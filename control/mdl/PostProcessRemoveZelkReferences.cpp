/*
 * Rewrites MDL source lines so that they no longer need the material_root function or the
 * annotations module. The lines are joined into one text, because a constructor's closing bracket
 * may stand on a later line than its opening. Root calls are replaced first, then the import they
 * needed, and a last pass over the split text drops annotation lines and their imports.
 */
#include "control/mdl/PostProcessRemoveZelkReferences.h"

#include <string_view>

namespace Dyx::MDLDataControl {

namespace {

constexpr std::string_view RootCall = "::zelk::base::core::material_root(";
constexpr std::string_view AnnotationsModule = "::zelk::base::annotations::";

void replaceAll(std::string& text, std::string_view pattern, std::string_view replacement)
{
    std::size_t position = 0;
    // The search resumes behind the inserted text, so a replacement is not searched again. The
    // pattern must not be empty, as the loop would then never end.
    while ((position = text.find(pattern, position)) != std::string::npos) {
        text.replace(position, pattern.size(), replacement);
        position += replacement.size();
    }
}

// Replaces each pattern, which ends inside an opened "material(", and drops the ")" that
// closes that constructor: the root call's own ")" then closes the constructor.
std::string unwrapRootAroundConstructor(const std::string& text, std::string_view pattern, std::string_view replacement)
{
    std::string result;
    std::size_t e = 0;
    std::size_t found;
    while ((found = text.find(pattern, e)) != std::string::npos) {
        result.append(text, e, found - e);
        result.append(replacement);
        e = found + pattern.size();
        // The pattern has already opened the constructor, hence depth 1. In "=
        // ::zelk::base::core::material_root(materialRoot: material(f(x)));" the bracket after x
        // returns the depth from 2 to 1, the next one reaches 0 and is dropped, leaving "=
        // material(f(x));". Without a closing bracket the rest is copied unchanged.
        int depth = 1;
        for (std::size_t i = e; i < text.size(); ++i) {
            if (text[i] == '(') {
                ++depth;
            } else if (text[i] == ')' && --depth == 0) {
                result.append(text, e, i - e);
                e = i + 1;
                break;
            }
        }
    }
    result.append(text, e, std::string::npos);
    return result;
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

std::list<std::string> PostProcessRemoveZelkReferences::process(const std::string&, const std::list<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }

    replaceAll(text, "::zelk::base::core::material_root(materialRoot: tmp0);",
               "material(thin_walled: tmp0.thin_walled,surface : tmp0.surface,backface : tmp0.backface,"
               "ior : tmp0.ior,volume : tmp0.volume,geometry : tmp0.geometry); ");
    text = unwrapRootAroundConstructor(text, ": ::zelk::base::core::material_root(materialRoot: material(", ": material(");
    text = unwrapRootAroundConstructor(text, "= ::zelk::base::core::material_root(materialRoot: material(", "= material(");
    // A root call in another form survives the steps above and still needs its import. A removed
    // import leaves its line break, so an empty line stays behind.
    if (text.find(RootCall) == std::string::npos)
        replaceAll(text, "import ::zelk::base::core::material_root;", "");

    std::list<std::string> output;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        // The views point into the joined text, which must stay unchanged during this loop; the
        // output receives copies.
        const std::string_view line = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string_view content = trimmed(line);
        if (startsWith(content, "import")) {
            // The word and the character after it.
            const std::string_view imported = trimmed(content.substr(std::min<std::size_t>(7, content.size())));
            if (!startsWith(imported, AnnotationsModule))
                output.emplace_back(line);
        } else if (startsWith(content, AnnotationsModule)) {
            // One annotation per line: the line goes.
        } else {
            // When the last annotation of a block is dropped, the one before it still ends with
            // the comma that separated them, which must go before "]]".
            if (startsWith(content, "]]") && !output.empty() && !output.back().empty() && output.back().back() == ',')
                output.back().pop_back();
            output.emplace_back(line);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return output;
}

std::string PostProcessRemoveZelkReferences::getName() const
{
    return "RemoveZelkReferences";
}

} // namespace Dyx::MDLDataControl

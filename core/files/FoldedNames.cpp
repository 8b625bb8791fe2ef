/*
 * Reduces names to keys that are equal when the names differ only in case or normalisation, and
 * finds two paths that would collide. foldedClash enters the leading folders of a path, then the
 * path, under their foldedName keys; the first key met again with another spelling ends the
 * search. One ICU status runs through the steps of foldedName, so a failure in one of them gives
 * back the name unchanged.
 */
#include "core/files/FoldedNames.h"

#include <unordered_map>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace Zelk::Core {

namespace {

// The text in `form` (ICU's error set on failure).
std::u16string normalised(const UNormalizer2* form, const std::u16string& text, UErrorCode& status)
{
    std::u16string out(text.size() * 4 + 16, u'\0');
    const int32_t length = unorm2_normalize(form, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()),
                                            reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &status);
    out.resize(U_SUCCESS(status) ? std::size_t(length) : 0);
    return out;
}

} // namespace

std::string foldedName(const std::string& name)
{
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 has bytes (four bytes become two units), so the
    // result fits.
    std::u16string wide(name.size(), u'\0');
    int32_t length = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(wide.data()), int32_t(wide.size()), &length, name.data(),
                  int32_t(name.size()), &status);
    if (U_FAILURE(status))
        return name;
    wide.resize(std::size_t(length));
    const std::u16string decomposed = normalised(unorm2_getNFDInstance(&status), wide, status);
    // Folding may lengthen a character threefold (U+0390 into three).
    std::u16string folded(decomposed.size() * 3 + 16, u'\0');
    if (U_SUCCESS(status))
        folded.resize(std::size_t(u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), int32_t(folded.size()),
                                                reinterpret_cast<const UChar*>(decomposed.data()),
                                                int32_t(decomposed.size()), U_FOLD_CASE_DEFAULT, &status)));
    const std::u16string composed =
        U_SUCCESS(status) ? normalised(unorm2_getNFCInstance(&status), folded, status) : u"";
    // One UTF-16 unit takes at most three bytes in UTF-8.
    std::string key(composed.size() * 3 + 16, '\0');
    if (U_SUCCESS(status))
        u_strToUTF8(key.data(), int32_t(key.size()), &length, reinterpret_cast<const UChar*>(composed.data()),
                    int32_t(composed.size()), &status);
    if (U_FAILURE(status))
        return name;
    key.resize(std::size_t(length));
    return key;
}

std::optional<std::pair<std::string, std::string>> foldedClash(const std::vector<std::string>& paths)
{
    std::unordered_map<std::string, std::string> byKey;
    for (const std::string& path : paths) {
        // Entered without its slash, "a/" has the same spelling as "a", and the two do not clash.
        const std::string whole = !path.empty() && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
        // Each folder on the way, then the path itself.
        for (std::size_t end = whole.find('/');; end = whole.find('/', end + 1)) {
            const std::string named = whole.substr(0, end);
            const auto [at, added] = byKey.try_emplace(foldedName(named), named);
            // An equal spelling is a folder that paths share, or a path given twice. "Img/a.png"
            // then "img/b.png" returns "Img" and "img" before the file names are compared.
            if (!added && at->second != named)
                return std::make_pair(at->second, named);
            // Going on would search from npos + 1, which wraps to 0, and start the path over.
            if (end == std::string::npos)
                break;
        }
    }
    return std::nullopt;
}

} // namespace Zelk::Core

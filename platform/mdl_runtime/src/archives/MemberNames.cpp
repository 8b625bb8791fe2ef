/*
 * Decides which names an archive member may have, and makes odd names fit for a log line. The
 * functions share no state and look only at the string, never at a file system; one judges where a
 * name leads, another its encoding and length, so a caller that needs both must ask both.
 */
#include "platform/mdl_runtime/src/archives/MemberNames.h"

#include "platform/mdl_runtime/src/zip/ArchiveManifest.h"

#include <cstdint>

namespace mdlrt {

bool isSafeMemberName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    // One trailing slash, as folder entries have, is dropped before the parts are checked.
    std::string path = name;
    if (path.back() == '/')
        path.pop_back();
    bool first = true;
    for (const std::string& part : splitParts(path, '/')) {
        if (part.empty() || part == "." || part == "..")
            return false;
        if (first && part.size() >= 2 && part[1] == ':')
            return false; // a drive letter
        first = false;
    }
    // Catches "a//", which is still "a/" after one slash was dropped.
    return !path.empty() && path.back() != '/';
}

std::optional<std::string> memberNameProblem(const std::string& name)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t size = name.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned lead = bytes[i];
        std::size_t length = 1;
        std::uint32_t code = lead;
        std::uint32_t least = 0;
        // Each lead byte sets the sequence length, its payload bits and the least code that needs
        // that length. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        if (lead >= 0xC0 && lead < 0xE0)
            length = 2, code = lead & 0x1F, least = 0x80;
        else if (lead >= 0xE0 && lead < 0xF0)
            length = 3, code = lead & 0x0F, least = 0x800;
        else if (lead >= 0xF0 && lead < 0xF8)
            length = 4, code = lead & 0x07, least = 0x10000;
        else if (lead >= 0x80)
            return "its name is not UTF-8";
        // Keeps the loop below from reading past the end of a cut-off sequence.
        if (size - i < length)
            return "its name is not UTF-8";
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return "its name is not UTF-8";
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // Refuses overlong forms (C0 80 gives 0, below 0x80), surrogates and codes past the
        // Unicode range.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return "its name is not UTF-8";
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            return "its name holds a control character";
        i += length;
    }
    // What a file system takes beneath the folder it is unpacked into.
    if (size > maxMemberNameBytes)
        return "its name is " + std::to_string(size) + " bytes long";
    for (const std::string& part : splitParts(name, '/'))
        if (part.size() > maxMemberNamePartBytes)
            return "a part of its name is " + std::to_string(part.size()) + " bytes long";
    return std::nullopt;
}

std::string printablePath(const std::string& path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : path) {
        // Unsigned, so that the shift below yields a digit index from 0 to 15.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        }
    }
    return text;
}

bool isAppleDoubleMember(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    // For a name ending in "/" the position equals the size, which compare allows; it then finds
    // no match.
    return name.starts_with("__MACOSX/") || name.compare(slash == std::string::npos ? 0 : slash + 1, 2, "._") == 0;
}

} // namespace mdlrt

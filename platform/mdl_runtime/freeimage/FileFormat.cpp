/*
 * Decides which FreeImage format a file's bytes belong to, trying the strongest evidence first.
 * Content signatures are tested before the name is looked at, so a PNG called "a.tga" is still
 * read as PNG. The extension matters only once no signature has matched: it admits Targa after a
 * header check, and otherwise selects the wording of the refusal. `error` is written only when
 * FIF_UNKNOWN is returned.
 */
#include "platform/mdl_runtime/freeimage/FileFormat.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace mdlrt::freeimage {
namespace {

bool startsWith(const unsigned char* bytes, std::size_t size, std::initializer_list<unsigned char> signature)
{
    // The length is tested first, so a file shorter than the signature is never read past its end.
    return size >= signature.size() && std::equal(signature.begin(), signature.end(), bytes);
}

bool startsWithText(const unsigned char* bytes, std::size_t size, const char* text)
{
    const std::size_t n = std::strlen(text);
    return size >= n && std::memcmp(bytes, text, n) == 0;
}

constexpr const char* readFormats = "PNG, JPEG, TIFF, EXR, HDR, TGA, BMP, GIF, WebP";

// Low byte first, whatever the machine's byte order: 0x2C, 0x01 gives 44 + 256 = 300.
unsigned little16(const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

std::string lowerExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    // A slash after the last dot means the dot belongs to a directory: "maps.v2/wood" has no
    // extension, while "maps.v2/wood.TGA" gives "tga".
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return {};
    std::string extension = name.substr(dot + 1);
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// BMP: "BM", then an info header of a known size.
bool isBmp(const unsigned char* bytes, std::size_t size)
{
    // Two letters are weak evidence, hence the header size as well; it lies in bytes 14 to 17, so
    // 18 bytes are needed. 28 00 00 00 in hex reads as 40, a known size.
    if (!startsWithText(bytes, size, "BM") || size < 18)
        return false;
    const unsigned headerSize = little16(bytes + 14) | unsigned(little16(bytes + 16)) << 16;
    for (unsigned known : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
        if (headerSize == known)
            return true;
    return false;
}

// Targa: colour-map type 0/1, a known image type, a known pixel depth, a non-empty size.
bool plausibleTarga(const unsigned char* bytes, std::size_t size)
{
    // The fields read below end at byte 16, within the 18 bytes of a Targa header.
    if (size < 18)
        return false;
    const unsigned mapType = bytes[1], imageType = bytes[2], depth = bytes[16];
    const bool knownType = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 || imageType == 10 || imageType == 11;
    const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    return mapType <= 1 && knownType && knownDepth && little16(bytes + 12) > 0 && little16(bytes + 14) > 0;
}

} // namespace

FREE_IMAGE_FORMAT detectFormat(const unsigned char* bytes, std::size_t size, const std::string& name, std::string& error)
{
    if (startsWith(bytes, size, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        return FIF_PNG;
    if (startsWith(bytes, size, {0xFF, 0xD8, 0xFF}))
        return FIF_JPEG;
    if (startsWith(bytes, size, {'I', 'I', 0x2A, 0x00}) || startsWith(bytes, size, {'M', 'M', 0x00, 0x2A}))
        return FIF_TIFF;
    if (startsWith(bytes, size, {0x76, 0x2F, 0x31, 0x01}))
        return FIF_EXR;
    if (startsWithText(bytes, size, "#?RADIANCE") || startsWithText(bytes, size, "#?RGBE"))
        return FIF_HDR;
    if (isBmp(bytes, size))
        return FIF_BMP;
    if (startsWithText(bytes, size, "GIF87a") || startsWithText(bytes, size, "GIF89a"))
        return FIF_GIF;
    // RIFF is a container shared with other kinds of file, so the tag at bytes 8 to 11 must match
    // too; bytes 4 to 7 hold a length and are skipped.
    if (startsWithText(bytes, size, "RIFF") && size >= 12 && std::memcmp(bytes + 8, "WEBP", 4) == 0)
        return FIF_WEBP;
    // Formats the program's own codecs read, not this plug-in: named, so that the reason says so.
    for (const auto& [signature, format] : {std::pair{"8BPS", "PSD"}, std::pair{"DDS ", "DDS"}})
        if (startsWithText(bytes, size, signature)) {
            error = std::string("a ") + format + " file, a format this plug-in does not read (" + readFormats + ")";
            return FIF_UNKNOWN;
        }
    const std::string extension = lowerExtension(name);
    // Must come after the signature tests, since the header check is loose enough for unrelated
    // data to pass it.
    if (extension == "tga") {
        if (plausibleTarga(bytes, size))
            return FIF_TARGA;
        error = "not a Targa file (implausible header)";
        return FIF_UNKNOWN;
    }
    // Any of these whose signature matched has already returned, so the name promises something
    // the content is not. Targa data named "x.png" ends here too.
    for (const char* signed_ : {"png", "jpg", "jpeg", "tif", "tiff", "exr", "hdr", "bmp", "gif", "webp"})
        if (extension == signed_) {
            error = "the content does not match the signature of a ." + extension + " file";
            return FIF_UNKNOWN;
        }
    error = std::string("not an image format this plug-in reads (") + readFormats + ")";
    return FIF_UNKNOWN;
}

} // namespace mdlrt::freeimage

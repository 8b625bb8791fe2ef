// Reading and writing portable float maps.
#include "tools/krx-common/Pfm.h"

#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace KrxTools {

namespace {

// The next header token: a run of non-space bytes after spaces; empty at the end.
std::string token(const std::string& bytes, size_t* at)
{
    // The cast to unsigned char matters: std::isspace is undefined for the negative values a plain
    // char can hold for bytes of 0x80 and up.
    while (*at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[*at])))
        ++*at;
    const size_t start = *at;
    // Stops on the byte after the token without consuming it. After the scale token, `at`
    // therefore sits on the whitespace that ends the header, which readPfm steps over by hand.
    while (*at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[*at])))
        ++*at;
    return bytes.substr(start, *at - start);
}

// Accepts a plain decimal number from 1 to 16384. The five-character cap keeps std::stoul from
// ever overflowing and throwing: "16384" passes, "20000" is parsed and then refused, "016384" is
// refused for its length. `out` may have been written even when the result is false.
bool dimension(const std::string& text, uint32_t* out)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = uint32_t(std::stoul(text));
    return *out != 0 && *out <= 16384;
}

} // namespace

bool readPfm(const std::string& path, PfmImage* out, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    const std::string magic = token(bytes, &at);
    // Filled locally and moved to `out` at the end, so a failed read leaves the caller's image
    // untouched.
    PfmImage image;
    if (magic == "PF")
        image.channels = 3;
    else if (magic == "Pf")
        image.channels = 1;
    else {
        *error = path + " is not a PFM file";
        return false;
    }
    // Declarators are initialised from left to right, so the three tokens are taken in file order.
    const std::string width = token(bytes, &at), height = token(bytes, &at), scale = token(bytes, &at);
    char* end = nullptr;
    const double scaleValue = std::strtod(scale.c_str(), &end);
    // A non-zero `*end` rejects a scale with trailing characters such as "-1.0x", or one that is
    // no number at all. Zero is refused because its sign could not tell the byte order. `at` must
    // still point at a byte, the one skipped below.
    if (!dimension(width, &image.width) || !dimension(height, &image.height) || scale.empty() || *end ||
        scaleValue == 0.0 || at >= bytes.size()) {
        *error = path + " has a malformed PFM header";
        return false;
    }
    ++at; // the single whitespace byte that ends the header
    const size_t count = size_t(image.width) * image.height * image.channels;
    // Only missing data is an error; bytes beyond the last row are ignored.
    if (bytes.size() - at < count * sizeof(float)) {
        *error = path + " is truncated";
        return false;
    }
    // On a little-endian machine a scale of -1.0 gives true != true, so nothing is swapped; a
    // scale of 1.0 gives false != true, and every float has its bytes reversed. The magnitude of
    // the scale is not applied to the pixels.
    const bool swap = (scaleValue < 0) != (std::endian::native == std::endian::little);
    const size_t row = size_t(image.width) * image.channels;
    image.pixels.resize(count);
    for (uint32_t y = 0; y < image.height; ++y) {
        // File rows run bottom first.
        const char* source = bytes.data() + at + (size_t(image.height - 1 - y) * row) * sizeof(float);
        std::memcpy(&image.pixels[y * row], source, row * sizeof(float));
    }
    if (swap)
        for (float& value : image.pixels)
            value = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
    *out = std::move(image);
    return true;
}

// `pixels` must hold width * height * channels floats, as the row copies index it without a check.
// Any channel count other than 1 is labelled "PF", so only 1 and 3 give a valid file.
bool writePfm(const std::string& path, const PfmImage& image, std::string* error)
{
    const size_t row = size_t(image.width) * image.channels;
    std::string bytes = (image.channels == 1 ? "Pf\n" : "PF\n") + std::to_string(image.width) + " " +
                        std::to_string(image.height) + "\n-1.0\n";
    const size_t head = bytes.size();
    bytes.resize(head + row * image.height * sizeof(float));
    for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(&bytes[head + size_t(y) * row * sizeof(float)], &image.pixels[size_t(image.height - 1 - y) * row],
                    row * sizeof(float));
    static_assert(std::endian::native == std::endian::little, "PFM files are written little-endian");
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open leaves the stream in its failed state and turns the write into a no-op, so an
    // unopenable path is reported here too.
    if (!file) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace KrxTools

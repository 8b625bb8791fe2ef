/*
 * Decodes the first image of a GIF file in memory to grey or BGRA pixels through a giflib opened
 * at run time. The header check and a walk over all the blocks come first, so giflib sees only
 * files that passed both. Records are then read up to the first image descriptor, keeping the
 * transparent index met on the way. The palette is built before the pixels are allocated, because
 * whether it is a grey ramp decides the bytes per pixel. Rows are fetched in file order and
 * written to their final places.
 */
#include "image/decoders/GifReader.h"

#include "image/decoders/DecodeBudget.h"
#include "image/decoders/DecoderLibrary.h"
#include "image/decoders/ImageFileCheck.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace Zelk::Image::Checks {

namespace {

// Expanded once to declare the pointers and once to resolve them, which keeps the two in step.
#define ZELK_GIF_FUNCTIONS(X)                                                                                          \
    X(DGifOpen) X(DGifCloseFile) X(DGifGetRecordType) X(DGifGetImageDesc) X(DGifGetLine) X(DGifGetExtension)           \
    X(DGifGetExtensionNext)

struct GifApi
{
#define ZELK_GIF_POINTER(name) decltype(&::name) name = nullptr;
    ZELK_GIF_FUNCTIONS(ZELK_GIF_POINTER)
#undef ZELK_GIF_POINTER
};

// An empty error has to be seen before a pointer of api is called, as they start null.
struct LoadedGif
{
    GifApi api;
    std::string error;
};

// Never destroyed: a decode may run on a pool thread while statics are torn down.
const LoadedGif& libgif()
{
    // Runs once for the process, also when threads arrive together, and a failure is remembered
    // like a success.
    static const LoadedGif* const loaded = [] {
        constexpr const char* soname = "libgif.so.7";
        auto* result = new LoadedGif;
        if (void* handle = openDecoderLibrary(soname, result->error)) {
#define ZELK_GIF_RESOLVE(name) resolveDecoderFunction(handle, soname, #name, result->api.name, result->error);
            ZELK_GIF_FUNCTIONS(ZELK_GIF_RESOLVE)
#undef ZELK_GIF_RESOLVE
        }
        return result;
    }();
    return *loaded;
}

// The read position `at` never passes size, because readSource moves it by no more than what is
// left. The subtraction there relies on this.
struct Source
{
    const unsigned char* bytes;
    std::size_t size;
    std::size_t at = 0;
};

// giflib's read callback. Near the end it copies what is left: 8 bytes asked for with 5 left
// return 5, which giflib takes for a read error. A negative length reads nothing.
int readSource(GifFileType* gif, GifByteType* target, int length)
{
    auto* source = static_cast<Source*>(gif->UserData);
    const std::size_t n = std::min(std::size_t(std::max(length, 0)), source->size - source->at);
    std::memcpy(target, source->bytes + source->at, n);
    source->at += n;
    return int(n);
}

std::string damaged(int error)
{
    return "damaged GIF file (giflib error " + std::to_string(error) + ")";
}

// The stored row of the `line`th row in file order: interlaced images store every 8th row from
// 0, every 8th from 4, every 4th from 2, then every 2nd from 1.
uint32_t rowOf(uint32_t line, uint32_t height, bool interlaced)
{
    if (!interlaced)
        return line;
    static const uint32_t starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        // A pass that starts at or below the image's end has no rows; the test also keeps the
        // unsigned subtraction from wrapping.
        const uint32_t rows = height > starts[pass] ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
        if (line < rows)
            return starts[pass] + line * steps[pass];
        line -= rows;
    }
    return height;
}

// FreeImage's loader opens a file only when its blocks are whole up to the trailer: after the
// screen and its colour table, images (descriptor, local table, code size, data) and
// extensions (label, data), each data a run of sub-blocks ending in an empty one. Why they
// are not; none when they are.
std::optional<std::string> blockRefusal(const unsigned char* bytes, std::size_t size)
{
    const HeadReader r(bytes, size);
    // The top bit of the flags tells that a table follows, the low three bits its size: 0x87 means
    // 2 << 7 = 256 colours, 768 bytes.
    const auto table = [&](std::size_t flagsAt) { return (r.u8(flagsAt) & 0x80) ? 3 * (std::size_t(2) << (r.u8(flagsAt) & 7)) : 0; };
    // 6 bytes of signature and 7 of screen description come before the global table; byte 10 holds
    // its flags.
    std::size_t at = 13 + table(10);
    for (;;) {
        if (!r.has(at, 1))
            return "GIF blocks end before the trailer";
        const uint32_t block = r.u8(at++);
        if (block == 0x3B)
            return std::nullopt;
        if (block == 0x2C) {
            if (!r.has(at, 9))
                return "GIF image descriptor beyond the end of the file";
            // 9 bytes of descriptor, whose last holds the flags of the local table, then that
            // table and the byte of the code size.
            at += 9 + table(at + 8) + 1;
        } else if (block == 0x21) {
            ++at;
        } else {
            return "GIF block of an unknown kind";
        }
        // A length may carry the position past the end; the next has() notices it. Each turn moves
        // on by at least one byte, so the walk ends.
        for (;;) {
            if (!r.has(at, 1))
                return "GIF sub-blocks end before the trailer";
            const uint32_t length = r.u8(at++);
            if (length == 0)
                break;
            at += length;
        }
    }
}

} // namespace

std::optional<std::string> readGif(const unsigned char* bytes, std::size_t size, DecodedImage& image)
{
    if (std::optional<std::string> reason = checkImageFile(ImageFileKind::Gif, bytes, size, size))
        return reason;
    if (std::optional<std::string> reason = blockRefusal(bytes, size))
        return reason;
    const LoadedGif& library = libgif();
    if (!library.error.empty())
        return library.error;
    const GifApi& giflib = library.api;
    Source source{bytes, size};
    int error = 0;
    // Adapts giflib's closing call, which wants a place for an error code, to a deleter.
    // unique_ptr does not call it for a null file.
    const auto close = [&giflib](GifFileType* file) {
        int ignored = 0;
        giflib.DGifCloseFile(file, &ignored);
    };
    const std::unique_ptr<GifFileType, decltype(close)> gif(giflib.DGifOpen(&source, readSource, &error), close);
    if (!gif)
        return damaged(error);
    // -1 means none. Each graphic control block replaces what an earlier one said, so the last
    // before the image counts.
    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (giflib.DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            return damaged(gif->Error);
        if (record == TERMINATE_RECORD_TYPE)
            return "GIF file without an image";
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
        if (record != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (giflib.DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
            return damaged(gif->Error);
        // The block starts with its length, then come flags, two bytes of delay and the index. The
        // index is byte 4, so the length must be at least 4; bit 0 of the flags tells whether it
        // counts.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            transparent = (block[1] & 1) ? block[4] : -1;
        // The remaining sub-blocks must be read off before the next record can be asked for; block
        // turns null at the empty one.
        while (block)
            if (giflib.DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                return damaged(gif->Error);
    }
    if (giflib.DGifGetImageDesc(gif.get()) == GIF_ERROR)
        return damaged(gif->Error);
    const GifImageDesc& frame = gif->Image;
    // A negative size becomes 0 and is refused as holding no pixel.
    const uint64_t width = uint64_t(std::max(frame.Width, 0)), height = uint64_t(std::max(frame.Height, 0));
    if (!plausibleDimensions(width, height))
        return sizeRefusal(width, height);

    // FreeImage's bitmap: the bits by the colour table's size, its entries, its default palette.
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    const unsigned count = map ? unsigned(std::clamp(map->ColorCount, 0, 256)) : 0;
    // A table of 4 colours makes 4 bits and 16 entries, one of 64 makes 8 bits and 256, as does no
    // table at all.
    const unsigned bits = count && count <= 2 ? 1 : count && count <= 16 ? 4 : 8;
    const unsigned entries = 1u << bits;
    uint32_t palette[256];
    for (unsigned i = 0; i < count; ++i)
        palette[i] = map->Colors[i].Blue | uint32_t(map->Colors[i].Green) << 8 | uint32_t(map->Colors[i].Red) << 16;
    // Entries from count on have no value until the loop below fills them, so the table's true
    // length is passed along.
    const DecodedColour colour = paletteColour(palette, count, entries);
    for (unsigned i = count; i < entries; ++i)
        palette[i] = defaultPaletteEntry(i, entries);
    const bool grey = colour == DecodedColour::MinIsBlack;
    // An index past the entries is dropped: with 16 entries, 20 makes nothing transparent.
    image.transparent = transparent >= 0 && unsigned(transparent) < entries;
    // The transparent entry keeps its colour and gets alpha 0, the others get 255. Grey pixels are
    // not looked up here, so for them only image.transparent tells of it.
    for (unsigned i = 0; i < entries; ++i)
        palette[i] |= image.transparent && i == unsigned(transparent) ? 0 : 0xFF000000u;

    // Counts the pixels and the one-row buffer, and comes before either is allocated.
    if (std::optional<std::string> reason = decodeBudgetRefusal(width * height * (grey ? 1 : 4) + width, width, height))
        return reason;
    if (std::optional<std::string> reason = allocatePixels(image, uint32_t(width), uint32_t(height), grey ? 1 : 4))
        return reason;
    image.samples = grey ? DecodedSamples::Grey8 : DecodedSamples::Bgra8;
    image.colour = colour;
    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    // entries is a power of two, so the mask keeps each index inside the filled palette: with 16
    // entries, 0x13 becomes 3.
    const unsigned mask = entries - 1;
    // Data that ends early leaves the rest of the image index 0, as FreeImage's loader left
    // its cleared bitmap.
    bool ended = false;
    for (uint32_t i = 0; i < height; ++i) {
        // Without this, rows after the data's end would repeat the last row read.
        std::fill(line.begin(), line.end(), GifPixelType(0));
        // A failure here is not an error of the file: giflib is asked no more, and the loop goes
        // on to write the remaining rows.
        if (!ended)
            ended = giflib.DGifGetLine(gif.get(), line.data(), int(width)) == GIF_ERROR;
        const uint32_t y = rowOf(i, uint32_t(height), frame.Interlace);
        unsigned char* row = image.pixels.data() + std::size_t(y) * width * (grey ? 1 : 4);
        for (std::size_t x = 0; x < width; ++x) {
            const unsigned index = line[x] & mask;
            if (grey) {
                row[x] = bits == 1 ? (index ? 0xFF : 0) : (unsigned char)index;
                continue;
            }
            const uint32_t pixel = palette[index];
            std::memcpy(row + 4 * x, &pixel, 4);
        }
    }
    return std::nullopt;
}

} // namespace Zelk::Image::Checks

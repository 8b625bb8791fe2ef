/*
 * Turns a one-channel EXR file held in memory into float pixels, calling OpenEXR's core library
 * through pointers resolved at run time. readSingleChannelExr drives it: header check, library,
 * context, layout tests, allocation and prefill, then decodeChunks, which hands the chunks one by
 * one to decodeChunk. The channel's place among a pixel's floats is settled once and picks both
 * the image's format and the address samples go to. One decode pipeline serves all the chunks and
 * must be destroyed before the context is finished. Failures come back as text, and an empty
 * optional means success.
 */
#include "image/decoders/ExrReader.h"

#include "image/decoders/DecoderLibrary.h"
#include "image/decoders/ImageFileCheck.h"

#include <OpenEXR/openexr.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Zelk::Image::Checks {

namespace {

// The list is expanded twice, to declare the pointers and to resolve them, so a further library
// function is added here alone. The names stand without their exr_ prefix.
#define ZELK_EXR_FUNCTIONS(X)                                                                                          \
    X(start_read) X(finish) X(get_storage) X(get_channels) X(get_data_window) X(get_scanlines_per_chunk)                \
        X(get_tile_descriptor) X(read_scanline_chunk_info) X(read_tile_chunk_info) X(decoding_initialize)              \
            X(decoding_choose_default_routines) X(decoding_update) X(decoding_run) X(decoding_destroy)

struct ExrApi
{
// The type comes from the library's header, so a call with wrong arguments fails to compile. The
// operand of decltype is not evaluated, so naming the function here needs no linking to the
// library.
#define ZELK_EXR_POINTER(name) decltype(&::exr_##name) name = nullptr;
    ZELK_EXR_FUNCTIONS(ZELK_EXR_POINTER)
#undef ZELK_EXR_POINTER
};

// The pointers start null, so error has to be tested before any call through api.
struct LoadedExr
{
    ExrApi api;
    std::string error;
};

// Never destroyed: a decode may run on a pool thread while statics are torn down.
const LoadedExr& openExr()
{
    // A local static is initialised once even when several threads arrive together. A failed load
    // is kept as well: later calls get the same error without another try.
    static const LoadedExr* const loaded = [] {
        auto* result = new LoadedExr;
        // Signatures and struct layouts are fixed by the header at compile time, so this name has
        // to stay in step with the header's ABI.
        constexpr const char* soname = "libOpenEXRCore-3_1.so.30";
        if (void* handle = openDecoderLibrary(soname, result->error)) {
#define ZELK_EXR_RESOLVE(name) resolveDecoderFunction(handle, soname, "exr_" #name, result->api.name, result->error);
            ZELK_EXR_FUNCTIONS(ZELK_EXR_RESOLVE)
#undef ZELK_EXR_RESOLVE
        }
        return result;
    }();
    return *loaded;
}

// Borrows the caller's bytes. The context holds a pointer to this struct, so both must outlive it.
struct Stream
{
    const unsigned char* bytes;
    std::size_t size;
};

// Keeps no position, as the library passes the offset with each read. A read across the end is cut
// short: of 100 bytes, 20 asked for at offset 90 give 10. One at or past the end gives 0.
int64_t readStream(exr_const_context_t, void* user, void* buffer, uint64_t count, uint64_t offset,
                   exr_stream_error_func_ptr_t)
{
    const auto* stream = static_cast<const Stream*>(user);
    if (offset >= stream->size)
        return 0;
    // The test above keeps this subtraction from wrapping.
    const uint64_t n = std::min<uint64_t>(count, stream->size - offset);
    std::memcpy(buffer, stream->bytes + offset, n);
    return int64_t(n);
}

int64_t streamSize(exr_const_context_t, void* user)
{
    return int64_t(static_cast<const Stream*>(user)->size);
}

// Errors are told by the results; the library's own messages would go to standard error.
void quiet(exr_const_context_t, exr_result_t, const char*) {}

// The deleter gets the address of the caller's local handle, not a heap object, and finishes the
// context instead of deleting anything.
struct ContextCloser
{
    const ExrApi* api;
    void operator()(exr_context_t* context) const { api->finish(context); }
};

// Where the decoded samples of the channel land among a pixel's four floats (-1 for grey).
int placeOf(const std::string& name)
{
    // The index is the float's offset in the pixel, so "B" gives 2. The whole name must match,
    // case included: "layer.R" gives -2, which the caller refuses.
    static const char* const names[] = {"R", "G", "B", "A"};
    for (int i = 0; i < 4; ++i)
        if (name == names[i])
            return i;
    return name == "Y" ? -1 : -2;
}

// Decodes one chunk's samples as floats into the image, its first pixel at (x, y) of the image
// (a tiled chunk names its tile, not its pixels).
std::optional<std::string> decodeChunk(const ExrApi& api, exr_const_context_t context, const exr_chunk_info_t& chunk,
                                       int64_t x, int64_t y, exr_decode_pipeline_t& decoder, bool& started, int place,
                                       DecodedImage& image)
{
    // The first chunk sets the pipeline up and later ones update it. The flag is set only after
    // success, so decodeChunks destroys just a pipeline that was initialised.
    const exr_result_t prepared = started ? api.decoding_update(context, 0, &chunk, &decoder)
                                          : api.decoding_initialize(context, 0, &chunk, &decoder);
    if (prepared != EXR_ERR_SUCCESS)
        return "damaged EXR chunk at row " + std::to_string(y);
    started = true;
    const std::size_t pixelBytes = image.bytesPerPixel();
    // The chunk's size comes from the library's reading of the file, so its place is tested before
    // an address is made from it. In an image 100 wide, a chunk of 50 at x 60 is refused. The sums
    // are of 64 bits and do not overflow.
    if (x < 0 || y < 0 || x + chunk.width > int64_t(image.width) || y + chunk.height > int64_t(image.height))
        return "EXR chunk outside the data window";
    exr_coding_channel_info_t& channel = decoder.channels[0];
    channel.user_data_type = EXR_PIXEL_FLOAT;
    channel.user_bytes_per_element = 4;
    // The decoder writes one float and then steps over a whole pixel, so the other three floats of
    // an RGBA pixel keep the values filled in beforehand.
    channel.user_pixel_stride = int32_t(pixelBytes);
    channel.user_line_stride = int32_t(pixelBytes * image.width);
    // With 16 bytes a pixel, width 10 and place 2, the chunk at (3, 1) starts at byte (10 + 3) *
    // 16 + 8 = 216. Grey has place -1, which counts as 0.
    channel.decode_to_ptr =
        image.pixels.data() + (std::size_t(y) * image.width + std::size_t(x)) * pixelBytes + std::size_t(std::max(place, 0)) * 4;
    // The routines are chosen from the type and strides set above, so this call has to follow
    // them.
    if (api.decoding_choose_default_routines(context, 0, &decoder) != EXR_ERR_SUCCESS ||
        api.decoding_run(context, 0, &decoder) != EXR_ERR_SUCCESS)
        return "damaged EXR chunk at row " + std::to_string(y);
    return std::nullopt;
}

// Every chunk of the full-resolution image, in file order of rows.
std::optional<std::string> decodeChunks(const ExrApi& api, exr_const_context_t context, exr_storage_t storage,
                                        const exr_attr_box2i_t& window, int place, DecodedImage& image)
{
    exr_decode_pipeline_t decoder{}; // all zero, as EXR_DECODE_PIPELINE_INITIALIZER
    bool started = false;
    std::optional<std::string> reason;
    exr_chunk_info_t chunk;
    if (storage == EXR_STORAGE_SCANLINE) {
        int32_t lines = 0;
        if (api.get_scanlines_per_chunk(context, 0, &lines) != EXR_ERR_SUCCESS || lines < 1)
            reason = "EXR file without scan-line chunks";
        // Here y counts in the file's coordinates, which may start below 0; subtracting the
        // window's corner gives image rows. A window of rows -5 to 10 in chunks of 16 lines is one
        // chunk, landing at row 0. With 64 bits, the last step past max.y cannot overflow.
        for (int64_t y = window.min.y; !reason && y <= window.max.y; y += lines)
            reason = api.read_scanline_chunk_info(context, 0, int(y), &chunk) != EXR_ERR_SUCCESS
                         ? "damaged EXR chunk table at row " + std::to_string(y)
                         : decodeChunk(api, context, chunk, chunk.start_x - int64_t(window.min.x), y - window.min.y,
                                       decoder, started, place, image);
    } else {
        uint32_t tileWidth = 0, tileHeight = 0;
        exr_tile_level_mode_t levels;
        exr_tile_round_mode_t rounding;
        if (api.get_tile_descriptor(context, 0, &tileWidth, &tileHeight, &levels, &rounding) != EXR_ERR_SUCCESS ||
            tileWidth < 1 || tileHeight < 1)
            reason = "EXR file without a tile description";
        // Rounded up, so a partly filled last tile counts: width 100 in tiles of 64 gives 2
        // columns. After a failure the division is skipped, as the tile size may be 0.
        const uint32_t columns = !reason ? (image.width + tileWidth - 1) / tileWidth : 0;
        const uint32_t rows = !reason ? (image.height + tileHeight - 1) / tileHeight : 0;
        for (uint32_t ty = 0; !reason && ty < rows; ++ty)
            for (uint32_t tx = 0; !reason && tx < columns; ++tx)
                reason = api.read_tile_chunk_info(context, 0, int(tx), int(ty), 0, 0, &chunk) != EXR_ERR_SUCCESS
                             ? "damaged EXR tile table at tile " + std::to_string(tx) + ", " + std::to_string(ty)
                             : decodeChunk(api, context, chunk, int64_t(tx) * tileWidth, int64_t(ty) * tileHeight,
                                           decoder, started, place, image);
    }
    // Reached after the last chunk and after a failure alike, while the caller's context is still
    // open.
    if (started)
        api.decoding_destroy(context, &decoder);
    return reason;
}

} // namespace

std::optional<std::string> readSingleChannelExr(const unsigned char* bytes, std::size_t size, DecodedImage& image)
{
    // The size is given twice because the whole file is at hand: it is both the head and the file.
    if (std::optional<std::string> reason = checkImageFile(ImageFileKind::Exr, bytes, size, size))
        return reason;
    const LoadedExr& library = openExr();
    if (!library.error.empty())
        return library.error;
    const ExrApi& api = library.api;
    Stream stream{bytes, size};
    // The context keeps the address of the local stream. The stream is declared before the closer,
    // so it is still there when the context is finished.
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = &stream;
    init.read_fn = &readStream;
    init.size_fn = &streamSize;
    init.error_handler_fn = &quiet;
    exr_context_t context = nullptr;
    // The name only labels the stream in the library's messages.
    if (api.start_read(&context, "image.exr", &init) != EXR_ERR_SUCCESS)
        return "damaged EXR header";
    // Made only once the start has succeeded; from here on every return finishes the context. The
    // channel list belongs to the context and is valid until then.
    const std::unique_ptr<exr_context_t, ContextCloser> closer(&context, ContextCloser{&api});
    exr_storage_t storage;
    const exr_attr_chlist_t* channels = nullptr;
    exr_attr_box2i_t window;
    if (api.get_storage(context, 0, &storage) != EXR_ERR_SUCCESS || api.get_channels(context, 0, &channels) != EXR_ERR_SUCCESS ||
        api.get_data_window(context, 0, &window) != EXR_ERR_SUCCESS || !channels)
        return "damaged EXR header";
    // decodeChunks takes whatever is not scan lines for tiles, so other kinds of storage must stop
    // here.
    if (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED)
        return "EXR file with deep data";
    if (channels->num_channels != 1)
        return "EXR file of " + std::to_string(channels->num_channels) + " channels, not one";
    const exr_attr_chlist_entry_t& channel = channels->entries[0];
    // A negative length counts as 0. The name is then empty and is refused below.
    const std::string name(channel.name.str, std::size_t(std::max(channel.name.length, 0)));
    const int place = placeOf(name);
    if (place == -2)
        return "EXR channel '" + name + "' is none of R, G, B, A and Y";
    // The strides reckon with one sample for each pixel, which a subsampled channel does not have.
    if (channel.x_sampling != 1 || channel.y_sampling != 1)
        return "subsampled EXR channel '" + name + "'";
    // The header check has bounded the window.
    const uint32_t width = uint32_t(int64_t(window.max.x) - window.min.x + 1);
    // Both ends of the window belong to it: rows 0 to 99 make 100. The subtraction is done in 64
    // bits because min may be negative.
    const uint32_t height = uint32_t(int64_t(window.max.y) - window.min.y + 1);
    image.samples = place < 0 ? DecodedSamples::GreyFloat : DecodedSamples::RgbaFloat;
    image.colour = place < 0 ? DecodedColour::MinIsBlack : place == 3 ? DecodedColour::RgbAlpha : DecodedColour::Rgb;
    if (std::optional<std::string> reason = allocatePixels(image, width, height, image.bytesPerPixel()))
        return reason;
    // The channels the file lacks: colour 0, alpha 1 (a lone alpha's colour is black).
    if (place >= 0) {
        // Has to come before the decoding, which writes one float in four. An "R" sample of 0.5
        // ends as (0.5, 0, 0, 1), an "A" sample of 0.5 as (0, 0, 0, 0.5).
        auto* pixels = reinterpret_cast<float*>(image.pixels.data());
        for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
            for (int c = 0; c < 4; ++c)
                pixels[i * 4 + std::size_t(c)] = c == 3 ? 1.0f : 0.0f;
    }
    return decodeChunks(api, context, storage, window, place, image);
}

} // namespace Zelk::Image::Checks

#include "image/decoders/WebPReader.h"

#include "image/decoders/DecodeBudget.h"
#include "image/decoders/DecoderLibrary.h"
#include "image/decoders/ImageFileCheck.h"
#include "image/decoders/LosslessWebPCheck.h"

#include <webp/decode.h>
#include <webp/mux.h>

#include <cstring>
#include <memory>

namespace Zelk::Image::Checks {

namespace {

#define ZELK_WEBP_FUNCTIONS(X) X(GetFeaturesInternal) X(InitDecoderConfigInternal) X(Decode) X(FreeDecBuffer) X(Free)
#define ZELK_WEBP_MUX_FUNCTIONS(X) X(MuxCreateInternal) X(MuxDelete) X(MuxGetFeatures) X(MuxGetFrame) X(MuxGetChunk)

struct WebPApi
{
#define ZELK_WEBP_POINTER(name) decltype(&::WebP##name) name = nullptr;
    ZELK_WEBP_FUNCTIONS(ZELK_WEBP_POINTER)
    ZELK_WEBP_MUX_FUNCTIONS(ZELK_WEBP_POINTER)
#undef ZELK_WEBP_POINTER
};

struct LoadedWebP
{
    WebPApi api;
    std::string error;
};

// Never destroyed: a decode may run on a pool thread while statics are torn down.
const LoadedWebP& libwebp()
{
    static const LoadedWebP* const loaded = [] {
        auto* result = new LoadedWebP;
        // The container's library links the decoder's.
        constexpr const char* decoder = "libwebp.so.7";
        constexpr const char* container = "libwebpmux.so.3";
        if (void* handle = openDecoderLibrary(decoder, result->error)) {
#define ZELK_WEBP_RESOLVE(name) resolveDecoderFunction(handle, decoder, "WebP" #name, result->api.name, result->error);
            ZELK_WEBP_FUNCTIONS(ZELK_WEBP_RESOLVE)
#undef ZELK_WEBP_RESOLVE
        }
        if (void* handle = result->error.empty() ? openDecoderLibrary(container, result->error) : nullptr) {
#define ZELK_WEBP_RESOLVE(name) resolveDecoderFunction(handle, container, "WebP" #name, result->api.name, result->error);
            ZELK_WEBP_MUX_FUNCTIONS(ZELK_WEBP_RESOLVE)
#undef ZELK_WEBP_RESOLVE
        }
        return result;
    }();
    return *loaded;
}

// libwebp's decode of `width` x `height` pixels: its output (4 bytes a pixel), a lossless
// stream's 32-bit working image or a lossy stream's alpha plane, and our copy of the output.
uint64_t decodeBytes(uint64_t width, uint64_t height, bool lossless)
{
    return width * height * (4 + (lossless ? 4 : 1) + 4);
}

bool anyAlphaBelowOpaque(const DecodedImage& image)
{
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 0xFF)
            return true;
    return false;
}

} // namespace

std::optional<std::string> readWebP(const unsigned char* bytes, std::size_t size, DecodedImage& image)
{
    if (std::optional<std::string> reason = checkImageFile(ImageFileKind::WebP, bytes, size, size))
        return reason;
    const LoadedWebP& library = libwebp();
    if (!library.error.empty())
        return library.error;
    const WebPApi& webp = library.api;
    // The container through libwebpmux, as FreeImage's loader reads it: it refuses what the
    // muxer refuses, and decodes the first frame's image alone.
    const WebPData data{bytes, size};
    const auto deleteMux = [&webp](WebPMux* mux) { webp.MuxDelete(mux); };
    const std::unique_ptr<WebPMux, decltype(deleteMux)> mux(webp.MuxCreateInternal(&data, 0, WEBP_MUX_ABI_VERSION),
                                                            deleteMux);
    uint32_t flags = 0;
    if (!mux || webp.MuxGetFeatures(mux.get(), &flags) != WEBP_MUX_OK)
        return "damaged WebP file (unreadable chunks)";
    WebPMuxFrameInfo frame;
    std::memset(&frame, 0, sizeof frame);
    if (webp.MuxGetFrame(mux.get(), 1, &frame) != WEBP_MUX_OK)
        return "WebP file without an image";
    // The frame's image as a file of its own, allocated by the muxer.
    const auto freeStream = [&webp](WebPData* stream) { webp.Free(const_cast<uint8_t*>(stream->bytes)); };
    const std::unique_ptr<WebPData, decltype(freeStream)> ownedStream(&frame.bitstream, freeStream);
    const WebPData& stream = frame.bitstream;

    WebPDecoderConfig config;
    if (!webp.InitDecoderConfigInternal(&config, WEBP_DECODER_ABI_VERSION) ||
        webp.GetFeaturesInternal(stream.bytes, stream.size, &config.input, WEBP_DECODER_ABI_VERSION) != VP8_STATUS_OK)
        return "damaged WebP file (unreadable image header)";
    const uint64_t width = uint64_t(config.input.width), height = uint64_t(config.input.height);
    if (!plausibleDimensions(width, height))
        return sizeRefusal(width, height);
    const bool lossless = config.input.format == 2;
    if (std::optional<std::string> reason = decodeBudgetRefusal(decodeBytes(width, height, lossless), width, height))
        return reason;
    // libwebp allocates for the declared pixels before it reads one: a lossless stream that
    // cannot hold them is refused first.
    if (lossless)
        if (std::optional<std::string> refused = checkLosslessWebP(stream.bytes, stream.size))
            return *refused;
    config.options.use_threads = 1;
    config.output.colorspace = MODE_BGRA;
    const VP8StatusCode status = webp.Decode(stream.bytes, stream.size, &config);
    const auto freeOutput = [&webp](WebPDecBuffer* buffer) { webp.FreeDecBuffer(buffer); };
    const std::unique_ptr<WebPDecBuffer, decltype(freeOutput)> output(&config.output, freeOutput);
    if (status != VP8_STATUS_OK)
        return "damaged WebP file (libwebp status " + std::to_string(int(status)) + ")";
    const WebPRGBABuffer& rgba = config.output.u.RGBA;
    if (uint64_t(config.output.width) != width || uint64_t(config.output.height) != height)
        return "damaged WebP file (the pixels do not match the header)";
    if (std::optional<std::string> reason = allocatePixels(image, uint32_t(width), uint32_t(height), 4))
        return reason;
    const std::size_t rowBytes = std::size_t(width) * 4;
    for (std::size_t y = 0; y < height; ++y)
        std::memcpy(image.pixels.data() + y * rowBytes, rgba.rgba + y * std::size_t(rgba.stride), rowBytes);
    image.samples = DecodedSamples::Bgra8;
    // A stream without alpha may still carry alpha values (a lossless one): FreeImage decoded it
    // without them, as opaque colour.
    if (!config.input.has_alpha)
        for (std::size_t i = 3; i < image.pixels.size(); i += 4)
            image.pixels[i] = 0xFF;
    image.colour = config.input.has_alpha && anyAlphaBelowOpaque(image) ? DecodedColour::RgbAlpha : DecodedColour::Rgb;
    WebPData profile;
    if ((flags & ICCP_FLAG) && webp.MuxGetChunk(mux.get(), "ICCP", &profile) == WEBP_MUX_OK)
        image.iccProfile.assign(profile.bytes, profile.bytes + profile.size);
    return std::nullopt;
}

} // namespace Zelk::Image::Checks

#include "image/decoders/JpegReader.h"

#include "image/decoders/DecodeBudget.h"
#include "image/decoders/DecoderLibrary.h"
#include "image/decoders/ExifOrientation.h"
#include "image/decoders/ImageFileCheck.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

namespace Zelk::Image::Checks {

namespace {

#define ZELK_JPEG_FUNCTIONS(X)                                                                                         \
    X(std_error) X(CreateDecompress) X(destroy_decompress) X(mem_src) X(save_markers) X(read_header)                   \
    X(start_decompress) X(read_scanlines) X(finish_decompress) X(read_icc_profile)

struct JpegApi
{
#define ZELK_JPEG_POINTER(name) decltype(&::jpeg_##name) name = nullptr;
    ZELK_JPEG_FUNCTIONS(ZELK_JPEG_POINTER)
#undef ZELK_JPEG_POINTER
};

struct LoadedJpeg
{
    JpegApi api;
    std::string error;
};

// Never destroyed: a decode may run on a pool thread while statics are torn down.
const LoadedJpeg& libjpeg()
{
    static const LoadedJpeg* const loaded = [] {
        constexpr const char* soname = "libjpeg.so.62";
        auto* result = new LoadedJpeg;
        if (void* handle = openDecoderLibrary(soname, result->error)) {
#define ZELK_JPEG_RESOLVE(name) resolveDecoderFunction(handle, soname, "jpeg_" #name, result->api.name, result->error);
            ZELK_JPEG_FUNCTIONS(ZELK_JPEG_RESOLVE)
#undef ZELK_JPEG_RESOLVE
        }
        return result;
    }();
    return *loaded;
}

struct ErrorManager
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void exitOnError(j_common_ptr info)
{
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    // FreeImage's loader goes on past a reserved marker: libjpeg then looks for the next one.
    if (error->manager.msg_code == JERR_UNKNOWN_MARKER)
        return;
    error->manager.format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings (a corrupt scan libjpeg pads) do not stop the decode; nothing goes to stderr.
void ignoreMessage(j_common_ptr) {}

// libjpeg's whole-image coefficient buffers of a progressive or multi-scan file.
uint64_t coefficientBytes(const jpeg_decompress_struct& info)
{
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components)
        return 0;
    uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        bytes += (uint64_t(component.width_in_blocks) + component.h_samp_factor) *
                 (uint64_t(component.height_in_blocks) + component.v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
    }
    return bytes;
}

// FreeImage's dots per metre of a JFIF density (unit 1: per inch, 2: per centimetre).
uint32_t dotsPerMeter(unsigned unit, unsigned density)
{
    if (unit == 1)
        return uint32_t(double(float(density)) / 0.0254 + 0.5);
    return unit == 2 ? uint32_t(density) * 100 : kDefaultDotsPerMeter;
}

unsigned orientationOf(const jpeg_decompress_struct& info)
{
    unsigned orientation = 0;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1)
            if (const unsigned found = exifOrientation(marker->data, marker->data_length))
                orientation = found;
    return orientation;
}

// CMYK as FreeImage's loader turns it into colour: red = K * C / 255, green from M, blue
// from Y (Adobe's inverted samples as libjpeg gives them), as blue, green, red and an opaque
// fourth byte, or as red, green and blue.
void cmykToColour(const unsigned char* in, unsigned char* out, std::size_t width, bool rgb)
{
    for (std::size_t x = 0; x < width; ++x, in += 4) {
        const unsigned k = in[3];
        const auto red = (unsigned char)(k * in[0] / 255);
        const auto green = (unsigned char)(k * in[1] / 255);
        const auto blue = (unsigned char)(k * in[2] / 255);
        if (rgb) {
            *out++ = red;
            *out++ = green;
            *out++ = blue;
        } else {
            *out++ = blue;
            *out++ = green;
            *out++ = red;
            *out++ = 0xFF;
        }
    }
}

// One decompression; libjpeg reports errors by a jump back into the phase that called it,
// whose frame holds no object with a destructor (the library's buffers live in its pools).
struct Decompression
{
    explicit Decompression(const JpegApi& api)
        : jpeg(api)
    {
        std::memset(&info, 0, sizeof info);
        info.err = jpeg.std_error(&error.manager);
        error.manager.error_exit = exitOnError;
        error.manager.output_message = ignoreMessage;
        error.message[0] = 0;
    }
    ~Decompression()
    {
        std::free(profile);
        if (created)
            jpeg.destroy_decompress(&info);
    }
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;

    // The markers up to the first scan; false when libjpeg failed (error.message says why).
    bool readHeader(const unsigned char* bytes, std::size_t size, bool accurate)
    {
        if (setjmp(error.jump))
            return false;
        jpeg.CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
        created = true;
        jpeg.mem_src(&info, bytes, static_cast<unsigned long>(size));
        jpeg.save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
        jpeg.save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
        jpeg.read_header(&info, TRUE);
        if (!accurate) {
            info.dct_method = JDCT_IFAST;
            info.do_fancy_upsampling = FALSE;
        }
        if (!jpeg.read_icc_profile(&info, &profile, &profileSize))
            profile = nullptr;
        return true;
    }

    // The rows into `pixels` (rowBytes each, RGB or BGRX colour as the output colour space
    // asks); CMYK through a row of libjpeg's pool. rowDone, when set, hears each row decoded.
    bool readRows(unsigned char* pixels, std::size_t rowBytes, const std::function<void(uint32_t)>& rowDone = {})
    {
        if (setjmp(error.jump))
            return false;
        jpeg.start_decompress(&info);
        if (info.output_width != info.image_width || info.output_height != info.image_height)
            return false;
        const bool cmyk = info.out_color_space == JCS_CMYK;
        const bool rgb = rowBytes == std::size_t(info.output_width) * 3;
        JSAMPARRAY buffer = cmyk ? info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                          info.output_width * 4, 1)
                                 : nullptr;
        while (info.output_scanline < info.output_height) {
            unsigned char* row = pixels + std::size_t(info.output_scanline) * rowBytes;
            JSAMPROW target = cmyk ? buffer[0] : row;
            if (jpeg.read_scanlines(&info, &target, 1) != 1)
                return false;
            if (cmyk)
                cmykToColour(buffer[0], row, info.output_width, rgb);
            if (rowDone)
                rowDone(info.output_scanline);
        }
        jpeg.finish_decompress(&info);
        return true;
    }

    // The header, with colour to come as `colour` (grey stays grey; CMYK is turned into colour
    // row by row); why not.
    std::optional<std::string> begin(const unsigned char* bytes, std::size_t size, bool accurate, J_COLOR_SPACE colour,
                                     bool& grey)
    {
        if (!readHeader(bytes, size, accurate))
            return damaged();
        const J_COLOR_SPACE colours = info.out_color_space;
        if (colours != JCS_GRAYSCALE && colours != JCS_RGB && colours != JCS_CMYK)
            return "JPEG file of an unknown colour space";
        grey = colours == JCS_GRAYSCALE;
        if (colours == JCS_RGB)
            info.out_color_space = colour;
        return std::nullopt;
    }

    std::string damaged() const { return std::string("damaged JPEG file (") + error.message + ")"; }
    // Why readRows failed.
    std::string rowsFailure() const
    {
        return error.message[0] ? damaged() : "damaged JPEG file (the pixels do not match the header)";
    }

    const JpegApi& jpeg;
    jpeg_decompress_struct info;
    ErrorManager error;
    bool created = false;
    JOCTET* profile = nullptr; // the joined APP2 segments, from malloc
    unsigned profileSize = 0;
};

std::optional<std::string> decode(const JpegApi& jpeg, const unsigned char* bytes, std::size_t size,
                                  const JpegReadOptions& options, DecodedImage& image, unsigned& orientation)
{
    Decompression d(jpeg);
    bool grey = false;
    // Colour straight into blue, green, red and an opaque fourth byte.
    if (std::optional<std::string> reason = d.begin(bytes, size, options.accurate, JCS_EXT_BGRX, grey))
        return reason;
    jpeg_decompress_struct& info = d.info;
    orientation = options.exifRotate ? orientationOf(info) : 0;
    const uint64_t width = info.image_width, height = info.image_height;
    const uint64_t pixelBytes = width * height * (grey ? 1 : 4);
    // A turned image is a second copy.
    const uint64_t imageBytes = pixelBytes * (orientation >= 2 && orientation <= 8 ? 2 : 1);
    if (std::optional<std::string> reason = decodeBudgetRefusal(imageBytes + coefficientBytes(info), width, height))
        return reason;
    if (std::optional<std::string> reason = allocatePixels(image, uint32_t(width), uint32_t(height), grey ? 1 : 4))
        return reason;
    // The budget bounds libjpeg's own buffers too: past it, it fails instead of allocating.
    info.mem->max_memory_to_use = long(maxDecodeBytes() - imageBytes);
    image.samples = grey ? DecodedSamples::Grey8 : DecodedSamples::Bgra8;
    image.colour = grey ? DecodedColour::MinIsBlack : DecodedColour::Rgb;
    image.dotsPerMeterX = dotsPerMeter(info.density_unit, info.X_density);
    image.dotsPerMeterY = dotsPerMeter(info.density_unit, info.Y_density);
    if (d.profile)
        image.iccProfile.assign(d.profile, d.profile + d.profileSize);
    if (!d.readRows(image.pixels.data(), std::size_t(width) * (grey ? 1 : 4)))
        return d.rowsFailure();
    return std::nullopt;
}

// The file's header check and libjpeg, before a decode; why not.
std::optional<std::string> unreadable(const unsigned char* bytes, std::size_t size)
{
    if (std::optional<std::string> reason = checkImageFile(ImageFileKind::Jpeg, bytes, size, size))
        return reason;
    if (!libjpeg().error.empty())
        return libjpeg().error;
    return std::nullopt;
}

} // namespace

std::optional<std::string> readJpegInto(const unsigned char* bytes, std::size_t size, bool accurate, JpegRows& rows)
{
    if (std::optional<std::string> reason = unreadable(bytes, size))
        return reason;
    Decompression d(libjpeg().api);
    bool grey = false;
    if (std::optional<std::string> reason = d.begin(bytes, size, accurate, JCS_EXT_RGB, grey))
        return reason;
    jpeg_decompress_struct& info = d.info;
    const uint64_t width = info.image_width, height = info.image_height;
    const uint64_t pixelBytes = width * height * (grey ? 1 : 3);
    if (std::optional<std::string> reason = decodeBudgetRefusal(pixelBytes + coefficientBytes(info), width, height))
        return reason;
    std::string failure;
    unsigned char* pixels = rows.rows(uint32_t(width), uint32_t(height), grey, failure);
    if (!pixels)
        return failure;
    info.mem->max_memory_to_use = long(maxDecodeBytes() - pixelBytes);
    if (!d.readRows(pixels, std::size_t(width) * (grey ? 1 : 3), [&](uint32_t done) { rows.decoded(done); }))
        return d.rowsFailure();
    return std::nullopt;
}

std::optional<std::string> readJpeg(const unsigned char* bytes, std::size_t size, const JpegReadOptions& options,
                                    DecodedImage& image)
{
    if (std::optional<std::string> reason = unreadable(bytes, size))
        return reason;
    unsigned orientation = 0;
    if (std::optional<std::string> reason = decode(libjpeg().api, bytes, size, options, image, orientation)) {
        image.pixels.clear();
        return reason;
    }
    // FreeImage's rotation makes a new bitmap, which has no colour profile.
    if (orientation == 3 || orientation >= 5)
        image.iccProfile.clear();
    return orientImage(image, orientation);
}

} // namespace Zelk::Image::Checks

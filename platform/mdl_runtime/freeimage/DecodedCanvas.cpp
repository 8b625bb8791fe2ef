/*
 * Turns the bytes of an image file into a one-tile canvas, or returns null with a reason in
 * `error`. decodeWithOwnReader decodes into a DecodedImage first, lets canvasType pick the pixel
 * type and has copyRows fill the tile. decodeJpeg skips that intermediate image: the reader asks
 * CanvasRows for memory once the size is known and writes its rows there. On success both hand the
 * caller one reference, which the caller must release.
 */
#include "platform/mdl_runtime/freeimage/DecodedCanvas.h"

#include "image/decoders/ImageReaders.h"
#include "image/decoders/JpegReader.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace mdlrt::freeimage {
namespace {

namespace nl = mi::neuraylib;
using Zelk::Image::Checks::DecodedColour;
using Zelk::Image::Checks::DecodedImage;
using Zelk::Image::Checks::DecodedSamples;

const char* canvasType(const DecodedImage& image)
{
    // Bgra8 alone leaves the switch, as its type also depends on the colour kind and on
    // transparency: a palette image with a transparency table becomes "Rgba" even when its colour
    // is not RgbAlpha.
    switch (image.samples) {
    case DecodedSamples::Grey8: return "Sint8";
    case DecodedSamples::RgbFloat: return "Rgb_fp";
    case DecodedSamples::GreyFloat: return "Float32";
    case DecodedSamples::RgbaFloat: return "Color";
    case DecodedSamples::Bgra8: break;
    }
    return image.colour == DecodedColour::RgbAlpha || image.transparent ? "Rgba" : "Rgb";
}

// Rows as decoded (top first); 8-bit colour from blue, green, red, alpha to RGB(A) order.
void copyRows(const DecodedImage& image, unsigned channels, unsigned char* target)
{
    // Copied whole, so the canvas type from canvasType must have the same sample size and
    // component order as the decoded pixels.
    if (image.samples != DecodedSamples::Bgra8) {
        std::memcpy(target, image.pixels.data(), image.pixels.size());
        return;
    }
    const std::size_t pixels = std::size_t(image.width) * image.height;
    const unsigned char* in = image.pixels.data();
    // The source advances by 4 bytes even when the target takes 3: blue 10, green 20, red 30,
    // alpha 255 becomes 30, 20, 10 in "Rgb", and the alpha is dropped.
    for (std::size_t i = 0; i < pixels; ++i, in += 4, target += channels) {
        target[0] = in[2];
        target[1] = in[1];
        target[2] = in[0];
        if (channels == 4)
            target[3] = in[3];
    }
}

// A JPEG's rows into a canvas made once its header told the size, heard a 64th of them at a time.
class CanvasRows final : public Zelk::Image::Checks::JpegRows {
public:
    // Both arguments are kept as references, so they must outlive this object; decodeJpeg keeps it
    // on the stack for one call.
    CanvasRows(const nl::IImage_api& images, const std::function<void(float)>& rowsDecoded)
        : m_images(images),
          m_rowsDecoded(rowsDecoded)
    {
    }
    unsigned char* rows(uint32_t width, uint32_t height, bool grey, std::string& failure) override
    {
        const char* type = grey ? "Sint8" : "Rgb";
        canvas = mi::base::Handle<nl::ICanvas>(m_images.create_canvas(type, width, height, 1, false, 2.2f));
        const mi::base::Handle<nl::ITile> tile(canvas ? canvas->get_tile(0) : nullptr);
        if (!tile || !tile->get_data()) {
            failure = "no canvas of " + std::to_string(width) + "x" + std::to_string(height) + " " + type +
                      " pixels can be made";
            return nullptr;
        }
        m_height = height;
        // The local tile handle is released on return; the pointer relies on the canvas, still
        // held by the member, to keep the pixels alive.
        return static_cast<unsigned char*>(tile->get_data());
    }
    void decoded(uint32_t done) override
    {
        // Reports only when a row crosses into a new 64th: with 640 rows, row 9 gives 576 / 640 =
        // 0 and row 10 gives 640 / 640 = 1, so every tenth row is heard. Images of 64 rows or
        // fewer report each row. The 64-bit product keeps large row counts from overflowing.
        if (m_rowsDecoded && std::uint64_t(done) * 64 / m_height != std::uint64_t(done - 1) * 64 / m_height)
            m_rowsDecoded(float(done) / float(m_height));
    }

    mi::base::Handle<nl::ICanvas> canvas;

private:
    const nl::IImage_api& m_images;
    const std::function<void(float)>& m_rowsDecoded;
    uint32_t m_height = 1;
};

} // namespace

nl::ICanvas* decodeJpeg(const unsigned char* bytes, std::size_t size, const nl::IImage_api& images, std::string& error,
                        const std::function<void(float)>& rowsDecoded)
{
    CanvasRows rows(images, rowsDecoded);
    // The plug-in's FreeImage flag JPEG_ACCURATE, as decodeWithOwnReader reads.
    if (std::optional<std::string> failure = Zelk::Image::Checks::readJpegInto(bytes, size, true, rows)) {
        error = std::move(*failure);
        return nullptr;
    }
    // The handle in `rows` drops its reference when this function returns; the extra one taken
    // here is the caller's.
    rows.canvas->retain();
    return rows.canvas.get();
}

nl::ICanvas* decodeWithOwnReader(Zelk::Image::Checks::ImageFileKind kind, const unsigned char* bytes, std::size_t size,
                                 const nl::IImage_api& images, std::string& error)
{
    DecodedImage image;
    Zelk::Image::Checks::JpegReadOptions jpeg;
    jpeg.accurate = true;
    if (std::optional<std::string> failure = Zelk::Image::Checks::readImageFile(kind, bytes, size, jpeg, image)) {
        error = std::move(*failure);
        return nullptr;
    }
    const char* type = canvasType(image);
    const bool isFloat = image.samples == DecodedSamples::RgbFloat || image.samples == DecodedSamples::GreyFloat ||
                         image.samples == DecodedSamples::RgbaFloat;
    // Float samples are marked as linear (gamma 1.0), 8-bit ones as 2.2; the pixel values
    // themselves are not converted.
    mi::base::Handle<nl::ICanvas> canvas(
        images.create_canvas(type, image.width, image.height, 1, false, isFloat ? 1.0f : 2.2f));
    mi::base::Handle<nl::ITile> tile(canvas ? canvas->get_tile(0) : nullptr);
    if (!tile || !tile->get_data()) {
        error = "no canvas of " + std::to_string(image.width) + "x" + std::to_string(image.height) + " " + type +
                " pixels can be made";
        return nullptr;
    }
    // The channel count comes from the canvas type, so copyRows steps through the target by the
    // size the tile was made with.
    copyRows(image, images.get_components_per_pixel(type), static_cast<unsigned char*>(tile->get_data()));
    canvas->retain();
    return canvas.get();
}

} // namespace mdlrt::freeimage

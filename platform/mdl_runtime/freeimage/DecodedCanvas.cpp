#include "platform/mdl_runtime/freeimage/DecodedCanvas.h"

#include "image/decoders/ImageReaders.h"

#include <cstring>

namespace mdlrt::freeimage {
namespace {

namespace nl = mi::neuraylib;
using Zelk::Image::Checks::DecodedColour;
using Zelk::Image::Checks::DecodedImage;
using Zelk::Image::Checks::DecodedSamples;

const char* canvasType(const DecodedImage& image)
{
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
    if (image.samples != DecodedSamples::Bgra8) {
        std::memcpy(target, image.pixels.data(), image.pixels.size());
        return;
    }
    const std::size_t pixels = std::size_t(image.width) * image.height;
    const unsigned char* in = image.pixels.data();
    for (std::size_t i = 0; i < pixels; ++i, in += 4, target += channels) {
        target[0] = in[2];
        target[1] = in[1];
        target[2] = in[0];
        if (channels == 4)
            target[3] = in[3];
    }
}

} // namespace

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
    mi::base::Handle<nl::ICanvas> canvas(
        images.create_canvas(type, image.width, image.height, 1, false, isFloat ? 1.0f : 2.2f));
    mi::base::Handle<nl::ITile> tile(canvas ? canvas->get_tile(0) : nullptr);
    if (!tile || !tile->get_data()) {
        error = "no canvas of " + std::to_string(image.width) + "x" + std::to_string(image.height) + " " + type +
                " pixels can be made";
        return nullptr;
    }
    copyRows(image, images.get_components_per_pixel(type), static_cast<unsigned char*>(tile->get_data()));
    canvas->retain();
    return canvas.get();
}

} // namespace mdlrt::freeimage

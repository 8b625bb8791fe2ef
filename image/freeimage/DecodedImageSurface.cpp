#include "image/freeimage/DecodedImageSurface.h"

#include "image/codecs/ImageLimits.h"
#include "image/codecs/SurfaceCodecOptions.h"
#include "image/decoders/ImageReaders.h"

#include <QIODevice>
#include <QSizeF>

#include <algorithm>
#include <new>

namespace Zelk::Image::Codec {

using namespace Surfaces;
using Checks::DecodedColour;
using Checks::DecodedImage;
using Checks::DecodedSamples;

namespace {

AlphaFormat alphaOf(const DecodedImage& image)
{
    const bool straight =
        image.colour == DecodedColour::RgbAlpha || (image.colour == DecodedColour::Palette && image.transparent);
    const bool hasAlpha = image.samples == DecodedSamples::Bgra8 || image.samples == DecodedSamples::RgbaFloat;
    return hasAlpha && straight ? AF_STRAIGHT : AF_OPAQUE;
}

// Float RGB widened to RGBA with alpha 1, as the FreeImage codec widens FIT_RGBF.
std::vector<unsigned char> widenToRgba(const DecodedImage& image)
{
    const std::size_t pixels = std::size_t(image.width) * image.height;
    std::vector<unsigned char> wide(pixels * 16);
    const auto* in = reinterpret_cast<const float*>(image.pixels.data());
    auto* out = reinterpret_cast<float*>(wide.data());
    for (std::size_t i = 0; i < pixels; ++i, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 1.0f;
    }
    return wide;
}

// Grey rows padded to four bytes, as FreeImage's bitmap rows are.
std::vector<unsigned char> padRows(std::vector<unsigned char>&& rows, std::size_t rowBytes, uint32_t height,
                                   std::size_t stride)
{
    if (stride == rowBytes)
        return std::move(rows);
    std::vector<unsigned char> padded(stride * height);
    for (uint32_t y = 0; y < height; ++y)
        std::copy_n(rows.data() + y * rowBytes, rowBytes, padded.data() + y * stride);
    return padded;
}

std::shared_ptr<Surface> surfaceOf(DecodedImage& image)
{
    const SurfaceFormat format = image.samples == DecodedSamples::Grey8     ? PF_LUM8
                               : image.samples == DecodedSamples::Bgra8     ? PF_BGRA8
                               : image.samples == DecodedSamples::GreyFloat ? PF_LUM32F
                                                                            : PF_RGBA32F;
    SurfaceDesc desc(image.width, image.height, format);
    const std::size_t rowBytes = std::size_t(image.width) * getBytesPerPixel(format);
    const std::size_t stride = (rowBytes + 3) & ~std::size_t(3);
    desc.stride = int64_t(stride);
    desc.alphaFormat = alphaOf(image);
    auto* pixels = new std::vector<unsigned char>(
        image.samples == DecodedSamples::RgbFloat
            ? widenToRgba(image)
            : padRows(std::move(image.pixels), rowBytes, image.height, stride));
    return makeSharedSurface(Surface(pixels->data(), desc, [pixels] { delete pixels; }));
}

} // namespace

bool readDecodedImage(QIODevice* device, Checks::ImageFileKind kind, std::shared_ptr<Surface>& surface,
                      SurfaceCodecOptions* options, QString& reason)
{
    QByteArray file;
    if (!readForDecoder(device, file, reason))
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.constData());
    DecodedImage image;
    std::optional<std::string> refusal;
    try {
        // The FreeImage codec's JPEG flags: its fast transform, turned upright by the Exif orientation.
        Checks::JpegReadOptions jpeg;
        jpeg.exifRotate = true;
        refusal = Checks::readImageFile(kind, bytes, std::size_t(file.size()), jpeg, image);
        if (!refusal)
            surface = surfaceOf(image);
    } catch (const std::bad_alloc&) {
        refusal = "no memory for the decoded image";
    }
    if (!refusal && !surface)
        refusal = "the decoded image has no pixels";
    if (refusal) {
        reason = QString::fromStdString(*refusal);
        return false;
    }
    if (options) {
        if (!image.iccProfile.empty())
            options->setValue("ICCProfile", QByteArray(reinterpret_cast<const char*>(image.iccProfile.data()),
                                                       qsizetype(image.iccProfile.size())));
        options->setPixelsPerMeter(QSizeF(image.dotsPerMeterX, image.dotsPerMeterY));
    }
    return true;
}

} // namespace Zelk::Image::Codec

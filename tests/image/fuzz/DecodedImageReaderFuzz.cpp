// One file through one of our readers (VORNIK_FUZZ_READER: Targa, Hdr, Bmp, Jpeg, WebP, Gif or Exr), header
// check included, as both the codec and the MDL runtime's image plug-in call them (JPEG with
// the flags of each). Nothing may crash, read out of bounds, hang or allocate past the decode
// budget; a refusal is fine, and a decoded image holds exactly its pixels.
#include "image/decoders/ImageReaders.h"

#include <cstdint>
#include <cstdlib>

namespace {

void readOnce(const uint8_t* data, size_t size, const Zelk::Image::Checks::JpegReadOptions& jpeg)
{
    Zelk::Image::Checks::DecodedImage image;
    const std::optional<std::string> reason = Zelk::Image::Checks::readImageFile(
        Zelk::Image::Checks::ImageFileKind::VORNIK_FUZZ_READER, data, size, jpeg, image);
    if (!reason && image.pixels.size() != std::size_t(image.width) * image.height * image.bytesPerPixel())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Zelk::Image::Checks::JpegReadOptions codec, plugin;
    codec.exifRotate = true;
    plugin.accurate = true;
    readOnce(data, size, codec);
    constexpr auto reader = Zelk::Image::Checks::ImageFileKind::VORNIK_FUZZ_READER;
    if constexpr (reader == Zelk::Image::Checks::ImageFileKind::Jpeg)
        readOnce(data, size, plugin);
    return 0;
}

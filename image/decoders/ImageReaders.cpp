/*
 * Picks the reader for an image file by its kind: hasImageReader answers from the head whether one
 * takes the file, and readImageFile runs it on the whole file and passes its refusal back
 * unchanged.
 */
#include "image/decoders/ImageReaders.h"

#include "image/decoders/BmpReader.h"
#include "image/decoders/ExrReader.h"
#include "image/decoders/GifReader.h"
#include "image/decoders/RadianceReader.h"
#include "image/decoders/TargaReader.h"
#include "image/decoders/WebPReader.h"

namespace Zelk::Image::Checks {

bool hasImageReader(ImageFileKind kind, const unsigned char* head, std::size_t headSize)
{
    // A count of 0, from a head without a readable EXR header, is turned down here just like 3 or
    // 4 channels.
    if (kind == ImageFileKind::Exr)
        return exrChannelCount(head, headSize) == 1;
    if (kind == ImageFileKind::Bmp)
        return isBmpOfOurReader(head, headSize);
    return kind == ImageFileKind::Targa || kind == ImageFileKind::Hdr || kind == ImageFileKind::Jpeg ||
           kind == ImageFileKind::WebP || kind == ImageFileKind::Gif;
}

std::optional<std::string> readImageFile(ImageFileKind kind, const unsigned char* bytes, std::size_t size,
                                         const JpegReadOptions& jpeg, DecodedImage& image)
{
    // Only the kind is looked at here, so for EXR and BMP the caller asks hasImageReader first.
    switch (kind) {
    case ImageFileKind::Targa: return readTarga(bytes, size, image);
    case ImageFileKind::Hdr: return readRadiance(bytes, size, image);
    case ImageFileKind::Jpeg: return readJpeg(bytes, size, jpeg, image);
    case ImageFileKind::WebP: return readWebP(bytes, size, image);
    case ImageFileKind::Gif: return readGif(bytes, size, image);
    case ImageFileKind::Exr: return readSingleChannelExr(bytes, size, image);
    case ImageFileKind::Bmp: return readBmp(bytes, size, image);
    // Png, Tiff, Dds and Unknown end here with `image` untouched; hasImageReader is false for the
    // same kinds, so a new reader goes into both functions.
    default: return "a format without a reader of ours";
    }
}

} // namespace Zelk::Image::Checks

// Bitmap records that carry their PNG file (format code 10): the engine decodes it where it
// reads the pixels, so the cook neither decodes nor stores an image's worth of pixels.
#include "cooker/records/RecordWriter.h"

#include "cooker/CookContext.h"
#include "image/png/PngReader.h"

#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

// Whether the engine's decoding of the file gives what the decoder would store: an 8-bit
// non-palette PNG at the node's size for an 8-bit colour node (its rows as RGBA8, grey spread
// over red, green and blue, alpha 255 where the file has none), or an 8-bit grey PNG for an
// 8-bit grey node (stored as 8-bit grey), without a canvas or a colour conversion. Such a PNG
// 2^n times the size of a bilinear node the engine halves as the decoder's rescale halves 8-bit
// images; one larger than its node by another ratio or with the box filter (grey, RGB or RGBA:
// grey and alpha is converted for the node before its resize) it resizes as the decoder
// resizes the rows of a file larger than its node (RowResampler), in the rows' own 8 bits.
// `Box`: a node that resizes it with the box filter (the engine must be told the filter).
enum class EngineDecode { No, Yes, Box };

EngineDecode engineDecodesAsStored(const BitmapDecodeRequest& request)
{
    if (request.outputKind == 4 || request.depth != 0 || request.canvasSize.isValid() ||
        (request.colourEngine && !request.colourSpace.empty()) || request.formatHint.toLower() != "png")
        return EngineDecode::No;
    const std::optional<Image::Codec::PngLayout> layout = Image::Codec::pngLayout(
        reinterpret_cast<const unsigned char*>(request.data), size_t(request.size));
    if (!layout || layout->bitDepth != 8)
        return EngineDecode::No;
    const uint64_t width = uint64_t(1) << request.outputSize[0], height = uint64_t(1) << request.outputSize[1];
    if (request.colour ? layout->colourType == 3 : layout->colourType != 0)
        return EngineDecode::No;
    if (layout->width == width && layout->height == height)
        return EngineDecode::Yes;
    for (unsigned n = 1; request.linearFilter && (width << n) <= layout->width; ++n)
        if ((width << n) == layout->width && (height << n) == layout->height)
            return EngineDecode::Yes;
    if ((layout->width <= width && layout->height <= height) || layout->colourType == 4)
        return EngineDecode::No;
    return request.linearFilter ? EngineDecode::Yes : EngineDecode::Box;
}

} // namespace

std::optional<uint32_t> RecordWriter::writePngFile(const BitmapDecodeRequest& request, BinaryStream& record)
{
    if (!request.data || request.size <= 0 || request.size > INT32_MAX || request.outputSize[0] < 0 ||
        request.outputSize[0] > 30 || request.outputSize[1] < 0 || request.outputSize[1] > 30)
        return std::nullopt;
    const EngineDecode decode = engineDecodesAsStored(request);
    if (decode == EngineDecode::No)
        return std::nullopt;
    // The block: the file's length (u32), then the file.
    const uint64_t length = 4 + uint64_t(request.size);
    const DataBlockBuilder::Block block = m_builder.allocateBlock(length);
    const uint32_t fileSize = uint32_t(request.size);
    const unsigned char sizeBytes[4] = {uint8_t(fileSize), uint8_t(fileSize >> 8), uint8_t(fileSize >> 16),
                                        uint8_t(fileSize >> 24)};
    std::memcpy(block.data(), sizeBytes, 4);
    std::memcpy(block.data() + 4, request.data, size_t(request.size));
    BitmapEntry& stored = m_embedded.bitmapEntries.emplace_back();
    stored.kind = 0;
    stored.request = request;
    stored.request.data = nullptr;
    stored.outputFormat = 0;
    stored.formatCode = decode == EngineDecode::Box ? PngFileBoxCode : PngFileCode;
    stored.firstBlock = StoredBitmapBlock{block.slot, length, request.sourceHash[0], request.sourceHash[1]};
    record.writeFixup(block.slot);
    raiseVersion(PngFileVersion);
    return stored.formatCode;
}

} // namespace Zelk::Cooker::Detail

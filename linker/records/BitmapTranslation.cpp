// Bitmap nodes (kinds 32/33): an input's value, or stored pixels, JPEG data and PNG files
// placed after the laid-out buffer, pixels converted to the engine's format when they are not
// in it; the engine decodes JPEG data and PNG files.
#include "linker/records/NodeWriter.h"

#include "linker/api/LinkerRecords.h"
#include "linker/core/LinkSettings.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/passes/PassContext.h"
#include "linker/records/BitmapFillers.h"

#include <tuple>
#include <utility>

namespace Dyx::Linker::Detail {

namespace {

constexpr uint32_t BitmapRecordFromInput = 0;
constexpr uint32_t BitmapRecordJpeg = 8;
constexpr uint32_t BitmapRecordJpegWithExtra = 9;
// The PNG file behind its u32 length; its pixels are the node's RGBA8 (assembly version 10).
constexpr uint32_t BitmapRecordPngFile = 10;
// The same, of a node that resizes it with the box filter (its nearest method).
constexpr uint32_t BitmapRecordPngFileBox = 11;
constexpr uint32_t BitmapRecordNone = 0xFFFFFFFF;
constexpr uint64_t BitmapRecordAlignment = 64;

bool isStoredPixelFormat(uint32_t format)
{
    return BitmapFormat::bytesPerPixel(format) != 0;
}

// The format the engine wants: by target, colour and the node's depth class.
uint32_t engineBitmapFormat(bool gpu, bool colour, uint32_t depth)
{
    static constexpr uint32_t table[2][2][4] = {{{5, 5, 33, 33}, {3, 35, 35, 35}}, {{1, 5, 17, 33}, {3, 7, 19, 35}}};
    return table[gpu ? 1 : 0][colour ? 1 : 0][depth & 3];
}

// The bytes behind a u32 length at offset of the data block (JPEG streams, PNG files).
std::pair<const uint8_t*, uint64_t> sizedBlock(const ParamCursor& cursor, uint32_t offset)
{
    const uint64_t size = cursor.at(offset).u32();
    return {cursor.span(uint64_t(offset) + 4, size), size};
}

} // namespace

void NodeWriter::translateBitmap(ParamCursor& cursor, Api::LinkStatistics& statistics)
{
    const uint32_t format = h(24, 6);
    addStatistic(statistics, StatBitmapNodes, 1);
    flagsA() |= uint8_t(h(16) << 2 | (format == BitmapRecordFromInput ? 0x8 : 0) | h(17) << 4);
    flagsA() |= uint8_t(format == BitmapRecordJpeg ? 0x1 : (colourKind() ? 0x2 : 0));
    flagsB() |= uint8_t((format == BitmapRecordJpeg || format == BitmapRecordJpegWithExtra ? 0x4 : 0) |
                        (format == BitmapRecordPngFile || format == BitmapRecordPngFileBox ? 0x8 : 0) |
                        (format == BitmapRecordPngFileBox ? 0x10 : 0) | h(20, 2) << 6);

    if (format == BitmapRecordFromInput) {
        const uint32_t uid = m_context->remapUid(cursorAt(cursor.offset()).u32());
        const InputEntry* input = m_context->pass->findInput(uid);
        if (!input)
            cursor.fail("bitmap input " + std::to_string(uid) + " has no input entry");
        writeInputReference(cursor);
        for (uint32_t word : input->value)
            put32(word);
        writeCommonTail(cursor);
        return;
    }

    const uint32_t pixels = cursor.u32();
    const bool jpeg = format == BitmapRecordJpeg || format == BitmapRecordJpegWithExtra;
    const bool pngFile = format == BitmapRecordPngFile || format == BitmapRecordPngFileBox;
    if (pixels == 0 || !(jpeg || pngFile || isStoredPixelFormat(format))) {
        put32(BitmapRecordNone);
        writeCommonTail(cursor);
        return;
    }
    std::vector<Piece*>& bitmaps = m_context->pass->tailPieces;
    put32(uint32_t(bitmaps.size()));
    Piece& piece = m_context->allocatePiece(BitmapRecordAlignment);
    if (jpeg) {
        const auto [data, dataSize] = sizedBlock(cursor, pixels);
        const uint8_t* extra = nullptr;
        uint64_t extraSize = 0;
        if (format == BitmapRecordJpegWithExtra)
            std::tie(extra, extraSize) = sizedBlock(cursor, cursor.u32());
        piece.setFiller(new DecodeBitmapJpeg(data, dataSize, extraSize != 0 ? extra : nullptr, extraSize));
        addStatistic(statistics, StatBitmapPixels, jpegPixelCount(data, dataSize));
    } else if (pngFile) {
        const auto [file, fileSize] = sizedBlock(cursor, pixels);
        piece.setExternal(file, fileSize);
        addStatistic(statistics, StatBitmapPixels, uint64_t(1) << (h(8, 4) + h(12, 4)));
    } else {
        const uint64_t count = uint64_t(1) << (h(8, 4) + h(12, 4));
        const uint8_t* source = cursor.span(pixels, count * BitmapFormat::bytesPerPixel(format));
        const uint32_t target = engineBitmapFormat(isGpuTarget(*m_context->pass->settings), colourKind(), h(20, 2));
        if (format == target)
            piece.setExternal(source, count * BitmapFormat::bytesPerPixel(format));
        else
            piece.setFiller(new DecodeBitmapConvert(source, format, target, count));
        addStatistic(statistics, StatBitmapPixels, count);
    }
    bitmaps.push_back(&piece);
    writeCommonTail(cursor);
}

} // namespace Dyx::Linker::Detail

#pragma once
// Bitmap pixel formats, and the fillers that convert or pass on bitmaps when laid out.

#include "linker/output/Piece.h"

#include <cstdint>

namespace Dyx::Linker::Detail {

// Pixel format codes of bitmaps: gray, RGB and RGBA of 8-bit, 16-bit, binary16 and
// binary32 samples. Destinations are the gray and RGBA codes only.
namespace BitmapFormat {
// Bytes per pixel of a format code, 0 for a code that is no pixel format.
uint32_t bytesPerPixel(uint32_t format);
bool isDestination(uint32_t format);
} // namespace BitmapFormat

// Converts a run of stored pixels to the format the engine wants, when the buffer is laid
// out. Identity is the source pointer and the destination format, so two conversions of
// one stored bitmap to one format share a piece.
class DecodeBitmapConvert : public PieceFillBase
{
public:
    DecodeBitmapConvert(const uint8_t* source, uint32_t sourceFormat, uint32_t destinationFormat, uint64_t pixelCount);

    uint64_t size() const override { return m_size; }
    bool equals(const PieceFillBase& other) const override;
    uint64_t hash() const override;
    void fill(PieceWriter& writer) const override;

    // Writes pixelCount converted pixels at out (size() bytes).
    void convert(uint8_t* out) const;

private:
    const uint8_t* m_source;
    uint32_t m_sourceFormat;
    uint32_t m_destinationFormat;
    uint64_t m_pixelCount;
    uint64_t m_size;
};

// JPEG data passed on to the engine, which decodes it: the length of the stream, the
// length of an optional second block, then the two blocks.
class DecodeBitmapJpeg : public PieceFillBase
{
public:
    DecodeBitmapJpeg(const uint8_t* data, uint64_t dataSize, const uint8_t* extraData, uint64_t extraSize);

    uint64_t size() const override;
    bool equals(const PieceFillBase& other) const override;
    uint64_t hash() const override;
    void fill(PieceWriter& writer) const override;

private:
    const uint8_t* m_data;
    uint64_t m_dataSize;
    const uint8_t* m_extraData;
    uint64_t m_extraSize;
};

// Pixels of a JPEG stream as its first 8-bit baseline frame header states them, 0 when the
// scan finds none before the last ten bytes.
uint64_t jpegPixelCount(const uint8_t* stream, uint64_t size);

} // namespace Dyx::Linker::Detail

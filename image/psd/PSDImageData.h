#pragma once
// The channel planes of a layered PSD file, written raw or run-length encoded.

#include "image/psd/PSDSerialization.h"
#include "image/surfaces/Surface.h"

#include <QRect>

#include <memory>

// The samples of one channel of a layered PSD file: a plane taken from a surface (one
// component, a region, the document's sample type), written raw or run-length encoded,
// with its byte count known before it is written.
namespace Zelk::PSD {

// The grey format of a plane of the given bits per sample: 8 PF_LUM8, 16 PF_LUM16,
// 32 PF_LUM32F, anything else PF_LUM8.
Surfaces::SurfaceFormat planeFormatForBitDepth(uint32_t bits);

// One component of the part of surface inside region, in format. A view of the surface's
// pixels when no extraction or conversion is needed; no pixels when region misses it.
Surfaces::Surface extractPlane(const Surfaces::Surface& surface, uint32_t component, const QRect& region,
                               Surfaces::SurfaceFormat format);

// The rows of a one-channel plane, top to bottom, samples big-endian; one device write per row.
[[nodiscard]] bool writeRawPlane(QIODevice& device, const Surfaces::Surface& plane);

// PackBits of the writer's own flavour: runs of 2 to 127 equal bytes, every other byte
// a literal packet of one.
void packRow(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out);

class PSDSurfaceRLECompressor
{
public:
    class CompressionResult
    {
    public:
        // Two bytes of count per row and the encoded rows, made even.
        uint64_t size();
        // The counts, then the rows, then a zero byte when the length is odd.
        const std::vector<uint8_t>& bytes();
        // The longest encoded row; a count field holds at most 65535.
        size_t longestRow() const;

        std::vector<std::vector<uint8_t>> mRows;
        uint64_t mSize = 0;
        std::vector<uint8_t> mBytes;
    };

    void setSurface(const std::shared_ptr<Surfaces::Surface>& surface);
    void setComponent(uint32_t component);
    void setRegion(const QRect& region);
    void setBitDepth(uint32_t bitDepth);
    void dropResult() { mResult.reset(); }

    void update();
    uint64_t size();
    std::vector<uint8_t> bytes();
    const std::shared_ptr<CompressionResult>& result();

    // The encoding of a one-channel plane; empty for a plane without pixels.
    static std::shared_ptr<CompressionResult> compress(const Surfaces::Surface& plane);

private:
    std::shared_ptr<Surfaces::Surface> mSurface;
    uint32_t mComponent = 0;
    QRect mRegion;
    uint32_t mBitDepth = 0;
    std::shared_ptr<CompressionResult> mResult;
};

class ImageData : public ISerializable
{
public:
    // The compression field (unless turned off), then the plane.
    [[nodiscard]] bool write(QIODevice& device) override;
    // What write puts after the compression field.
    uint32_t getDataLengthInBytes() { return uint32_t(dataLength()); }
    uint64_t dataLength();

    void setSurface(const std::shared_ptr<Surfaces::Surface>& surface);
    void setComponent(uint32_t component);
    void setRegion(const QRect& region);
    void setBitDepth(uint32_t bitDepth);
    void setCompression(int32_t compression);
    void setWriteCompression(bool write) { mWriteCompression = write; }

    int32_t compression() const { return mCompression; }
    const std::shared_ptr<Surfaces::Surface>& surface() const { return mSurface; }

private:
    // An encoded row too long for its count field makes the channel raw.
    void settleCompression();
    Surfaces::Surface plane() const;

    int32_t mCompression = 0;
    std::shared_ptr<Surfaces::Surface> mSurface;
    uint32_t mComponent = 0;
    QRect mRegion;
    bool mWriteCompression = true;
    uint32_t mBitDepth = 0;
    PSDSurfaceRLECompressor mCompressor;
};

} // namespace Zelk::PSD

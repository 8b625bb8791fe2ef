/*
 * Turns one channel of a surface into the bytes a PSD stores, either raw or run-length packed.
 * ImageData holds the settings and mirrors them into its PSDSurfaceRLECompressor, which packs on
 * first demand and keeps the result until a setting changes. Both forms start from extractPlane,
 * which yields a single-channel plane at the wanted depth. dataLength() and write() settle the
 * compression the same way first, so the announced length matches the bytes that follow.
 */
#include "image/psd/PSDImageData.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

using namespace Zelk::Surfaces;

namespace Zelk::PSD {

namespace {

// The row's samples in the file's byte order: big-endian.
void bigEndianRow(const unsigned char* row, size_t bytes, unsigned sampleSize, std::vector<uint8_t>& out)
{
    // Reverses the bytes within each sample, so the 16-bit value 0x1234, held in memory as 34 12,
    // comes out as 12 34. bytes has to be a multiple of sampleSize; with one-byte samples this is
    // a plain copy.
    out.resize(bytes);
    for (size_t i = 0; i < bytes; i += sampleSize) {
        for (unsigned b = 0; b < sampleSize; ++b)
            out[i + b] = row[i + sampleSize - 1 - b];
    }
}

void appendRun(std::vector<uint8_t>& out, uint8_t value, int count)
{
    // PackBits header: 0 announces one literal byte, a negative n repeats the next byte 1 - n
    // times. A run of 5 is stored as -4 (0xFC) and the value. count must lie between 1 and 128.
    out.push_back(count == 1 ? 0 : uint8_t(int8_t(1 - count)));
    out.push_back(value);
}

bool planeSourceHasPixels(const std::shared_ptr<Surface>& surface)
{
    return surface && surface->hasPixels();
}

QRect planeRegion(const Surface& surface, const QRect& region)
{
    // Clips the region to the surface, so the offsets and sizes taken from it are never negative
    // or out of bounds.
    return QRect(0, 0, int(surface.desc.width), int(surface.desc.height)).intersected(region);
}

} // namespace

SurfaceFormat planeFormatForBitDepth(uint32_t bits)
{
    return bits == 16 ? PF_LUM16 : bits == 32 ? PF_LUM32F : PF_LUM8;
}

// Cuts out the region, picks the component, then converts the depth. A surface with one channel is
// used as it is, whatever the component. The result is empty when there are no pixels or the
// region misses the surface.
Surface extractPlane(const Surface& surface, uint32_t component, const QRect& region, SurfaceFormat format)
{
    const QRect r = planeRegion(surface, region);
    if (!surface.hasPixels() || r.isEmpty())
        return Surface();
    Surface plane = surface.subSurface(uint32_t(r.x()), uint32_t(r.y()), r.width(), r.height());
    if (getChannelCount(plane.desc.pixelFormat) != 1) {
        Surface channel;
        plane.extractChannel(channel, component);
        plane = std::move(channel);
    }
    if (plane.desc.pixelFormat != format) {
        Surface converted;
        plane.convert(converted, format, DitherMask());
        plane = std::move(converted);
    }
    return plane;
}

bool writeRawPlane(QIODevice& device, const Surface& plane)
{
    const unsigned sampleSize = getBytesPerChannel(plane.desc.pixelFormat);
    // Only the samples of a row are written, without any padding between rows; one-byte samples go
    // straight from the surface.
    const size_t rowBytes = plane.getRowSize();
    std::vector<uint8_t> row;
    for (uint32_t y = 0; y < plane.desc.height; ++y) {
        const char* data = reinterpret_cast<const char*>(plane.row(y));
        if (sampleSize > 1) {
            bigEndianRow(plane.row(y), rowBytes, sampleSize, row);
            data = reinterpret_cast<const char*>(row.data());
        }
        // A short write counts as a failure too.
        if (device.write(data, qint64(rowBytes)) != qint64(rowBytes))
            return false;
    }
    return true;
}

// Emits runs only, two bytes each, with no longer literals: AAAB becomes FE 41 00 42. A row
// without repeats therefore doubles in size. Runs end at 127, so 300 equal bytes become runs of
// 127, 127 and 46, six bytes in all.
void packRow(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out)
{
    if (count == 0)
        return;
    uint8_t value = bytes[0];
    int run = 1;
    for (size_t i = 1; i < count; ++i) {
        if (bytes[i] == value && run < 127) {
            ++run;
        } else {
            appendRun(out, value, run);
            value = bytes[i];
            run = 1;
        }
    }
    // The loop emits a run only when the next one starts, so the last is still pending here.
    appendRun(out, value, run);
}

uint64_t PSDSurfaceRLECompressor::CompressionResult::size()
{
    // Zero means not yet computed. Rows packed to 4, 2 and 5 bytes give 6 for the length table, 11
    // of data and 1 of padding, 18 in all; bytes() has to produce the same total.
    if (mSize == 0) {
        uint64_t sum = 0;
        for (const std::vector<uint8_t>& row : mRows)
            sum += row.size();
        mSize = 2 * uint64_t(mRows.size()) + sum + (sum % 2);
    }
    return mSize;
}

const std::vector<uint8_t>& PSDSurfaceRLECompressor::CompressionResult::bytes()
{
    if (mBytes.empty()) {
        mBytes.reserve(size_t(size()));
        for (const std::vector<uint8_t>& row : mRows) {
            // Each row's length precedes all row data as two bytes, high byte first. Lengths above
            // 65535 would not fit, which settleCompression rules out before ImageData writes a
            // result.
            mBytes.push_back(uint8_t(row.size() >> 8));
            mBytes.push_back(uint8_t(row.size()));
        }
        for (const std::vector<uint8_t>& row : mRows)
            mBytes.insert(mBytes.end(), row.begin(), row.end());
        if (mBytes.size() % 2)
            mBytes.push_back(0);
    }
    return mBytes;
}

size_t PSDSurfaceRLECompressor::CompressionResult::longestRow() const
{
    size_t longest = 0;
    for (const std::vector<uint8_t>& row : mRows)
        longest = std::max(longest, row.size());
    return longest;
}

void PSDSurfaceRLECompressor::setSurface(const std::shared_ptr<Surface>& surface)
{
    // Surfaces are compared by pointer: setting the same one again keeps the packed result, even
    // if its pixels have changed since.
    if (surface != mSurface)
        mResult.reset();
    mSurface = surface;
}

void PSDSurfaceRLECompressor::setComponent(uint32_t component)
{
    if (component != mComponent)
        mResult.reset();
    mComponent = component;
}

void PSDSurfaceRLECompressor::setRegion(const QRect& region)
{
    if (region != mRegion)
        mResult.reset();
    mRegion = region;
}

void PSDSurfaceRLECompressor::setBitDepth(uint32_t bitDepth)
{
    if (bitDepth != mBitDepth)
        mResult.reset();
    mBitDepth = bitDepth;
}

void PSDSurfaceRLECompressor::update()
{
    // Packs only when no result is held. A plane without pixels leaves the result null, so the
    // next call tries again.
    if (mResult || !mSurface)
        return;
    mResult = compress(extractPlane(*mSurface, mComponent, mRegion, planeFormatForBitDepth(mBitDepth)));
}

const std::shared_ptr<PSDSurfaceRLECompressor::CompressionResult>& PSDSurfaceRLECompressor::result()
{
    update();
    return mResult;
}

uint64_t PSDSurfaceRLECompressor::size()
{
    return result() ? mResult->size() : 0;
}

std::vector<uint8_t> PSDSurfaceRLECompressor::bytes()
{
    return result() ? mResult->bytes() : std::vector<uint8_t>();
}

std::shared_ptr<PSDSurfaceRLECompressor::CompressionResult> PSDSurfaceRLECompressor::compress(const Surface& plane)
{
    if (!plane.hasPixels())
        return {};
    auto result = std::make_shared<CompressionResult>();
    result->mRows.resize(plane.desc.height);
    const unsigned sampleSize = getBytesPerChannel(plane.desc.pixelFormat);
    const size_t n = size_t(plane.desc.width) * sampleSize;
    std::vector<uint8_t> row;
    for (uint32_t y = 0; y < plane.desc.height; ++y) {
        // Rows are packed one by one, and no run crosses into the next row, as the per-row length
        // table requires.
        bigEndianRow(plane.row(y), n, sampleSize, row);
        packRow(row.data(), n, result->mRows[y]);
    }
    return result;
}

// Resets the region and bit depth to those of the new surface, so a narrower region or another
// depth has to be set after this call.
void ImageData::setSurface(const std::shared_ptr<Surface>& surface)
{
    mSurface = surface;
    if (planeSourceHasPixels(surface)) {
        setRegion(QRect(0, 0, int(surface->desc.width), int(surface->desc.height)));
        setBitDepth(getBitsPerChannel(surface->desc.pixelFormat));
    } else {
        setRegion(QRect());
        setBitDepth(0);
    }
    mCompressor.setSurface(surface);
}

void ImageData::setComponent(uint32_t component)
{
    mComponent = component;
    mCompressor.setComponent(component);
}

void ImageData::setRegion(const QRect& region)
{
    mRegion = region;
    mCompressor.setRegion(region);
}

void ImageData::setBitDepth(uint32_t bitDepth)
{
    mBitDepth = bitDepth;
    mCompressor.setBitDepth(bitDepth);
}

void ImageData::setCompression(int32_t compression)
{
    if (compression != mCompression) {
        mCompression = compression;
        // A result packed under the old setting is released; the compressor rebuilds it if it is
        // asked again.
        mCompressor.dropResult();
    }
}

// Falls back to raw when a packed row exceeds its 16-bit length field. A row of 30000 16-bit
// samples is 60000 bytes and can pack to as many as 120000.
void ImageData::settleCompression()
{
    if (mCompression == 0)
        return;
    const auto& result = mCompressor.result();
    if (result && result->longestRow() > 0xFFFF)
        setCompression(0);
}

Surface ImageData::plane() const
{
    // Needs a surface; write() checks for one before it calls this.
    return extractPlane(*mSurface, mComponent, mRegion, planeFormatForBitDepth(mBitDepth));
}

// Counts the plane's data without the two-byte compression code. A raw 16-bit region of 100 x 50
// pixels gives 2 * 50 * 100 = 10000.
uint64_t ImageData::dataLength()
{
    if (!mSurface)
        return 0;
    settleCompression();
    if (mCompression != 0)
        return mCompressor.size();
    const QRect r = planeRegion(*mSurface, mRegion);
    if (r.isEmpty())
        return 0;
    // The sample size of the plane that write produces, so the two always agree.
    return uint64_t(getBytesPerChannel(planeFormatForBitDepth(mBitDepth))) * uint64_t(r.height()) * uint64_t(r.width());
}

bool ImageData::write(QIODevice& device)
{
    // Has to come before the code is written, since it may still switch the compression to 0.
    if (mSurface)
        settleCompression();
    if (mWriteCompression && !writeBigEndian(device, uint16_t(mCompression)))
        return false;
    // A channel without pixels is valid and consists of its compression code alone, if that is
    // written at all.
    if (!planeSourceHasPixels(mSurface))
        return true;
    if (mCompression == 0)
        return writeRawPlane(device, plane());
    const auto& result = mCompressor.result();
    // No result means the region held no pixels, which counts as success with nothing to write.
    return !result || writeBytes(device, result->bytes());
}

} // namespace Zelk::PSD

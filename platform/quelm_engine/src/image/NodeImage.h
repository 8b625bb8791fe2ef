#pragma once
// A node image: packed, aligned rows in one storage format, read and written as floats.

#include "platform/quelm_engine/src/image/StorageFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace Vornik::QuelmCpu {

// Red, green, blue, alpha as floats.
using Texel = std::array<float, 4>;

// Memory an image may take its pixels from instead of the engine's pixel memory: the
// program's allocation callbacks, for results that are handed to the program whole.
class PixelAllocator {
public:
    // 64-byte aligned; null when the memory cannot be had.
    virtual uint8_t* allocate(std::size_t bytes) const = 0;
    virtual void release(void* pixels) const = 0;

protected:
    ~PixelAllocator() = default;
};

// A node image: packed rows, row 0 at the top, in one of the storage formats, 64-byte
// aligned. Values are read and written as floats; integer stores quantise on write.
class NodeImage {
public:
    // Largest side accepted: the interface carries 16-bit sizes.
    static constexpr uint32_t maxSide = 65535;

    // Bytes an image of that size needs; nullopt for an empty or oversized one. Callers
    // check this against their budget before they allocate.
    static std::optional<uint64_t> byteSize(uint32_t width, uint32_t height, StorageFormat format);
    // A zero-filled image; nullopt when the size is refused or the memory cannot be had.
    // Its pixels come from the engine's pixel memory, or from `allocator` when given.
    static std::optional<NodeImage> create(uint32_t width, uint32_t height, StorageFormat format,
                                           const PixelAllocator* allocator = nullptr);
    // The same with the pixels left as the memory came, for a writer of every texel: its
    // pages are then first touched as its rows are written, not all at once.
    static std::optional<NodeImage> createUnfilled(uint32_t width, uint32_t height, StorageFormat format,
                                                   const PixelAllocator* allocator = nullptr);
    // An image over pixels it does not own (64-byte aligned, packed rows), which must outlive
    // it and stay unwritten: a bitmap's pixels in the linked graph serve as its node's result.
    static std::optional<NodeImage> view(uint32_t width, uint32_t height, StorageFormat format, const uint8_t* pixels);
    // The same over pixels it may write: rows the program lends for a band of its output.
    static std::optional<NodeImage> lent(uint32_t width, uint32_t height, StorageFormat format, uint8_t* pixels);
    // A zero-filled image whose rows are all one stored row (a uniform result): row(y) is
    // the same pixels for every y, so it takes one row of memory whatever its height. Its
    // one row is written through row(0); readers read it as any image.
    static std::optional<NodeImage> uniform(uint32_t width, uint32_t height, StorageFormat format);
    // Rows [first, first + count) of an image as an image of their own over its pixels (a
    // uniform image's stay uniform), written through as the image's rows; the image must
    // outlive it, and row `first` must lie on 64 bytes.
    static NodeImage rowsOf(const NodeImage& image, uint32_t first, uint32_t count);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    StorageFormat format() const { return format_; }
    bool isColor() const { return storageIsColor(format_); }
    uint32_t channels() const { return storageChannels(format_); }
    std::size_t rowBytes() const { return static_cast<std::size_t>(width_) * storageTexelBytes(format_); }
    // Bytes from one row to the next: rowBytes(), or 0 for a uniform image.
    std::size_t rowStride() const { return uniform_ ? 0 : rowBytes(); }
    bool isUniform() const { return uniform_; }
    // The bytes the pixels take: one row for a uniform image, else every row.
    uint64_t heldBytes() const { return uniform_ ? rowBytes() : uint64_t(rowBytes()) * height_; }

    // The allocator the pixels came from: null for the engine's pixel memory and for views.
    const PixelAllocator* allocator() const { return bytes_.get_deleter().owned ? bytes_.get_deleter().allocator : nullptr; }
    // False for views (of pixels someone else holds, never written) and handed-over pixels.
    bool ownsPixels() const { return bytes_.get_deleter().owned; }
    // Gives up the ownership of pixels that came from an allocator: the image stays a view
    // of them, and whoever took them releases them through that allocator. Null (and
    // nothing changes) for other pixels.
    uint8_t* handOverPixels();

    uint8_t* row(uint32_t y) { return bytes_.get() + y * rowStride(); }
    const uint8_t* row(uint32_t y) const { return bytes_.get() + y * rowStride(); }

    // Channel c (0 for gray) of texel (x, y) as a float.
    float channel(uint32_t x, uint32_t y, uint32_t c) const;
    void setChannel(uint32_t x, uint32_t y, uint32_t c, float value);

    // The texel as colour: gray v reads as (v, v, v, 1).
    Texel texel(uint32_t x, uint32_t y) const;
    // The texel as gray: colour reads as (r + g + b) / 3.
    float gray(uint32_t x, uint32_t y) const;
    // Colour stores take all four channels, gray stores lane 0.
    void setTexel(uint32_t x, uint32_t y, const Texel& value);

private:
    struct FreeBytes {
        bool owned = true;
        const PixelAllocator* allocator = nullptr; // null: the engine's pixel memory
        void operator()(uint8_t* bytes) const;
    };
    NodeImage(uint32_t width, uint32_t height, StorageFormat format, uint8_t* bytes, FreeBytes free,
              bool uniform = false);

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    StorageFormat format_ = StorageFormat::RGBA8;
    bool uniform_ = false;
    std::unique_ptr<uint8_t[], FreeBytes> bytes_;
};

// Gray from colour, the cooker's own rule.
inline float grayOfColor(const Texel& t)
{
    return (t[0] + t[1] + t[2]) / 3.0f;
}

} // namespace Vornik::QuelmCpu

/*
 * Creates pixel blocks, tracks who frees them, and reads or writes single texels in each storage
 * format. The factories check the sizes through byteSize before any memory is taken, and report
 * failure as nullopt. Ownership travels in the FreeBytes deleter: an image either frees its block,
 * through its allocator or freePixels, or merely points at pixels kept alive elsewhere. Texel
 * access goes through channel and setChannel, which hold the conversions to and from float.
 */
#include "platform/quelm_engine/src/image/NodeImage.h"

#include "platform/quelm_engine/src/image/PixelMemory.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <cstring>

namespace Vornik::QuelmCpu {

std::optional<uint64_t> NodeImage::byteSize(uint32_t width, uint32_t height, StorageFormat format)
{
    // Rejecting zero sides here gives every image from these factories at least one texel, so
    // users may compute size - 1.
    if (width == 0 || height == 0 || width > maxSide || height > maxSide)
        return std::nullopt;
    return uint64_t(width) * height * storageTexelBytes(format); // below 2^36: no overflow
}

std::optional<NodeImage> NodeImage::create(uint32_t width, uint32_t height, StorageFormat format,
                                           const PixelAllocator* allocator)
{
    std::optional<NodeImage> image = createUnfilled(width, height, format, allocator);
    if (!image)
        return std::nullopt;
    uint8_t* memory = image->row(0);
    // Zeroed by rows on the workers: a fresh block's first touch is the system zeroing its
    // pages, as slow as a kernel pass, and on the calling thread alone it would hold up
    // every node that makes an image.
    const std::size_t rowBytes = image->rowBytes();
    // Bands cover separate row ranges, so the workers clear the block without overlapping.
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        std::memset(memory + first * rowBytes, 0, (last - first) * rowBytes);
    });
    return image;
}

std::optional<NodeImage> NodeImage::createUnfilled(uint32_t width, uint32_t height, StorageFormat format,
                                                   const PixelAllocator* allocator)
{
    const auto bytes = byteSize(width, height, format);
    if (!bytes)
        return std::nullopt;
    // A given allocator replaces the engine's own pixel memory entirely; there is no fallback when
    // it returns null.
    uint8_t* memory = allocator ? allocator->allocate(*bytes) : allocatePixels(*bytes);
    if (!memory)
        return std::nullopt;
    // The allocator is remembered in the deleter so the block goes back to where it came from, and
    // it must therefore outlive the image.
    return NodeImage(width, height, format, memory, FreeBytes{true, allocator});
}

std::optional<NodeImage> NodeImage::view(uint32_t width, uint32_t height, StorageFormat format, const uint8_t* pixels)
{
    // The pixels must start on a 64-byte boundary; a misaligned pointer is refused, not copied.
    if (!byteSize(width, height, format) || !pixels || reinterpret_cast<std::uintptr_t>(pixels) % 64 != 0)
        return std::nullopt;
    // The const is dropped only to fit the shared member. The image does not own the pixels, so
    // the caller must keep them alive while it is in use.
    return NodeImage(width, height, format, const_cast<uint8_t*>(pixels), FreeBytes{false, nullptr});
}

std::optional<NodeImage> NodeImage::lent(uint32_t width, uint32_t height, StorageFormat format, uint8_t* pixels)
{
    // The same checks and the same lack of ownership as a view, but the caller passes writable
    // pixels, so writing through the image is allowed.
    return view(width, height, format, pixels);
}

std::optional<NodeImage> NodeImage::uniform(uint32_t width, uint32_t height, StorageFormat format)
{
    if (!byteSize(width, height, format))
        return std::nullopt;
    // Built without memory first so that rowBytes can be asked of it. The block holds a single row
    // whatever the height, and the uniform flag marks the image as such.
    NodeImage image(width, height, format, nullptr, FreeBytes{true, nullptr}, true);
    uint8_t* memory = allocatePixels(image.rowBytes());
    if (!memory)
        return std::nullopt;
    std::memset(memory, 0, image.rowBytes());
    image.bytes_.reset(memory);
    return image;
}

NodeImage NodeImage::rowsOf(const NodeImage& image, uint32_t first, uint32_t count)
{
    // Shares the source's memory without owning it, so the source must outlive the result. The
    // uniform flag is carried over, and first and count must lie within the source because nothing
    // is checked here.
    return NodeImage(image.width_, count, image.format_, const_cast<uint8_t*>(image.row(first)), FreeBytes{false, nullptr},
                     image.uniform_);
}

NodeImage::NodeImage(uint32_t width, uint32_t height, StorageFormat format, uint8_t* bytes, FreeBytes free,
                     bool uniform)
    : width_(width), height_(height), format_(format), uniform_(uniform), bytes_(bytes, free)
{
}

uint8_t* NodeImage::handOverPixels()
{
    if (!allocator())
        return nullptr; // the engine's own memory or a view: nothing to hand over
    // Ownership is dropped but the pointer stays, so the image can still be read while the
    // receiver keeps the block. From here on the receiver must release it.
    bytes_.get_deleter().owned = false;
    return bytes_.get();
}

void NodeImage::FreeBytes::operator()(uint8_t* bytes) const
{
    // Views, lent pixels and handed-over blocks end here untouched.
    if (!owned)
        return;
    if (allocator)
        allocator->release(bytes);
    else
        freePixels(bytes);
}

float NodeImage::channel(uint32_t x, uint32_t y, uint32_t c) const
{
    // Texel offset first, then the channel within it: in RGBA8, x = 3 and c = 2 is byte 14 of the
    // row.
    const uint8_t* at = row(y) + std::size_t(x) * storageTexelBytes(format_) + c * storageChannelBytes(format_);
    switch (format_) {
    case StorageFormat::RGBA8:
        return static_cast<float>(*at) / 255.0f;
    case StorageFormat::Gray16: {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return static_cast<float>(v) / 65535.0f;
    }
    default: {
        float v;
        std::memcpy(&v, at, 4);
        return v;
    }
    }
}

void NodeImage::setChannel(uint32_t x, uint32_t y, uint32_t c, float value)
{
    // The same addressing as channel, with the conversion reversed. Integer stores clamp and
    // round, so a value read back may differ from the one written.
    uint8_t* at = row(y) + std::size_t(x) * storageTexelBytes(format_) + c * storageChannelBytes(format_);
    switch (format_) {
    case StorageFormat::RGBA8:
        *at = static_cast<uint8_t>(quantiseUnorm(value, 255));
        break;
    case StorageFormat::Gray16: {
        const auto v = static_cast<uint16_t>(quantiseUnorm(value, 65535));
        std::memcpy(at, &v, 2);
        break;
    }
    default:
        std::memcpy(at, &value, 4);
        break;
    }
}

Texel NodeImage::texel(uint32_t x, uint32_t y) const
{
    // Gray reads as an opaque colour, so callers can treat both kinds of image alike.
    if (!isColor()) {
        const float v = channel(x, y, 0);
        return {v, v, v, 1.0f};
    }
    return {channel(x, y, 0), channel(x, y, 1), channel(x, y, 2), channel(x, y, 3)};
}

float NodeImage::gray(uint32_t x, uint32_t y) const
{
    return isColor() ? grayOfColor(texel(x, y)) : channel(x, y, 0);
}

void NodeImage::setTexel(uint32_t x, uint32_t y, const Texel& value)
{
    // A gray image takes only value[0]; the other three are dropped, not averaged as gray() would
    // do.
    for (uint32_t c = 0; c < channels(); ++c)
        setChannel(x, y, c, value[c]);
}

} // namespace Vornik::QuelmCpu

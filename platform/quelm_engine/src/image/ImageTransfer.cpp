/*
 * Converts images between the interface's pixel formats and the engine's storage formats. Both
 * directions first resolve the format code and channel order into a TransferLayout, which rejects
 * bad codes before any pixel is read or written. Rows then pass through float components: decode,
 * reorder channels, encode. Import works row by row on the calling thread, while export splits the
 * rows with parallelRows and copies them outright when storage and target already agree.
 */
#include "platform/quelm_engine/src/image/ImageTransfer.h"

#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

// Row converters: count components of one encoding to floats and back, one switch per row.
void decodeTransferComponents(const uint8_t* in, ComponentKind kind, std::size_t count, float* out)
{
    // Unorm codes map 0 to 0.0 and the largest code to 1.0, so 8-bit 51 becomes 0.2.
    switch (kind) {
    case ComponentKind::Unorm8:
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(in[i]) / 255.0f;
        return;
    case ComponentKind::Unorm16:
        for (std::size_t i = 0; i < count; ++i) {
            uint16_t v;
            // Copied through memcpy because the caller's pixel buffer need not be aligned for
            // 16-bit reads.
            std::memcpy(&v, in + 2 * i, 2);
            out[i] = static_cast<float>(v) / 65535.0f;
        }
        return;
    case ComponentKind::Half:
        for (std::size_t i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, in + 2 * i, 2);
            out[i] = halfBitsToFloat(v);
        }
        return;
    case ComponentKind::Float32:
        // A plain byte copy keeps values outside [0, 1] and NaN payloads exactly as they are.
        std::memcpy(out, in, count * 4);
        return;
    }
}

void encodeTransferComponents(const float* in, ComponentKind kind, std::size_t count, uint8_t* out)
{
    // The inverse of decodeTransferComponents. The float case alone copies without conversion; the
    // others may lose precision or range.
    switch (kind) {
    case ComponentKind::Unorm8:
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(quantiseUnorm(in[i], 255));
        return;
    case ComponentKind::Unorm16:
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = static_cast<uint16_t>(quantiseUnorm(in[i], 65535));
            std::memcpy(out + 2 * i, &v, 2);
        }
        return;
    case ComponentKind::Half:
        for (std::size_t i = 0; i < count; ++i) {
            const uint16_t v = floatToHalfBits(in[i]);
            std::memcpy(out + 2 * i, &v, 2);
        }
        return;
    case ComponentKind::Float32:
        std::memcpy(out, in, count * 4);
        return;
    }
}

// Storage rows are component arrays of one of the interface's encodings.
ComponentKind storageComponentKind(StorageFormat format)
{
    // The default covers the float stores, gray and colour alike, since the channel count is
    // handled separately.
    switch (format) {
    case StorageFormat::RGBA8: return ComponentKind::Unorm8;
    case StorageFormat::Gray16: return ComponentKind::Unorm16;
    default: return ComponentKind::Float32;
    }
}

// Component position of each channel; nullopt when the order is not a permutation.
std::optional<std::array<uint32_t, 4>> transferChannelPositions(uint8_t order)
{
    std::array<uint32_t, 4> positions{};
    uint32_t seen = 0;
    // Two bits per channel, red lowest. Order 0xC6 gives positions 2, 1, 0, 3, which is BGRA in
    // memory; 0xE4 gives 0, 1, 2, 3, which is plain RGBA.
    for (uint32_t c = 0; c < 4; ++c) {
        positions[c] = (order >> (2 * c)) & 3u;
        seen |= 1u << positions[c];
    }
    // Four channels fill all four bits only when no position repeats. Order 0x00 sets just bit 0
    // and is refused, as it would leave three components of each exported texel unwritten.
    if (seen != 0xFu)
        return std::nullopt;
    return positions;
}

// What a transfer needs to know about the outside pixels. The positions matter for colour alone
// and stay zero for gray.
struct TransferLayout {
    PixelFormatInfo info;
    std::array<uint32_t, 4> positions{0, 0, 0, 0};
};

std::optional<TransferLayout> transferLayout(uint8_t pixelFormat, uint8_t channelOrder, std::string& error)
{
    const auto info = describePixelFormat(pixelFormat);
    if (!info) {
        char text[48];
        std::snprintf(text, sizeof text, "unknown pixel format 0x%02X", pixelFormat);
        error = text;
        return std::nullopt;
    }
    TransferLayout layout{*info};
    // Gray formats have one component and nothing to permute, so their channel order is ignored,
    // even an invalid one.
    if (info->color) {
        const auto positions = transferChannelPositions(channelOrder);
        if (!positions) {
            char text[80];
            std::snprintf(text, sizeof text, "channel order 0x%02X is not a permutation of the four channels",
                          channelOrder);
            error = text;
            return std::nullopt;
        }
        layout.positions = *positions;
    }
    return layout;
}

} // namespace

std::optional<PixelFormatInfo> describePixelFormat(uint8_t code)
{
    const uint32_t masked = code & QUELM_PIXEL_FORMAT_MASK;
    const uint32_t channelBits = masked & 0x0Cu;
    // Of the four values of these two bits, 0x00 and 0x04 both mean colour, 0x0C means gray, and
    // 0x08 has no meaning here.
    if (channelBits == 0x08u)
        return std::nullopt;
    PixelFormatInfo info;
    info.color = channelBits != 0x0Cu;
    switch (masked & 0x50u) {
    case 0x00u:
        info.kind = ComponentKind::Unorm8;
        info.componentBytes = 1;
        // 8-bit gray widens to 16 bits without loss, because 65535 / 255 is exactly 257: code 128
        // is stored as 32896.
        info.storage = info.color ? StorageFormat::RGBA8 : StorageFormat::Gray16;
        break;
    case 0x10u:
        info.kind = ComponentKind::Unorm16;
        info.componentBytes = 2;
        // 16-bit colour is kept as float; a float's 24-bit significand is enough to give each
        // 16-bit code back on export.
        info.storage = info.color ? StorageFormat::RGBAF32 : StorageFormat::Gray16;
        break;
    case 0x40u:
        info.kind = ComponentKind::Float32;
        info.componentBytes = 4;
        info.storage = info.color ? StorageFormat::RGBAF32 : StorageFormat::GrayF32;
        break;
    // Masking with 0x50 leaves four possible values, so only 0x50 itself, half float, arrives
    // here.
    default:
        info.kind = ComponentKind::Half;
        info.componentBytes = 2;
        info.storage = info.color ? StorageFormat::RGBAF32 : StorageFormat::GrayF32;
        break;
    }
    return info;
}

std::optional<NodeImage> importImage(const QuelmImage_& source, std::string& error, bool* outOfMemory)
{
    if (!source.pixels || source.width == 0 || source.height == 0) {
        error = "the image has no pixels";
        return std::nullopt;
    }
    // On failure transferLayout has already written the message, so the error is left as it is.
    const auto layout = transferLayout(source.pixelFormat, source.channelOrder, error);
    if (!layout)
        return std::nullopt;
    auto image = NodeImage::create(source.width, source.height, layout->info.storage);
    if (!image) {
        if (outOfMemory)
            *outOfMemory = true;
        error = "out of memory for a " + std::to_string(source.width) + " x " + std::to_string(source.height) +
                " image";
        return std::nullopt;
    }
    const PixelFormatInfo& info = layout->info;
    // Read from the created image, so the row encoder follows the storage actually in use.
    const ComponentKind storageKind = storageComponentKind(image->format());
    const std::size_t components = std::size_t(source.width) * info.channels();
    // One pair of row buffers serves the whole image, so the extra memory grows with the width and
    // not with the height.
    std::vector<float> decoded(components), ordered(components);
    const auto* bytes = static_cast<const uint8_t*>(source.pixels);
    for (uint32_t y = 0; y < source.height; ++y) {
        // Rows are tightly packed. The offset is computed in size_t because components already has
        // that type, so tall images do not wrap at 32 bits.
        decodeTransferComponents(bytes + y * components * info.componentBytes, info.kind, components, decoded.data());
        const float* row = decoded.data();
        if (info.color) {
            // Gathers each channel from its position in the source. With BGRA, c = 0 reads
            // component 2, so red lands first.
            for (std::size_t p = 0; p < components; p += 4)
                for (uint32_t c = 0; c < 4; ++c)
                    ordered[p + c] = decoded[p + layout->positions[c]];
            row = ordered.data();
        }
        // The storage chosen by describePixelFormat has as many channels as the source format, so
        // the same component count fits the destination row.
        encodeTransferComponents(row, storageKind, components, image->row(y));
    }
    return image;
}

bool storageHoldsEncoding(StorageFormat storage, const PixelFormatInfo& format)
{
    // Both tests are needed: RGBAF32 and GrayF32 share a component kind but differ in channels.
    return storageComponentKind(storage) == format.kind && storageChannels(storage) == format.channels();
}

uint64_t exportedBytes(const NodeImage& image, const PixelFormatInfo& format)
{
    // Widening the first factor makes the whole product 64-bit; 65536 x 65536 texels would already
    // wrap to 0 in 32 bits.
    return uint64_t(image.width()) * image.height() * format.pixelBytes();
}

bool exportImage(const NodeImage& image, uint8_t pixelFormat, uint8_t channelOrder, void* pixels, std::string& error)
{
    const auto layout = transferLayout(pixelFormat, channelOrder, error);
    if (!layout)
        return false;
    if (!pixels) {
        error = "no pixel buffer to write to";
        return false;
    }
    const PixelFormatInfo& info = layout->info;
    const uint32_t width = image.width();
    // The stored and delivered counts differ when gray is written as colour or the reverse, so
    // each side has its own row length.
    const std::size_t storedComponents = std::size_t(width) * image.channels();
    const std::size_t components = std::size_t(width) * info.channels();
    const std::size_t rowBytes = components * info.componentBytes;
    auto* bytes = static_cast<uint8_t*>(pixels);
    // Stored codes of the delivered encoding in the delivered order: decoding and encoding
    // again gives every code back (v / max x max rounds to v), so the rows are copied.
    const bool sameRows = storageHoldsEncoding(image.format(), info) &&
                          (!info.color || layout->positions == std::array<uint32_t, 4>{0, 1, 2, 3});
    // Each band writes only its own rows of the target, so the workers need no locking.
    parallelRows(image.height(), [&](uint32_t first, uint32_t last) {
        if (sameRows) {
            for (uint32_t y = first; y < last; ++y)
                std::memcpy(bytes + y * rowBytes, image.row(y), rowBytes);
            return;
        }
        // Allocated inside the band so that workers never share scratch rows.
        std::vector<float> stored(storedComponents), converted(components);
        for (uint32_t y = first; y < last; ++y) {
            decodeTransferComponents(image.row(y), storageComponentKind(image.format()), storedComponents,
                                     stored.data());
            for (uint32_t x = 0; x < width; ++x) {
                // Colour is averaged as floats before encoding, so the mean is rounded once, in
                // the target format.
                if (!info.color) {
                    const float* t = &stored[std::size_t(x) * image.channels()];
                    converted[x] = image.isColor() ? grayOfColor({t[0], t[1], t[2], t[3]}) : t[0];
                    continue;
                }
                const Texel t = image.isColor()
                                    ? Texel{stored[4 * x], stored[4 * x + 1], stored[4 * x + 2], stored[4 * x + 3]}
                                    : Texel{stored[x], stored[x], stored[x], 1.0f};
                // Scatters channels to their positions, the reverse of the gather in importImage.
                // With BGRA, red (c = 0) is written to component 2, so the same order value works
                // in both directions.
                for (uint32_t c = 0; c < 4; ++c)
                    converted[4 * std::size_t(x) + layout->positions[c]] = t[c];
            }
            encodeTransferComponents(converted.data(), info.kind, components, bytes + y * rowBytes);
        }
    });
    return true;
}

} // namespace Vornik::QuelmCpu

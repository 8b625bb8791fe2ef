#pragma once
// Node images to and from the interface's pixel formats, for pushed inputs and delivered outputs.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "quelm/QuelmEngineApi.h"

#include <optional>
#include <string>

namespace Vornik::QuelmCpu {

// Component encodings of the interface's pixel formats.
enum class ComponentKind : uint8_t { Unorm8, Unorm16, Half, Float32 };

// What a pixel format code of the interface (masked with QUELM_PIXEL_FORMAT_MASK) means:
// bits 0x0C set = one gray channel, else four; bits 0x50 give the component (0x00 8-bit,
// 0x10 16-bit, 0x40 float, 0x50 half float).
struct PixelFormatInfo {
    bool color = false;
    ComponentKind kind = ComponentKind::Unorm8;
    uint32_t componentBytes = 1;
    StorageFormat storage = StorageFormat::RGBA8; // how the engine keeps such an image

    uint32_t channels() const { return color ? 4u : 1u; }
    uint32_t pixelBytes() const { return channels() * componentBytes; }
};

std::optional<PixelFormatInfo> describePixelFormat(uint8_t code);

// True when rows of that storage are rows of the format in the order RGBA (colour) as they
// are: exportImage then copies them.
bool storageHoldsEncoding(StorageFormat storage, const PixelFormatInfo& format);

// Copies an image handed over by the program (packed rows, top row first) into the
// storage its format maps to. Colour formats place channel c (red, green, blue, alpha)
// at the component position (channelOrder >> 2c) & 3, so BGRA8 arrives as RGBA.
// Fails with a message for a null or empty image, an unknown format code, a channel
// order that is not a permutation, or memory that cannot be had (*outOfMemory set, when given).
std::optional<NodeImage> importImage(const QuelmImage_& image, std::string& error, bool* outOfMemory = nullptr);

// Writes the image into pixels as width x height packed rows of the given format and
// channel order (exportedBytes bytes). Integer formats write round(clamp(v, 0, 1) x max)
// with NaN as 0, half floats round to nearest even, float formats keep the value. A gray
// image written as colour gives (v, v, v, 1), colour written as gray (r + g + b) / 3.
uint64_t exportedBytes(const NodeImage& image, const PixelFormatInfo& format);
bool exportImage(const NodeImage& image, uint8_t pixelFormat, uint8_t channelOrder, void* pixels, std::string& error);

} // namespace Vornik::QuelmCpu

#pragma once
// Raw bitmap records decoded into node images and resized to the node's size.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <cstdint>
#include <optional>

namespace Vornik::QuelmCpu {

// How a bitmap of another size than its node is brought to the node's size.
enum class ResizeMethod : uint8_t { StretchBilinear = 0, StretchNearest = 1 };

// Bytes per pixel of a raw bitmap format code (gray, RGB or RGBA in 8-bit, 16-bit, half or
// float samples: 1-3, 5-7, 17-19, 33-35); 0 for any other code.
uint32_t rawFormatBytes(uint32_t code);

// The CPU engine's raw bitmap format for a node: gray depth 0-1 16-bit (5), 2-3 float (33);
// colour depth 0 RGBA8 (3), 1-3 RGBA float (35).
uint32_t cpuBitmapFormat(bool color, uint32_t depth);

// Raw pixels (packed rows, top row first, little-endian samples, channels R, G, B, A) into an
// image: 8- and 16-bit gray as Gray16, half and float gray as GrayF32, 8-bit colour as RGBA8,
// other colour as RGBAF32; RGB gets alpha 1; 8-bit values read v / 255, 16-bit v / 65535,
// halves widened exactly. Gray 16-bit values stay as stored (the 0..32767 rescaling belongs
// to the samplers of native code only). nullopt for an unknown code or no memory.
std::optional<NodeImage> decodeRawBitmap(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t code);

// Fills out from source: rows copied (storage converted) when the sizes agree; else each
// pixel reads the source at its UV, clamped at the edges: nearest = texel floor(u w);
// bilinear between texel centres (from floor(u w - 0.5) and the next texel).
void resizeInto(const NodeImage& source, ResizeMethod method, NodeImage& out);

} // namespace Vornik::QuelmCpu

/*
 * Checks the decoding of raw blocks into RGBA floats, from whole runs of blocks down to the
 * small-float and sRGB conversions. One table of hand-computed blocks drives two tests: the first
 * decodes each block alone and proves the table matches canDecode, the second repeats the blocks
 * in runs and follows the cursor. Output buffers start out filled with a sentinel, which shows
 * writes past the end or writes by a call that should do nothing. The decodeTexels helper takes
 * plain data, while krxDecodeTexels takes a cursor that carries the read position and an optional
 * palette.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "krx/formats/PixelFormat.h"
#include "krx/formats/TexelDecoding.h"

namespace {
namespace texelDecodingTests {

const IKRXPixelFormatHelpers& pf()
{
    return *krxPixelFormatHelpers();
}

// Expected where a half float has all exponent bits set and no mantissa, such as 0x7C00.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Marks floats that must stay untouched. No case here decodes to it, and float holds it exactly,
// so it can be compared with ==.
constexpr float kSentinel = -12345.0f;

// One block of a format and the RGBA texels it decodes to (several for the sub-byte formats).
struct DecodeCase {
    // Used as an index into the coverage list, so it must be below KRX_PIXEL_FORMAT_COUNT.
    uint32_t format;
    // Bytes in memory order, lowest byte of a word first: {0x34, 0x12} is the 16-bit value 0x1234
    // = 4660. The size must be exactly one block.
    std::vector<uint8_t> block;
    // Four floats per texel. A colour channel the format lacks reads as 0 and a missing or X alpha
    // as 1, so R8_UNORM 0xCC gives {0.8, 0, 0, 1}, while A8_UNORM fills alpha alone.
    std::vector<float> texels;
};

// Hand-computed: UNORM 8-bit 0x33 = 0.2, 0x66 = 0.4, 0x99 = 0.6, 0xCC = 0.8; the factors of
// the other widths are close to 1 / (2^n - 1), so a full 16-bit value gives 65535 × 1.526e-5.
const std::vector<DecodeCase>& decodeCases()
{
    // Built on the first call and then shared by reference. Sub-byte texels start at the lowest
    // bits: 0xE4 as R2 holds 0, 1, 2, 3. Signed normalised values are not clamped, so 0x80 gives
    // -128/127, about -1.0079, and the 2-bit signed alpha of the 10-bit formats keeps its plain
    // value, -2 for field 2. 32-bit integers round to the nearest float, which turns 0xFFFFFFFF
    // into 4294967296.
    static const std::vector<DecodeCase> cases = {
        {KRX_FORMAT_R1_UNORM, {0xA5}, {1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1,
                                       0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1}},
        {KRX_FORMAT_R2_UNORM, {0xE4}, {0, 0, 0, 1, 0.33333334f, 0, 0, 1, 0.6666667f, 0, 0, 1, 1.0000001f, 0, 0, 1}},
        {KRX_FORMAT_R4_UNORM, {0xF3}, {0.2f, 0, 0, 1, 1, 0, 0, 1}},
        {KRX_FORMAT_R4G4_UNORM, {0x3F}, {1, 0.2f, 0, 1}},
        {KRX_FORMAT_G4R4_UNORM, {0x3F}, {0.2f, 1, 0, 1}},
        {KRX_FORMAT_A8_UNORM, {0x66}, {0, 0, 0, 0.4f}},
        {KRX_FORMAT_R8_UNORM, {0xCC}, {0.8f, 0, 0, 1}},
        {KRX_FORMAT_R8_SNORM, {0x80}, {-1.0078746f, 0, 0, 1}},
        {KRX_FORMAT_R8_UINT, {0xC8}, {200, 0, 0, 1}},
        {KRX_FORMAT_R8_SINT, {0xC8}, {-56, 0, 0, 1}},
        {KRX_FORMAT_R8_SRGB, {0x40}, {0.0512695f, 0, 0, 1}},
        // B in bits 0-1 (1), G in 2-4 (2), R in 5-7 (7).
        {KRX_FORMAT_B2G3R3_UNORM, {0xE9}, {1, 0.28571427f, 0.33333334f, 1}},
        // The 16-bit word 0xF930 holds nibbles 0, 3, 9, 15 from the lowest bits.
        {KRX_FORMAT_R4G4B4A4_UNORM, {0x30, 0xF9}, {0, 0.2f, 0.6f, 1}},
        {KRX_FORMAT_R4G4B4X4_UNORM, {0x30, 0x69}, {0, 0.2f, 0.6f, 1}},
        {KRX_FORMAT_B4G4R4A4_UNORM, {0x30, 0xF9}, {0.6f, 0.2f, 0, 1}},
        {KRX_FORMAT_B4G4R4X4_UNORM, {0x30, 0x69}, {0.6f, 0.2f, 0, 1}},
        {KRX_FORMAT_A4R4G4B4_UNORM, {0x30, 0xF9}, {0.2f, 0.6f, 1, 0}},
        {KRX_FORMAT_X4R4G4B4_UNORM, {0x30, 0xF9}, {0.2f, 0.6f, 1, 1}},
        {KRX_FORMAT_A4B4G4R4_UNORM, {0x30, 0xF9}, {1, 0.6f, 0.2f, 0}},
        {KRX_FORMAT_X4B4G4R4_UNORM, {0x30, 0xF9}, {1, 0.6f, 0.2f, 1}},
        // 0x07E1: a 5-bit field of 1 at bit 0, 63 in bits 5-10.
        {KRX_FORMAT_R5G6B5_UNORM, {0xE1, 0x07}, {0.03225806f, 1.0000002f, 0, 1}},
        {KRX_FORMAT_R5G6B5_UNORM, {0x00, 0xF8}, {0, 0, 0.9999999f, 1}},
        {KRX_FORMAT_B5G6R5_UNORM, {0xE1, 0x07}, {0, 1.0000002f, 0.03225806f, 1}},
        // 0x841F: 31 in bits 0-4, 0 in 5-9, 1 in 10-14, 1 in bit 15.
        {KRX_FORMAT_R5G5B5A1_UNORM, {0x1F, 0x84}, {0.9999999f, 0, 0.03225806f, 1}},
        {KRX_FORMAT_B5G5R5A1_UNORM, {0x1F, 0x84}, {0.03225806f, 0, 0.9999999f, 1}},
        {KRX_FORMAT_R5G5B5X1_UNORM, {0x1F, 0x04}, {0.9999999f, 0, 0.03225806f, 1}},
        {KRX_FORMAT_B5G5R5X1_UNORM, {0x1F, 0x04}, {0.03225806f, 0, 0.9999999f, 1}},
        // 0x083E: 0 in bit 0, 31 in bits 1-5, 0 in 6-10, 1 in 11-15.
        {KRX_FORMAT_A1B5G5R5_UNORM, {0x3E, 0x08}, {0.03225806f, 0, 0.9999999f, 0}},
        {KRX_FORMAT_A1R5G5B5_UNORM, {0x3E, 0x08}, {0.9999999f, 0, 0.03225806f, 0}},
        {KRX_FORMAT_X1R5G5B5_UNORM, {0x3E, 0x08}, {0.9999999f, 0, 0.03225806f, 1}},
        {KRX_FORMAT_X1B5G5R5_UNORM, {0x3E, 0x08}, {0.03225806f, 0, 0.9999999f, 1}},
        {KRX_FORMAT_B2G3R3A8_UNORM, {0xE9, 0x66}, {1, 0.28571427f, 0.33333334f, 0.4f}},
        {KRX_FORMAT_R8G8_UNORM, {0x33, 0xCC}, {0.2f, 0.8f, 0, 1}},
        {KRX_FORMAT_R8G8_SNORM, {0x7F, 0x81}, {1.0000006f, -1.0000006f, 0, 1}},
        {KRX_FORMAT_G8R8_UNORM, {0x33, 0xCC}, {0.8f, 0.2f, 0, 1}},
        {KRX_FORMAT_G8R8_SNORM, {0x7F, 0x81}, {-1.0000006f, 1.0000006f, 0, 1}},
        {KRX_FORMAT_R8G8_UINT, {0x01, 0xFF}, {1, 255, 0, 1}},
        {KRX_FORMAT_R8G8_SINT, {0x01, 0xFF}, {1, -1, 0, 1}},
        {KRX_FORMAT_R8G8_SRGB, {0x40, 0xFF}, {0.0512695f, 1, 0, 1}},
        {KRX_FORMAT_R16_UNORM, {0xFF, 0xFF}, {1.0000641f, 0, 0, 1}},
        {KRX_FORMAT_R16_SNORM, {0x00, 0x80}, {-1.0000794f, 0, 0, 1}},
        {KRX_FORMAT_R16_UINT, {0x34, 0x12}, {4660, 0, 0, 1}},
        {KRX_FORMAT_R16_SINT, {0xFE, 0xFF}, {-2, 0, 0, 1}},
        {KRX_FORMAT_R16_SFLOAT, {0x00, 0xC0}, {-2, 0, 0, 1}},
        {KRX_FORMAT_R16_SBFLOAT, {0x80, 0x3F}, {1, 0, 0, 1}},
        {KRX_FORMAT_R8G8B8_UNORM, {0x33, 0x66, 0x99}, {0.2f, 0.4f, 0.6f, 1}},
        {KRX_FORMAT_R8G8B8_SNORM, {0x7F, 0x00, 0x80}, {1.0000006f, 0, -1.0078746f, 1}},
        {KRX_FORMAT_R8G8B8_UINT, {1, 2, 3}, {1, 2, 3, 1}},
        {KRX_FORMAT_R8G8B8_SINT, {0xFF, 0x02, 0x80}, {-1, 2, -128, 1}},
        {KRX_FORMAT_R8G8B8_SRGB, {0x00, 0x40, 0xFF}, {0, 0.0512695f, 1, 1}},
        {KRX_FORMAT_B8G8R8_UNORM, {0x33, 0x66, 0x99}, {0.6f, 0.4f, 0.2f, 1}},
        {KRX_FORMAT_B8G8R8_SNORM, {0x7F, 0x00, 0x80}, {-1.0078746f, 0, 1.0000006f, 1}},
        {KRX_FORMAT_B8G8R8_UINT, {1, 2, 3}, {3, 2, 1, 1}},
        {KRX_FORMAT_B8G8R8_SINT, {0xFF, 0x02, 0x80}, {-128, 2, -1, 1}},
        {KRX_FORMAT_B8G8R8_SRGB, {0x00, 0x40, 0xFF}, {1, 0.0512695f, 0, 1}},
        {KRX_FORMAT_R8G8B8A8_UNORM, {0x33, 0x66, 0x99, 0xCC}, {0.2f, 0.4f, 0.6f, 0.8f}},
        {KRX_FORMAT_R8G8B8A8_SNORM, {0x7F, 0x81, 0x00, 0x80}, {1.0000006f, -1.0000006f, 0, -1.0078746f}},
        {KRX_FORMAT_R8G8B8A8_UINT, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {KRX_FORMAT_R8G8B8A8_SINT, {0xFF, 0xFE, 3, 0x80}, {-1, -2, 3, -128}},
        {KRX_FORMAT_R8G8B8A8_SRGB, {0x40, 0xFF, 0x00, 0x66}, {0.0512695f, 1, 0, 0.4f}}, // alpha stays linear
        {KRX_FORMAT_B8G8R8A8_UNORM, {0x00, 0x00, 0xFF, 0x80}, {1.0000002f, 0, 0, 0.50196093f}},
        {KRX_FORMAT_B8G8R8A8_SNORM, {0x7F, 0x81, 0x00, 0x80}, {0, -1.0000006f, 1.0000006f, -1.0078746f}},
        {KRX_FORMAT_B8G8R8A8_UINT, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {KRX_FORMAT_B8G8R8A8_SINT, {0xFF, 0xFE, 3, 0x80}, {3, -2, -1, -128}},
        {KRX_FORMAT_B8G8R8A8_SRGB, {0x40, 0xFF, 0x00, 0x66}, {0, 1, 0.0512695f, 0.4f}},
        {KRX_FORMAT_R8G8B8X8_UNORM, {0x33, 0x66, 0x99, 0x00}, {0.2f, 0.4f, 0.6f, 1}},
        {KRX_FORMAT_B8G8R8X8_UNORM, {0x33, 0x66, 0x99, 0x00}, {0.6f, 0.4f, 0.2f, 1}},
        {KRX_FORMAT_R16G16_UNORM, {0, 0, 0xFF, 0xFF}, {0, 1.0000641f, 0, 1}},
        {KRX_FORMAT_G16R16_UNORM, {0, 0, 0xFF, 0xFF}, {1.0000641f, 0, 0, 1}},
        {KRX_FORMAT_R16G16_SNORM, {0xFF, 0x7F, 0x00, 0x80}, {1.0000489f, -1.0000794f, 0, 1}},
        {KRX_FORMAT_G16R16_SNORM, {0xFF, 0x7F, 0x00, 0x80}, {-1.0000794f, 1.0000489f, 0, 1}},
        {KRX_FORMAT_R16G16_UINT, {0x34, 0x12, 0xFF, 0xFF}, {4660, 65535, 0, 1}},
        {KRX_FORMAT_R16G16_SINT, {0xFE, 0xFF, 0x00, 0x80}, {-2, -32768, 0, 1}},
        {KRX_FORMAT_R16G16_SFLOAT, {0x00, 0x3C, 0x00, 0x7C}, {1, kInf, 0, 1}},
        {KRX_FORMAT_R16G16_SBFLOAT, {0x80, 0x3F, 0x00, 0xC0}, {1, -2, 0, 1}},
        {KRX_FORMAT_R32_UINT, {0x78, 0x56, 0x34, 0x12}, {305419896.0f, 0, 0, 1}},
        {KRX_FORMAT_R32_SINT, {0xFF, 0xFF, 0xFF, 0xFF}, {-1, 0, 0, 1}},
        {KRX_FORMAT_R32_SFLOAT, {0x00, 0x00, 0xC0, 0x3F}, {1.5f, 0, 0, 1}},
        // 0x80000FFF: 3 in bits 0-1, 1023 in 2-11, 0 in 12-21, 512 in 22-31.
        {KRX_FORMAT_A2R10G10B10_UNORM, {0xFF, 0x0F, 0x00, 0x80}, {1.000003f, 0, 0.50049025f, 1}},
        {KRX_FORMAT_A2R10G10B10_UINT, {0xFF, 0x0F, 0x00, 0x80}, {1023, 0, 512, 3}},
        {KRX_FORMAT_A2B10G10R10_UNORM, {0xFF, 0x0F, 0x00, 0x80}, {0.50049025f, 0, 1.000003f, 1}},
        {KRX_FORMAT_A2B10G10R10_UINT, {0xFF, 0x0F, 0x00, 0x80}, {512, 0, 1023, 3}},
        // 0x7FC01802: 2 in bits 0-1, 0x200 in 2-11, 1 in 12-21, 0x1FF in 22-31; signed fields.
        {KRX_FORMAT_A2R10G10B10_SNORM, {0x02, 0x18, 0xC0, 0x7F}, {-1.0019584f, 0.00195695f, 1.0000014f, -2}},
        {KRX_FORMAT_A2R10G10B10_SINT, {0x02, 0x18, 0xC0, 0x7F}, {-512, 1, 511, -2}},
        {KRX_FORMAT_A2B10G10R10_SNORM, {0x02, 0x18, 0xC0, 0x7F}, {1.0000014f, 0.00195695f, -1.0019584f, -2}},
        {KRX_FORMAT_A2B10G10R10_SINT, {0x02, 0x18, 0xC0, 0x7F}, {511, 1, -512, -2}},
        // 0x600003FF: 1023 in bits 0-9, 0 in 10-19, 512 in 20-29, 1 in 30-31.
        {KRX_FORMAT_R10G10B10A2_UNORM, {0xFF, 0x03, 0x00, 0x60}, {1.000003f, 0, 0.50049025f, 0.33333334f}},
        {KRX_FORMAT_R10G10B10A2_UINT, {0xFF, 0x03, 0x00, 0x60}, {1023, 0, 512, 1}},
        {KRX_FORMAT_B10G10R10A2_UNORM, {0xFF, 0x03, 0x00, 0x60}, {0.50049025f, 0, 1.000003f, 0.33333334f}},
        {KRX_FORMAT_B10G10R10A2_UINT, {0xFF, 0x03, 0x00, 0x60}, {512, 0, 1023, 1}},
        // 0x9FF00600: 0x200 in bits 0-9, 1 in 10-19, 0x1FF in 20-29, 2 in 30-31.
        {KRX_FORMAT_R10G10B10A2_SNORM, {0x00, 0x06, 0xF0, 0x9F}, {-1.0019584f, 0.00195695f, 1.0000014f, -2}},
        {KRX_FORMAT_R10G10B10A2_SINT, {0x00, 0x06, 0xF0, 0x9F}, {-512, 1, 511, -2}},
        {KRX_FORMAT_B10G10R10A2_SNORM, {0x00, 0x06, 0xF0, 0x9F}, {1.0000014f, 0.00195695f, -1.0019584f, -2}},
        {KRX_FORMAT_B10G10R10A2_SINT, {0x00, 0x06, 0xF0, 0x9F}, {511, 1, -512, -2}},
        // R 1.0 (0x3C0) in bits 0-10, G 2.0 (0x400) in 11-21, B 0.5 (0x1C0) in 22-31.
        {KRX_FORMAT_B10G11R11_UFLOAT, {0xC0, 0x03, 0x20, 0x70}, {1, 2, 0.5f, 1}},
        // Mantissas 256, 128, 1 with exponent 16: × 2^(16 - 24).
        {KRX_FORMAT_E5B9G9R9_UFLOAT, {0x00, 0x01, 0x05, 0x80}, {1, 0.5f, 0.00390625f, 1}},
        {KRX_FORMAT_R16G16B16_UNORM, {0, 0, 0xFF, 0xFF, 0x33, 0x33}, {0, 1.0000641f, 0.20001283f, 1}},
        {KRX_FORMAT_R16G16B16_SNORM, {0xFF, 0x7F, 0x00, 0x80, 0, 0}, {1.0000489f, -1.0000794f, 0, 1}},
        {KRX_FORMAT_R16G16B16_UINT, {1, 0, 2, 0, 0xFF, 0xFF}, {1, 2, 65535, 1}},
        {KRX_FORMAT_R16G16B16_SINT, {0xFF, 0xFF, 2, 0, 0x00, 0x80}, {-1, 2, -32768, 1}},
        {KRX_FORMAT_R16G16B16_SFLOAT, {0x00, 0x3C, 0x00, 0xB8, 0x01, 0x00}, {1, -0.5f, 5.9604645e-8f, 1}},
        {KRX_FORMAT_R16G16B16_SBFLOAT, {0x80, 0x3F, 0x00, 0xBF, 0x40, 0x40}, {1, -0.5f, 3, 1}},
        {KRX_FORMAT_R16G16B16A16_UNORM, {0, 0, 0xFF, 0xFF, 0x33, 0x33, 0xFF, 0xFF},
         {0, 1.0000641f, 0.20001283f, 1.0000641f}},
        {KRX_FORMAT_R16G16B16A16_SNORM, {0xFF, 0x7F, 0x00, 0x80, 0, 0, 0x01, 0x00},
         {1.0000489f, -1.0000794f, 0, 3.052e-5f}},
        {KRX_FORMAT_R16G16B16A16_UINT, {1, 0, 2, 0, 3, 0, 4, 0}, {1, 2, 3, 4}},
        {KRX_FORMAT_R16G16B16A16_SINT, {0xFF, 0xFF, 2, 0, 0x00, 0x80, 4, 0}, {-1, 2, -32768, 4}},
        {KRX_FORMAT_R16G16B16A16_SFLOAT, {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x7C, 0x00, 0x38}, {1, -2, kInf, 0.5f}},
        {KRX_FORMAT_R16G16B16A16_SBFLOAT, {0x80, 0x3F, 0x00, 0xC0, 0x40, 0x40, 0x00, 0x3F}, {1, -2, 3, 0.5f}},
        {KRX_FORMAT_R32G32_UINT, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {1, 4294967296.0f, 0, 1}},
        {KRX_FORMAT_R32G32_SINT, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80}, {-1, -2147483648.0f, 0, 1}},
        {KRX_FORMAT_R32G32_SFLOAT, {0, 0, 0xC0, 0x3F, 0, 0, 0, 0xC0}, {1.5f, -2, 0, 1}},
        {KRX_FORMAT_R32G32B32_UINT, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}, {1, 2, 3, 1}},
        {KRX_FORMAT_R32G32B32_SINT, {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}, {-1, 2, -2, 1}},
        {KRX_FORMAT_R32G32B32_SFLOAT, {0, 0, 0xC0, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0x80, 0x3E}, {1.5f, -2, 0.25f, 1}},
        {KRX_FORMAT_R32G32B32A32_UINT, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}, {1, 2, 3, 4}},
        {KRX_FORMAT_R32G32B32A32_SINT,
         {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
         {-1, 2, -2, 2147483648.0f}},
        {KRX_FORMAT_R32G32B32A32_SFLOAT, {0, 0, 0xC0, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3F},
         {1.5f, -2, 0.25f, 1}},
        // Palette formats without a palette: the index is red, the stored alpha (unscaled) alpha.
        {KRX_FORMAT_CLUT_P4, {0x3A}, {10, 0, 0, 1, 3, 0, 0, 1}},
        {KRX_FORMAT_CLUT_P4A4, {0x3A}, {10, 0, 0, 3}},
        {KRX_FORMAT_CLUT_P8, {0xC8}, {200, 0, 0, 1}},
        {KRX_FORMAT_CLUT_P8A8, {0xC8, 0x40}, {200, 0, 0, 64}},
    };
    return cases;
}

// Compares expected.size() floats, so the caller must supply at least that many. The tolerance is
// 1e-6 plus a millionth of the expected value: about 1.2e-6 at 0.2, but about 4295 at 4294967296.
// Values near the bottom of the half range are pinned exactly in SmallFloatConversions instead.
void expectTexels(const float* actual, const std::vector<float>& expected)
{
    for (size_t i = 0; i < expected.size(); ++i) {
        // Infinities need exact comparison, because the difference of two infinities is NaN and
        // lies within no tolerance.
        if (std::isinf(expected[i]))
            EXPECT_EQ(actual[i], expected[i]) << "float " << i;
        else
            EXPECT_NEAR(actual[i], expected[i], 1e-6 + 1e-6 * std::fabs(expected[i])) << "float " << i;
    }
}

TEST(TexelDecoding, EveryDecodableFormatDecodesItsHandComputedBlock)
{
    // One flag per format, set as its case runs and compared with canDecode at the end.
    std::vector<bool> covered(KRX_PIXEL_FORMAT_COUNT, false);
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(pf().toString(c.format));
        covered[c.format] = true;
        // These two checks test the table row itself. They use ASSERT because a block shorter than
        // the format needs would make the decoder read past the vector, and too few texels would
        // make it write past the output.
        ASSERT_EQ(c.block.size() * 8, pf().getBitsPerBlock(c.format));
        ASSERT_EQ(c.texels.size(), 4u * pf().getTexelsPerBlock(c.format));
        // One extra texel of sentinels follows the expected output; R1 thus gets 8 × 4 + 4 = 36
        // floats.
        std::vector<float> out(c.texels.size() + 4, kSentinel);
        EXPECT_EQ(pf().decodeTexels(c.format, c.block.data(), 1, out.data()), 1u);
        expectTexels(out.data(), c.texels);
        for (size_t i = c.texels.size(); i < out.size(); ++i)
            EXPECT_EQ(out[i], kSentinel) << "written past the block's texels";
    }
    // Works in both directions: a decodable format without a case fails, and so does a case for a
    // format that canDecode rejects.
    for (uint32_t f = 0; f < KRX_PIXEL_FORMAT_COUNT; ++f)
        EXPECT_EQ(covered[f], pf().canDecode(f) == 1) << pf().toString(f) << " has no case";
}

// Runs of 1 to 9 blocks go through both the four-block steps and the rest; every block lands
// in its own place and the cursor moves past exactly the blocks read.
TEST(TexelDecoding, RunsOfBlocksDecodeInOrderAndAdvanceTheCursor)
{
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(pf().toString(c.format));
        // Runs of 1 and 3 are too short for a step of four, 4 and 8 divide into such steps evenly,
        // and 5 and 9 leave one block over.
        for (uint32_t count : {1u, 3u, 4u, 5u, 8u, 9u}) {
            // Block k is the case's block, or zeros for odd k, so misplaced blocks show.
            std::vector<uint8_t> data;
            for (uint32_t k = 0; k < count; ++k)
                for (uint8_t byte : c.block)
                    data.push_back(k % 2 ? 0 : byte);
            // Room for the whole run plus one guard texel.
            std::vector<float> out(c.texels.size() * count + 4, kSentinel);
            // The null second member means no palette, so palette formats yield their raw indices
            // here as well.
            KRXTexelCursor cursor{data.data(), nullptr};
            ASSERT_TRUE(krxDecodeTexels(&cursor, c.format, count, out.data()));
            // After the run the cursor must stand one past the last byte, ready for a following
            // run.
            EXPECT_EQ(cursor.data, data.data() + data.size());
            // An all-zero block does not decode to all zeros, since R8_UNORM still gets alpha 1.
            // The expected texels are therefore decoded from a zero block on its own, which also
            // compares single-block decoding with the same block inside a longer run.
            std::vector<float> zeroTexels(c.texels.size());
            // Block 1 is the first zero block. In a run of one there is no such block and the
            // pointer is just the end of the data, hence the count check before it is read.
            KRXTexelCursor zeroCursor{data.data() + c.block.size(), nullptr};
            if (count > 1)
                krxDecodeTexels(&zeroCursor, c.format, 1, zeroTexels.data());
            // Block k starts at k times the floats per block; for R2, with 16 floats per block,
            // block 3 starts at float 48.
            for (uint32_t k = 0; k < count; ++k)
                expectTexels(out.data() + k * c.texels.size(), k % 2 ? zeroTexels : c.texels);
            // The first float after the run must still be the sentinel.
            EXPECT_EQ(out[c.texels.size() * count], kSentinel);
        }
    }
}

// Both entry points must refuse such a format before touching anything: the helper returns 0, the
// cursor version returns false.
TEST(TexelDecoding, UndecodableFormatsWriteNothingAndKeepTheCursor)
{
    // The first eight bytes are nonzero, so a decoder that ran anyway would have something to
    // write.
    const uint8_t data[32] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // Apart from 0 and the unknown 0xFFFFFFFF these are bare format numbers, so they depend on the
    // numbering staying as it is; toString names them in a failure. The canDecode check flags an
    // entry that has become decodable.
    for (uint32_t f : {0u, 117u, 122u, 128u, 129u, 131u, 132u, 133u, 135u, 136u, 150u, 169u, 197u, 202u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(pf().toString(f));
        EXPECT_EQ(pf().canDecode(f), 0u);
        // 64 floats hold 16 texels, a full 4 × 4 block.
        float out[64];
        std::fill(std::begin(out), std::end(out), kSentinel);
        EXPECT_EQ(pf().decodeTexels(f, data, 1, out), 0u);
        KRXTexelCursor cursor{data, nullptr};
        EXPECT_FALSE(krxDecodeTexels(&cursor, f, 1, out));
        // A caller can try something else with the same cursor after a refusal, as its position is
        // unchanged.
        EXPECT_EQ(cursor.data, data);
        // ASSERT stops at the first overwritten float instead of reporting up to 64 of them.
        for (float value : out)
            ASSERT_EQ(value, kSentinel);
    }
}

// A count of zero is a success, unlike an undecodable format, so callers can tell an empty run
// from a refusal.
TEST(TexelDecoding, ZeroBlocksSucceedWithoutWriting)
{
    // All bits are set, so decoding even one block would replace the sentinels.
    const uint8_t data[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    float out[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    KRXTexelCursor cursor{data, nullptr};
    EXPECT_TRUE(krxDecodeTexels(&cursor, KRX_FORMAT_R8G8B8A8_UNORM, 0, out));
    // The second call covers the helper and a format with several texels per byte; both calls
    // share one output buffer, checked afterwards.
    EXPECT_EQ(pf().decodeTexels(KRX_FORMAT_R1_UNORM, data, 0, out), 1u);
    EXPECT_EQ(cursor.data, data);
    for (float value : out)
        EXPECT_EQ(value, kSentinel);
}

TEST(TexelDecoding, ThreeR1BlocksGiveTwentyFourTexels)
{
    // Bits are read from the lowest up. 0x01 sets texel 0, 0x80 sets bit 7 of the second byte,
    // which is texel 8 + 7 = 15, and 0xFF sets texels 16 to 23.
    const uint8_t data[3] = {0x01, 0x80, 0xFF};
    // 24 texels and one guard texel, four floats each.
    std::vector<float> out(4 * 25, kSentinel);
    // The count is in blocks, so 3 here and not 24.
    ASSERT_EQ(pf().decodeTexels(KRX_FORMAT_R1_UNORM, data, 3, out.data()), 1u);
    for (uint32_t t = 0; t < 24; ++t) {
        const float expected = (t == 0 || t == 15 || t >= 16) ? 1.0f : 0.0f;
        EXPECT_EQ(out[4 * t], expected) << "texel " << t;
        EXPECT_EQ(out[4 * t + 3], 1.0f);
    }
    // The guard texel begins at float 96.
    EXPECT_EQ(out[4 * 24], kSentinel);
}

// With a palette, an index picks its entry (bytes R, G, B, A, unscaled); a stored alpha
// replaces the entry's alpha.
TEST(TexelDecoding, PaletteIndicesSelectEntries)
{
    // 256 entries cover any index an 8-bit format can store; the 4-bit formats reach only the
    // first 16.
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i) {
        // The channels run differently so that a swapped one shows: entry 200 is {200, 55, 100,
        // 240} and entry 10 is {10, 245, 5, 240}.
        const uint8_t entry[4] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), uint8_t(0xF0)};
        // Copying bytes keeps the order R, G, B, A in memory whatever the byte order of the
        // machine.
        std::memcpy(&palette[i], entry, 4);
    }
    struct Case {
        uint32_t format;
        std::vector<uint8_t> block;
        std::vector<float> texels;
    };
    // 0x3A holds index 10 in the low four bits and 3 in the high four. CLUT_P4 reads these as two
    // texels; CLUT_P4A4 reads one texel, entry 10 with its alpha 240 replaced by 3.
    const Case cases[] = {
        {KRX_FORMAT_CLUT_P4, {0x3A}, {10, 245, 5, 240, 3, 252, 1, 240}},
        {KRX_FORMAT_CLUT_P4A4, {0x3A}, {10, 245, 5, 3}},
        {KRX_FORMAT_CLUT_P8, {0xC8}, {200, 55, 100, 240}},
        {KRX_FORMAT_CLUT_P8A8, {0xC8, 0x40}, {200, 55, 100, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pf().toString(c.format));
        std::vector<float> out(c.texels.size(), kSentinel);
        // The palette travels in the cursor, which is why this test calls krxDecodeTexels and not
        // the helper.
        KRXTexelCursor cursor{c.block.data(), palette.data()};
        ASSERT_TRUE(krxDecodeTexels(&cursor, c.format, 1, out.data()));
        expectTexels(out.data(), c.texels);
        // Only the index data moves the cursor; the palette does not count towards it.
        EXPECT_EQ(cursor.data, c.block.data() + c.block.size());
    }
}

// These conversions are exact in float, so the finite results are compared with == and no
// tolerance.
TEST(TexelDecoding, SmallFloatConversions)
{
    struct HalfCase {
        uint16_t bits;
        float value;
    };
    // The pairs sit on the edges of the half format. 0x03FF is the largest denormal, 1023 × 2^-24,
    // and 0x0400 right after it the smallest normal value, 2^-14. 0x7BFF is the largest finite
    // value. 0x3555 has exponent 13 - 15 = -2 and mantissa 341, giving (1 + 341/1024) / 4 =
    // 0.33325195.
    const HalfCase halves[] = {{0x0000, 0.0f},         {0x3C00, 1.0f},        {0xC000, -2.0f},
                               {0x3555, 0.33325195f},  {0x7BFF, 65504.0f},    {0x0001, 5.9604645e-8f},
                               {0x03FF, 6.0975552e-5f}, {0x0400, 6.1035156e-5f}, {0x8001, -5.9604645e-8f},
                               {0x7C00, kInf},         {0xFC00, -kInf}};
    for (const HalfCase& c : halves)
        EXPECT_EQ(krxHalfToFloat(c.bits), c.value) << std::hex << c.bits;
    // Minus zero equals zero under ==, so the sign has to be tested separately.
    EXPECT_TRUE(std::signbit(krxHalfToFloat(0x8000)));
    EXPECT_EQ(krxHalfToFloat(0x8000), 0.0f);
    // NaN keeps its mantissa.
    const float nan = krxHalfToFloat(0x7E01);
    uint32_t nanBits = 0;
    std::memcpy(&nanBits, &nan, 4);
    // A NaN equals nothing, itself included, so the bits are compared. The mantissa 0x201 moves up
    // by 13 places to 0x402000, which joins the exponent bits 0x7F800000.
    EXPECT_EQ(nanBits, 0x7FC02000u);

    EXPECT_EQ(krxUnsignedFloat11ToFloat(0), 0.0f);
    // Five exponent bits sit above six mantissa bits, with no sign: 0x3C0 is exponent 15, the
    // bias, and mantissa 0.
    EXPECT_EQ(krxUnsignedFloat11ToFloat(0x3C0), 1.0f);
    EXPECT_EQ(krxUnsignedFloat11ToFloat(0x3FF), 1.984375f); // 1 + 63/64
    EXPECT_EQ(krxUnsignedFloat11ToFloat(1), std::ldexp(1.0f, -20)); // denormal: 1/64 × 2^-14
    // The largest finite value: exponent 30 and mantissa 63 give 1.984375 × 2^15. One step further
    // the exponent is 31, which means infinity with a zero mantissa and NaN otherwise.
    EXPECT_EQ(krxUnsignedFloat11ToFloat(0x7BF), 65024.0f);
    EXPECT_EQ(krxUnsignedFloat11ToFloat(0x7C0), kInf);
    EXPECT_TRUE(std::isnan(krxUnsignedFloat11ToFloat(0x7C1)));
    // The 10-bit form has one mantissa bit fewer, so 1.0 is 15 << 5 = 0x1E0 and the smallest
    // denormal is 1/32 × 2^-14.
    EXPECT_EQ(krxUnsignedFloat10ToFloat(0x1E0), 1.0f);
    EXPECT_EQ(krxUnsignedFloat10ToFloat(0x1FF), 1.96875f); // 1 + 31/32
    EXPECT_EQ(krxUnsignedFloat10ToFloat(1), std::ldexp(1.0f, -19));
    EXPECT_EQ(krxUnsignedFloat10ToFloat(0x3E0), kInf);
    EXPECT_TRUE(std::isnan(krxUnsignedFloat10ToFloat(0x3FF)));

    float rgba[4];
    // Clearing bits 27 to 31 leaves three 9-bit mantissas of 511. Unlike in the other small
    // floats, no leading 1 is implied, even at higher exponents.
    krxDecodeRGB9E5(0x7FFFFFFFu & ~(0x1Fu << 27), rgba); // exponent 0: mantissa × 2^-24
    EXPECT_EQ(rgba[0], 511.0f * std::ldexp(1.0f, -24));
    EXPECT_EQ(rgba[3], 1.0f);
    // Exponent 31 scales by 2^(31 - 24) = 128, and 511 × 128 = 65408. This format has no infinity
    // or NaN, so all bits set is an ordinary number.
    krxDecodeRGB9E5(0xFFFFFFFFu, rgba); // the largest value: 511 × 2^7
    EXPECT_EQ(rgba[0], 65408.0f);
    EXPECT_EQ(rgba[1], 65408.0f);
    EXPECT_EQ(rgba[2], 65408.0f);
}

TEST(TexelDecoding, SrgbTableFollowsTheTransferFunction)
{
    // Both ends must be exact, so that black and full intensity come through unchanged.
    EXPECT_EQ(krxSRGBToLinear8[0], 0.0f);
    EXPECT_EQ(krxSRGBToLinear8[255], 1.0f);
    EXPECT_NEAR(krxSRGBToLinear8[64], 0.0512695f, 1e-7);
    // Code 10 is 10/255 = 0.0392, below the 0.04045 where the curve takes over; code 11, at
    // 0.0431, is already past it.
    EXPECT_NEAR(krxSRGBToLinear8[10], 10 / 255.0 / 12.92, 1e-9); // the linear segment
    EXPECT_NEAR(krxSRGBToLinear8[128], 0.2158605f, 1e-7);
    // Strictly rising values also mean that no two codes decode to the same float. The loop starts
    // at 1 because each step looks back one entry.
    for (int code = 1; code < 256; ++code)
        EXPECT_LT(krxSRGBToLinear8[code - 1], krxSRGBToLinear8[code]) << code;
}

// The table is made by the compiler: its values must be what the C library's pow gives at run
// time, to the bit, or decoded images would change with the way the table is made.
TEST(TexelDecoding, SrgbTableIsTheRunTimeCurve)
{
    volatile double exponent = 2.4; // keeps the compiler from folding the reference
    for (int code = 0; code < 256; ++code) {
        const double c = code / 255.0;
        // The sum is done in double and rounded to float once at the end; rounding earlier could
        // change the last bit.
        const float expected = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, double(exponent)));
        // Comparing bit patterns is stricter than ==, which would accept -0 for 0.
        EXPECT_EQ(std::bit_cast<uint32_t>(krxSRGBToLinear8[code]), std::bit_cast<uint32_t>(expected)) << code;
    }
}

} // namespace texelDecodingTests
} // namespace

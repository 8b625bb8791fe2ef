#pragma once
// The engine's one numbering of pixel formats, and "IKRXPixelFormatHelpers": pure queries that
// name, classify and measure a format and convert it to and from the Vulkan, DXGI and Metal
// enumerations. Every texture, render target and vertex description carries one of these values.
#include <cstdint>

#include "krx/ComponentManager.h"

// Values 0 to 201 are defined; any other value is an unknown format (never rejected: the
// helpers answer it with neutral traits). Ranges: 1-128 uncompressed colour (117-128 with 64-bit
// components), 129-131 depth, 132 stencil, 133-135 depth-stencil, 136-197 block-compressed,
// 198-201 palette.
enum KRXPixelFormat : uint32_t {
    KRX_FORMAT_UNDEFINED = 0,
    KRX_FORMAT_R1_UNORM = 1,
    KRX_FORMAT_R2_UNORM = 2,
    KRX_FORMAT_R4_UNORM = 3,
    KRX_FORMAT_R4G4_UNORM = 4,
    KRX_FORMAT_G4R4_UNORM = 5,
    KRX_FORMAT_A8_UNORM = 6,
    KRX_FORMAT_R8_UNORM = 7,
    KRX_FORMAT_R8_SNORM = 8,
    KRX_FORMAT_R8_UINT = 9,
    KRX_FORMAT_R8_SINT = 10,
    KRX_FORMAT_R8_SRGB = 11,
    KRX_FORMAT_B2G3R3_UNORM = 12,
    KRX_FORMAT_R4G4B4A4_UNORM = 13,
    KRX_FORMAT_R4G4B4X4_UNORM = 14,
    KRX_FORMAT_B4G4R4A4_UNORM = 15,
    KRX_FORMAT_B4G4R4X4_UNORM = 16,
    KRX_FORMAT_A4R4G4B4_UNORM = 17,
    KRX_FORMAT_X4R4G4B4_UNORM = 18,
    KRX_FORMAT_A4B4G4R4_UNORM = 19,
    KRX_FORMAT_X4B4G4R4_UNORM = 20,
    KRX_FORMAT_R5G6B5_UNORM = 21,
    KRX_FORMAT_B5G6R5_UNORM = 22,
    KRX_FORMAT_R5G5B5A1_UNORM = 23,
    KRX_FORMAT_B5G5R5A1_UNORM = 24,
    KRX_FORMAT_A1B5G5R5_UNORM = 25,
    KRX_FORMAT_A1R5G5B5_UNORM = 26,
    KRX_FORMAT_R5G5B5X1_UNORM = 27,
    KRX_FORMAT_B5G5R5X1_UNORM = 28,
    KRX_FORMAT_X1R5G5B5_UNORM = 29,
    KRX_FORMAT_X1B5G5R5_UNORM = 30,
    KRX_FORMAT_B2G3R3A8_UNORM = 31,
    KRX_FORMAT_R8G8_UNORM = 32,
    KRX_FORMAT_R8G8_SNORM = 33,
    KRX_FORMAT_G8R8_UNORM = 34,
    KRX_FORMAT_G8R8_SNORM = 35,
    KRX_FORMAT_R8G8_UINT = 36,
    KRX_FORMAT_R8G8_SINT = 37,
    KRX_FORMAT_R8G8_SRGB = 38,
    KRX_FORMAT_R16_UNORM = 39,
    KRX_FORMAT_R16_SNORM = 40,
    KRX_FORMAT_R16_UINT = 41,
    KRX_FORMAT_R16_SINT = 42,
    KRX_FORMAT_R16_SFLOAT = 43,
    KRX_FORMAT_R16_SBFLOAT = 44,
    KRX_FORMAT_R8G8B8_UNORM = 45,
    KRX_FORMAT_R8G8B8_SNORM = 46,
    KRX_FORMAT_R8G8B8_UINT = 47,
    KRX_FORMAT_R8G8B8_SINT = 48,
    KRX_FORMAT_R8G8B8_SRGB = 49,
    KRX_FORMAT_B8G8R8_UNORM = 50,
    KRX_FORMAT_B8G8R8_SNORM = 51,
    KRX_FORMAT_B8G8R8_UINT = 52,
    KRX_FORMAT_B8G8R8_SINT = 53,
    KRX_FORMAT_B8G8R8_SRGB = 54,
    KRX_FORMAT_R8G8B8A8_UNORM = 55,
    KRX_FORMAT_R8G8B8A8_SNORM = 56,
    KRX_FORMAT_R8G8B8A8_UINT = 57,
    KRX_FORMAT_R8G8B8A8_SINT = 58,
    KRX_FORMAT_R8G8B8A8_SRGB = 59,
    KRX_FORMAT_B8G8R8A8_UNORM = 60,
    KRX_FORMAT_B8G8R8A8_SNORM = 61,
    KRX_FORMAT_B8G8R8A8_UINT = 62,
    KRX_FORMAT_B8G8R8A8_SINT = 63,
    KRX_FORMAT_B8G8R8A8_SRGB = 64,
    KRX_FORMAT_R8G8B8X8_UNORM = 65,
    KRX_FORMAT_B8G8R8X8_UNORM = 66,
    KRX_FORMAT_R16G16_UNORM = 67,
    KRX_FORMAT_G16R16_UNORM = 68,
    KRX_FORMAT_R16G16_SNORM = 69,
    KRX_FORMAT_G16R16_SNORM = 70,
    KRX_FORMAT_R16G16_UINT = 71,
    KRX_FORMAT_R16G16_SINT = 72,
    KRX_FORMAT_R16G16_SFLOAT = 73,
    KRX_FORMAT_R16G16_SBFLOAT = 74,
    KRX_FORMAT_R32_UINT = 75,
    KRX_FORMAT_R32_SINT = 76,
    KRX_FORMAT_R32_SFLOAT = 77,
    KRX_FORMAT_A2R10G10B10_UNORM = 78,
    KRX_FORMAT_A2R10G10B10_UINT = 79,
    KRX_FORMAT_A2R10G10B10_SNORM = 80,
    KRX_FORMAT_A2R10G10B10_SINT = 81,
    KRX_FORMAT_A2B10G10R10_UNORM = 82,
    KRX_FORMAT_A2B10G10R10_UINT = 83,
    KRX_FORMAT_A2B10G10R10_SNORM = 84,
    KRX_FORMAT_A2B10G10R10_SINT = 85,
    KRX_FORMAT_R10G10B10A2_UNORM = 86,
    KRX_FORMAT_R10G10B10A2_UINT = 87,
    KRX_FORMAT_R10G10B10A2_SNORM = 88,
    KRX_FORMAT_R10G10B10A2_SINT = 89,
    KRX_FORMAT_B10G10R10A2_UNORM = 90,
    KRX_FORMAT_B10G10R10A2_UINT = 91,
    KRX_FORMAT_B10G10R10A2_SNORM = 92,
    KRX_FORMAT_B10G10R10A2_SINT = 93,
    KRX_FORMAT_B10G11R11_UFLOAT = 94,
    KRX_FORMAT_E5B9G9R9_UFLOAT = 95,
    KRX_FORMAT_R16G16B16_UNORM = 96,
    KRX_FORMAT_R16G16B16_SNORM = 97,
    KRX_FORMAT_R16G16B16_UINT = 98,
    KRX_FORMAT_R16G16B16_SINT = 99,
    KRX_FORMAT_R16G16B16_SFLOAT = 100,
    KRX_FORMAT_R16G16B16_SBFLOAT = 101,
    KRX_FORMAT_R16G16B16A16_UNORM = 102,
    KRX_FORMAT_R16G16B16A16_SNORM = 103,
    KRX_FORMAT_R16G16B16A16_UINT = 104,
    KRX_FORMAT_R16G16B16A16_SINT = 105,
    KRX_FORMAT_R16G16B16A16_SFLOAT = 106,
    KRX_FORMAT_R16G16B16A16_SBFLOAT = 107,
    KRX_FORMAT_R32G32_UINT = 108,
    KRX_FORMAT_R32G32_SINT = 109,
    KRX_FORMAT_R32G32_SFLOAT = 110,
    KRX_FORMAT_R32G32B32_UINT = 111,
    KRX_FORMAT_R32G32B32_SINT = 112,
    KRX_FORMAT_R32G32B32_SFLOAT = 113,
    KRX_FORMAT_R32G32B32A32_UINT = 114,
    KRX_FORMAT_R32G32B32A32_SINT = 115,
    KRX_FORMAT_R32G32B32A32_SFLOAT = 116,
    KRX_FORMAT_R64_UINT = 117,
    KRX_FORMAT_R64_SINT = 118,
    KRX_FORMAT_R64_SFLOAT = 119,
    KRX_FORMAT_R64G64_UINT = 120,
    KRX_FORMAT_R64G64_SINT = 121,
    KRX_FORMAT_R64G64_SFLOAT = 122,
    KRX_FORMAT_R64G64B64_UINT = 123,
    KRX_FORMAT_R64G64B64_SINT = 124,
    KRX_FORMAT_R64G64B64_SFLOAT = 125,
    KRX_FORMAT_R64G64B64A64_UINT = 126,
    KRX_FORMAT_R64G64B64A64_SINT = 127,
    KRX_FORMAT_R64G64B64A64_SFLOAT = 128,
    KRX_FORMAT_D16_UNORM = 129,
    KRX_FORMAT_X8_D24_UNORM = 130,
    KRX_FORMAT_D32_SFLOAT = 131,
    KRX_FORMAT_S8_UINT = 132,
    KRX_FORMAT_D16_UNORM_S8_UINT = 133,
    KRX_FORMAT_D24_UNORM_S8_UINT = 134,
    KRX_FORMAT_D32_SFLOAT_S8_UINT = 135,
    KRX_FORMAT_DXBC1_RGB_UNORM = 136,
    KRX_FORMAT_DXBC1_RGB_SRGB = 137,
    KRX_FORMAT_DXBC1_RGBA_UNORM = 138,
    KRX_FORMAT_DXBC1_RGBA_SRGB = 139,
    KRX_FORMAT_DXBC2_UNORM = 140,
    KRX_FORMAT_DXBC2_SRGB = 141,
    KRX_FORMAT_DXBC3_UNORM = 142,
    KRX_FORMAT_DXBC3_SRGB = 143,
    KRX_FORMAT_DXBC4_UNORM = 144,
    KRX_FORMAT_DXBC4_SNORM = 145,
    KRX_FORMAT_DXBC5_UNORM = 146,
    KRX_FORMAT_DXBC5_SNORM = 147,
    KRX_FORMAT_DXBC6H_UFLOAT = 148,
    KRX_FORMAT_DXBC6H_SFLOAT = 149,
    KRX_FORMAT_DXBC7_UNORM = 150,
    KRX_FORMAT_DXBC7_SRGB = 151,
    KRX_FORMAT_PVRTC1_2BPP_UNORM = 152,
    KRX_FORMAT_PVRTC1_4BPP_UNORM = 153,
    KRX_FORMAT_PVRTC2_2BPP_UNORM = 154,
    KRX_FORMAT_PVRTC2_4BPP_UNORM = 155,
    KRX_FORMAT_PVRTC1_2BPP_SRGB = 156,
    KRX_FORMAT_PVRTC1_4BPP_SRGB = 157,
    KRX_FORMAT_PVRTC2_2BPP_SRGB = 158,
    KRX_FORMAT_PVRTC2_4BPP_SRGB = 159,
    KRX_FORMAT_ETC2_R8G8B8_UNORM = 160,
    KRX_FORMAT_ETC2_R8G8B8_SRGB = 161,
    KRX_FORMAT_ETC2_R8G8B8A1_UNORM = 162,
    KRX_FORMAT_ETC2_R8G8B8A1_SRGB = 163,
    KRX_FORMAT_ETC2_R8G8B8A8_UNORM = 164,
    KRX_FORMAT_ETC2_R8G8B8A8_SRGB = 165,
    KRX_FORMAT_ETC2_EAC_R11_UNORM = 166,
    KRX_FORMAT_ETC2_EAC_R11_SNORM = 167,
    KRX_FORMAT_ETC2_EAC_R11G11_UNORM = 168,
    KRX_FORMAT_ETC2_EAC_R11G11_SNORM = 169,
    KRX_FORMAT_ASTC_4x4_UNORM = 170,
    KRX_FORMAT_ASTC_4x4_SRGB = 171,
    KRX_FORMAT_ASTC_5x4_UNORM = 172,
    KRX_FORMAT_ASTC_5x4_SRGB = 173,
    KRX_FORMAT_ASTC_5x5_UNORM = 174,
    KRX_FORMAT_ASTC_5x5_SRGB = 175,
    KRX_FORMAT_ASTC_6x5_UNORM = 176,
    KRX_FORMAT_ASTC_6x5_SRGB = 177,
    KRX_FORMAT_ASTC_6x6_UNORM = 178,
    KRX_FORMAT_ASTC_6x6_SRGB = 179,
    KRX_FORMAT_ASTC_8x5_UNORM = 180,
    KRX_FORMAT_ASTC_8x5_SRGB = 181,
    KRX_FORMAT_ASTC_8x6_UNORM = 182,
    KRX_FORMAT_ASTC_8x6_SRGB = 183,
    KRX_FORMAT_ASTC_8x8_UNORM = 184,
    KRX_FORMAT_ASTC_8x8_SRGB = 185,
    KRX_FORMAT_ASTC_10x5_UNORM = 186,
    KRX_FORMAT_ASTC_10x5_SRGB = 187,
    KRX_FORMAT_ASTC_10x6_UNORM = 188,
    KRX_FORMAT_ASTC_10x6_SRGB = 189,
    KRX_FORMAT_ASTC_10x8_UNORM = 190,
    KRX_FORMAT_ASTC_10x8_SRGB = 191,
    KRX_FORMAT_ASTC_10x10_UNORM = 192,
    KRX_FORMAT_ASTC_10x10_SRGB = 193,
    KRX_FORMAT_ASTC_12x10_UNORM = 194,
    KRX_FORMAT_ASTC_12x10_SRGB = 195,
    KRX_FORMAT_ASTC_12x12_UNORM = 196,
    KRX_FORMAT_ASTC_12x12_SRGB = 197,
    KRX_FORMAT_CLUT_P4 = 198,
    KRX_FORMAT_CLUT_P4A4 = 199,
    KRX_FORMAT_CLUT_P8 = 200,
    KRX_FORMAT_CLUT_P8A8 = 201,
};
constexpr uint32_t KRX_PIXEL_FORMAT_COUNT = 202;

// The block geometry of a format; texelsPerBlock is 0 for KRX_FORMAT_UNDEFINED.
struct KRXPixelFormatBlockInfo {
    uint32_t texelsPerBlock;
    uint32_t bytesPerBlock; // bits per block / 8, rounded down
    uint32_t blockWidth;
    uint32_t blockHeight;
};

// Flags answer 0 or 1; conversions answer 0 where there is no mapping. Formats are passed as
// plain u32 so that values read from descriptions need no cast.
struct IKRXPixelFormatHelpers {
    const char* (*toString)(uint32_t format);   // "The_Format_With_No_Name" for unknown values
    uint32_t (*fromString)(const char* name);    // 0 for empty or unknown names (exact match)
    uint32_t (*isDepthFormat)(uint32_t format);
    uint32_t (*isStencilFormat)(uint32_t format);
    uint32_t (*isDepthStencilFormat)(uint32_t format);
    uint32_t (*isColorFormat)(uint32_t format);
    uint32_t (*isCompressedFormat)(uint32_t format);
    uint32_t (*isPaletteFormat)(uint32_t format);
    uint32_t (*isFloatFormat)(uint32_t format);
    uint32_t (*isNormalizedFormat)(uint32_t format);
    uint32_t (*isSignedFormat)(uint32_t format);
    uint32_t (*isSRGBFormat)(uint32_t format);
    uint32_t (*hasUniformComponents)(uint32_t format);
    uint32_t (*getBlockWidth)(uint32_t format);
    uint32_t (*getBlockHeight)(uint32_t format);
    uint32_t (*getTexelsPerBlock)(uint32_t format);
    uint32_t (*getBitsPerBlock)(uint32_t format);
    // The record is returned through `out` (the returned pointer is `out`): callers of every
    // module see one calling convention, whatever the platform does with 16-byte results.
    KRXPixelFormatBlockInfo* (*getBlockInfo)(KRXPixelFormatBlockInfo* out, uint32_t format);
    uint32_t (*getComponentCount)(uint32_t format);
    uint32_t (*toVkFormat)(uint32_t format);
    uint32_t (*toDXGIFormat)(uint32_t format);
    uint32_t (*toMTLPixelFormat)(uint32_t format);
    uint32_t (*toMTLVertexFormat)(uint32_t format);
    uint32_t (*fromVkFormat)(uint32_t vkFormat);
    uint32_t (*fromDXGIFormat)(uint32_t dxgiFormat);
    uint32_t (*fromMTLPixelFormat)(uint32_t mtlPixelFormat);
    uint32_t (*canDecode)(uint32_t format);
    // Writes count blocks as RGBA float texels (several per block for the sub-byte formats);
    // answers 0 and writes nothing when the format cannot be decoded.
    uint32_t (*decodeTexels)(uint32_t format, const void* data, uint32_t count, float* out);
    uint32_t (*isIntegerFormat)(uint32_t format);
};
static_assert(sizeof(IKRXPixelFormatHelpers) == 232);

// The table itself, for code that runs before or without the component manager.
const IKRXPixelFormatHelpers* krxPixelFormatHelpers();

// A sub-module of the renderer: its entry runs this one first in both phases.
void krxPixelFormatHelpersModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

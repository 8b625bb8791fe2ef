#pragma once
// DirectDraw Surface headers: type codes, and their reading and writing.

#include "image/surfaces/SurfaceFormat.h"

#include <cstdint>

// DDS type codes: bit 0x1 alpha, 0x2 blue first, 0x4 one channel, 0x8 block-compressed,
// 0x30 component size shift, 0x40 floating point, 0x80 24-bit, 0x100 16-byte blocks,
// 0x200..0x800 variant of a block-compressed kind.
enum DDSTypeCode : int {
    DDS_RGBX8 = 0,
    DDS_RGBA8 = 1,
    DDS_BGRX8 = 2,
    DDS_BGRA8 = 3,
    DDS_L8 = 4,
    DDS_BC1 = 8,
    DDS_RGBA16 = 17,
    DDS_L16 = 20,
    DDS_RGBA16F = 81,
    DDS_R16F = 84,
    DDS_RGBA32F = 97,
    DDS_R32F = 100,
    DDS_RGB8 = 128,
    DDS_BGR8 = 130,
    DDS_BC2_PREMULT = 264,
    DDS_BC3_PREMULT = 776,
    DDS_BC2 = 1288,
    DDS_BC3 = 1800,
    DDS_BC4 = 2056,
    DDS_BC5 = 2312,
};

struct DDSInfo
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t pitch = 0;
    uint32_t mipCount = 1;
    int32_t type = 0;
    uint32_t isDX10 = 0;
};

constexpr unsigned kDDSHeaderSize = 128;
constexpr unsigned kDDSHeaderDX10Size = 20;

void buildDDSHeader(uint32_t width, uint32_t height, uint64_t pitch, uint32_t mipCount, int type,
                    unsigned char header[kDDSHeaderSize]);
void buildDDSHeaderFromInfo(unsigned char header[kDDSHeaderSize], const DDSInfo& info);
// Each fills info from the header (or its DX10 extension); false for one this reader does not
// take (no DDS magic, a pixel layout or DXGI format it has no type for).
[[nodiscard]] bool parseDDSHeader(const unsigned char header[kDDSHeaderSize], DDSInfo& info);
[[nodiscard]] bool parseDDSHeaderDX10(const unsigned char extension[kDDSHeaderDX10Size], DDSInfo& info);
unsigned getDDSElementSize(int type);
bool isDDSCompressed(int type);
int toDDSPixelType(Zelk::Surfaces::SurfaceFormat format);
// The surface format a readable code is loaded as; PF_UNKNOWN when it is not readable.
Zelk::Surfaces::SurfaceFormat fromDDSPixelType(int type);

/*
 * Converts between DDSInfo and the bytes of a DDS header, and between DDS type codes and surface
 * formats. Building and parsing share the byte helpers and the table in fourCCOf, so a type
 * written by code is recognised by the same code. A pixel layout is stated in one of three ways: a
 * four-byte code, a luminance bit count, or a bit count with colour masks. When parseDDSHeader
 * sets isDX10, the type is still open and parseDDSHeaderDX10 must be run on the bytes that follow.
 */
#include "image/dds/DDSHeader.h"

#include <algorithm>
#include <cstring>

using namespace Zelk::Surfaces;

namespace {

// The first character lands in the lowest byte, so the code reads in order in a little-endian
// file: 'D','D','S',' ' gives 0x20534444. Going through uint8_t keeps a negative char from
// spreading its sign over the other bytes.
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kMagic = fourCC('D', 'D', 'S', ' ');
constexpr uint32_t kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPitch = 0x8, kFlagPixelFormat = 0x1000,
                   kFlagMipCount = 0x20000, kFlagLinearSize = 0x80000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfFourCC = 0x4, kPfRGB = 0x40, kPfPremult = 0x8000, kPfLuminance = 0x20000;

// Stores the low byte first whatever the host's byte order or the offset's alignment: 124 becomes
// 7C 00 00 00.
void put32(unsigned char* h, unsigned offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        h[offset + i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const unsigned char* h, unsigned offset)
{
    // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would
    // not fit in an int.
    return uint32_t(h[offset]) | uint32_t(h[offset + 1]) << 8 | uint32_t(h[offset + 2]) << 16 |
           uint32_t(h[offset + 3]) << 24;
}

// Returns 0 for a type that has no code. A type added here must also join the list in
// parseDDSHeader, or its files are written but not recognised.
uint32_t fourCCOf(int type)
{
    switch (type) {
    case DDS_RGBA16: return 36;
    case DDS_RGBA16F: return 113;
    case DDS_R16F: return 111;
    case DDS_RGBA32F: return 116;
    case DDS_R32F: return 114;
    case DDS_BC1: return fourCC('D', 'X', 'T', '1');
    case DDS_BC2_PREMULT: return fourCC('D', 'X', 'T', '2');
    case DDS_BC2: return fourCC('D', 'X', 'T', '3');
    case DDS_BC3_PREMULT: return fourCC('D', 'X', 'T', '4');
    case DDS_BC3: return fourCC('D', 'X', 'T', '5');
    case DDS_BC4: return fourCC('A', 'T', 'I', '1');
    case DDS_BC5: return fourCC('A', 'T', 'I', '2');
    default: return 0;
    }
}

// The types described by colour masks; the 16-bit and floating-point RGBA types go by fourCCOf
// instead.
bool isRGBCode(int type)
{
    return type == DDS_RGBX8 || type == DDS_RGBA8 || type == DDS_BGRX8 || type == DDS_BGRA8 || type == DDS_RGB8 ||
           type == DDS_BGR8;
}

} // namespace

void buildDDSHeader(uint32_t width, uint32_t height, uint64_t pitch, uint32_t mipCount, int type,
                    unsigned char h[kDDSHeaderSize])
{
    // Only some offsets are written below, and the caller's array may be uninitialised, so the
    // rest must be zeroed first.
    std::memset(h, 0, kDDSHeaderSize);
    const bool compressed = isDDSCompressed(type);
    uint32_t flags = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat;
    if (compressed)
        flags |= kFlagLinearSize;
    else
        flags |= kFlagPitch; // readers are told the row pitch of every uncompressed layout
    // Counts of 0 and 1 both mean a single level: the flag, the count at 28 and the extra bits at
    // 108 all stay clear, and parsing gives back 1.
    if (mipCount >= 2)
        flags |= kFlagMipCount;
    put32(h, 0, kMagic);
    put32(h, 4, 124);
    put32(h, 8, flags);
    put32(h, 12, height);
    put32(h, 16, width);
    if (compressed) {
        const uint64_t rowPitch = pitch ? pitch : uint64_t(getDDSElementSize(type)) * std::max(1u, width / 4);
        put32(h, 20, uint32_t(rowPitch * std::max(1u, height / 4)));
    } else {
        put32(h, 20, uint32_t(pitch));
    }
    put32(h, 28, mipCount >= 2 ? mipCount : 0);
    put32(h, 76, 32);
    const bool rgb = isRGBCode(type);
    const bool luminance = type == DDS_L8 || type == DDS_L16;
    const bool blueFirst = (type & 0x2) != 0;
    // Whatever is neither masked colour nor luminance falls to the four-byte code. DDS_BGRA8, for
    // example, gets 0x40 | 0x1 = 0x41.
    put32(h, 80, rgb ? (kPfRGB | ((type == DDS_RGBA8 || type == DDS_BGRA8) ? kPfAlphaPixels : 0))
                 : luminance ? kPfLuminance
                             : kPfFourCC);
    put32(h, 84, fourCCOf(type));
    uint32_t bits = 0;
    // Relies on the four 32-bit types being numbered 0 to 3 without a gap. Types that go by code
    // keep a bit count of 0.
    if (type >= DDS_RGBX8 && type <= DDS_BGRA8)
        bits = 32;
    else if (type == DDS_RGB8 || type == DDS_BGR8)
        bits = 24;
    else if (type == DDS_L8)
        bits = 8;
    else if (type == DDS_L16)
        bits = 16;
    put32(h, 88, bits);
    if (rgb) {
        // The masks apply to the pixel as a little-endian number: bytes blue, green, red, alpha
        // read as 0xAARRGGBB, which puts red at 0x00FF0000.
        put32(h, 92, blueFirst ? 0x00FF0000 : 0x000000FF);
        put32(h, 96, 0x0000FF00);
        put32(h, 100, blueFirst ? 0x000000FF : 0x00FF0000);
    } else if (luminance) {
        put32(h, 92, type == DDS_L8 ? 0x000000FF : 0x0000FFFF);
    }
    put32(h, 104, (type == DDS_RGBA8 || type == DDS_BGRA8) ? 0xFF000000 : 0);
    put32(h, 108, 0x1000 | (mipCount >= 2 ? 0x400008 : 0));
}

void buildDDSHeaderFromInfo(unsigned char header[kDDSHeaderSize], const DDSInfo& info)
{
    buildDDSHeader(info.width, info.height, info.pitch, info.mipCount, info.type, header);
}

// On false, info may already hold the size, mip count and pitch of the refused header, so its
// contents count only after true.
bool parseDDSHeader(const unsigned char h[kDDSHeaderSize], DDSInfo& info)
{
    const uint32_t flags = get32(h, 8);
    // 0x1006 is the pixel format, height and width flags together; all three must be set.
    if (get32(h, 0) != kMagic || (flags & 0x1006) != 0x1006)
        return false;
    info.width = get32(h, 16);
    info.height = get32(h, 12);
    info.mipCount = (flags & kFlagMipCount) ? std::max(1u, get32(h, 28)) : 1;
    // In a compressed file offset 20 holds the size of the whole level rather than of a row, so it
    // is taken as a pitch only under the pitch flag.
    info.pitch = (flags & kFlagPitch) ? get32(h, 20) : 0;
    info.isDX10 = 0;
    info.type = 0;
    const uint32_t pf = get32(h, 80);
    if (pf & kPfFourCC) {
        const uint32_t code = get32(h, 84);
        if (code == fourCC('D', 'X', '1', '0')) {
            // True here with type still 0, which is also the value of DDS_RGBX8, so the caller has
            // to look at isDX10 before using the type.
            info.isDX10 = 1;
            return true;
        }
        for (int type : {DDS_RGBA16, DDS_R16F, DDS_RGBA16F, DDS_R32F, DDS_RGBA32F, DDS_BC1, DDS_BC2_PREMULT, DDS_BC2,
                         DDS_BC3_PREMULT, DDS_BC3, DDS_BC4, DDS_BC5}) {
            if (fourCCOf(type) == code) {
                info.type = type;
                return true;
            }
        }
        return false;
    }
    if (pf & ~(kPfAlphaPixels | kPfRGB | kPfPremult | kPfLuminance))
        return false;
    const uint32_t bits = get32(h, 88);
    if (pf & kPfLuminance) {
        if (bits != 8 && bits != 16)
            return false;
        info.type = bits == 8 ? DDS_L8 : DDS_L16;
        return true;
    }
    if (bits != 24 && bits != 32)
        return false;
    // Assembles the type from its bits: 32 bits with alpha and red at 0x00FF0000 give 0x1 | 0x2 =
    // 3, DDS_BGRA8; 24 bits without alpha in the same order give 0x80 | 0x2 = 130, DDS_BGR8.
    int type = (bits == 24 ? 0x80 : 0) | ((pf & kPfAlphaPixels) ? 0x1 : 0);
    const uint32_t r = get32(h, 92), g = get32(h, 96), b = get32(h, 100);
    if (r == 0x00FF0000 && g == 0x0000FF00 && b == 0x000000FF)
        type |= 0x2;
    else if (!(r == 0x000000FF && g == 0x0000FF00 && b == 0x00FF0000))
        return false;
    info.type = type;
    return true;
}

// Sets only the type; size, mip count and pitch stay as parseDDSHeader left them.
bool parseDDSHeaderDX10(const unsigned char e[kDDSHeaderDX10Size], DDSInfo& info)
{
    info.type = 0;
    if (get32(e, 4) != 3)
        return false;
    // Matters only for formats 74 and 77, which have separate premultiplied types.
    const bool premultiplied = (get32(e, 16) & 7) == 2;
    switch (get32(e, 0)) {
    case 2: info.type = DDS_RGBA32F; break;
    case 10: info.type = DDS_RGBA16F; break;
    case 11: info.type = DDS_RGBA16; break;
    case 28: info.type = DDS_RGBA8; break;
    case 41: info.type = DDS_R32F; break;
    case 54: info.type = DDS_R16F; break;
    case 56: info.type = DDS_L16; break;
    case 61: info.type = DDS_L8; break;
    case 71: info.type = DDS_BC1; break;
    case 74: info.type = premultiplied ? DDS_BC2_PREMULT : DDS_BC2; break;
    case 77: info.type = premultiplied ? DDS_BC3_PREMULT : DDS_BC3; break;
    case 87: info.type = DDS_BGRA8; break;
    default: return false;
    }
    return true;
}

// Bytes in one block of a compressed type, else derived from component size and channel count.
// DDS_BC1 (0x8) gives 8 and DDS_BC3 (0x708) gives 16; DDS_RGBA16F (0x51) has components of 1 << 1
// = 2 bytes, times 4 channels = 8.
unsigned getDDSElementSize(int type)
{
    if (isDDSCompressed(type))
        return (type & 0x100) ? 16 : 8;
    const unsigned component = 1u << ((type & 0x30) >> 4);
    return component * ((type & 0x4) ? 1 : 4);
}

bool isDDSCompressed(int type)
{
    return (type & 0x8) != 0;
}

// 0 means that DDS has no type for the format. It equals DDS_RGBX8, but no format maps to that
// type, so callers can test for 0.
int toDDSPixelType(SurfaceFormat format)
{
    switch (format) {
    case PF_LUM8: return DDS_L8;
    case PF_RGB8: return DDS_RGB8;
    case PF_BGR8: return DDS_BGR8;
    case PF_RGBA8: return DDS_RGBA8;
    case PF_BGRA8: return DDS_BGRA8;
    case PF_LUM16: return DDS_L16;
    case PF_RGBA16: return DDS_RGBA16;
    case PF_LUM16F: return DDS_R16F;
    case PF_RGBA16F: return DDS_RGBA16F;
    case PF_LUM32F: return DDS_R32F;
    case PF_RGBA32F: return DDS_RGBA32F;
    default: return 0;
    }
}

// Not the exact inverse of toDDSPixelType: the 24-bit types can be written but have no case here,
// and neither do the compressed ones.
SurfaceFormat fromDDSPixelType(int type)
{
    switch (type) {
    case DDS_RGBX8:
    case DDS_RGBA8: return PF_RGBA8;
    case DDS_BGRX8:
    case DDS_BGRA8: return PF_BGRA8;
    case DDS_L8: return PF_LUM8;
    case DDS_RGBA16: return PF_RGBA16;
    case DDS_L16: return PF_LUM16;
    case DDS_RGBA16F: return PF_RGBA16F;
    case DDS_R16F: return PF_LUM16F;
    case DDS_RGBA32F: return PF_RGBA32F;
    case DDS_R32F: return PF_LUM32F;
    default: return PF_UNKNOWN;
    }
}

/*
 * Checks the pixel format queries reached through krxPixelFormatHelpers(), both for chosen formats
 * and across the whole numbering. Some tests hold hand-written tables of expected answers; others
 * derive the answer from the format's own name or from rules that tie several queries together, so
 * a newly numbered format is covered there without a new row. toString supplies the failure traces
 * and also the names that the width and sRGB checks take apart, so a wrong name can surface as a
 * wrong size. The tests keep no state between them.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "krx/ComponentManager.h"
#include "krx/formats/PixelFormat.h"
#include "krx/formats/PixelFormatSizes.h"

namespace {
namespace pixelFormatTests {

const IKRXPixelFormatHelpers& pf()
{
    return *krxPixelFormatHelpers();
}

// Values past the defined range, each of which must read as the neutral unknown format.
constexpr uint32_t kUnknownValues[] = {KRX_PIXEL_FORMAT_COUNT, 255, 1000, 0xFFFFFFFFu};

// The widths a name lists, summed ("D24_UNORM_S8_UINT" 32, "CLUT_P4A4" 8, "R10G10B10A2" 32).
uint32_t sumOfNamedWidths(const std::string& name)
{
    // A width is a run of digits straight after a capital letter. "E5B9G9R9_UFLOAT" gives 5 + 9 +
    // 9 + 9 = 32, and a name without such a pair gives 0. Block-compressed names put digits to
    // other uses, so the sum means something for uncompressed formats only.
    uint32_t sum = 0;
    // Testing i + 1 < size() rather than i < size() - 1 keeps an empty name from wrapping the
    // unsigned size.
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        // The casts matter because isupper and isdigit are undefined for negative char values.
        // Requiring a capital before the digit counts "R10" once: the pair "10" starts with a
        // digit and is skipped.
        if (!std::isupper(static_cast<unsigned char>(name[i])) || !std::isdigit(static_cast<unsigned char>(name[i + 1])))
            continue;
        // stoul stops at the first character that is not a digit, so the rest of the name can be
        // passed along.
        sum += uint32_t(std::stoul(name.substr(i + 1)));
    }
    return sum;
}

TEST(PixelFormat, EveryNameReadsBackAsItsValueAndOthersReadUndefined)
{
    // Collects the names so that two values sharing one would leave the set smaller than the
    // format count.
    std::set<std::string> names;
    for (uint32_t f = 0; f < KRX_PIXEL_FORMAT_COUNT; ++f) {
        const char* name = pf().toString(f);
        SCOPED_TRACE(name);
        // For value 0 this cannot tell a match from a miss, since an unmatched name also reads as
        // 0; the literal check of "UNDEFINED" below settles that case.
        EXPECT_EQ(pf().fromString(name), f);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), KRX_PIXEL_FORMAT_COUNT);
    EXPECT_STREQ(pf().toString(0), "UNDEFINED");
    EXPECT_STREQ(pf().toString(KRX_FORMAT_CLUT_P8A8), "CLUT_P8A8");
    EXPECT_STREQ(pf().toString(KRX_FORMAT_ASTC_10x5_UNORM), "ASTC_10x5_UNORM");
    for (uint32_t unknown : kUnknownValues)
        EXPECT_STREQ(pf().toString(unknown), "The_Format_With_No_Name");
    // Matching is exact: case, blanks and the unknown name all give UNDEFINED.
    for (const char* name : {"", "r8g8b8a8_unorm", "R8G8B8A8_UNORM ", " R8G8B8A8_UNORM", "R8G8B8A8", "R8G8B8A8_UNORM_",
                             "The_Format_With_No_Name", "ASTC_10X5_UNORM", "\xC3\xA9"}) {
        SCOPED_TRACE(name);
        // The list includes a wrong-case "X" in an ASTC name and a name with bytes above 0x7F,
        // which are negative where char is signed; those must miss like the others.
        EXPECT_EQ(pf().fromString(name), 0u);
    }
}

TEST(PixelFormat, BlockInfoOfRepresentativeFormats)
{
    struct Case {
        uint32_t format;
        KRXPixelFormatBlockInfo info; // texels, bytes, width, height
    };
    // Texels must equal width times height, as in ASTC 10x5 with 50 = 10 × 5 texels in 16 bytes.
    // The sub-byte formats use a block one byte long, so R1 covers 8 × 1 texels. UNDEFINED has an
    // empty block, whereas values past the range report one texel of 4 bytes.
    const Case cases[] = {
        {KRX_FORMAT_UNDEFINED, {0, 0, 0, 0}},
        {KRX_FORMAT_R1_UNORM, {8, 1, 8, 1}},
        {KRX_FORMAT_R2_UNORM, {4, 1, 4, 1}},
        {KRX_FORMAT_R4_UNORM, {2, 1, 2, 1}},
        {KRX_FORMAT_CLUT_P4, {2, 1, 2, 1}},
        {KRX_FORMAT_CLUT_P8A8, {1, 2, 1, 1}},
        {KRX_FORMAT_R8G8B8_UNORM, {1, 3, 1, 1}},
        {KRX_FORMAT_R16G16B16_SFLOAT, {1, 6, 1, 1}},
        {KRX_FORMAT_R32G32B32_SFLOAT, {1, 12, 1, 1}},
        {KRX_FORMAT_R64G64B64_UINT, {1, 24, 1, 1}},
        {KRX_FORMAT_R64G64B64A64_SFLOAT, {1, 32, 1, 1}},
        {KRX_FORMAT_X8_D24_UNORM, {1, 4, 1, 1}},
        {KRX_FORMAT_D16_UNORM_S8_UINT, {1, 4, 1, 1}},
        {KRX_FORMAT_D32_SFLOAT_S8_UINT, {1, 8, 1, 1}},
        {KRX_FORMAT_DXBC1_RGB_UNORM, {16, 8, 4, 4}},
        {KRX_FORMAT_DXBC3_SRGB, {16, 16, 4, 4}},
        {KRX_FORMAT_DXBC4_SNORM, {16, 8, 4, 4}},
        {KRX_FORMAT_DXBC7_UNORM, {16, 16, 4, 4}},
        {KRX_FORMAT_PVRTC1_2BPP_UNORM, {32, 8, 8, 4}},
        {KRX_FORMAT_PVRTC2_2BPP_SRGB, {32, 8, 8, 4}},
        {KRX_FORMAT_PVRTC1_4BPP_SRGB, {16, 8, 4, 4}},
        {KRX_FORMAT_ETC2_R8G8B8A1_SRGB, {16, 8, 4, 4}},
        {KRX_FORMAT_ETC2_R8G8B8A8_UNORM, {16, 16, 4, 4}},
        {KRX_FORMAT_ETC2_EAC_R11_UNORM, {16, 8, 4, 4}},
        {KRX_FORMAT_ETC2_EAC_R11G11_SNORM, {16, 16, 4, 4}},
        {KRX_FORMAT_ASTC_4x4_SRGB, {16, 16, 4, 4}},
        {KRX_FORMAT_ASTC_10x5_UNORM, {50, 16, 10, 5}},
        {KRX_FORMAT_ASTC_12x10_SRGB, {120, 16, 12, 10}},
        {KRX_FORMAT_ASTC_12x12_UNORM, {144, 16, 12, 12}},
        {KRX_PIXEL_FORMAT_COUNT, {1, 4, 1, 1}},
        {0xFFFFFFFFu, {1, 4, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pf().toString(c.format));
        // No expected field is 99, so a field the call leaves unwritten fails, including those
        // that should become 0.
        KRXPixelFormatBlockInfo info{99, 99, 99, 99};
        // The call must hand back the very pointer it was given.
        EXPECT_EQ(pf().getBlockInfo(&info, c.format), &info);
        EXPECT_EQ(info.texelsPerBlock, c.info.texelsPerBlock);
        EXPECT_EQ(info.bytesPerBlock, c.info.bytesPerBlock);
        EXPECT_EQ(info.blockWidth, c.info.blockWidth);
        EXPECT_EQ(info.blockHeight, c.info.blockHeight);
        // The single-value getters have to agree with the filled structure.
        EXPECT_EQ(pf().getTexelsPerBlock(c.format), c.info.texelsPerBlock);
        EXPECT_EQ(pf().getBlockWidth(c.format), c.info.blockWidth);
        EXPECT_EQ(pf().getBlockHeight(c.format), c.info.blockHeight);
    }
}

// For every uncompressed format, bits per block = the widths its name lists × texels per block,
// except the two depth-stencil formats padded to a whole word.
TEST(PixelFormat, UncompressedBitsPerBlockFollowFromTheName)
{
    for (uint32_t f = 1; f < KRX_PIXEL_FORMAT_COUNT; ++f) {
        if (pf().isCompressedFormat(f))
            continue;
        SCOPED_TRACE(pf().toString(f));
        // The texel count matters for formats that pack several texels into a byte: R1_UNORM gives
        // 1 × 8 and CLUT_P4 gives 4 × 2, both 8 bits.
        uint32_t expected = sumOfNamedWidths(pf().toString(f)) * pf().getTexelsPerBlock(f);
        // The name adds up to 16 + 8 = 24 bits, but the block takes 32.
        if (f == KRX_FORMAT_D16_UNORM_S8_UINT)
            expected = 32;
        // Here the name adds up to 32 + 8 = 40 bits, and the block takes 64.
        if (f == KRX_FORMAT_D32_SFLOAT_S8_UINT)
            expected = 64;
        EXPECT_EQ(pf().getBitsPerBlock(f), expected);
    }
    // UNDEFINED and an unknown value differ: the first has no bits, the second the 32 bits of a
    // 4-byte texel.
    EXPECT_EQ(pf().getBitsPerBlock(KRX_FORMAT_UNDEFINED), 0u);
    for (uint32_t unknown : kUnknownValues)
        EXPECT_EQ(pf().getBitsPerBlock(unknown), 32u);
}

TEST(PixelFormat, CompressedBitsAndComponentCounts)
{
    struct Case {
        uint32_t format;
        uint32_t bits;
        uint32_t components;
    };
    // Component counts do not follow from the size: DXBC1 takes 64 bits with three components or
    // with four, and ETC2_R8G8B8A1 has four in the same 64 bits that ETC2_R8G8B8 uses for three.
    const Case cases[] = {
        {KRX_FORMAT_DXBC1_RGB_UNORM, 64, 3},       {KRX_FORMAT_DXBC1_RGBA_SRGB, 64, 4},
        {KRX_FORMAT_DXBC2_UNORM, 128, 4},          {KRX_FORMAT_DXBC4_UNORM, 64, 1},
        {KRX_FORMAT_DXBC5_SNORM, 128, 2},          {KRX_FORMAT_DXBC6H_SFLOAT, 128, 3},
        {KRX_FORMAT_DXBC7_SRGB, 128, 4},           {KRX_FORMAT_PVRTC2_4BPP_UNORM, 64, 4},
        {KRX_FORMAT_ETC2_R8G8B8_UNORM, 64, 3},     {KRX_FORMAT_ETC2_R8G8B8_SRGB, 64, 3},
        {KRX_FORMAT_ETC2_R8G8B8A1_SRGB, 64, 4},    {KRX_FORMAT_ETC2_R8G8B8A8_UNORM, 128, 4},
        {KRX_FORMAT_ETC2_EAC_R11_UNORM, 64, 1},    {KRX_FORMAT_ETC2_EAC_R11G11_SNORM, 128, 2},
        {KRX_FORMAT_ASTC_8x8_SRGB, 128, 4},
        // Uncompressed: every listed component counts, padding and shared exponent included.
        {KRX_FORMAT_UNDEFINED, 0, 0},              {KRX_FORMAT_R4G4B4X4_UNORM, 16, 4},
        {KRX_FORMAT_E5B9G9R9_UFLOAT, 32, 4},       {KRX_FORMAT_B10G11R11_UFLOAT, 32, 3},
        {KRX_FORMAT_X8_D24_UNORM, 32, 2},          {KRX_FORMAT_D24_UNORM_S8_UINT, 32, 2},
        {KRX_FORMAT_S8_UINT, 8, 1},                {KRX_FORMAT_A8_UNORM, 8, 1},
        {KRX_FORMAT_CLUT_P4A4, 8, 2},              {KRX_FORMAT_CLUT_P8, 8, 1},
        {KRX_FORMAT_CLUT_P8A8, 16, 2},             {KRX_FORMAT_R64G64B64A64_SINT, 256, 4},
        {KRX_PIXEL_FORMAT_COUNT, 32, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pf().toString(c.format));
        EXPECT_EQ(pf().getBitsPerBlock(c.format), c.bits);
        EXPECT_EQ(pf().getComponentCount(c.format), c.components);
    }
}

TEST(PixelFormat, TraitsOfRepresentativeFormats)
{
    // Columns: depth, stencil, depth-stencil, colour, compressed, palette, float, normalised,
    // signed, sRGB, integer, uniform components, decodable.
    struct Case {
        uint32_t format;
        // One '0' or '1' per column, 13 in all, in the order of the queries array below.
        const char* traits;
    };
    // R8G8B8A8_SRGB, "0001000101001", reads as colour, normalised, sRGB and decodable.
    // Depth-stencil formats combine the traits of both parts, so D32_SFLOAT_S8_UINT is float,
    // signed and integer at once. The position of an X component counts too: R4G4B4X4 is expected
    // to be uniform and X4R4G4B4 is not.
    const Case cases[] = {
        {KRX_FORMAT_UNDEFINED, "0001000000000"},
        {KRX_FORMAT_R1_UNORM, "0001000100011"},
        {KRX_FORMAT_B2G3R3_UNORM, "0001000100001"},
        {KRX_FORMAT_R4G4B4X4_UNORM, "0001000100011"},
        {KRX_FORMAT_X4R4G4B4_UNORM, "0001000100001"},
        {KRX_FORMAT_A4B4G4R4_UNORM, "0001000100011"},
        {KRX_FORMAT_R8_SRGB, "0001000101011"},
        {KRX_FORMAT_R8G8B8A8_SRGB, "0001000101001"},
        {KRX_FORMAT_B8G8R8A8_SINT, "0001000010111"},
        {KRX_FORMAT_R16_SFLOAT, "0001001010011"},
        {KRX_FORMAT_R16G16_SBFLOAT, "0001001010011"},
        {KRX_FORMAT_R32_UINT, "0001000000111"},
        {KRX_FORMAT_A2B10G10R10_SNORM, "0001000110001"},
        {KRX_FORMAT_B10G11R11_UFLOAT, "0001001000001"},
        {KRX_FORMAT_E5B9G9R9_UFLOAT, "0001001000001"},
        {KRX_FORMAT_R32G32B32A32_SFLOAT, "0001001010011"},
        {KRX_FORMAT_R64_SFLOAT, "0001001010010"},
        {KRX_FORMAT_R64G64B64A64_UINT, "0001000000110"},
        {KRX_FORMAT_D16_UNORM, "1000000100010"},
        {KRX_FORMAT_X8_D24_UNORM, "1000000100000"},
        {KRX_FORMAT_D32_SFLOAT, "1000001010010"},
        {KRX_FORMAT_S8_UINT, "0100000000110"},
        {KRX_FORMAT_D16_UNORM_S8_UINT, "0010000100100"},
        {KRX_FORMAT_D24_UNORM_S8_UINT, "0010000100100"},
        {KRX_FORMAT_D32_SFLOAT_S8_UINT, "0010001010100"},
        {KRX_FORMAT_DXBC1_RGB_SRGB, "0001100101000"},
        {KRX_FORMAT_DXBC4_SNORM, "0001100110000"},
        {KRX_FORMAT_DXBC6H_UFLOAT, "0001101000000"},
        {KRX_FORMAT_DXBC6H_SFLOAT, "0001101010000"},
        {KRX_FORMAT_PVRTC2_4BPP_SRGB, "0001100101000"},
        {KRX_FORMAT_ASTC_12x12_UNORM, "0001100100000"},
        {KRX_FORMAT_CLUT_P4, "0001010000001"},
        {KRX_FORMAT_CLUT_P8A8, "0001010000001"},
        {KRX_PIXEL_FORMAT_COUNT, "0001000000010"},
        {0xFFFFFFFFu, "0001000000010"},
    };
    using Query = uint32_t (*)(uint32_t);
    const IKRXPixelFormatHelpers& h = pf();
    // The order here defines the columns of the trait strings; moving or adding an entry means
    // editing every string above.
    const Query queries[] = {h.isDepthFormat,      h.isStencilFormat,    h.isDepthStencilFormat, h.isColorFormat,
                             h.isCompressedFormat, h.isPaletteFormat,    h.isFloatFormat,        h.isNormalizedFormat,
                             h.isSignedFormat,     h.isSRGBFormat,       h.isIntegerFormat,      h.hasUniformComponents,
                             h.canDecode};
    for (const Case& c : cases) {
        SCOPED_TRACE(h.toString(c.format));
        std::string actual;
        // A query must return exactly 0 or 1. A result of 2 would append '2' and fail the
        // comparison, even though it is just as true in a condition.
        for (Query query : queries)
            actual += char('0' + query(c.format));
        EXPECT_EQ(actual, c.traits);
    }
}

// Properties that hold over the whole numbering.
TEST(PixelFormat, ClassesPartitionTheNumbering)
{
    const IKRXPixelFormatHelpers& h = pf();
    // The bound of 300 lies beyond the defined formats, so these rules are also checked for
    // unknown values.
    for (uint32_t f = 0; f < 300; ++f) {
        SCOPED_TRACE(f);
        // The four answers add up to 1 only when a value belongs to one class, so this catches
        // both gaps and overlaps.
        const uint32_t kinds = h.isDepthFormat(f) + h.isStencilFormat(f) + h.isDepthStencilFormat(f) + h.isColorFormat(f);
        EXPECT_EQ(kinds, 1u);
        for (uint32_t flag : {h.isDepthFormat(f), h.isColorFormat(f), h.isSRGBFormat(f), h.canDecode(f),
                              h.isIntegerFormat(f), h.hasUniformComponents(f)})
            EXPECT_LE(flag, 1u);
        // Written as "not A, or B": sRGB implies normalised. The next two lines have the same
        // shape.
        EXPECT_TRUE(!h.isSRGBFormat(f) || h.isNormalizedFormat(f));
        // D32_SFLOAT_S8_UINT is the one exception, having a float depth and an integer stencil.
        EXPECT_TRUE(!(h.isFloatFormat(f) && h.isIntegerFormat(f)) || f == KRX_FORMAT_D32_SFLOAT_S8_UINT);
        EXPECT_TRUE(!(h.isCompressedFormat(f) || h.isPaletteFormat(f)) || h.isColorFormat(f));
        // Holds at the edges too: 0 = 0 × 0 for UNDEFINED and 1 = 1 × 1 for unknown values.
        EXPECT_EQ(h.getTexelsPerBlock(f), h.getBlockWidth(f) * h.getBlockHeight(f));
    }
}

// Every sRGB format has a UNORM twin of the same geometry, differing only in the sRGB trait.
TEST(PixelFormat, SrgbFormatsPairWithTheirUnormTwin)
{
    const IKRXPixelFormatHelpers& h = pf();
    uint32_t pairs = 0;
    for (uint32_t f = 0; f < KRX_PIXEL_FORMAT_COUNT; ++f) {
        const std::string name = h.toString(f);
        // The length test comes first because size() - 5 would wrap on a shorter name and compare
        // would then throw.
        if (name.size() < 5 || name.compare(name.size() - 5, 5, "_SRGB") != 0) {
            // Together with the check after the branch, this makes the "_SRGB" ending and the sRGB
            // trait equivalent.
            EXPECT_FALSE(h.isSRGBFormat(f)) << name;
            continue;
        }
        SCOPED_TRACE(name);
        EXPECT_TRUE(h.isSRGBFormat(f));
        // "R8_SRGB" loses its last 5 characters and becomes "R8_UNORM".
        const uint32_t twin = h.fromString((name.substr(0, name.size() - 5) + "_UNORM").c_str());
        // 0 means the name was not found. Stopping here avoids comparing the format with
        // UNDEFINED.
        ASSERT_NE(twin, 0u);
        ++pairs;
        EXPECT_FALSE(h.isSRGBFormat(twin));
        EXPECT_EQ(h.getBitsPerBlock(twin), h.getBitsPerBlock(f));
        EXPECT_EQ(h.getTexelsPerBlock(twin), h.getTexelsPerBlock(f));
        EXPECT_EQ(h.getComponentCount(twin), h.getComponentCount(f));
        EXPECT_EQ(h.isCompressedFormat(twin), h.isCompressedFormat(f));
        EXPECT_EQ(h.canDecode(twin), h.canDecode(f));
    }
    // Guards against a loop that finds too few names and passes for lack of work; adding or
    // removing an sRGB format changes this number.
    EXPECT_EQ(pairs, 32u); // 6 uncompressed, 5 DXBC, 4 PVRTC, 3 ETC2, 14 ASTC
}

} // namespace pixelFormatTests
} // namespace

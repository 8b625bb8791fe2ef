/*
 * Checks the pixel format helper table: its conversions to and from Vulkan, DXGI and Metal
 * numbers, its registration as a component, and the size arithmetic built on its block info. The
 * conversions are plain function pointers, so the same sweep helpers run over each API: one pair
 * counts what is mapped, another goes there and back. A result of 0 stands for "no mapping" in
 * both directions. The sweeps find gaps and asymmetries, while the tests with literal values tie
 * the numbers to the real ones, which a round trip alone cannot do.
 */
#include <gtest/gtest.h>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <map>

#include "krx/ComponentManager.h"
#include "krx/formats/PixelFormat.h"
#include "krx/formats/PixelFormatSizes.h"

namespace {
namespace pixelFormatConversionTests {

// Takes the table straight from its accessor, so the conversion and size tests do not depend on
// the module entry having registered it.
const IKRXPixelFormatHelpers& pf()
{
    return *krxPixelFormatHelpers();
}

using Conversion = uint32_t (*)(uint32_t);

// External values worth probing: everything up to 1100 and the Vulkan extension block.
std::vector<uint32_t> externalValues()
{
    std::vector<uint32_t> values;
    for (uint32_t v = 0; v < 1100; ++v)
        values.push_back(v);
    // Ten consecutive values, 1000054000 to 1000054009. Vulkan's PVRTC formats take the first
    // eight, so the two just past them are probed as well.
    for (uint32_t v = 1000054000; v < 1000054010; ++v)
        values.push_back(v);
    // The largest input a conversion can get, far outside any range a lookup table would cover.
    values.push_back(0xFFFFFFFFu);
    return values;
}

// Counts the formats that have an external value. EXPECT_EQ is usable here because it records a
// failure and carries on; an ASSERT macro would not compile in a function that returns a value.
uint32_t mappedFormats(Conversion to)
{
    uint32_t count = 0;
    for (uint32_t f = 0; f < KRX_PIXEL_FORMAT_COUNT; ++f)
        count += to(f) != 0;
    // KRX_PIXEL_FORMAT_COUNT is the first number past the valid formats, so an off-by-one bounds
    // check shows up here. Out-of-range input must give 0.
    for (uint32_t unknown : {KRX_PIXEL_FORMAT_COUNT, 0xFFFFFFFFu})
        EXPECT_EQ(to(unknown), 0u);
    return count;
}

// Counts accepted external values, not distinct formats: two values that lead to the same format
// count twice.
uint32_t mappedValues(Conversion from)
{
    uint32_t count = 0;
    for (uint32_t v : externalValues())
        count += from(v) != 0;
    return count;
}

TEST(PixelFormatConversion, NumberOfMappedFormatsAndValues)
{
    // These counts agree with the exception tables of the round-trip tests: mapped formats, less
    // the format exceptions, plus the value exceptions, gives the accepted values. Vulkan: 157 - 4
    // + 0 = 153. DXGI: 75 - 6 + 4 = 73. Metal: 114 - 3 + 7 = 118. Adding a mapping therefore means
    // updating the counts and, if it is not symmetric, the exceptions too.
    EXPECT_EQ(mappedFormats(pf().toVkFormat), 157u);
    EXPECT_EQ(mappedFormats(pf().toDXGIFormat), 75u);
    EXPECT_EQ(mappedFormats(pf().toMTLPixelFormat), 114u);
    EXPECT_EQ(mappedFormats(pf().toMTLVertexFormat), 51u);
    EXPECT_EQ(mappedValues(pf().fromVkFormat), 153u);
    EXPECT_EQ(mappedValues(pf().fromDXGIFormat), 73u);
    EXPECT_EQ(mappedValues(pf().fromMTLPixelFormat), 118u);
}

// Going there and back gives the format again, except where the table names what differs
// (two formats sharing one value, or a value that does not map back).
void expectRoundTrips(Conversion to, Conversion from, const std::map<uint32_t, uint32_t>& formatExceptions,
                      const std::map<uint32_t, uint32_t>& valueExceptions)
{
    for (uint32_t f = 0; f < KRX_PIXEL_FORMAT_COUNT; ++f) {
        if (to(f) == 0)
            continue;
        const auto exception = formatExceptions.find(f);
        // An exception gives the format expected back instead of f; 0 there means the external
        // value is not accepted on the way back.
        EXPECT_EQ(from(to(f)), exception == formatExceptions.end() ? f : exception->second) << pf().toString(f);
    }
    for (uint32_t v : externalValues()) {
        if (from(v) == 0)
            continue;
        const auto exception = valueExceptions.find(v);
        // Here an exception gives the external value expected back; 0 means that v leads to a
        // format which itself has no external value.
        EXPECT_EQ(to(from(v)), exception == valueExceptions.end() ? v : exception->second) << v;
    }
    // The loop above skips values that map to nothing, so 0 needs its own check: feeding a "no
    // mapping" result back in must not produce a real format.
    EXPECT_EQ(from(0), 0u);
}

TEST(PixelFormatConversion, VulkanIsExactlyInvertibleButForPvrtc2)
{
    // The four PVRTC2 formats convert to Vulkan but not back. The empty second table demands that
    // every accepted Vulkan value returns unchanged.
    expectRoundTrips(pf().toVkFormat, pf().fromVkFormat,
                     {{KRX_FORMAT_PVRTC2_2BPP_UNORM, 0},
                      {KRX_FORMAT_PVRTC2_4BPP_UNORM, 0},
                      {KRX_FORMAT_PVRTC2_2BPP_SRGB, 0},
                      {KRX_FORMAT_PVRTC2_4BPP_SRGB, 0}},
                     {});
    EXPECT_EQ(pf().toVkFormat(KRX_FORMAT_PVRTC2_2BPP_UNORM), 1000054002u);
    EXPECT_EQ(pf().fromVkFormat(1000054002), 0u);
}

TEST(PixelFormatConversion, DxgiChoicesWhereFormatsShareAValue)
{
    // Sharing a value makes the way back pick one format: 85 comes from both R5G6B5 and B5G6R5 and
    // returns as R5G6B5. 86 is different: B5G5R5A1 gives 86, 86 gives R5G5B5A1, and that format
    // has no DXGI value, hence the {86, 0} entry.
    expectRoundTrips(pf().toDXGIFormat, pf().fromDXGIFormat,
                     {{KRX_FORMAT_B5G6R5_UNORM, KRX_FORMAT_R5G6B5_UNORM},
                      {KRX_FORMAT_B5G5R5A1_UNORM, KRX_FORMAT_R5G5B5A1_UNORM},
                      {KRX_FORMAT_X8_D24_UNORM, KRX_FORMAT_D24_UNORM_S8_UINT},
                      {KRX_FORMAT_DXBC1_RGB_UNORM, KRX_FORMAT_DXBC1_RGBA_UNORM},
                      {KRX_FORMAT_DXBC1_RGB_SRGB, KRX_FORMAT_DXBC1_RGBA_SRGB},
                      {KRX_FORMAT_D16_UNORM_S8_UINT, 0}},
                     {{47, 45}, {65, 0}, {93, 91}, {86, 0}});
    EXPECT_EQ(pf().toDXGIFormat(KRX_FORMAT_R5G6B5_UNORM), 85u);
    EXPECT_EQ(pf().toDXGIFormat(KRX_FORMAT_B5G6R5_UNORM), 85u);
    EXPECT_EQ(pf().fromDXGIFormat(85), uint32_t(KRX_FORMAT_R5G6B5_UNORM));
    EXPECT_EQ(pf().toDXGIFormat(KRX_FORMAT_B5G5R5A1_UNORM), 86u);
    EXPECT_EQ(pf().fromDXGIFormat(86), uint32_t(KRX_FORMAT_R5G5B5A1_UNORM));
    EXPECT_EQ(pf().fromDXGIFormat(118), 0u);
}

TEST(PixelFormatConversion, MetalChoicesAndAdditions)
{
    // The value exceptions are numbers accepted on input but never produced for the format they
    // lead to. For example, 160 is read as a format that is written as 164.
    expectRoundTrips(pf().toMTLPixelFormat, pf().fromMTLPixelFormat,
                     {{KRX_FORMAT_DXBC1_RGB_UNORM, KRX_FORMAT_DXBC1_RGBA_UNORM},
                      {KRX_FORMAT_DXBC1_RGB_SRGB, KRX_FORMAT_DXBC1_RGBA_SRGB},
                      {KRX_FORMAT_X8_D24_UNORM, KRX_FORMAT_D24_UNORM_S8_UINT}},
                     {{43, 0}, {160, 164}, {161, 165}, {162, 166}, {163, 167}, {261, 260}, {262, 255}});
    EXPECT_EQ(pf().fromMTLPixelFormat(63), uint32_t(KRX_FORMAT_R16G16_UINT));
    EXPECT_EQ(pf().fromMTLPixelFormat(130), uint32_t(KRX_FORMAT_DXBC1_RGBA_UNORM));
    // The ASTC ranges skip 209 and 191.
    const std::pair<uint32_t, uint32_t> astc[] = {
        {KRX_FORMAT_ASTC_4x4_UNORM, 204}, {KRX_FORMAT_ASTC_5x5_UNORM, 206},  {KRX_FORMAT_ASTC_6x6_UNORM, 208},
        {KRX_FORMAT_ASTC_8x5_UNORM, 210}, {KRX_FORMAT_ASTC_12x12_UNORM, 218}, {KRX_FORMAT_ASTC_4x4_SRGB, 186},
        {KRX_FORMAT_ASTC_6x6_SRGB, 190},  {KRX_FORMAT_ASTC_8x5_SRGB, 192},    {KRX_FORMAT_ASTC_12x12_SRGB, 200}};
    // With the gaps, 6x6 UNORM is 208 but 8x5 is 210, so a mapping that merely counted upwards
    // would be one off from 8x5 on.
    for (const auto& [format, value] : astc) {
        EXPECT_EQ(pf().toMTLPixelFormat(format), value) << pf().toString(format);
        EXPECT_EQ(pf().fromMTLPixelFormat(value), format) << value;
    }
    // The skipped numbers must be refused, not resolved to a neighbouring format.
    EXPECT_EQ(pf().fromMTLPixelFormat(209), 0u);
    EXPECT_EQ(pf().fromMTLPixelFormat(191), 0u);
    EXPECT_EQ(pf().toMTLVertexFormat(KRX_FORMAT_R8G8B8A8_UNORM), 9u);
    EXPECT_EQ(pf().toMTLVertexFormat(KRX_FORMAT_B8G8R8A8_UNORM), 42u);
    EXPECT_EQ(pf().toMTLVertexFormat(KRX_FORMAT_R32G32B32A32_SFLOAT), 31u);
    EXPECT_EQ(pf().toMTLVertexFormat(KRX_FORMAT_R8_SRGB), 0u);
}

// Checked against the system's Vulkan header. Vulkan names packed formats from the most
// significant bit, the engine from the least: R5G6B5 here is B5G6R5_UNORM_PACK16 there.
TEST(PixelFormatConversion, VulkanValuesMatchTheVulkanHeader)
{
    const std::pair<uint32_t, VkFormat> pairs[] = {
        {KRX_FORMAT_UNDEFINED, VK_FORMAT_UNDEFINED},
        {KRX_FORMAT_G4R4_UNORM, VK_FORMAT_R4G4_UNORM_PACK8},
        {KRX_FORMAT_A4B4G4R4_UNORM, VK_FORMAT_R4G4B4A4_UNORM_PACK16},
        {KRX_FORMAT_R5G6B5_UNORM, VK_FORMAT_B5G6R5_UNORM_PACK16},
        {KRX_FORMAT_A1R5G5B5_UNORM, VK_FORMAT_B5G5R5A1_UNORM_PACK16},
        {KRX_FORMAT_B5G5R5A1_UNORM, VK_FORMAT_A1R5G5B5_UNORM_PACK16},
        {KRX_FORMAT_R8_SRGB, VK_FORMAT_R8_SRGB},
        {KRX_FORMAT_R8G8_SRGB, VK_FORMAT_R8G8_SRGB},
        {KRX_FORMAT_B8G8R8_SNORM, VK_FORMAT_B8G8R8_SNORM},
        {KRX_FORMAT_B8G8R8_UINT, VK_FORMAT_B8G8R8_UINT},
        {KRX_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM},
        {KRX_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_SRGB},
        {KRX_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_B8G8R8A8_SRGB},
        {KRX_FORMAT_R10G10B10A2_UNORM, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
        {KRX_FORMAT_B10G10R10A2_UINT, VK_FORMAT_A2R10G10B10_UINT_PACK32},
        {KRX_FORMAT_R16_SFLOAT, VK_FORMAT_R16_SFLOAT},
        {KRX_FORMAT_R16G16B16_SFLOAT, VK_FORMAT_R16G16B16_SFLOAT},
        {KRX_FORMAT_R16G16B16A16_SNORM, VK_FORMAT_R16G16B16A16_SNORM},
        {KRX_FORMAT_R32_SFLOAT, VK_FORMAT_R32_SFLOAT},
        {KRX_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT},
        {KRX_FORMAT_R64G64B64A64_SFLOAT, VK_FORMAT_R64G64B64A64_SFLOAT},
        {KRX_FORMAT_B10G11R11_UFLOAT, VK_FORMAT_B10G11R11_UFLOAT_PACK32},
        {KRX_FORMAT_E5B9G9R9_UFLOAT, VK_FORMAT_E5B9G9R9_UFLOAT_PACK32},
        {KRX_FORMAT_D16_UNORM, VK_FORMAT_D16_UNORM},
        {KRX_FORMAT_X8_D24_UNORM, VK_FORMAT_X8_D24_UNORM_PACK32},
        {KRX_FORMAT_S8_UINT, VK_FORMAT_S8_UINT},
        {KRX_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT},
        {KRX_FORMAT_DXBC1_RGB_UNORM, VK_FORMAT_BC1_RGB_UNORM_BLOCK},
        {KRX_FORMAT_DXBC1_RGBA_SRGB, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
        {KRX_FORMAT_DXBC6H_SFLOAT, VK_FORMAT_BC6H_SFLOAT_BLOCK},
        {KRX_FORMAT_DXBC7_SRGB, VK_FORMAT_BC7_SRGB_BLOCK},
        {KRX_FORMAT_PVRTC1_2BPP_UNORM, VK_FORMAT_PVRTC1_2BPP_UNORM_BLOCK_IMG},
        {KRX_FORMAT_PVRTC1_4BPP_SRGB, VK_FORMAT_PVRTC1_4BPP_SRGB_BLOCK_IMG},
        {KRX_FORMAT_ETC2_R8G8B8_UNORM, VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK},
        {KRX_FORMAT_ETC2_R8G8B8A8_SRGB, VK_FORMAT_ETC2_R8G8B8A8_SRGB_BLOCK},
        {KRX_FORMAT_ETC2_EAC_R11_UNORM, VK_FORMAT_EAC_R11_UNORM_BLOCK},
        {KRX_FORMAT_ETC2_EAC_R11G11_SNORM, VK_FORMAT_EAC_R11G11_SNORM_BLOCK},
        {KRX_FORMAT_ASTC_4x4_UNORM, VK_FORMAT_ASTC_4x4_UNORM_BLOCK},
        {KRX_FORMAT_ASTC_10x5_SRGB, VK_FORMAT_ASTC_10x5_SRGB_BLOCK},
        {KRX_FORMAT_ASTC_12x12_SRGB, VK_FORMAT_ASTC_12x12_SRGB_BLOCK},
    };
    // Both directions are compared with the header's own enumerators, since two tables sharing the
    // same wrong number would still pass a round trip.
    for (const auto& [format, vk] : pairs) {
        EXPECT_EQ(pf().toVkFormat(format), uint32_t(vk)) << pf().toString(format);
        EXPECT_EQ(pf().fromVkFormat(vk), format) << pf().toString(format);
    }
    // Kept out of the pairs because the loop also requires the way back, which PVRTC2 does not
    // have.
    EXPECT_EQ(pf().toVkFormat(KRX_FORMAT_PVRTC2_4BPP_SRGB), uint32_t(VK_FORMAT_PVRTC2_4BPP_SRGB_BLOCK_IMG));
    // Formats Vulkan has no value for.
    for (uint32_t format : {KRX_FORMAT_R1_UNORM, KRX_FORMAT_A8_UNORM, KRX_FORMAT_R16_SBFLOAT, KRX_FORMAT_G8R8_UNORM,
                            KRX_FORMAT_A2R10G10B10_UNORM, KRX_FORMAT_CLUT_P8})
        EXPECT_EQ(pf().toVkFormat(format), 0u) << pf().toString(format);
}

// Phase 0 registers the table and phase 1 withdraws it. The order matters: the table is requested
// while registered, and the test ends with the interface withdrawn from the shared manager.
TEST(PixelFormatModule, RegistersItsTableAndWithdrawsIt)
{
    const IKRXComponentManager* manager = KRXGetComponentManager();
    krxPixelFormatHelpersModuleEntry(manager, 0);
    EXPECT_EQ(manager->hasInterface("IKRXPixelFormatHelpers"), 1);
    IKRXPixelFormatHelpers* table = nullptr;
    krxRequest(manager, "IKRXPixelFormatHelpers", sizeof(IKRXPixelFormatHelpers), &table);
    // The lines below dereference the table, so a failed request has to stop the test here.
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->toString(KRX_FORMAT_D24_UNORM_S8_UINT), "D24_UNORM_S8_UINT");
    // Comparing the last slot reveals a table whose layout has shifted or been cut short.
    EXPECT_EQ(table->isIntegerFormat, pf().isIntegerFormat); // the last of the 29 slots
    // Sent while the interface is registered, so a phase wrongly treated as withdrawal would show
    // in the next check.
    krxPixelFormatHelpersModuleEntry(manager, 2); // other phases do nothing
    EXPECT_EQ(manager->hasInterface("IKRXPixelFormatHelpers"), 1);
    krxPixelFormatHelpersModuleEntry(manager, 1);
    EXPECT_EQ(manager->hasInterface("IKRXPixelFormatHelpers"), 0);
}

TEST(PixelFormatSizes, MipExtentsPitchesAndTextureSizes)
{
    KRXPixelFormatBlockInfo rgba8{}, bc1{}, astc10x5{}, undefined{};
    pf().getBlockInfo(&rgba8, KRX_FORMAT_R8G8B8A8_UNORM);
    pf().getBlockInfo(&bc1, KRX_FORMAT_DXBC1_RGB_UNORM);
    pf().getBlockInfo(&astc10x5, KRX_FORMAT_ASTC_10x5_UNORM);
    pf().getBlockInfo(&undefined, KRX_FORMAT_UNDEFINED);

    EXPECT_EQ(krxMipExtent(16, 2), 4u);
    // Halving rounds down, 5 to 2, and the next checks show that an extent never falls below 1.
    EXPECT_EQ(krxMipExtent(5, 1), 2u);
    EXPECT_EQ(krxMipExtent(1, 5), 1u);
    // A shift of 40 exceeds the width of a 32-bit integer, which is undefined in C++, so the level
    // cannot simply be used as a shift count.
    EXPECT_EQ(krxMipExtent(0x80000000u, 40), 1u);
    EXPECT_EQ(krxRowPitch(25, astc10x5), 48u);   // 3 blocks of 16 bytes
    EXPECT_EQ(krxSliceSize(48, 11, astc10x5), 144u); // 3 rows of blocks
    EXPECT_EQ(krxLevelSize(10, 10, bc1), 72u);    // 3 × 3 blocks of 8 bytes
    EXPECT_EQ(krxLevelSize(65536, 65536, rgba8), 1ull << 34); // does not wrap at 32 bits
    EXPECT_EQ(krxLevelSize(64, 64, undefined), 0u);

    struct Case {
        uint32_t type, width, height, depth, layers, levels;
        const KRXPixelFormatBlockInfo* block;
        uint64_t size;
    };
    // Level sizes are summed, then multiplied by layers, and by six faces for a cube. The first
    // case is 4x4, 2x2 and 1x1 at 4 bytes a pixel: 64 + 16 + 4 = 84. Zero levels give zero bytes.
    const Case cases[] = {
        {1, 4, 4, 1, 1, 3, &rgba8, 64 + 16 + 4},
        {1, 4, 4, 1, 2, 3, &rgba8, 2 * (64 + 16 + 4)},
        {KRX_TEXTURE_TYPE_CUBE, 4, 4, 1, 1, 3, &rgba8, 6 * (64 + 16 + 4)},
        {2, 4, 4, 4, 1, 2, &rgba8, 256 + 32},           // the depth halves too
        {1, 8, 2, 1, 1, 4, &rgba8, 64 + 16 + 8 + 4},    // the short side stays at 1
        {1, 10, 10, 1, 1, 2, &bc1, 72 + 32},            // 5 × 5 rounds up to 2 × 2 blocks
        {1, 4, 4, 1, 1, 0, &rgba8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(krxTextureSize(c.type, c.width, c.height, c.depth, c.layers, c.levels, *c.block), c.size)
            << c.type << " " << c.width << "x" << c.height << "x" << c.depth << " levels " << c.levels;

    // Zero stays 0 and exact powers are unchanged; other values round up. The last entry is the
    // largest power of two that fits in 32 bits.
    const std::pair<uint32_t, uint32_t> powers[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {1024, 1024}, {1025, 2048},
                                                    {0x80000000u, 0x80000000u}};
    for (const auto& [v, expected] : powers)
        EXPECT_EQ(krxNextPowerOfTwo(v), expected) << v;
}

} // namespace pixelFormatConversionTests
} // namespace

// Real work on Mesa's software device through the renderer: buffers and textures created with
// contents, copied and read back, staging offsets, generated mips, blits, a compute dispatch
// against the CPU and a full-screen pass against expected pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "krx/renderer/BatchDestroy.h"
#include "krx/renderer/CommandList.h"
#include "krx/formats/PixelFormat.h"
#include "krx/renderer/Readback.h"
#include "krx/renderer/Renderer.h"
#include "krx/renderer/RendererUtils.h"
#include "krx/resources/ResourceContext.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/states/StateContext.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/memory/DeviceMemoryPressure.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/submissions/SubmissionSlot.h"
#include "krx/vulkan/VulkanBackend.h"
#include "tests/krx/KrxTestEffect.h"
#include "tests/krx/vulkan/DeviceWorkFixture.h"

using namespace Zelk::KRX::Vulkan;

namespace {

// An input assembly of 16-bit indices and one stream of two-float positions.
uint32_t indexedAssembly(KRXResourceContext* c, uint32_t vertices, uint32_t indices)
{
    // Both structs reproduce the memory layout that the CreateInputAssembly operation reads
    // through a cast, so the field order and widths matter more than the names. The compiler's
    // padding is part of that layout: the count and sixteen buffer handles end at byte 84, and
    // vertexOffsets starts at 88.
    struct Attribute {
        uint32_t location, binding, format, offset, perInstance;
    };
    struct Assembly {
        uint32_t indexFormat, indexBuffer;
        uint64_t indexOffset;
        uint32_t vertexBufferCount, vertexBuffers[16];
        uint64_t vertexOffsets[16];
        uint32_t strides[16], attributeCount;
        Attribute attributes[32];
    } desc{};
    // This catches a change in the real description's size, but not a swap of two fields of equal
    // width. Anyone who reorders KRXInputAssemblyDesc has to change Assembly by hand, because the
    // cast below would still compile.
    static_assert(sizeof(Assembly) == sizeof(KRXInputAssemblyDesc));
    desc.indexFormat = 2;
    desc.indexBuffer = indices;
    desc.vertexBufferCount = 1;
    desc.vertexBuffers[0] = vertices;
    // One attribute at location 0, binding 0 and offset 0 is enough for the position shader.
    // Whatever is not assigned stays zero through desc{}, including the strides, so the draws that
    // use this assembly count on the two-float step being found without a stride given here.
    desc.attributeCount = 1;
    desc.attributes[0] = {0, 0, KRX_FORMAT_R32G32_SFLOAT, 0, 0};
    uint32_t assembly = 0;
    // Resource-context operations sit in an untyped table. The slot number picks the operation,
    // and the cast must name its exact signature because the compiler cannot check it. The
    // context's own state is kept in the same table and is passed as the first argument.
    reinterpret_cast<KRXResourceContextOps::CreateInputAssembly>(c->operations[17])(
        static_cast<KRXResourceContextState*>(c->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]),
        reinterpret_cast<KRXInputAssemblyDesc*>(&desc), &assembly);
    return assembly;
}

TEST_F(DeviceWorkLavapipeTest, BufferContentsAreUploadedCopiedFilledAndReadBack)
{
    KRX_REQUIRE_DEVICE();
    // The factor 7 is odd, so the byte pattern repeats only after 256 bytes, and a copy that lands
    // a few bytes off cannot match by accident. For example, data[0] is 1 and data[100] is 701 mod
    // 256, which is 189.
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + 1);
    KRXResourceContext* c = context();
    // A one-byte uniform buffer is aligned up, and its one byte still arrives.
    const uint8_t one = 0xAB;
    const uint32_t tiny = createBuffer(c, 0x4, 1, &one);
    const uint32_t source = createBuffer(c, 0x8, data.size(), data.data());
    // The target is created without contents. The copy fills bytes 8 to 907 and the fill bytes
    // 1000 to 1015; the rest has no defined value, so the checks below leave it alone.
    const uint32_t target = createBuffer(c, 0x8, 2000);
    KRXCommandList* l = list();
    // The second argument of record is the operation's slot in the command list and the third is
    // the sort key. Key 1 for the copy and key 2 for the fill fix their order. The returned memory
    // is the command's payload, whose size must equal the struct copied into it.
    auto* copy = record<uint8_t[64]>(l, 14, 1);
    // Two handles and seven 64-bit fields make exactly the 64 bytes recorded. The copy takes
    // source bytes 100 to 999, right up to the end of the source, and places them at 8 to 907. Its
    // destinationAfter equals the fill's before, so the two commands agree on the target's state.
    struct Copy {
        uint32_t source, destination;
        uint64_t sourceOffset, destinationOffset, sourceBefore, sourceAfter, destinationBefore, destinationAfter,
            size;
    } copyDesc{source, target, 100, 8, 0x20000, 0x20000, 0x40000, 0x20000, 900};
    std::memcpy(copy, &copyDesc, sizeof copyDesc);
    // Padding after buffer and after value brings this struct to 48 bytes, the payload size
    // recorded for operation 40. Dropping a field or packing the struct would shift what the
    // device reads.
    struct Fill {
        uint32_t buffer;
        uint64_t offset, size;
        uint32_t value;
        uint64_t before, after;
    } fillDesc{target, 1000, 16, 0x01020304, 0x20000, 0x20000};
    std::memcpy(record<uint8_t[48]>(l, 40, 2), &fillDesc, sizeof fillDesc);
    // A size of ~0ull asks for everything from the offset to the end of the buffer, which the
    // check below expects to be 2000 bytes.
    const uint32_t whole = readbackBuffer(l, target, 0, ~0ull, 0x20000);
    const uint32_t first = readbackBuffer(l, tiny, 0, 1, 0x20000);
    submit();

    const std::vector<uint8_t> bytes = result(whole);
    ASSERT_EQ(bytes.size(), 2000u);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, data.data() + 100, 900), 0);
    // The fill word is written in little-endian order, so 0x01020304 appears as 4, 3, 2, 1. Byte
    // 1000 has i % 4 equal to 0 and must be 4, and byte 1003 must be 1.
    for (int i = 1000; i < 1016; ++i)
        EXPECT_EQ(bytes[i], uint8_t(4 - (i % 4))) << i;
    EXPECT_EQ(result(first), std::vector<uint8_t>{0xAB});
    // This local hides the fixture's record<> helper for the remainder of the test, so further
    // commands have to be recorded above this point or in another scope.
    const auto* record = static_cast<KRXVkBufferRecord*>(
        backendServices().resourceTable->getLayerData(tiny, KRX_LAYERED_BUFFER, 0));
    ASSERT_NE(record, nullptr);
    // The one requested byte grows to one alignment unit. With an alignment of 64 the record's
    // size is 64, and the max keeps the expectation at 1 if a device reports zero.
    EXPECT_EQ(record->size, std::max<uint64_t>(
                                1, vulkanDevice(device)->adapter->deviceProperties().limits.minUniformBufferOffsetAlignment));

    KRXResourceContext* d = context();
    // Destroy has the same signature for different kinds of object, and the slot decides which
    // kind is meant: 7 for buffers here, and 10, 14, 16, 20 and 22 for textures, resource lists,
    // list layouts, pipelines and semaphores in other tests. A wrong slot would compile.
    op<KRXResourceContextOps::Destroy>(d, 7)(state(d), source);
    submit();
    // Once the destroying submission has been processed, the handle must no longer resolve to a
    // record, so a null lookup is the success case here.
    EXPECT_EQ(backendServices().resourceTable->getLayerData(source, KRX_LAYERED_BUFFER, 0), nullptr);
}

TEST_F(DeviceWorkLavapipeTest, BadDescriptionsAreRefusedWithOneLineEach)
{
    KRX_REQUIRE_DEVICE();
    KRXResourceContext* c = context();
    // The header has to be the first member: the buffer description holds just a pointer to it,
    // and the device reaches the fields behind it from that address. Type 3 is refused here, while
    // type 2 is accepted in the test of mapped memory further down.
    struct {
        KRXChainRecord header;
        int32_t type;
        void** addresses[8];
    } mapping{{4, nullptr}, 3, {}};
    KRXBufferDesc persistent{0x8, 0, 64, &mapping.header};
    // The three refused creations share this output. Its value is not examined, since the messages
    // counted at the end are the evidence that each was turned down.
    uint32_t refused = 0;
    op<KRXResourceContextOps::CreateBuffer>(c, 5)(state(c), &persistent, &refused);
    KRXVkInteropElement interop{{3, nullptr}, 8, 0, 0};
    KRXBufferDesc foreign{0x8, 0, 64, &interop.header};
    op<KRXResourceContextOps::CreateBuffer>(c, 5)(state(c), &foreign, &refused);
    // A 4 x 4 texture of four-byte texels needs 64 bytes, and 63 are given. The buffer case below
    // errs on the other side with 65 bytes for a 64-byte buffer, so a size that is too small and
    // one that is too large are both covered.
    std::vector<uint8_t> texels(4 * 4 * 4 - 1);
    createTexture(c, {1, 4, 4, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 1, nullptr}, texels.data(), texels.size());
    std::vector<uint8_t> bigger(65);
    KRXVkInitialData tooLarge{{0, nullptr}, bigger.data(), bigger.size(), 0x20000};
    KRXBufferDesc small{0x8, 0, 64, &tooLarge.header};
    op<KRXResourceContextOps::CreateBuffer>(c, 5)(state(c), &small, &refused);
    KRXCommandList* l = list();
    // No creation in this test returned this handle. Reading from it has to end in a message
    // during the submission, not in a read of some other buffer.
    readbackBuffer(l, 0x12345, 0, 4, 0x20000);
    submit();
    // A count of exactly one checks two things: that the refusal was reported, and that one bad
    // description does not produce the same line again at a later stage of the submission.
    for (const char* line : {"Selected persistent buffer type is not supported",
                             "Selected interop resource type is not supported", "unexpected texture data size",
                             "unexpected buffer data size", "Access to an invalid Buffer handle"})
        EXPECT_EQ(count(line), 1) << line;
}

TEST_F(DeviceWorkLavapipeTest, SparseTexturesAreRefusedAndTheirCommitsDoNothing)
{
    KRX_REQUIRE_DEVICE();
    // Lavapipe has no sparse residency: the device refuses the image before making it.
    KRXResourceContext* c = context();
    // The usage word 0x11 differs from that of the ordinary 2D textures in these tests just by bit
    // 0x10. The handle is still used below even though the image is refused.
    const uint32_t sparse = createTexture(c, {1, 256, 256, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0x11, nullptr});
    // The commit covers the whole 256 x 256 level of a texture that has no image behind it. It
    // must be dropped without taking a page, which the usage count at the end shows.
    const KRXTextureRegionRequest region{sparse, 1, 0, 0, {0, 0, 0, 256, 256, 1}};
    op<KRXResourceContextOps::UpdateTextureRegion>(c, 27)(state(c), &region);
    submit();
    EXPECT_EQ(count("Tried creating a texture of unsupported format"), 1);
    auto* usage = static_cast<KRXSparsePoolUsage*>(device->queryInterface(device->userData, KRX_SPARSE_POOL_USAGE_ID));
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(usage->count, 0u) << "no page was taken";
}

TEST_F(DeviceWorkLavapipeTest, StagingAllocationsStepThroughPooledBlocks)
{
    KRX_REQUIRE_DEVICE();
    // The test takes slots straight from the device and calls the staging functions itself, with
    // no submission around them. It therefore also has to retire and release the blocks at the
    // end, which the normal submission path would otherwise have to do.
    KRXSubmissionSlot& slot = vulkanDevice(device)->slots[7];
    KRXVkStagingAllocation a{}, b{}, dedicated{}, large{}, small{};
    // The allocations are kept apart because the assertions compare their buffers and offsets with
    // one another. The first one, a, marks the pooled block, and later requests are recognised as
    // pooled when they share its buffer.
    allocateUploadStaging(&slot, 10, 0, &a);
    allocateUploadStaging(&slot, 20, 0, &b);
    ASSERT_NE(a.mapped, nullptr);
    EXPECT_EQ(a.buffer, b.buffer);
    EXPECT_EQ(a.offset, 0u);
    // Offsets are rounded up to 16: the first request occupies bytes 0 to 9, so the second starts
    // at 16. Its reported size stays 20, the amount asked for and not the amount consumed.
    EXPECT_EQ(b.offset, 16u);
    EXPECT_EQ(b.size, 20u);
    EXPECT_EQ(static_cast<uint8_t*>(b.mapped) - static_cast<uint8_t*>(a.mapped), 16);
    // A request of exactly the threshold already gets its own buffer, and so does a 4-byte request
    // whose third argument is 1. Neither moves the pooled block's position, which is why the
    // request 16 bytes under the threshold lands at 48, the next multiple of 16 after byte 36.
    allocateUploadStaging(&slot, KRX_VK_STAGING_DEDICATED_SIZE, 0, &large);
    allocateUploadStaging(&slot, 4, 1, &dedicated);
    allocateUploadStaging(&slot, KRX_VK_STAGING_DEDICATED_SIZE - 16, 0, &small);
    EXPECT_NE(large.buffer, a.buffer);
    EXPECT_EQ(large.offset, 0u);
    EXPECT_NE(dedicated.buffer, a.buffer);
    EXPECT_EQ(dedicated.offset, 0u);
    EXPECT_EQ(small.buffer, a.buffer);
    EXPECT_EQ(small.offset, 48u);
    // Fill the block to 16 bytes short of its end: 16 more fit, 17 start a new block.
    KRXVkStagingAllocation filler{}, fits{}, next{};
    // The block is now used up to 48 plus the dedicated size minus 16. Five fillers of 4 MiB and
    // one of 4 MiB minus 48 bring that to the dedicated size plus 24 MiB minus 16. This is 16
    // bytes short of the end only while the block size equals the dedicated size plus 24 MiB, so
    // changing either constant means changing these fillers.
    for (int i = 0; i < 5; ++i)
        allocateUploadStaging(&slot, 4u << 20, 0, &filler);
    allocateUploadStaging(&slot, (4u << 20) - 48, 0, &filler);
    EXPECT_EQ(filler.buffer, a.buffer);
    // This request ends exactly at the block's last byte and must still be placed inside it. An
    // off-by-one in the space check would send it to a new block. The request after it finds the
    // block full and starts at offset 0 of another.
    allocateUploadStaging(&slot, 16, 0, &fits);
    EXPECT_EQ(fits.buffer, a.buffer);
    EXPECT_EQ(fits.offset, KRX_VK_STAGING_BLOCK_SIZE - 16);
    allocateUploadStaging(&slot, 17, 0, &next);
    EXPECT_NE(next.buffer, a.buffer);
    EXPECT_EQ(next.offset, 0u);

    // Retiring and then releasing gives the first slot's blocks back, so that a different slot can
    // take them.
    retireStagingBlocks(&slot);
    releaseSlotResources(&slot);
    KRXSubmissionSlot& other = vulkanDevice(device)->slots[8];
    KRXVkStagingAllocation reused{};
    allocateUploadStaging(&other, 64, 0, &reused);
    // Either pooled block may come back first, so both are accepted. The buffers of the two
    // dedicated allocations are deliberately not among the accepted ones.
    EXPECT_TRUE(reused.buffer == a.buffer || reused.buffer == next.buffer);
    retireStagingBlocks(&other);
    releaseSlotResources(&other);
}

struct TextureCase {
    const char* name;
    // For type 3 the layers field counts whole cubes, not faces, and the test multiplies it by six
    // where faces are needed. The sizes are those of level 0.
    uint32_t type, width, height, depth, layers, mips;
    uint32_t format, bytesPerTexel;
};

TEST_F(DeviceWorkLavapipeTest, TexturesOfEveryKindKeepTheirUploadedLevelsAndLayers)
{
    KRX_REQUIRE_DEVICE();
    // The sizes are chosen to meet the clamping of small levels. The 2D case goes 8 x 4, 4 x 2, 2
    // x 1, 1 x 1, which is 43 texels or 344 bytes. The cube case has 2 x 6 = 12 faces of 16 + 4
    // texels, or 80 bytes per face.
    const TextureCase cases[] = {
        {"1D array", 0, 16, 1, 1, 2, 3, KRX_FORMAT_R8G8B8A8_UNORM, 4},
        {"2D mips", 1, 8, 4, 1, 1, 4, KRX_FORMAT_R16G16B16A16_SFLOAT, 8},
        {"3D", 2, 4, 4, 4, 1, 1, KRX_FORMAT_R32_SFLOAT, 4},
        {"cube pair", 3, 4, 4, 1, 2, 2, KRX_FORMAT_R8G8B8A8_UNORM, 4},
    };
    for (const TextureCase& t : cases) {
        SCOPED_TRACE(t.name);
        const uint32_t layers = t.layers * (t.type == 3 ? 6 : 1);
        // Layer by layer, each layer's levels in order, every byte numbered.
        std::vector<uint8_t> data;
        // Recording where each level begins saves a second size calculation when the expected
        // bytes are looked up. The index is layer * mips + level, matching the order of the two
        // loops.
        std::vector<size_t> starts; // of (layer, level)
        for (uint32_t layer = 0; layer < layers; ++layer) {
            for (uint32_t level = 0; level < t.mips; ++level) {
                starts.push_back(data.size());
                // Each dimension is halved on its own and held at 1. At level 3 of the 8 x 4
                // texture the height would be 4 >> 3 = 0, and without the clamp the level would
                // have no bytes although the texture does have a 1 x 1 level there.
                const uint64_t bytes = uint64_t(std::max(t.width >> level, 1u)) * std::max(t.height >> level, 1u) *
                                       std::max(t.depth >> level, 1u) * t.bytesPerTexel;
                for (uint64_t i = 0; i < bytes; ++i)
                    data.push_back(uint8_t(data.size() * 13 + layer));
            }
        }
        KRXResourceContext* c = context();
        // The layer count is passed as the case gives it, without the factor six for cubes. The
        // device does that multiplication, and the checks of arraySize and layerCount below tell
        // the two numbers apart.
        const uint32_t texture = createTexture(c, {t.type, t.width, t.height, t.depth, t.layers, t.mips, 0, 1, t.format,
                                                   1, nullptr},
                                               data.data(), data.size());
        KRXCommandList* l = list();
        // The last level of the last layer is read because its position depends on the size of
        // everything before it. For the cube pair that is face 11, level 1, starting at 11 * 80 +
        // 64 = 944, so one wrong level size anywhere would show up.
        const uint32_t lastLayer = layers - 1;
        const uint32_t lastLevel = t.mips - 1;
        const uint32_t levelWidth = std::max(t.width >> lastLevel, 1u);
        const uint32_t levelHeight = std::max(t.height >> lastLevel, 1u);
        // The readback is described in full because the 3D case needs a depth, which the fixture's
        // readbackTexture helper takes no argument for. The callback stays empty, and the data is
        // fetched through the returned handle instead.
        struct {
            uint32_t texture, x, y, z, width, height, depth, layer, mip;
            uint64_t before, after;
            KRXReadbackCallback callback;
        } desc{texture, 0, 0, 0, levelWidth, levelHeight, std::max(t.depth >> lastLevel, 1u), lastLayer, lastLevel,
               0x20000, 0x20000, {}};
        const uint32_t handle = reinterpret_cast<KRXCommandReadbackFn>(l->operations[37])(recording(l), 1, &desc);
        submit();
        uint64_t rowPitch = 0;
        const std::vector<uint8_t> bytes = result(handle, &rowPitch);
        const size_t start = starts[lastLayer * t.mips + lastLevel];
        ASSERT_FALSE(bytes.empty());
        // The rows must come back tightly packed whatever row alignment was used on the way. The
        // 1D case reads a level of 16 >> 2 = 4 texels, hence a pitch of 16 bytes.
        EXPECT_EQ(rowPitch, levelWidth * t.bytesPerTexel);
        EXPECT_EQ(std::vector<uint8_t>(data.begin() + start, data.begin() + start + bytes.size()), bytes);
        const auto* record = static_cast<KRXVkTextureRecord*>(
            backendServices().resourceTable->getLayerData(texture, KRX_LAYERED_TEXTURE, 0));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->layerCount, layers);
        EXPECT_EQ(record->arraySize, t.layers);
        // The tracked layouts hold one entry for every combination of layer and level, so the cube
        // pair needs 12 * 2 = 24 entries.
        EXPECT_EQ(arrayCount(record->layouts), layers * t.mips);
    }
}

TEST_F(DeviceWorkLavapipeTest, GeneratedMipsAverageLevelZeroAndChainsAreCapped)
{
    KRX_REQUIRE_DEVICE();
    // 4 x 4 texels of two values in a checker: every generated level is their mean.
    std::vector<uint8_t> texels(4 * 4 * 4);
    // A texel is 200 where x + y is odd and 100 elsewhere, so any aligned 2 x 2 block holds two of
    // each and averages 150. The next level averages four texels of 150 and must give 150 again.
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t c = 0; c < 4; ++c)
            texels[i * 4 + c] = ((i % 4 + i / 4) % 2) ? 200 : 100;
    KRXResourceContext* c = context();
    // Eight levels are asked for, but 4 x 4 allows just three: 4, 2 and 1. The seventh field is 1
    // here to have the levels generated, and the data supplied covers level 0 alone.
    const uint32_t texture =
        createTexture(c, {1, 4, 4, 1, 1, 8, 1, 1, KRX_FORMAT_R8G8B8A8_UNORM, 1, nullptr}, texels.data(), texels.size());
    // The chain length follows the larger dimension. Halving 1000 with rounding down gives 1000,
    // 500, 250, 125, 62, 31, 15, 7, 3, 1, so the sixteen requested levels become ten.
    const uint32_t wide = createTexture(c, {1, 1000, 1, 1, 1, 16, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 1, nullptr});
    KRXCommandList* l = list();
    // Level 2 is the single texel at the end of the chain. It depends on both generation steps, so
    // a fault in level 1 would reach it too.
    const uint32_t top = readbackTexture(l, texture, 1, 1, 0, 2, 0x20000);
    submit();
    const std::vector<uint8_t> bytes = result(top);
    ASSERT_EQ(bytes.size(), 4u);
    for (uint8_t value : bytes)
        EXPECT_NEAR(value, 150, 1);
    auto levels = [&](uint32_t handle) {
        return static_cast<KRXVkTextureRecord*>(
                   backendServices().resourceTable->getLayerData(handle, KRX_LAYERED_TEXTURE, 0))
            ->mipLevels;
    };
    EXPECT_EQ(levels(texture), 3u);
    EXPECT_EQ(levels(wide), 10u);
}

TEST_F(DeviceWorkLavapipeTest, BlitsScaleAndRefuseFilteringTheFormatLacks)
{
    KRX_REQUIRE_DEVICE();
    // A single colour throughout keeps the expected result independent of the filter weights:
    // however the four source texels are combined, the scaled texel must equal the original
    // exactly.
    std::vector<uint32_t> texels(4 * 4, 0xFF336699u);
    KRXResourceContext* c = context();
    const uint32_t source =
        createTexture(c, {1, 4, 4, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 1, nullptr}, texels.data(), 64);
    const uint32_t target = createTexture(c, {1, 2, 2, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 1, nullptr}, nullptr);
    const uint32_t integer = createTexture(c, {1, 4, 4, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_UINT, 1, nullptr});
    KRXCommandList* l = list();
    struct Side {
        uint32_t texture, x, y, z, width, height, depth, baseLayer, layerCount, mip;
        uint64_t before, after;
    };
    // Two sides of 56 bytes and the filter make 116 bytes, padded to the 120 that are recorded.
    // The payload is written through a cast of the same size, so a change to either struct has to
    // be matched in the record call.
    struct Blit {
        Side source, destination;
        uint32_t filter;
    };
    *reinterpret_cast<Blit*>(record<uint8_t[120]>(l, 18, 1)) = {{source, 0, 0, 0, 4, 4, 1, 0, 1, 0, 0x20000, 0x20000},
                                                                {target, 0, 0, 0, 2, 2, 1, 0, 1, 0, 0x1, 0x20000},
                                                                1};
    *reinterpret_cast<Blit*>(record<uint8_t[120]>(l, 18, 2)) = {{integer, 0, 0, 0, 4, 4, 1, 0, 1, 0, 0x1, 0x20000},
                                                                {target, 0, 0, 0, 2, 2, 1, 0, 1, 0, 0x20000, 0x20000},
                                                                1};
    const uint32_t handle = readbackTexture(l, target, 2, 2, 0, 0, 0x20000);
    submit();
    const std::vector<uint8_t> bytes = result(handle);
    ASSERT_EQ(bytes.size(), 16u);
    // Four exact matches show that the first blit scaled the image and that the refused one, which
    // comes after it with the same target, left the target untouched.
    for (size_t i = 0; i < 4; ++i) {
        uint32_t texel = 0;
        std::memcpy(&texel, bytes.data() + 4 * i, 4);
        EXPECT_EQ(texel, 0xFF336699u) << i;
    }
    EXPECT_EQ(count("Blit source format doesn't support filtering"), 1);
}

// The pipeline description with its stages and inputs kept alive by the test.
struct PipelineParts {
    std::vector<KRXPipelineStage> stages;
    std::vector<KRXPipelineEntry16> pushRanges;
    std::vector<KRXShaderInput> inputs;
    std::vector<uint64_t> states;
    KRXPipelineWordArray stateList{};
};

TEST_F(DeviceWorkLavapipeTest, ComputeDispatchMatchesTheCpu)
{
    KRX_REQUIRE_DEVICE();
    const uint32_t elements = 1000; // not a multiple of the group size
    std::vector<uint32_t> words(elements);
    // The multiplier is odd, so i * 2654435761 modulo 2^32 differs for different i. A word that
    // ends up in the wrong place therefore cannot pass as the right one.
    for (uint32_t i = 0; i < elements; ++i)
        words[i] = i * 2654435761u;
    KRXResourceContext* c = context();
    const uint32_t buffer = createBuffer(c, 0x8, elements * 4, words.data());
    const uint32_t layout = storageLayout(c);
    const uint32_t storage = resourceList(c, layout, buffer, 0, elements * 4ull);
    // The push range lets the shader receive the 4-byte element count that dispatch passes below.
    // Stage value 0x20 is the one used for compute code throughout these tests.
    const uint32_t pipeline = computePipeline(c, "transform.comp", {{{layout, 0, 0}}}, {{{4ull, 0x20}}});

    KRXCommandList* l = list();
    // The group count is rounded up: (1000 + 63) / 64 = 16 groups cover 1024 invocations, 24 more
    // than there are elements. The element count is pushed along so that the shader can know where
    // the data ends.
    dispatch(l, 1, pipeline, (elements + 63) / 64, {storage, 0, 0}, &elements, 4);
    const uint32_t handle = readbackBuffer(l, buffer, 0, elements * 4, 0x8000 | 0x200);
    submit();

    const std::vector<uint8_t> bytes = result(handle);
    ASSERT_EQ(bytes.size(), elements * 4u);
    // The expected value is computed in 32-bit unsigned arithmetic, which wraps just as the
    // shader's does. Using a wider type here would make large words differ.
    for (uint32_t i = 0; i < elements; ++i) {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + 4 * i, 4);
        ASSERT_EQ(word, words[i] * 3u + i) << i;
    }
}

// More lists of one layout than its first descriptor pools hold: the pool grows by doubling, every
// list dispatches over its own region, released sets are taken again, and the layout's pool goes
// with the layout while lists of it still live.
TEST_F(DeviceWorkLavapipeTest, ListsOfOneLayoutGrowItsDescriptorPoolAndReuseReleasedSets)
{
    KRX_REQUIRE_DEVICE();
    // This count hides the fixture's message counter of the same name, so the test relies on
    // expectNoErrors for its messages. The number 40 is above 1 + 2 + 4 + 8 + 16 = 31, which
    // forces the sixth pool.
    constexpr uint32_t count = 40, elements = 64; // 40 sets: pools of 1, 2, 4, 8, 16 and 32
    std::vector<uint32_t> words(count * elements);
    for (uint32_t i = 0; i < words.size(); ++i)
        words[i] = i * 2654435761u;
    KRXResourceContext* c = context();
    const uint32_t buffer = createBuffer(c, 0x8, words.size() * 4, words.data());
    const uint32_t layout = storageLayout(c);
    const uint32_t pipeline = computePipeline(c, "transform.comp", {{{layout, 0, 0}}}, {{{4ull, 0x20}}});
    // The target context is a parameter because the second batch of lists has to be made in a new
    // context after the first has been submitted. List k covers 256 bytes starting at k * 256, an
    // offset that meets any storage-buffer alignment Vulkan permits.
    const auto makeLists = [&](KRXResourceContext* target) {
        std::vector<uint32_t> handles;
        for (uint32_t k = 0; k < count; ++k)
            handles.push_back(resourceList(target, layout, buffer, k * elements * 4ull, elements * 4ull));
        return handles;
    };
    // The bytes read back replace words, so a second call checks the combined effect of both
    // rounds. An ASSERT inside a lambda leaves just the lambda, so after a failure the rest of the
    // test still runs on the old contents.
    const auto dispatchAll = [&](const std::vector<uint32_t>& handles) {
        KRXCommandList* l = list();
        for (uint32_t k = 0; k < count; ++k)
            dispatch(l, k + 1, pipeline, 1, {handles[k], 0, 0}, &elements, 4);
        const uint32_t readback = readbackBuffer(l, buffer, 0, words.size() * 4, 0x8000 | 0x200);
        submit();
        const std::vector<uint8_t> bytes = result(readback);
        ASSERT_EQ(bytes.size(), words.size() * 4);
        std::memcpy(words.data(), bytes.data(), bytes.size());
    };
    std::vector<uint32_t> lists = makeLists(c);
    submit();
    KRXVulkanDevice& record = *vulkanDevice(device);
    // This reference points into the layout's own record and must not be used after the layout is
    // destroyed below. That is why the pool's handle is copied out now.
    const auto& layoutRecord = *static_cast<KRXVkResourceListLayoutRecord*>(
        backendServices().resourceTable->getLayerData(layout, KRX_LAYERED_RESOURCE_LIST_LAYOUT, 0));
    const uint32_t poolHandle = layoutRecord.pool;
    // The low 24 bits of the pool handle are the index into the record table. The same index is
    // looked up again later to see that its entry has been cleared.
    const KRXVkDescriptorPoolRecord* pool = record.descriptorPools.records[poolHandle & 0xFFFFFF];
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(arrayCount(pool->pools), 6u);
    // Sorting and looking for neighbouring duplicates shows that the forty lists own forty
    // different sets. A set handed out twice would make two lists write to the same region.
    std::vector<VkDescriptorSet> sets;
    for (uint32_t handle : lists)
        sets.push_back(static_cast<KRXVkResourceListRecord*>(
                           backendServices().resourceTable->getLayerData(handle, KRX_LAYERED_RESOURCE_LIST, 0))
                           ->set);
    std::sort(sets.begin(), sets.end());
    EXPECT_EQ(std::unique(sets.begin(), sets.end()), sets.end());

    std::vector<uint32_t> expected = words;
    const auto transform = [&] {
        // Each list sees its region as starting at element 0, so the shader adds the index within
        // the region and not within the buffer. Word 65 belongs to the second list and gains 1,
        // not 65.
        for (uint32_t i = 0; i < expected.size(); ++i)
            expected[i] = expected[i] * 3u + i % elements;
    };
    dispatchAll(lists);
    transform();
    EXPECT_EQ(words, expected);

    // Destroyed lists give their sets back once the GPU is done; new lists take them again.
    KRXResourceContext* d = context();
    for (uint32_t handle : lists)
        op<KRXResourceContextOps::Destroy>(d, 14)(state(d), handle);
    submit();
    // Just the sets that were handed out and then given back are on the free list: 40, not the 63
    // that the six pools can hold together. After the second batch is made it must be empty again,
    // with no seventh pool.
    EXPECT_EQ(arrayCount(pool->freeSets), count);
    lists = makeLists(context());
    submit();
    EXPECT_EQ(arrayCount(pool->freeSets), 0u);
    EXPECT_EQ(arrayCount(pool->pools), 6u);
    dispatchAll(lists);
    transform();
    EXPECT_EQ(words, expected);

    // The layout goes first: its pool's handle is given up, the lists' sets die with the pool,
    // and destroying the lists later returns nothing anywhere.
    KRXResourceContext* e = context();
    // From here the pointer called pool refers to a record that is going away, so the check below
    // goes through the table by handle instead of following it.
    op<KRXResourceContextOps::Destroy>(e, 16)(state(e), layout);
    submit();
    EXPECT_EQ(record.descriptorPools.records[poolHandle & 0xFFFFFF], nullptr);
    KRXResourceContext* f = context();
    // These lists outlived their layout, and the pool their sets came from is gone. Destroying
    // them must not try to return a set, and any attempt that reports an error fails the final
    // check.
    for (uint32_t handle : lists)
        op<KRXResourceContextOps::Destroy>(f, 14)(state(f), handle);
    submit();
    expectNoErrors();
}

TEST_F(DeviceWorkLavapipeTest, FullScreenPassWritesTheGradientWithAndWithoutTheViewportFlip)
{
    KRX_REQUIRE_DEVICE();
    const uint32_t width = 16, height = 8;
    for (uint32_t flipDisabled : {0u, 1u}) {
        SCOPED_TRACE(flipDisabled);
        // The setting has to be in place before this iteration makes its pipeline and records its
        // pass. It is registered again in each iteration because each has its own value, given
        // here by address with a size of 4 bytes.
        manager->registerInterface("disableVkViewportFlip", 4, &flipDisabled);
        KRXResourceContext* c = context();
        // A 32-bit float target lets the gradient be compared to within 1e-4. With eight bits per
        // channel the rounding alone would be up to about 0.002.
        const uint32_t target =
            createTexture(c, {1, width, height, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x5, nullptr});
        const uint32_t pipeline = graphicsPipeline(c, "triangle.vert", "gradient.frag");
        KRXCommandList* l = list();
        // Keys 1, 2 and 3 keep the pass start, the draw and the pass end in order. Operation 24
        // ends the render pass, and it has to come before the readback, which copies from the
        // finished target.
        beginPass(l, target, 1);
        draw(l, 2, pipeline, 3);
        record<uint32_t>(l, 24, 3);
        const uint32_t handle = readbackTexture(l, target, width, height, 0, 0, 0x20000);
        submit();

        const std::vector<uint8_t> bytes = result(handle);
        ASSERT_EQ(bytes.size(), width * height * 16u);
        expectNoErrors();
        const float* texels = reinterpret_cast<const float*>(bytes.data());
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // Clip-space y up: with the flip the image's row 0 is the top of the screen.
                const float u = (x + 0.5f) / width;
                // Both expectations use pixel centres. In row 0 of the 8 rows v is 0.5 / 8 =
                // 0.0625 without the flip and 0.9375 with it, so an image the wrong way up fails
                // in every row.
                const float v = flipDisabled ? (y + 0.5f) / height : 1.0f - (y + 0.5f) / height;
                const float* texel = texels + 4 * (y * width + x);
                EXPECT_NEAR(texel[0], u, 1e-4) << x << "," << y;
                // The shader squeezes v into a narrow band around 0.5. With the flip, row 0 gives
                // 0.9375 / 16 + 0.46875 = 0.52734375. Neighbouring rows still differ by about
                // 0.0078, far more than the tolerance.
                EXPECT_NEAR(texel[1], v / 16 + 0.46875f, 1e-4) << x << "," << y;
                EXPECT_EQ(texel[3], 1.0f);
            }
        }
    }
    // The setting is removed from the manager so that it does not outlast this test.
    manager->unregisterInterface("disableVkViewportFlip", 4);
}

TEST_F(DeviceWorkLavapipeTest, IndexedDrawsReadTheirInputAssembly)
{
    KRX_REQUIRE_DEVICE();
    const uint32_t size = 8;
    KRXResourceContext* c = context();
    const uint32_t target =
        createTexture(c, {1, size, size, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0x5, nullptr});
    // A triangle in the lower-left quarter of normalised device coordinates (y up).
    const float positions[] = {-1.0f, -1.0f, 0.0f, -1.0f, -1.0f, 0.0f, 0.9f, 0.9f};
    // The indices stop at 2, so the fourth position at (0.9, 0.9) belongs to no triangle. If it
    // were fetched, pixels far from the lower-left corner could be covered and the checks below
    // would fail.
    const uint16_t indices[] = {0, 1, 2};
    const uint32_t vertices = createBuffer(c, 0x20, sizeof positions, positions);
    const uint32_t indexBuffer = createBuffer(c, 0x10, sizeof indices, indices);
    // Two assemblies are built from identical input and the draw uses the second. This prepares
    // the last check, that equal attributes lead to one shared vertex layout on the device and not
    // to two.
    uint32_t assemblies[2] = {};
    for (uint32_t& assembly : assemblies)
        assembly = indexedAssembly(c, vertices, indexBuffer);
    const uint32_t pipeline = graphicsPipeline(c, "position.vert", "solid.frag");
    KRXCommandList* l = list();
    beginPass(l, target, 1);
    // The payload is filled by word index: 0 is the pipeline, 2 the input assembly, 3 the index
    // count and 4 the instance count. Word 1 is left as the helper returned it.
    uint32_t* indexed = pipelineCommand(l, 6, 2);
    indexed[0] = pipeline;
    indexed[2] = assemblies[1];
    indexed[3] = 3;
    indexed[4] = 1;
    record<uint32_t>(l, 24, 3);
    const uint32_t handle = readbackTexture(l, target, size, size, 0, 0, 0x20000);
    submit();

    const std::vector<uint8_t> bytes = result(handle);
    ASSERT_EQ(bytes.size(), size * size * 4u);
    // Coverage is read from alpha: the solid shader writes 255, and the pixels outside the
    // triangle are expected to hold something else after the pass begins.
    auto covered = [&](uint32_t x, uint32_t y) { return bytes[4 * (y * size + x) + 3] == 255; };
    EXPECT_TRUE(covered(0, size - 1));  // bottom-left of the image
    // Pixel (1, 6) has its centre at (-0.625, -0.625). The triangle's long edge is x + y = -1, and
    // the centre's sum of -1.25 lies inside it, though close enough to catch a triangle that is
    // drawn too small.
    EXPECT_TRUE(covered(1, size - 2));
    EXPECT_FALSE(covered(0, 0));        // top-left
    EXPECT_FALSE(covered(size - 1, size - 1));
    // The colour channels confirm that the fragment shader ran and that red and blue are not
    // exchanged: 0.25 * 255 is about 64 and 0.75 * 255 about 191.
    EXPECT_NEAR(bytes[4 * ((size - 1) * size)], 64, 1);
    EXPECT_NEAR(bytes[4 * ((size - 1) * size) + 2], 191, 1);
    const KRXVulkanDevice& record = *vulkanDevice(device);
    EXPECT_EQ(arrayCount(record.vertexLayouts), 1u); // equal attributes share one layout
}

TEST_F(DeviceWorkLavapipeTest, SemaphoresAreSignalledAndWaitedFromListsAndTheHost)
{
    KRX_REQUIRE_DEVICE();
    KRXResourceContext* c = context();
    const KRXSemaphoreDesc desc{0, nullptr};
    uint32_t semaphore = 0;
    // The semaphore is created in a submission of its own, so its handle already has a Vulkan
    // object behind it when the list below refers to it and the host signals it.
    op<KRXResourceContextOps::CreateSemaphore>(c, 21)(state(c), &desc, &semaphore);
    submit();
    // The list waits for 1 (signalled by the host), then signals 2.
    KRXCommandList* l = list();
    // This local hides the fixture's context() function, so a further resource context could not
    // be requested later in this test under that name.
    auto* context = recording(l);
    reinterpret_cast<KRXCommandSemaphoreFn>(l->operations[3])(context, 1, semaphore, 1);
    reinterpret_cast<KRXCommandSemaphoreFn>(l->operations[4])(context, 2, semaphore, 2);
    // The renderer is called directly because this submission cannot finish until the host signals
    // 1 a few lines further down. Waiting for completion at this point would block for ever. The
    // list vector is cleared by hand so that the same list is not submitted again.
    const KRXSubmissionTicket ticket = renderer->submit(0, nullptr, 1, lists.data());
    lists.clear();
    // The order matters: the host signal releases the list's wait, the list then signals 2, and
    // only then can the host's wait for 2 return. Waiting for the submission before signalling
    // would deadlock.
    device->signalSemaphore(device->userData, semaphore, 1);
    device->waitSemaphore(device->userData, semaphore, 2);
    renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
    const auto* record = static_cast<KRXVkSemaphoreRecord*>(
        backendServices().resourceTable->getLayerData(semaphore, KRX_LAYERED_SEMAPHORE, 0));
    ASSERT_NE(record, nullptr);
    uint64_t value = 0;
    const KRXVulkanDevice& vk = *vulkanDevice(device);
    // The counter is read from Vulkan itself, which shows that the engine's handle and the real
    // timeline semaphore agree on the value.
    vk.deviceTable.vkGetSemaphoreCounterValue(vk.device, record->semaphore, &value);
    EXPECT_EQ(value, 2u);
    expectNoErrors();
}

TEST_F(DeviceWorkLavapipeTest, TransitionsTrackSubresourcesAndDestructionWaitsForTheGpu)
{
    KRX_REQUIRE_DEVICE();
    KRXResourceContext* c = context();
    // A 16 x 16 texture has exactly five levels, so five is also the number of layout entries
    // checked below. With no contents supplied, the entries are expected to start at 0, which is
    // VK_IMAGE_LAYOUT_UNDEFINED.
    const uint32_t texture = createTexture(c, {1, 16, 16, 1, 1, 5, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 1, nullptr});
    submit();
    const auto* tracked = static_cast<KRXVkTextureRecord*>(
        backendServices().resourceTable->getLayerData(texture, KRX_LAYERED_TEXTURE, 0));
    ASSERT_NE(tracked, nullptr);
    // Five 32-bit fields, four bytes of padding and two 64-bit states make the 40 bytes recorded
    // for operation 22. A count of ~0u stands for all remaining levels or layers.
    struct Transition {
        uint32_t texture, baseMip, mipCount, baseLayer, layerCount;
        uint64_t before, after;
    };
    KRXCommandList* l = list();
    *reinterpret_cast<Transition*>(record<uint8_t[40]>(l, 22, 1)) = {texture, 2, 1, 0, ~0u, 0x1, 0x40000};
    submit();
    // Moving a single level makes the texture's levels disagree, so tracking has to switch from
    // the whole image to single subresources. Just entry 2 may change.
    EXPECT_EQ(tracked->perSubresource, 1u);
    // The layouts are copied because the next submission changes the tracked array in place.
    const std::vector<uint32_t> afterMip(tracked->layouts, tracked->layouts + 5);
    EXPECT_EQ(afterMip, (std::vector<uint32_t>{0, 0, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, 0}));
    l = list();
    *reinterpret_cast<Transition*>(record<uint8_t[40]>(l, 22, 1)) = {texture, 0, ~0u, 0, ~0u, 0x1, 0x4000 | 0x100};
    submit();
    // The second transition covers the whole texture while level 2 is in a different layout from
    // the other four. All five must end in the shader-read layout, whichever one they came from.
    EXPECT_EQ(std::vector<uint32_t>(tracked->layouts, tracked->layouts + 5),
              std::vector<uint32_t>(5, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));

    // The image is destroyed with the slot that destroyed it, once that slot's work is done.
    KRXResourceContext* d = context();
    op<KRXResourceContextOps::Destroy>(d, 10)(state(d), texture);
    // The submission carries a resource context and no command list, which is enough to destroy
    // something. Calling the renderer directly yields the ticket, and clearing contexts prevents
    // the same context from being submitted a second time.
    const KRXSubmissionTicket ticket = renderer->submit(1, &d, 0, nullptr);
    contexts.clear();
    // The low 32 bits of a ticket are the index of the submission slot. This is how the test finds
    // the list of deferred destructions that belongs to this submission.
    KRXSubmissionSlot& slot = vulkanDevice(device)->slots[uint32_t(ticket)];
    renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
    // Waiting for completion must also have run the deferred destruction, so the list is empty and
    // the texture's handle no longer resolves.
    EXPECT_EQ(arrayCount(slot.deferred), 0u);
    EXPECT_EQ(backendServices().resourceTable->getLayerData(texture, KRX_LAYERED_TEXTURE, 0), nullptr);
}

TEST_F(DeviceWorkLavapipeTest, CommandsForAMissingQueueEndTheLoopOnce)
{
    KRX_REQUIRE_DEVICE();
    // The second run shows that the message about the queue is given once for the device and not
    // once per submission.
    for (int run = 0; run < 2; ++run) {
        KRXCommandList* l = list();
        reinterpret_cast<KRXCommandSetTargetFn>(l->operations[2])(recording(l), 1, 1, 0); // compute queue 0
        // Ending a pass that was never begun has a message of its own. Its count of zero below
        // shows that the commands after the bad queue switch were not executed.
        record<uint32_t>(l, 24, 1);
        submit();
    }
    EXPECT_EQ(count("Invalid queue"), 1);
    EXPECT_EQ(count("Calling EndRenderPass, but no active render pass available"), 0);
}

TEST_F(DeviceWorkLavapipeTest, UpdatesWithAnUnknownKeyAreReportedOncePerKind)
{
    KRX_REQUIRE_DEVICE();
    KRXResourceContext* c = context();
    // The layout knows the keys 0x10 and 0x20. The updates below use 0x99, 0x98 and 0x97, so none
    // of them finds a binding.
    const uint32_t layout = listLayout(c, {{0x10, 7, 1, 0, 0x20}, {0x20, 0, 1, 1, 0x20}});
    const uint32_t resources = resourceList(c, layout);
    const KRXBufferBinding buffers[2] = {{0x99, 0, 0, {}}, {0x98, 0, 0, {}}};
    const KRXSamplerBinding samplers[1] = {{0x97, 0, 0}};
    const KRXResourceListUpdate update{2, 0, 1, 0, buffers, nullptr, samplers, nullptr};
    // Two unknown buffer keys and one unknown sampler key, applied twice, make six misses. The log
    // must hold just two messages, one for each kind of resource.
    for (int i = 0; i < 2; ++i)
        op<KRXResourceContextOps::UpdateResourceList>(c, 28)(state(c), resources, &update);
    submit();
    EXPECT_EQ(count("Error while updating descriptor"), 2); // buffers once, samplers once
    const auto* record = static_cast<KRXVkResourceListRecord*>(
        backendServices().resourceTable->getLayerData(resources, KRX_LAYERED_RESOURCE_LIST, 0));
    ASSERT_NE(record, nullptr);
    // Failed updates must not leave the list unusable: it still has a descriptor set, so binding
    // it later is possible.
    EXPECT_NE(record->set, VK_NULL_HANDLE); // written with the default sampler and an empty buffer
}

TEST_F(DeviceWorkLavapipeTest, PipelineLayoutsAndStagesAreCheckedBeforeAnythingIsMade)
{
    KRX_REQUIRE_DEVICE();
    KRXResourceContext* c = context();
    const uint32_t layout = storageLayout(c);
    uint64_t size = 0;
    const void* code = shader("transform.comp", 0x20, &size);
    const KRXPipelineStage stage{0x20, 0, size, code, 0, 0, {}};
    const KRXPipelineStage twoStages[2] = {stage, stage};
    const KRXPipelineStage noBlob{0x20, 0, 0, nullptr, 0, 0, {}};
    const KRXPipelineEntry16 push{{4ull, 0x20}};
    // The inputs use sets 0 and 3 and leave 1 and 2 empty. The layout must still count up to the
    // highest index, so four sets are expected. The second array claims set 2 twice, and the third
    // names set 64.
    const KRXShaderInput sparse[2] = {{{layout, 0, 0}}, {{layout, 3, 0}}};
    const KRXShaderInput conflicting[2] = {{{layout, 2, 0}}, {{layout, 2, 0}}};
    const KRXShaderInput beyond[1] = {{{layout, 64, 0}}};
    struct Case {
        const char* message; // null: created
        uint32_t stageCount;
        const KRXPipelineStage* stages;
        uint32_t inputCount;
        const KRXShaderInput* inputs;
        // This is compared just for the pipeline that is created. The refused cases carry 0 as a
        // filler.
        uint32_t setCount;
    };
    const Case cases[] = {
        {nullptr, 1, &stage, 2, sparse, 4},
        {"Compute pipeline descriptor must contains exactly one stage", 2, twoStages, 0, nullptr, 0},
        {"Conflict in PipelineDesc::shaderInputs[1], descriptor set 2 is used by another input", 1, &stage, 2,
         conflicting, 0},
        {"Shader blob is NULL", 1, &noBlob, 0, nullptr, 0},
    };
    std::vector<uint32_t> pipelines;
    for (const Case& t : cases) {
        // The cases share one push range and differ in stages and inputs alone. Each creation
        // hands out a handle at once, even when the description is refused, and the checks wait
        // until the submission has run.
        const KRXPipelineDesc desc{2, t.stageCount, t.stages, 0, nullptr, 1, &push, t.inputCount, t.inputs, nullptr};
        uint32_t pipeline = 0;
        op<KRXResourceContextOps::CreatePipelineWithChain>(c, 45)(state(c), &desc, &pipeline);
        pipelines.push_back(pipeline);
    }
    // This description is kept out of the table because its message contains a limit that depends
    // on the device and has to be put together at run time.
    const KRXPipelineDesc tooFar{2, 1, &stage, 0, nullptr, 0, nullptr, 1, beyond, nullptr};
    uint32_t unused = 0;
    op<KRXResourceContextOps::CreatePipelineWithChain>(c, 45)(state(c), &tooFar, &unused);
    submit();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(t.message ? t.message : "created");
        const auto* record = static_cast<KRXVkPipelineRecord*>(
            backendServices().resourceTable->getLayerData(pipelines[i], KRX_LAYERED_PIPELINE, 0));
        ASSERT_NE(record, nullptr);
        if (t.message) {
            EXPECT_EQ(count(t.message), 1);
            // A refused description still has a record behind its handle, but no Vulkan layout.
            // Code that meets such a pipeline must therefore look at the layout or pipeline object
            // and not just at the handle.
            EXPECT_EQ(record->layout, VK_NULL_HANDLE);
        } else {
            EXPECT_NE(record->layout, VK_NULL_HANDLE);
            EXPECT_EQ(record->setCount, t.setCount);
            EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
        }
    }
    // The limit is the smaller of the device's value and 8. On a device that allows 32 bound sets
    // the message ends in "(8)", while a device that allows 4 gives "(4)".
    const uint32_t limit = std::min(vulkanDevice(device)->adapter->deviceProperties().limits.maxBoundDescriptorSets, 8u);
    if (limit <= 64) {
        EXPECT_EQ(count("Descriptor set index 64 exceeds the maximum descriptor set count (" + std::to_string(limit) +
                        ")"),
                  1);
    }
}

TEST_F(DeviceWorkLavapipeTest, StageSpecialisationConstantsReachTheShader)
{
    KRX_REQUIRE_DEVICE();
    const uint32_t elements = 64;
    KRXResourceContext* c = context();
    // The output starts as zeros, a value neither pipeline is expected to write, so a dispatch
    // that did nothing cannot pass.
    const std::vector<uint32_t> zeros(elements * 2);
    const uint32_t buffer = createBuffer(c, 0x8, elements * 8, zeros.data());
    const uint32_t layout = storageLayout(c);
    KRXCommandList* l = list();
    for (uint32_t i = 0; i < 2; ++i) {
        // The first pipeline leaves constant 3 at its default, the second gives it 1.
        const uint32_t pipeline = computePipeline(c, "specialized.comp", {{{layout, 0, 0}}}, {}, i ? 1ull << 3 : 0,
                                                  i ? 1ull << 3 : 0);
        // Each pipeline writes its own half: the first covers bytes 0 to 255 and the second bytes
        // 256 to 511. Both results can then be read back together and told apart by position.
        dispatch(l, 1 + i, pipeline, 1, {resourceList(c, layout, buffer, elements * 4ull * i, elements * 4ull), 0, 0});
    }
    const uint32_t handle = readbackBuffer(l, buffer, 0, elements * 8, 0x8000 | 0x200);
    submit();
    const std::vector<uint8_t> bytes = result(handle);
    ASSERT_EQ(bytes.size(), elements * 8u);
    std::vector<uint32_t> words(elements * 2);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    // The default gives 2 and the specialised constant gives 1. A device that ignored the constant
    // would fill both halves with 2.
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + elements), std::vector<uint32_t>(elements, 2u));
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + elements, words.end()), std::vector<uint32_t>(elements, 1u));
}

TEST_F(DeviceWorkLavapipeTest, RenderStateSetsOfDrawsMakeSeparatePipelines)
{
    KRX_REQUIRE_DEVICE();
    KRXResourceContext* c = context();
    const uint32_t target = createTexture(c, {1, 4, 4, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0x5, nullptr});
    const uint32_t pipeline = graphicsPipeline(c, "triangle.vert", "solid.frag");
    // Two render-state sets of the renderer: front-face culling, then no culling.
    const uint64_t front[1] = {4 | 1ull << 32};
    // A state word keeps the state's number in the low 32 bits and its value in the high 32 bits.
    // The word 4 | 1ull << 32 sets state 4 to 1, and a plain 4 sets the same state to 0.
    const uint64_t none[1] = {4};
    const KRXResourceLayoutDesc sets[2] = {{1, front}, {1, none}};
    // Despite its name, this call also registers sets of render states. The returned handles go to
    // draw as its last argument and override the state for that draw.
    const uint32_t culling = renderer->getOrCreateResourceLayout(&sets[0]);
    const uint32_t open = renderer->getOrCreateResourceLayout(&sets[1]);
    KRXCommandList* l = list();
    beginPass(l, target, 1);
    // The third draw returns to the first set. It has to find the variant that is already there,
    // so three draws must end with two pipelines.
    for (uint32_t set : {culling, open, culling})
        draw(l, 2, pipeline, 3, set);
    record<uint32_t>(l, 24, 3);
    submit();
    const auto* tracked = static_cast<KRXVkPipelineRecord*>(
        backendServices().resourceTable->getLayerData(pipeline, KRX_LAYERED_PIPELINE, 0));
    ASSERT_NE(tracked, nullptr);
    std::vector<VkPipeline> variants;
    const KRXVulkanDevice& vulkan = *vulkanDevice(device);
    // The device keeps the variants of different pipelines in one array. They are matched by the
    // record's id, not by the handle the test holds.
    for (uint32_t i = 0; i < arrayCount(vulkan.pipelines); ++i)
        if (vulkan.pipelines[i].pipelineId == tracked->id)
            variants.push_back(vulkan.pipelines[i].pipeline);
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_NE(variants[0], variants[1]);
}

TEST_F(DeviceWorkLavapipeTest, ImmediateUploadsTextureCopiesAndResolvesRun)
{
    KRX_REQUIRE_DEVICE();
    KRXResourceContext* c = context();
    const KRXTextureDesc plain{1, 4, 4, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0x1, nullptr};
    const uint32_t uploaded = createTexture(c, plain);
    const uint32_t copied = createTexture(c, plain);
    const uint32_t resolved = createTexture(c, {1, 4, 4, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0x4, nullptr});
    const uint32_t multisampled =
        createTexture(c, {1, 4, 4, 1, 1, 1, 0, 4, KRX_FORMAT_R8G8B8A8_UNORM, 0x4, nullptr});
    uint64_t allocation = 0;
    // The returned address is staging memory for 64 bytes aligned to 16, and the texels must be
    // written before the submission that copies them. The allocation value is the link that the
    // upload command uses to find this memory again.
    auto* texels = static_cast<uint32_t*>(
        op<KRXResourceContextOps::AllocateUpload>(c, 3)(state(c), 64, 16, &allocation));
    ASSERT_NE(texels, nullptr);
    // The largest texel index, 15, gives 0x0F1E2D, so the products stay below the alpha byte and
    // the 0xFF there remains intact.
    for (uint32_t i = 0; i < 16; ++i)
        texels[i] = 0xFF000000u | i * 0x010203u;

    KRXCommandList* l = list();
    // The row pitch of 16 is four texels of four bytes. The two reserved words carry the pair of
    // states that the other commands call before and after, so they must not be treated as spare.
    KRXTextureDataRecord upload{};
    upload.texture = uploaded;
    std::memcpy(upload.region, (const uint32_t[6]){0, 0, 0, 4, 4, 1}, sizeof upload.region);
    upload.rowPitch = 16;
    upload.reserved[0] = 0x1;
    upload.reserved[1] = 0x20000;
    upload.size = 64;
    upload.allocation = allocation;
    upload.zero[1] = 64;
    *record<KRXTextureDataRecord>(l, 13, 1) = upload;
    // The states come in a different order from the buffer copy: both before values, then both
    // after values. With 13 words at the end the struct has 92 bytes, padded to the 96 that are
    // recorded.
    struct CopyTexture {
        uint32_t source, destination;
        uint64_t sourceBefore, destinationBefore, sourceAfter, destinationAfter;
        uint32_t fields[13]; // offsets, layers, mips, extent
    } copy{uploaded, copied, 0x20000, 0x1, 0x20000, 0x20000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 1}};
    std::memcpy(record<uint8_t[96]>(l, 15, 2), &copy, sizeof copy);
    // Six words, two states and four floats make the 56 bytes of this command. The clear gives the
    // multisampled image known contents without a render pass, and it must come before the
    // resolve.
    struct Clear {
        uint32_t texture, baseMip, mipCount, baseLayer, layerCount, aspect;
        uint64_t before, after;
        float value[4];
    } clear{multisampled, 0, 1, 0, 1, 1, 0x1, 0x20000, {1.0f, 0.5f, 0.0f, 1.0f}};
    std::memcpy(record<uint8_t[56]>(l, 20, 3), &clear, sizeof clear);
    struct Side {
        uint32_t texture, layer, mip;
        uint64_t before, after;
    };
    // The first side is the multisampled source, whose before state matches what the clear left
    // behind. The second is the single-sampled destination.
    const Side sides[2] = {{multisampled, 0, 0, 0x20000, 0x20000}, {resolved, 0, 0, 0x1, 0x20000}};
    std::memcpy(record<uint8_t[64]>(l, 19, 4), sides, sizeof sides);
    const uint32_t copyBack = readbackTexture(l, copied, 4, 4, 0, 0, 0x20000);
    const uint32_t resolveBack = readbackTexture(l, resolved, 4, 4, 0, 0, 0x20000);
    submit();

    const std::vector<uint8_t> copyBytes = result(copyBack);
    ASSERT_EQ(copyBytes.size(), 64u);
    std::vector<uint32_t> words(16);
    std::memcpy(words.data(), copyBytes.data(), 64);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(words[i], 0xFF000000u | i * 0x010203u) << i;
    const std::vector<uint8_t> resolveBytes = result(resolveBack);
    ASSERT_EQ(resolveBytes.size(), 64u);
    EXPECT_EQ(resolveBytes[0], 255);
    // The value 0.5 * 255 = 127.5 may be rounded either way, so green gets a tolerance of 1. Red
    // and blue are exact at both ends of the range.
    EXPECT_NEAR(resolveBytes[1], 128, 1);
    EXPECT_EQ(resolveBytes[2], 0);
    expectNoErrors();
}

// Draws of one pipeline in one pass: the second draw's vertex buffer differs and must be bound,
// the third repeats the first's bindings, which are bound again because they changed in between.
TEST_F(DeviceWorkLavapipeTest, DrawsOfOnePipelineBindEveryBufferThatChanged)
{
    KRX_REQUIRE_DEVICE();
    const uint32_t size = 8;
    KRXResourceContext* c = context();
    const uint32_t targets[2] = {createTexture(c, {1, size, size, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0x5, nullptr}),
                                 createTexture(c, {1, size, size, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0x5, nullptr})};
    // Triangles in the lower-left and the upper-right corner (y up).
    const float lowerLeft[] = {-1.0f, -1.0f, -0.5f, -1.0f, -1.0f, -0.5f};
    const float upperRight[] = {1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.5f};
    const uint16_t indices[] = {0, 1, 2};
    const uint32_t indexBuffer = createBuffer(c, 0x10, sizeof indices, indices);
    // The assemblies share the index buffer and differ just in their vertex buffer. A device that
    // compared the index buffer alone would wrongly take the second draw's bindings as unchanged.
    const uint32_t assemblies[2] = {indexedAssembly(c, createBuffer(c, 0x20, sizeof lowerLeft, lowerLeft), indexBuffer),
                                    indexedAssembly(c, createBuffer(c, 0x20, sizeof upperRight, upperRight), indexBuffer)};
    const uint32_t pipeline = graphicsPipeline(c, "position.vert", "solid.frag");
    KRXCommandList* l = list();
    // One key runs through both passes so that their commands cannot mix when they are sorted. The
    // first pass uses keys 1 to 5 and the second 6 to 8.
    uint64_t key = 1;
    // Target 0: lower-left, upper-right, lower-left again; target 1: the lower-left only.
    for (uint32_t t = 0; t < 2; ++t) {
        beginPass(l, targets[t], key++);
        // The second target serves as the reference: it gets one lower-left draw in a fresh pass,
        // with nothing bound earlier in that pass.
        for (uint32_t a : t ? std::vector<uint32_t>{0} : std::vector<uint32_t>{0, 1, 0}) {
            uint32_t* indexed = pipelineCommand(l, 6, key++);
            indexed[0] = pipeline;
            indexed[2] = assemblies[a];
            indexed[3] = 3;
            indexed[4] = 1;
        }
        record<uint32_t>(l, 24, key++);
    }
    const uint32_t handles[2] = {readbackTexture(l, targets[0], size, size, 0, 0, 0x20000),
                                 readbackTexture(l, targets[1], size, size, 0, 0, 0x20000)};
    submit();

    const std::vector<uint8_t> both = result(handles[0]), one = result(handles[1]);
    ASSERT_EQ(both.size(), size * size * 4u);
    ASSERT_EQ(one.size(), size * size * 4u);
    auto covered = [&](const std::vector<uint8_t>& bytes, uint32_t x, uint32_t y) {
        return bytes[4 * (y * size + x) + 3] == 255;
    };
    EXPECT_TRUE(covered(both, 0, size - 1)); // bottom-left
    // This pixel is covered only if the second draw really switched to the other vertex buffer.
    // The same pixel in the reference image must stay uncovered.
    EXPECT_TRUE(covered(both, size - 1, 0)); // top-right
    EXPECT_FALSE(covered(both, size - 1, size - 1));
    EXPECT_TRUE(covered(one, 0, size - 1));
    EXPECT_FALSE(covered(one, size - 1, 0));
    // Outside the upper-right triangle both images hold the same pixels.
    for (uint32_t y = 2; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            EXPECT_EQ(std::memcmp(&both[4 * (y * size + x)], &one[4 * (y * size + x)], 4), 0) << x << "," << y;
    expectNoErrors();
}

TEST_F(DeviceWorkLavapipeTest, ConstantBuffersAreBoundWithDynamicOffsetsAndInputCountsChecked)
{
    KRX_REQUIRE_DEVICE();
    const uint32_t elements = 64;
    const uint32_t alignment =
        uint32_t(vulkanDevice(device)->adapter->deviceProperties().limits.minUniformBufferOffsetAlignment);
    KRXResourceContext* c = context();
    // The buffer holds two ranges, each one alignment unit long, with one constant at the start of
    // each. With an alignment of 64 that is 32 words, with the 7 at index 0 and the 9 at index 16.
    std::vector<uint32_t> constants(2 * alignment / 4);
    constants[0] = 7;
    constants[alignment / 4] = 9;
    const uint32_t constantBuffer = createBuffer(c, 0x4, constants.size() * 4, constants.data());
    const std::vector<uint32_t> zeros(elements * 2);
    const uint32_t output = createBuffer(c, 0x8, elements * 8, zeros.data());
    const uint32_t layout = storageLayout(c);
    const uint32_t lists[2] = {resourceList(c, layout, output, 0, elements * 4ull),
                               resourceList(c, layout, output, elements * 4ull, elements * 4ull)};
    // The second input names no list layout, just set 1 and a size of 16 bytes. That makes it a
    // constant buffer bound directly, without a resource list.
    const uint32_t pipeline = computePipeline(c, "constant.comp", {{{layout, 0, 0}}, {{0, 1, 16}}});
    KRXCommandList* l = list();
    // The words come in groups of three, one group per shader input: a resource list first, then
    // the constant buffer with its byte offset. The two dispatches differ in region and offset, so
    // the outputs show which offset was used.
    dispatch(l, 1, pipeline, 1, {lists[0], 0, 0, 0, constantBuffer, 0});
    dispatch(l, 2, pipeline, 1, {lists[1], 0, 0, 0, constantBuffer, alignment});
    dispatch(l, 3, pipeline, 1, {lists[1], 0, 0}); // one input short: refused, the second region keeps 9
    const uint32_t handle = readbackBuffer(l, output, 0, elements * 8, 0x8000 | 0x200);
    submit();
    const std::vector<uint8_t> bytes = result(handle);
    ASSERT_EQ(bytes.size(), elements * 8u);
    std::vector<uint32_t> words(elements * 2);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + elements), std::vector<uint32_t>(elements, 7u));
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + elements, words.end()), std::vector<uint32_t>(elements, 9u));
    int refusals = 0;
    // The message is searched for a part of its text, so any words around the two counts do not
    // matter. Each match adds 1 to the sum.
    for (const auto& message : sink.messages)
        refusals += message.text.find("expected shader input count: 2, provided shader inputs: 1") != std::string::npos;
    EXPECT_EQ(refusals, 1);
    const auto* record = static_cast<KRXVkBufferRecord*>(
        backendServices().resourceTable->getLayerData(constantBuffer, KRX_LAYERED_BUFFER, 0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->constantBufferSets.count, 1u); // one set per range, bound at two offsets
}

// An update element followed by the next node, as resource-list updates by lists take them.
template <typename Element>
struct UpdateNode {
    Element element;
    // The link follows the element, so a pointer to the node is also a pointer to its element.
    // Changing the order of the two members would break the reading of these lists.
    const void* next;
};

TEST_F(DeviceWorkLavapipeTest, ShadersReadTexturesAndTexelBuffersBoundByListUpdates)
{
    KRX_REQUIRE_DEVICE();
    KRXResourceContext* c = context();
    std::vector<uint32_t> texels(16), words(16);
    // The channels run in different directions: for i = 1 the texel is 0xFF10EF01, with red 1,
    // green 239 and blue 16. Swapped channels or shifted texels would be noticed. At i = 15 green
    // is still 15, so it does not wrap.
    for (uint32_t i = 0; i < 16; ++i) {
        texels[i] = 0xFF000000u | (i * 16) << 16 | (255 - i * 16) << 8 | i;
        words[i] = 1000 + i * i;
    }
    // The last argument is the state the texture is left in after its upload, and the image
    // binding below states the same value.
    const uint32_t texture = createTexture(c, {1, 4, 4, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0x1, nullptr},
                                           texels.data(), 64, 0x4000 | 0x200);
    const uint32_t texelBuffer = createBuffer(c, 0x1, 64, words.data());
    const std::vector<uint8_t> zeros(320);
    // The shader's output has two parts: sixteen four-float colours in the first 256 bytes, then
    // the sixteen integers read from the texel buffer in the remaining 64.
    const uint32_t results = createBuffer(c, 0x8, 320, zeros.data());
    // Three bindings have the keys 1, 2 and 3 at the binding numbers 0, 1 and 2. The updates below
    // address them by key. The sampler uses key 1 as well, the same as the image.
    const uint32_t layout = listLayout(c, {{1, 1, 1, 0, 0x20}, {2, 4, 1, 1, 0x20}, {3, 7, 1, 2, 0x20}});
    const uint32_t resources = resourceList(c, layout);
    const UpdateNode<KRXTextureBinding> image{{1, 0, texture, {0, 1, 0, 0, 1, 0, 1}, 0x4000 | 0x200}, nullptr};
    const UpdateNode<KRXBufferBinding> storage{{3, 0, results, {0, 320, 0, 0}}, nullptr};
    // The texel buffer's node links to the storage node, so one list head delivers both buffer
    // updates. The storage node must be defined first for its address to be available.
    const UpdateNode<KRXBufferBinding> texelView{{2, 0, texelBuffer, {0, 64, 0, KRX_FORMAT_R32_UINT}}, &storage};
    const UpdateNode<KRXSamplerBinding> sampler{{1, 0, 0}, nullptr}; // empty: the default sampler
    // The position of a head decides how its list is read: textures, then buffers, then samplers.
    // The nodes have to stay alive until the call below has read them.
    const void* heads[4] = {&image, &texelView, &sampler, nullptr};
    KRXResourceListFromLists update;
    std::memcpy(update.bytes, heads, sizeof heads);
    op<KRXResourceContextOps::UpdateResourceListFromLists>(c, 29)(state(c), resources, &update);
    const uint32_t pipeline = computePipeline(c, "sample.comp", {{{layout, 0, 0}}});
    KRXCommandList* l = list();
    dispatch(l, 1, pipeline, 1, {resources, 0, 0});
    const uint32_t handle = readbackBuffer(l, results, 0, 320, 0x8000 | 0x200);
    submit();

    const std::vector<uint8_t> bytes = result(handle);
    ASSERT_EQ(bytes.size(), 320u);
    std::vector<float> colours(64);
    std::vector<uint32_t> read(16);
    std::memcpy(colours.data(), bytes.data(), 256);
    std::memcpy(read.data(), bytes.data() + 256, 64);
    EXPECT_EQ(read, words);
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(colours[4 * i + channel] * 255.0f, float(texels[i] >> (8 * channel) & 0xFF), 0.01f)
                << i << "," << channel;
    expectNoErrors();
}

TEST_F(DeviceWorkLavapipeTest, InitialContentsComeFromStridedRowsUploadBuffersAndMappedMemory)
{
    KRX_REQUIRE_DEVICE();
    KRXResourceContext* c = context();
    // Strided rows: the left half of an 8 x 4 source image, 32 bytes apart.
    std::vector<uint32_t> source(8 * 4);
    // Each source texel holds its own index, so a wrong stride is easy to recognise: row 1 of the
    // texture must begin with source[8], not with source[4].
    for (uint32_t i = 0; i < source.size(); ++i)
        source[i] = 0xA0000000u + i;
    KRXVkStridedInitialData strided{{1, nullptr}, reinterpret_cast<const uint8_t*>(source.data()), 0, 4, 16, 32,
                                    0x20000};
    // This description is used again for the upload texture. The pointer to the strided data has
    // to be removed before then, or it would apply to the second texture as well.
    KRXTextureDesc desc{1, 4, 4, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0x1, &strided.header};
    uint32_t rows = 0;
    op<KRXResourceContextOps::CreateTexture>(c, 8)(state(c), &desc, &rows);
    // The front end's upload texture: its contents are written where the creation answers.
    desc.chain = nullptr;
    uint32_t uploaded = 0;
    // The third parameter has a pointer type but carries the state value 0x20000, not an address.
    // The function answers with the memory to write to, and the texels have to be in place before
    // the submission.
    auto* texels = static_cast<uint32_t*>(op<KRXResourceContextOps::CreateUploadTexture>(c, 9)(
        state(c), &desc, reinterpret_cast<void*>(uintptr_t(0x20000)), &uploaded));
    ASSERT_NE(texels, nullptr);
    for (uint32_t i = 0; i < 16; ++i)
        texels[i] = 0xB0000000u + i;
    // A buffer mapped for reading back: a fill shows through the mapped address.
    void* mapped = nullptr;
    // The device is given the address of the local pointer and fills it in. The local therefore
    // has to stay alive until the submission is over, and its value is examined only afterwards.
    struct {
        KRXChainRecord header;
        int32_t type;
        void** addresses[8];
    } mapping{{4, nullptr}, 2, {&mapped}};
    const KRXBufferDesc mappedDesc{0x8, 0, 64, &mapping.header};
    uint32_t buffer = 0;
    op<KRXResourceContextOps::CreateBuffer>(c, 5)(state(c), &mappedDesc, &buffer);
    KRXCommandList* l = list();
    struct Fill {
        uint32_t buffer;
        uint64_t offset, size;
        uint32_t value;
        uint64_t before, after;
    } fill{buffer, 0, 64, 0x5A5A5A5A, 0x1, 0x80000000u};
    std::memcpy(record<uint8_t[48]>(l, 40, 1), &fill, sizeof fill);
    const uint32_t rowsBack = readbackTexture(l, rows, 4, 4, 0, 0, 0x20000);
    const uint32_t uploadBack = readbackTexture(l, uploaded, 4, 4, 0, 0, 0x20000);
    submit();

    std::vector<uint32_t> words(16);
    const std::vector<uint8_t> rowBytes = result(rowsBack);
    ASSERT_EQ(rowBytes.size(), 64u);
    std::memcpy(words.data(), rowBytes.data(), 64);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(words[y * 4 + x], source[y * 8 + x]) << x << "," << y;
    const std::vector<uint8_t> uploadBytes = result(uploadBack);
    ASSERT_EQ(uploadBytes.size(), 64u);
    std::memcpy(words.data(), uploadBytes.data(), 64);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(words[i], 0xB0000000u + i) << i;
    // The filled bytes are read straight through the mapped address, with no readback command. The
    // fill value repeats one byte, so the byte order does not matter here.
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(mapped), static_cast<uint8_t*>(mapped) + 64),
              std::vector<uint8_t>(64, 0x5A));
    expectNoErrors();
}

TEST_F(DeviceWorkLavapipeTest, RendererUtilitiesCreateRealPipelinesInOneBatch)
{
    KRX_REQUIRE_DEVICE();
    // The second argument 0 starts the module and 1 at the end of the test stops it. The interface
    // can be requested only after the start.
    krxRendererUtilsModuleEntry(manager, 0);
    IKRXRendererUtils* utilities = nullptr;
    krxRequest(manager, "IKRXRendererUtils", sizeof(IKRXRendererUtils), &utilities);
    KRXResourceContext* c = context();
    const uint32_t layout = storageLayout(c);
    // The list layout must exist on the device before the pipelines are made, because the utility
    // below creates them outside this test's own submissions.
    submit();
    uint64_t size = 0;
    const void* code = shader("transform.comp", 0x20, &size);
    const KRXPipelineStage stage{0x20, 0, size, code, 0, 0, {}};
    const KRXPipelineEntry16 push{{4ull, 0x20}};
    const KRXShaderInput input{{layout, 0, 0}};
    const KRXPipelineDesc descs[2] = {{2, 1, &stage, 0, nullptr, 1, &push, 1, &input, nullptr},
                                      {2, 1, &stage, 0, nullptr, 1, &push, 1, &input, nullptr}};
    uint32_t handles[2] = {};
    // The pipelines are examined without a submission in between, so they must be complete when
    // the call returns. The two equal descriptions still give two handles, and each is checked for
    // itself.
    EXPECT_EQ(utilities->createPipelines(2, descs, 0, handles), 0);
    for (uint32_t handle : handles) {
        const auto* record = static_cast<KRXVkPipelineRecord*>(
            backendServices().resourceTable->getLayerData(handle, KRX_LAYERED_PIPELINE, 0));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->valid, 1u);
        EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
    }
    expectNoErrors();
    KRXResourceContext* d = context();
    // The pipelines were made by the utility, yet they are ordinary handles that a resource
    // context can destroy. This is done before the module is stopped.
    for (uint32_t handle : handles)
        op<KRXResourceContextOps::Destroy>(d, 20)(state(d), handle);
    submit();
    krxRendererUtilsModuleEntry(manager, 1);
}

TEST_F(DeviceWorkLavapipeTest, UnregisteringWithWorkInFlightWaitsForItAndReleasesEverything)
{
    KRX_REQUIRE_DEVICE();
    // With 65536 elements each dispatch has 1024 groups. Four submissions in a row are meant to
    // leave work running when the device is unregistered.
    const uint32_t elements = 1 << 16;
    const std::vector<uint32_t> zeros(elements);
    std::vector<KRXSubmissionTicket> tickets;
    KRXResourceContext* c = context();
    const uint32_t buffer = createBuffer(c, 0x8, elements * 4, zeros.data());
    const uint32_t layout = storageLayout(c);
    const uint32_t storage = resourceList(c, layout, buffer, 0, elements * 4ull);
    const uint32_t pipeline = computePipeline(c, "transform.comp", {{{layout, 0, 0}}}, {{{4ull, 0x20}}});
    for (int i = 0; i < 4; ++i) {
        KRXCommandList* l = list();
        dispatch(l, 1, pipeline, elements / 64, {storage, 0, 0}, &elements, 4);
        // Just the first round has a resource context to submit, which creates the objects. Later
        // rounds submit a list alone. The renderer is called directly so that the test keeps the
        // tickets and does not wait between rounds.
        tickets.push_back(renderer->submit(uint32_t(contexts.size()), contexts.data(), 1, lists.data()));
        contexts.clear();
        lists.clear();
    }
    // The handles stay alive: the device releases what they hold when it leaves the renderer.
    renderer->unregisterDevice(0);
    // Nothing has waited for these tickets explicitly. If any is still incomplete here,
    // unregistering returned while the GPU could still be using the device's objects.
    for (KRXSubmissionTicket ticket : tickets)
        EXPECT_EQ(renderer->getSubmissionState(ticket), KRX_SUBMISSION_COMPLETE);
    EXPECT_EQ(vulkanDevice(device)->rendererSlot, KRX_VK_NO_RENDERER_SLOT);
    backend->destroyDevices(1, &device); // already unregistered
    // The device has been destroyed by the test itself, so the pointer is cleared to keep the
    // fixture from destroying it a second time.
    device = nullptr;
}

TEST_F(DeviceWorkLavapipeTest, MultisampledPassesResolveAndDepthTargetsKeepTheirClear)
{
    KRX_REQUIRE_DEVICE();
    const uint32_t size = 8;
    KRXResourceContext* c = context();
    const uint32_t multisampled =
        createTexture(c, {1, size, size, 1, 1, 1, 0, 4, KRX_FORMAT_R8G8B8A8_UNORM, 0x4, nullptr});
    const uint32_t resolved = createTexture(c, {1, size, size, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0x5, nullptr});
    const uint32_t depth = createTexture(c, {1, size, size, 1, 1, 1, 0, 1, KRX_FORMAT_D32_SFLOAT, 0x8, nullptr});
    const uint32_t pipeline = graphicsPipeline(c, "triangle.vert", "solid.frag");
    KRXCommandList* l = list();
    auto* pass = record<KRXVkRenderPassDesc>(l, 23, 1);
    pass->colourCount = 1;
    // The slots are arranged in groups: colour targets from 0, their resolve targets from 8 and
    // the depth target at 16. Slot 8 therefore belongs to slot 0, and moving one means moving the
    // other.
    pass->slots[0] = {multisampled, {0, 1, 0, 0, 1, 0, 1}, 0x1 | 0x40, {}, 0x1, 0x1000000};
    pass->slots[8] = {resolved, {0, 1, 0, 0, 1, 0, 1}, 0, {}, 0x1, 0x20000};
    draw(l, 2, pipeline, 3);
    record<uint32_t>(l, 24, 3);
    // The second pass has depth and no colour target. The colour count is not written, so the pass
    // depends on the payload starting out as zero.
    auto* depthPass = record<KRXVkRenderPassDesc>(l, 23, 4);
    depthPass->slots[16] = {depth, {0, 1, 0, 0, 1, 0, 1}, 0x1 | 0x4, {}, 0x1, 0x20000};
    const float clearDepth = 0.25f;
    // The clear value is the first four bytes of the slot's clear field, taken as a float. The
    // number 0.25 is exact in binary, so the depth values can be compared without a tolerance.
    std::memcpy(depthPass->slots[16].clear, &clearDepth, 4);
    record<uint32_t>(l, 24, 5);
    const uint32_t colourBack = readbackTexture(l, resolved, size, size, 0, 0, 0x20000);
    const uint32_t depthBack = readbackTexture(l, depth, size, size, 0, 0, 0x20000);
    submit();

    const std::vector<uint8_t> colours = result(colourBack);
    ASSERT_EQ(colours.size(), size * size * 4u);
    for (uint32_t i = 0; i < size * size; ++i) {
        // The shader's 0.25, 0.5 and 0.75 become about 64, 128 and 191. The triangle covers every
        // sample, so the resolve averages equal values and no pixel may deviate.
        EXPECT_NEAR(colours[4 * i], 64, 1) << i;
        EXPECT_NEAR(colours[4 * i + 1], 128, 1) << i;
        EXPECT_NEAR(colours[4 * i + 2], 191, 1) << i;
    }
    const std::vector<uint8_t> depths = result(depthBack);
    ASSERT_EQ(depths.size(), size * size * 4u);
    std::vector<float> values(size * size);
    std::memcpy(values.data(), depths.data(), depths.size());
    EXPECT_EQ(values, std::vector<float>(size * size, 0.25f));
    expectNoErrors();
}

TEST_F(DeviceWorkLavapipeTest, BuffersImportOpaqueFileDescriptorMemory)
{
    KRX_REQUIRE_DEVICE();
    KRXVulkanDevice& vulkan = *vulkanDevice(device);
    const KRXVulkanDeviceTable& vk = vulkan.deviceTable;
    if (!vulkan.extensions.flags[KRX_VK_EXT_EXTERNAL_MEMORY] || !vk.vkGetMemoryFdKHR)
        GTEST_SKIP() << "the device exports no opaque file descriptors";
    // Exportable memory made here; the buffer imports a duplicate of its descriptor.
    const VkPhysicalDeviceMemoryProperties& memory = vulkan.adapter->memoryProperties;
    uint32_t type = 0;
    // The search stops at the first device-local memory type. The same index is later passed to
    // the import, since an opaque descriptor must be imported with the memory type it was
    // allocated from.
    while (type < memory.memoryTypeCount &&
           !(memory.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT))
        ++type;
    VkExportMemoryAllocateInfo exportInfo{};
    exportInfo.sType = VK_STRUCTURE_TYPE_EXPORT_MEMORY_ALLOCATE_INFO;
    exportInfo.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // Exportability has to be requested when the memory is allocated. Without this structure in
    // the chain, asking for a descriptor later would not be valid.
    allocate.pNext = &exportInfo;
    allocate.allocationSize = 4096;
    allocate.memoryTypeIndex = type;
    VkDeviceMemory exported = VK_NULL_HANDLE;
    ASSERT_EQ(vk.vkAllocateMemory(vulkan.device, &allocate, nullptr, &exported), VK_SUCCESS);
    VkMemoryGetFdInfoKHR getFd{};
    getFd.sType = VK_STRUCTURE_TYPE_MEMORY_GET_FD_INFO_KHR;
    getFd.memory = exported;
    getFd.handleType = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    int fd = -1;
    // The descriptor belongs to the caller until an import succeeds, after which the Vulkan
    // implementation owns it. This is why the test does not close it.
    ASSERT_EQ(vk.vkGetMemoryFdKHR(vulkan.device, &getFd, &fd), VK_SUCCESS);

    KRXResourceContext* c = context();
    // Size and memory type repeat the values of the exporting allocation, as Vulkan requires for
    // opaque descriptors. The buffer itself needs just 256 of the 4096 bytes.
    struct {
        KRXChainRecord header;
        uint64_t allocationSize;
        uint32_t memoryType;
    } parameters{{11, nullptr}, 4096, type};
    // The chain runs from the buffer description to the interop element and from there to the
    // import parameters. The descriptor passes through uint32_t first, so that its sign bit is not
    // spread over the upper half of the 64-bit field.
    KRXVkInteropElement interop{{3, &parameters.header}, 12, uint64_t(uint32_t(fd)), 0};
    const KRXBufferDesc desc{0x8, 0, 256, &interop.header};
    uint32_t buffer = 0;
    op<KRXResourceContextOps::CreateBuffer>(c, 5)(state(c), &desc, &buffer);
    KRXCommandList* l = list();
    struct Fill {
        uint32_t buffer;
        uint64_t offset, size;
        uint32_t value;
        uint64_t before, after;
    } fill{buffer, 0, 256, 0x13579BDF, 0x1, 0x20000};
    std::memcpy(record<uint8_t[48]>(l, 40, 1), &fill, sizeof fill);
    const uint32_t handle = readbackBuffer(l, buffer, 0, 256, 0x20000);
    KRXResourceContext* d = context();
    // The buffer is destroyed in the same submission that fills it and reads it back. The imported
    // memory must therefore survive until the GPU has finished.
    op<KRXResourceContextOps::Destroy>(d, 7)(state(d), buffer);
    submit();
    const std::vector<uint8_t> bytes = result(handle);
    ASSERT_EQ(bytes.size(), 256u);
    std::vector<uint32_t> words(64);
    std::memcpy(words.data(), bytes.data(), 256);
    EXPECT_EQ(words, std::vector<uint32_t>(64, 0x13579BDFu));
    expectNoErrors();
    // The import is a memory object of its own, so the test still has to free the one it
    // allocated.
    vk.vkFreeMemory(vulkan.device, exported, nullptr);
}

TEST_F(DeviceWorkLavapipeTest, TexturesExportTheirMemoryAndAnImportOfItReadsTheSameTexels)
{
    KRX_REQUIRE_DEVICE();
    KRXVulkanDevice& vulkan = *vulkanDevice(device);
    // Besides the extension and its function, the device needs a pool for exportable memory,
    // because the texture's own allocation is exported here.
    if (!vulkan.extensions.flags[KRX_VK_EXT_EXTERNAL_MEMORY] || !vulkan.deviceTable.vkGetMemoryFdKHR ||
        !vulkan.exportablePool)
        GTEST_SKIP() << "the device exports no opaque file descriptors";
    std::vector<uint8_t> data(8 * 8 * 4);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + 3);
    struct Exported {
        int calls = 0;
        uint32_t slot = ~0u;
        KRXMemoryExportInfo info{};
    } exported;
    // The callback is a lambda without captures so that it can be passed as a plain function
    // pointer. The results travel through the user pointer, and the info structure is copied
    // because it is read after the callback has returned.
    KRXVkMemoryExportElement exportElement{{10, nullptr}, 0, &exported,
                                           [](void* userData, uint32_t slot, uint32_t, const KRXMemoryExportInfo* info) {
                                               auto& out = *static_cast<Exported*>(userData);
                                               ++out.calls;
                                               out.slot = slot;
                                               out.info = *info;
                                           }};
    // The initial data and the export request share one chain, the first linking to the second.
    // The contents are already in the memory when the other image is laid over it.
    KRXVkInitialData initial{{0, &exportElement.header}, data.data(), data.size(), 0x20000};
    KRXTextureDesc desc{1, 8, 8, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 1, &initial.header};
    KRXResourceContext* c = context();
    uint32_t source = 0;
    op<KRXResourceContextOps::CreateTexture>(c, 8)(state(c), &desc, &source);
    submit();
    // The callback must have run exactly once by the end of the submission, and its results are
    // needed from here on.
    ASSERT_EQ(exported.calls, 1);
    EXPECT_EQ(exported.slot, 0u);
    EXPECT_GE(int(exported.info.handle), 0);
    EXPECT_GT(exported.info.size, 0u);

    // The same image over the exported memory, its descriptor handed on to the import.
    KRXVkImportParameters parameters{{11, nullptr}, exported.info.size, exported.info.memoryType};
    // The handle, size, memory type and offset are passed on just as they were reported. The
    // offset matters because the image may lie anywhere inside the exported memory.
    KRXVkInteropElement interop{{3, &parameters.header}, 12, exported.info.handle, exported.info.offset};
    // The description is otherwise unchanged, so both images arrange their texels in the same way.
    // Replacing the chain also removes the initial data, which leaves the shared memory as the
    // only source of the texels read below.
    desc.chain = &interop.header;
    c = context();
    uint32_t imported = 0;
    op<KRXResourceContextOps::CreateTexture>(c, 8)(state(c), &desc, &imported);
    KRXCommandList* l = list();
    const uint32_t handle = readbackTexture(l, imported, 8, 8, 0, 0, 0x20000);
    submit();
    EXPECT_EQ(result(handle), data);
    const auto* record = static_cast<KRXVkTextureRecord*>(
        backendServices().resourceTable->getLayerData(imported, KRX_LAYERED_TEXTURE, 0));
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->importedMemory, VK_NULL_HANDLE);
    expectNoErrors();
}

TEST_F(DeviceWorkLavapipeTest, SemaphoresWrapForeignOnesAndImportOpaqueFileDescriptors)
{
    KRX_REQUIRE_DEVICE();
    KRXVulkanDevice& vulkan = *vulkanDevice(device);
    const KRXVulkanDeviceTable& vk = vulkan.deviceTable;
    // Lavapipe exports no semaphores; where a device does, the import is shown too.
    const bool exports = vulkan.extensions.flags[KRX_VK_EXT_EXTERNAL_SEMAPHORE] && vk.vkGetSemaphoreFdKHR;
    VkSemaphore own[2] = {};
    VkExportSemaphoreCreateInfo exportInfo{};
    exportInfo.sType = VK_STRUCTURE_TYPE_EXPORT_SEMAPHORE_CREATE_INFO;
    exportInfo.handleTypes = VK_EXTERNAL_SEMAPHORE_HANDLE_TYPE_OPAQUE_FD_BIT;
    VkSemaphoreTypeCreateInfo timeline{};
    timeline.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
    // The export structure is linked in just where the device supports it. Timeline semaphores are
    // needed because the test signals and reads the values 7 and 5.
    timeline.pNext = exports ? &exportInfo : nullptr;
    timeline.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    info.pNext = &timeline;
    // The first semaphore is the one exported and imported, and the second is handed over as it
    // is. They are separate so that each value can be traced to its path.
    for (VkSemaphore& semaphore : own)
        ASSERT_EQ(vk.vkCreateSemaphore(vulkan.device, &info, nullptr, &semaphore), VK_SUCCESS);
    int fd = -1;
    if (exports) {
        VkSemaphoreGetFdInfoKHR getFd{};
        getFd.sType = VK_STRUCTURE_TYPE_SEMAPHORE_GET_FD_INFO_KHR;
        getFd.semaphore = own[0];
        getFd.handleType = VK_EXTERNAL_SEMAPHORE_HANDLE_TYPE_OPAQUE_FD_BIT;
        ASSERT_EQ(vk.vkGetSemaphoreFdKHR(vulkan.device, &getFd, &fd), VK_SUCCESS);
    }

    KRXResourceContext* c = context();
    // Type 2 passes the Vulkan handle itself, type 12 a file descriptor, and type 11 is refused.
    // When nothing was exported, the third element holds the descriptor -1 and is not submitted.
    KRXVkInteropElement wrapped{{3, nullptr}, 2, uint64_t(own[1]), 0};
    KRXVkInteropElement refused{{3, nullptr}, 11, 0, 0};
    KRXVkInteropElement imported{{3, nullptr}, 12, uint64_t(uint32_t(fd)), 0};
    const KRXSemaphoreDesc descs[3] = {{0, &wrapped.header}, {0, &refused.header}, {0, &imported.header}};
    uint32_t handles[3] = {};
    for (uint32_t i = 0; i < (exports ? 3u : 2u); ++i)
        op<KRXResourceContextOps::CreateSemaphore>(c, 21)(state(c), &descs[i], &handles[i]);
    submit();
    // Signals through the engine's handles reach the test's semaphores.
    uint64_t value = 0;
    device->signalSemaphore(device->userData, handles[0], 7);
    // The value is read from the test's own semaphore, so seeing 7 proves that the engine's handle
    // signals the very same object and not a copy.
    vk.vkGetSemaphoreCounterValue(vulkan.device, own[1], &value);
    EXPECT_EQ(value, 7u);
    if (exports) {
        device->signalSemaphore(device->userData, handles[2], 5);
        // The imported semaphore is a different Vulkan object from own[0], but both share one
        // payload, so a signal on one is visible through the other.
        vk.vkGetSemaphoreCounterValue(vulkan.device, own[0], &value);
        EXPECT_EQ(value, 5u);
    }
    EXPECT_EQ(count("Selected interop resource type is not supported"), 1);
    const auto* empty = static_cast<KRXVkSemaphoreRecord*>(
        backendServices().resourceTable->getLayerData(handles[1], KRX_LAYERED_SEMAPHORE, 0));
    ASSERT_NE(empty, nullptr);
    // The refused semaphore keeps a record with no Vulkan object in it. Its handle is destroyed
    // below like the others, so destruction must cope with the empty record.
    EXPECT_EQ(empty->semaphore, VK_NULL_HANDLE);
    // The wrapped semaphore stays the test's: destroying its handle leaves it alive.
    KRXResourceContext* d = context();
    for (uint32_t i = 0; i < (exports ? 3u : 2u); ++i)
        op<KRXResourceContextOps::Destroy>(d, 22)(state(d), handles[i]);
    submit();
    // A successful query after the destruction shows that the wrapped semaphore was left alone, so
    // the test destroys both of its own semaphores itself.
    EXPECT_EQ(vk.vkGetSemaphoreCounterValue(vulkan.device, own[1], &value), VK_SUCCESS);
    for (VkSemaphore semaphore : own)
        vk.vkDestroySemaphore(vulkan.device, semaphore, nullptr);
}

TEST_F(DeviceWorkLavapipeTest, TessellationAndGeometryStagesDrawTheirPatch)
{
    KRX_REQUIRE_DEVICE();
    const uint32_t size = 16;
    KRXResourceContext* c = context();
    const uint32_t target = createTexture(c, {1, size, size, 1, 1, 1, 0, 1, KRX_FORMAT_R8G8B8A8_UNORM, 0x5, nullptr});
    // Each file is paired with its stage bit, and the same bit goes to both the shader lookup and
    // the stage record. The pipeline is described by hand because the graphicsPipeline helper
    // takes just two shader files.
    const std::pair<const char*, uint32_t> files[5] = {{"lower_left.vert", 0x1}, {"patch.tesc", 0x2},
                                                       {"patch.tese", 0x4},      {"passthrough.geom", 0x8},
                                                       {"solid.frag", 0x10}};
    KRXPipelineStage stages[5];
    for (uint32_t i = 0; i < 5; ++i) {
        uint64_t bytes = 0;
        const void* code = shader(files[i].first, files[i].second, &bytes);
        stages[i] = {files[i].second, 0, bytes, code, 0, 0, {}};
    }
    // Topology (uid 0) patch list, patch size (uid 1) 3, cull mode (uid 4) none.
    const uint64_t renderStates[3] = {10ull << 32, 1 | 3ull << 32, 4};
    const KRXPipelineWordArray states{renderStates, 3};
    const KRXPipelineDesc desc{0, 5, stages, 1, &states, 0, nullptr, 0, nullptr, nullptr};
    uint32_t pipeline = 0;
    op<KRXResourceContextOps::CreatePipelineWithChain>(c, 45)(state(c), &desc, &pipeline);
    KRXCommandList* l = list();
    beginPass(l, target, 1);
    // Three vertices make exactly one patch of the size set above. With a different patch size the
    // draw would contain no complete patch or vertices left over.
    draw(l, 2, pipeline, 3);
    record<uint32_t>(l, 24, 3);
    const uint32_t handle = readbackTexture(l, target, size, size, 0, 0, 0x20000);
    submit();
    const std::vector<uint8_t> bytes = result(handle);
    ASSERT_EQ(bytes.size(), size * size * 4u);
    auto covered = [&](uint32_t x, uint32_t y) { return bytes[4 * (y * size + x) + 3] == 255; };
    EXPECT_TRUE(covered(1, size - 2)); // the lower-left triangle, tessellated and passed through
    EXPECT_FALSE(covered(size - 1, 0));
    expectNoErrors();
}

TEST_F(DeviceWorkLavapipeTest, ImmediateAndStreamedStateContextsDrawTheSameImage)
{
    KRX_REQUIRE_DEVICE();
    // The modules are started in this order and stopped in the reverse order at the end of the
    // test, so a later module can use an earlier one for its whole lifetime.
    const KRXModuleEntry modules[] = {krxBatchDestroyModuleEntry, krxStateModuleEntry, krxRenderPipelineModuleEntry};
    for (KRXModuleEntry entry : modules)
        entry(manager, 0);
    IKRXStateContext* states = nullptr;
    IKRXRenderPipeline* pipelines = nullptr;
    IKRXBatchDestroy* batch = nullptr;
    krxRequest(manager, "IKRXStateContext", sizeof(IKRXStateContext), &states);
    krxRequest(manager, "IKRXRenderPipeline", sizeof(IKRXRenderPipeline), &pipelines);
    krxRequest(manager, "IKRXBatchDestroy", sizeof(IKRXBatchDestroy), &batch);

    // A full-screen triangle reading its base colour from a storage buffer of set 0 and its tint
    // from the push constants.
    uint64_t vertexSize = 0, fragmentSize = 0;
    const void* vertex = shader("triangle.vert", 0x1, &vertexSize);
    const void* fragment = shader("tinted_buffer.frag", 0x10, &fragmentSize);
    const KRXPipelineStageShort stages[2] = {{0x1, 0, vertexSize, vertex}, {0x10, 0, fragmentSize, fragment}};
    const KRXResourceDesc resources[1] = {{0x51, 0, 0, 7, 1, 0, 0x10}};
    const KRXPipelineResourceListDesc resourceList0{0, 1, resources};
    const KRXPushConstantDesc range{0, 0, 16, 0, 0x10};
    // State 4 has the value 0 and state 0 the value 3. The array length passed in states0 has to
    // match the number of words.
    const uint64_t renderStates[2] = {4, 3ull << 32}; // cull mode none, triangle lists
    const KRXPipelineWordArray states0{renderStates, 2};
    KrxTestEffect effect(pipelines);
    effect.desc = {0, 2, 0, 1, 1, 1, stages, nullptr, &range, &resourceList0, &states0};

    const uint32_t width = 8, height = 8;
    KRXResourceContext* c = context();
    // Multiplied channel by channel, the base colour and the tint give 0.5, 0.5, 0.5 and 1.
    // Neither input has this colour alone, so a missing buffer or missing push constants would
    // change the image.
    const float base[4] = {0.5f, 1.0f, 0.25f, 1.0f};
    const uint32_t buffer = createBuffer(c, 0x8, sizeof base, base);
    const float tint[4] = {1.0f, 0.5f, 2.0f, 1.0f};
    const KRXTextureDesc targetDesc{1, width, height, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x5, nullptr};
    const uint32_t targets[2] = {createTexture(c, targetDesc), createTexture(c, targetDesc)};

    KRXCommandList* immediateList = list();
    KRXStateContextRecord* immediate = states->createImmediate(c, immediateList);
    beginPass(immediateList, targets[0], 1);
    // The immediate context is driven step by step: effect, buffer binding, push constants, then
    // the draw with key 2. The pass itself is begun and ended on the command list, with keys 1 and
    // 3 around that draw.
    reinterpret_cast<void (*)(KRXStateContextRecord*, uint64_t)>(immediate->operations[0])(immediate, effect.address());
    reinterpret_cast<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t, uint64_t)>(
        immediate->operations[11])(immediate, 0, 0, 0, buffer, 0, sizeof base);
    reinterpret_cast<void (*)(KRXStateContextRecord*, uint64_t, uint64_t, const void*)>(immediate->operations[21])(
        immediate, 0, sizeof tint, tint);
    reinterpret_cast<void (*)(KRXStateContextRecord*, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t)>(
        immediate->operations[25])(immediate, 2, 3, 1, 0, 0);
    record<uint32_t>(immediateList, 24, 3);

    KRXCommandList* streamedList = list();
    KRXStateContextRecord* streamed = states->createStreamed(c, streamedList);
    // The streamed path collects the effect and the buffer in a state stream instead of setting
    // them on a context. The stream can be filled before the pass begins, because it is applied by
    // the draw that names it.
    KRXStateStream* stream = states->createStateStream(nullptr);
    reinterpret_cast<void (*)(KRXStateStream*, uint64_t)>(stream->operations[0])(stream, effect.address());
    reinterpret_cast<void (*)(KRXStateStream*, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t, uint64_t)>(
        stream->operations[10])(stream, 0, 0, 0, buffer, 0, sizeof base);
    // The renderer sorts the commands of both lists by key together: the second pass follows.
    beginPass(streamedList, targets[1], 11);
    // One call carries the key 12, the stream, the vertex and instance counts and the tint, so
    // this path has no separate call for the push constants.
    reinterpret_cast<void (*)(KRXStateContextRecord*, uint64_t, uint32_t, KRXStateStream* const*, uint32_t, uint32_t,
                              uint32_t, uint32_t, uint64_t, const void*)>(streamed->operations[4])(
        streamed, 12, 1, &stream, 3, 1, 0, 0, sizeof tint, tint);
    record<uint32_t>(streamedList, 24, 13);

    const uint32_t handles[2] = {readbackTexture(immediateList, targets[0], width, height, 0, 0, 0x20000),
                                 readbackTexture(streamedList, targets[1], width, height, 0, 0, 0x20000)};
    submit();
    const std::vector<uint8_t> images[2] = {result(handles[0]), result(handles[1])};
    ASSERT_EQ(images[0].size(), width * height * 16u);
    // Both passes run the same shaders on the same inputs, so the images are compared byte for
    // byte. The values checked afterwards make sure that they are not just equally wrong.
    EXPECT_EQ(images[0], images[1]);
    expectNoErrors();
    const float* texels = reinterpret_cast<const float*>(images[0].data());
    // The centre of the top-left pixel has u = 0.0625 and, because of the viewport flip, v =
    // 0.9375. The expected red is 0.03125 and the expected green 0.46875.
    const float u = 0.5f / width, v = 1.0f - 0.5f / height; // the top-left pixel
    EXPECT_NEAR(texels[0], 0.5f * u, 1e-4);
    EXPECT_NEAR(texels[1], 0.5f * v, 1e-4);
    EXPECT_NEAR(texels[2], 0.5f, 1e-4);
    EXPECT_EQ(texels[3], 1.0f);

    // The stream and the contexts are released first, then the effect's pipelines. The flush
    // passes on batched destructions, and the wait for idle lets the GPU finish before the modules
    // are stopped.
    reinterpret_cast<void (*)(KRXStateStream*)>(stream->operations[22])(stream);
    reinterpret_cast<void (*)(KRXStateContextRecord*)>(immediate->operations[28])(immediate);
    reinterpret_cast<void (*)(KRXStateContextRecord*)>(streamed->operations[7])(streamed);
    effect.destroyPipelines();
    pipelines->reset();
    batch->flush();
    renderer->waitIdle();
    for (auto it = std::rbegin(modules); it != std::rend(modules); ++it)
        (*it)(manager, 1);
}

// Memory pressure: defragmentation on request, and textures swapped out to the eviction pool when
// the texture pool is full, then promoted back; a test limit on the texture pool makes the
// device run out of memory.
class DeviceMemoryPressureLavapipeTest : public DeviceWorkLavapipeTest {
protected:
    KRXVulkanDevice& vulkan() { return *vulkanDevice(device); }
    template <typename Record>
    Record& layerRecord(uint32_t handle, uint32_t kind)
    {
        // The result of the lookup is dereferenced without a check, so the handle must be alive,
        // and Record must be the type that belongs to the given kind.
        return *static_cast<Record*>(backendServices().resourceTable->getLayerData(handle, kind, 0));
    }
    uint64_t allocationBytes(uint32_t texture)
    {
        KRXGpuAllocationInfo info{};
        // The size comes from the allocator and not from the texel count of 20480 bytes, because
        // an image's allocation may be larger. The pool limit in the eviction test is derived from
        // this figure.
        getAllocationInfo(vulkan().allocator, layerRecord<KRXVkTextureRecord>(texture, KRX_LAYERED_TEXTURE).allocation,
                          &info);
        return info.size;
    }
    IKRXTextureEviction& eviction()
    {
        return *static_cast<IKRXTextureEviction*>(device->queryInterface(device->userData, KRX_TEXTURE_EVICTION_ID));
    }
    std::vector<uint32_t> evicted()
    {
        uint64_t count = 0;
        // The first call passes no array and just learns the number. The second fills an array of
        // that size. Sorting makes the result independent of the order of eviction.
        eviction().getEvictedTextures(device->userData, &count, nullptr);
        std::vector<uint32_t> handles(count);
        eviction().getEvictedTextures(device->userData, &count, handles.data());
        std::sort(handles.begin(), handles.end());
        return handles;
    }
    // A 32 x 32 four-float texture of two levels whose texels all hold `seed`-based values.
    static std::vector<float> texels(float seed)
    {
        // Level 0 has 1024 texels and level 1 has 256, which makes 5120 floats. Textures with
        // different seeds differ at every position, so swapped contents are detected.
        std::vector<float> values((32 * 32 + 16 * 16) * 4);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = seed + float(i);
        return values;
    }
    uint32_t texture(KRXResourceContext* c, const std::vector<float>& values)
    {
        return createTexture(c, {1, 32, 32, 1, 1, 2, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x1, nullptr},
                             values.data(), values.size() * 4);
    }
    // Both levels of the texture read back equal the values it was made with.
    void expectTexels(const std::vector<std::pair<uint32_t, const std::vector<float>*>>& textures)
    {
        // The readbacks of all textures go into one list and one submission. An ASSERT here leaves
        // just this helper, and the calling test continues.
        KRXCommandList* l = list();
        std::vector<std::pair<uint32_t, uint32_t>> handles;
        for (const auto& [texture, values] : textures)
            handles.emplace_back(readbackTexture(l, texture, 32, 32, 0, 0, 0x20000),
                                 readbackTexture(l, texture, 16, 16, 0, 1, 0x20000));
        submit();
        for (size_t i = 0; i < textures.size(); ++i) {
            const std::vector<float>& values = *textures[i].second;
            const std::vector<uint8_t> top = result(handles[i].first);
            const std::vector<uint8_t> second = result(handles[i].second);
            ASSERT_EQ(top.size(), 32 * 32 * 16u);
            ASSERT_EQ(second.size(), 16 * 16 * 16u);
            EXPECT_EQ(std::memcmp(top.data(), values.data(), top.size()), 0) << "texture " << textures[i].first;
            // Level 1 begins after the 4096 floats of level 0, at the offset 32 * 32 * 4.
            EXPECT_EQ(std::memcmp(second.data(), values.data() + 32 * 32 * 4, second.size()), 0)
                << "texture " << textures[i].first;
        }
    }
    std::vector<std::string> texts(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& message : sink.messages)
            if (message.text.rfind(prefix, 0) == 0)
                found.push_back(message.text);
        return found;
    }
};

TEST_F(DeviceMemoryPressureLavapipeTest, RequestedDefragmentationMovesBuffersAndTexturesWithTheirContents)
{
    KRX_REQUIRE_DEVICE();
    const uint32_t elements = 1000;
    std::vector<std::vector<uint32_t>> words(4, std::vector<uint32_t>(elements));
    for (uint32_t b = 0; b < 4; ++b)
        for (uint32_t i = 0; i < elements; ++i)
            words[b][i] = b * 100000 + i * 2654435761u;
    const std::vector<float> values[3] = {texels(1.0f), texels(5000.0f), texels(9000.0f)};
    KRXResourceContext* c = context();
    uint32_t buffers[4];
    for (uint32_t b = 0; b < 4; ++b)
        buffers[b] = createBuffer(c, 0x8, elements * 4, words[b].data());
    uint32_t textures[3];
    for (uint32_t t = 0; t < 3; ++t)
        textures[t] = texture(c, values[t]);
    // A list made before the move still reaches the moved buffer.
    const uint32_t layout = storageLayout(c);
    const uint32_t storage = resourceList(c, layout, buffers[3], 0, elements * 4ull);
    const uint32_t pipeline = computePipeline(c, "transform.comp", {{{layout, 0, 0}}}, {{{4ull, 0x20}}});
    submit();
    KRXResourceContext* d = context();
    // Removing the first buffer and the first texture opens gaps ahead of the others, which gives
    // the defragmentation somewhere to move them. Submitting this separately makes sure that the
    // gaps exist before the request.
    op<KRXResourceContextOps::Destroy>(d, 7)(state(d), buffers[0]);
    op<KRXResourceContextOps::Destroy>(d, 10)(state(d), textures[0]);
    submit();
    // These old handles are kept for comparison alone. After the move the objects behind them may
    // be gone, so they must not be used in any Vulkan call.
    const VkBuffer before = layerRecord<KRXVkBufferRecord>(buffers[3], KRX_LAYERED_BUFFER).buffer;
    const VkImage imageBefore = layerRecord<KRXVkTextureRecord>(textures[2], KRX_LAYERED_TEXTURE).image;

    auto* defragmentation =
        static_cast<IKRXDefragmentation*>(device->queryInterface(device->userData, KRX_DEFRAGMENTATION_ID));
    const KRXDefragmentationRequest full{3, 0, 0};
    // The request is only noted here and carried out by the next submission. The dispatch and the
    // readbacks below are part of that submission, so they have to work on the moved resources.
    defragmentation->requestDefragmentation(device->userData, &full);
    KRXCommandList* l = list();
    dispatch(l, 1, pipeline, (elements + 63) / 64, {storage, 0, 0}, &elements, 4);
    const uint32_t transformed = readbackBuffer(l, buffers[3], 0, elements * 4, 0x8000 | 0x200);
    uint32_t kept[2];
    for (uint32_t b = 1; b < 3; ++b)
        kept[b - 1] = readbackBuffer(l, buffers[b], 0, elements * 4, 0x20000);
    submit();

    EXPECT_EQ(count("Defrag on request"), 1);
    const std::vector<std::string> moved = texts("    allocationsMoved: ");
    ASSERT_EQ(moved.size(), 2u); // the default pools, then the texture pool
    for (const std::string& line : moved)
        EXPECT_NE(line, "    allocationsMoved: 0");
    // A moved resource gets a new Vulkan object, while the engine's handle stays the same.
    // Anything that caches the Vulkan handle has to be refreshed after a move.
    EXPECT_NE(layerRecord<KRXVkBufferRecord>(buffers[3], KRX_LAYERED_BUFFER).buffer, before);
    EXPECT_NE(layerRecord<KRXVkTextureRecord>(textures[2], KRX_LAYERED_TEXTURE).image, imageBefore);
    for (uint32_t b = 1; b < 3; ++b) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(words[b].data());
        EXPECT_EQ(result(kept[b - 1]), std::vector<uint8_t>(bytes, bytes + elements * 4)) << "buffer " << b;
    }
    const std::vector<uint8_t> bytes = result(transformed);
    ASSERT_EQ(bytes.size(), elements * 4u);
    // The dispatch went through a resource list made before the move. Correct results show that
    // its descriptor was brought up to date and that the contents moved along.
    for (uint32_t i = 0; i < elements; ++i) {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + 4 * i, 4);
        ASSERT_EQ(word, words[3][i] * 3u + i) << i;
    }
    expectTexels({{textures[1], &values[1]}, {textures[2], &values[2]}});
    expectNoErrors();
    // A request is taken once.
    submit();
    EXPECT_EQ(count("Defrag on request"), 1);
}

TEST_F(DeviceMemoryPressureLavapipeTest, FullTexturePoolSwapsTexturesOutAndPromotionBringsThemBack)
{
    KRX_REQUIRE_DEVICE();
    const std::vector<float> values[3] = {texels(1.0f), texels(5000.0f), texels(9000.0f)};
    KRXResourceContext* c = context();
    const uint32_t a = texture(c, values[0]);
    const uint32_t b = texture(c, values[1]);
    submit();
    // Before anything was evicted a promotion request changes nothing.
    eviction().requestPromotion(device->userData, a);
    submit();
    EXPECT_TRUE(texts("Promoting evicted texture").empty());
    EXPECT_TRUE(evicted().empty());

    // Room for two textures and a half: the third one pushes the first two out.
    const uint64_t one = allocationBytes(a);
    // The limit is computed from a measured allocation so that it fits any driver. If one texture
    // takes 24 KiB, the limit is 60 KiB: two textures fit, while three would need 72 KiB.
    setGpuPoolLimitForTesting(vulkan().allocator, vulkan().texturePool, 2 * one + one / 2);
    const uint32_t third = texture(context(), values[2]);
    submit();
    // The device is expected to try flushing and defragmenting first. That cannot free enough room
    // here, since both textures are in use, so one swap-out must follow.
    EXPECT_EQ(count("Flush and defrag"), 1);
    EXPECT_EQ(count("Texture swap out"), 1);
    // The expected handles are put in ascending order because evicted() returns them sorted.
    EXPECT_EQ(evicted(), (std::vector<uint32_t>{std::min(a, b), std::max(a, b)}));
    EXPECT_EQ(layerRecord<KRXVkTextureRecord>(third, KRX_LAYERED_TEXTURE).allocation != nullptr, true);
    // Evicted textures remain usable: the readback must find their contents in both levels,
    // without any promotion having been requested.
    expectTexels({{a, &values[0]}, {b, &values[1]}, {third, &values[2]}});
    // The count of a short array is raised to the number evicted; a long one keeps its count.
    uint32_t handles[8] = {};
    uint64_t shortCount = 1, longCount = 8;
    eviction().getEvictedTextures(device->userData, &shortCount, handles);
    EXPECT_EQ(shortCount, 2u);
    // The caller learns from the returned count whether the array was too short. A count above the
    // number passed in means that a larger array is needed, and an unchanged one does not tell how
    // many entries were written.
    eviction().getEvictedTextures(device->userData, &longCount, handles);
    EXPECT_EQ(longCount, 8u);

    // Only one fits back beside the third texture: the other stays evicted.
    eviction().requestPromotion(device->userData, a);
    eviction().requestPromotion(device->userData, b);
    eviction().requestPromotion(device->userData, third); // resident: ignored
    submit();
    // Both evicted textures are tried, so two messages appear although just one succeeds. The
    // first brings the pool to two of its two and a half places, and the second no longer fits.
    // The resident texture gives no message.
    EXPECT_EQ(texts("Promoting evicted texture").size(), 2u);
    EXPECT_EQ(evicted(), std::vector<uint32_t>{b});
    expectTexels({{a, &values[0]}, {b, &values[1]}, {third, &values[2]}});

    // A limit of 0 removes the restriction, so the remaining texture can return. The final
    // comparison covers contents that have been moved out and back again.
    setGpuPoolLimitForTesting(vulkan().allocator, vulkan().texturePool, 0);
    eviction().requestPromotion(device->userData, b);
    submit();
    EXPECT_TRUE(evicted().empty());
    expectTexels({{a, &values[0]}, {b, &values[1]}, {third, &values[2]}});
    expectNoErrors();
}

} // namespace

// krx-exec pressure: textures on the first Vulkan adapter under a texture pool made too small
// (the allocator's test limit): the last texture pushes the others out to the eviction pool,
// promotion brings them back, an optional defragmentation moves them, and every texture is read
// back against what it was made with.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "krx/renderer/Device.h"
#include "krx/formats/PixelFormat.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/renderer/Readback.h"
#include "tools/krx-common/Arguments.h"
#include "tools/krx-common/DeviceRun.h"
#include "tools/krx-exec/KrxExec.h"

namespace {

constexpr uint32_t side = 256; // four floats a texel: 1 MiB a texture
// Widened to 64 bits before multiplying: 256 * 256 * 16 = 1048576 bytes, or 262144 floats.
constexpr uint64_t textureBytes = uint64_t(side) * side * 16;

// Gives textures different contents, so that mixed-up memory shows as a mismatch: texture 0 counts
// from 0 to 262143 and texture 1 starts at 1000003. Large values round when turned into float,
// which does no harm, as the comparison uses these same rounded floats.
std::vector<float> texelsOf(uint32_t index)
{
    std::vector<float> texels(textureBytes / 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = float(index * 1000003u + i);
    return texels;
}

// The description points into texels, which the caller keeps to the end of the run. The texture
// starts in stateCopySource, the state the later readback names as the one before.
uint32_t createTexture(const KrxTools::DeviceRun& run, const std::vector<float>& texels)
{
    KrxTools::InitialData initial{{0, nullptr}, texels.data(), textureBytes, KrxTools::stateCopySource};
    const KRXTextureDesc desc{1, side, side, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x1, &initial.header};
    uint32_t handle = 0;
    run.contextOp<KRXResourceContextOps::CreateTexture>(8)(run.state(), &desc, &handle);
    return handle;
}

IKRXTextureEviction& evictionOf(const KrxTools::DeviceRun& run)
{
    KRXDevice* device = run.device();
    return *static_cast<IKRXTextureEviction*>(device->queryInterface(device->userData, KRX_TEXTURE_EVICTION_ID));
}

// Asks twice: with a null array to learn the count, then with an array of that size. The result is
// a copy, so the caller can loop over it while requesting promotions.
std::vector<uint32_t> evictedTextures(const KrxTools::DeviceRun& run)
{
    IKRXTextureEviction& eviction = evictionOf(run);
    uint64_t count = 0;
    eviction.getEvictedTextures(eviction.device, &count, nullptr);
    std::vector<uint32_t> handles(count);
    eviction.getEvictedTextures(eviction.device, &count, handles.data());
    return handles;
}

} // namespace

namespace KrxExec {

using namespace KrxTools;

// At least one texture is required, because the defragmentation step releases textures[0]. A
// --defragment of 0 is the same as leaving the option out.
int pressure(const IKRXComponentManager* manager, const std::vector<std::string>& arguments)
{
    Arguments args;
    uint32_t count = 0, room = 0, algorithm = 0;
    const bool parsed = parse(arguments, {"--textures", "--room", "--defragment"}, &args) && args.positional.empty() &&
                        args.option("--textures") && parseCount(*args.option("--textures"), &count) && count > 0 &&
                        args.option("--room") && parseCount(*args.option("--room"), &room) &&
                        (!args.option("--defragment") || parseCount(*args.option("--defragment"), &algorithm));
    if (!parsed) {
        std::fprintf(stderr, "usage: krx-exec pressure --textures N --room M [--defragment ALGORITHM]\n");
        return 2;
    }
    DeviceRun run(manager);
    if (!run.ready())
        return noDevice();
    // Index i means the same texture in both vectors. When texels grows, its inner vectors are
    // moved and keep their storage, so the pointers given at creation stay good.
    std::vector<std::vector<float>> texels;
    std::vector<uint32_t> textures;
    for (uint32_t i = 0; i < count; ++i) {
        texels.push_back(texelsOf(i));
        textures.push_back(createTexture(run, texels.back()));
    }
    // Submits the first textures before the limit is set, so they are created without it.
    run.submit({});

    // Room for `room` textures and a half: the next one does not fit beside all of them.
    KRXVulkanDevice& device = *Zelk::KRX::Vulkan::vulkanDevice(run.device());
    // With --room 3 the limit is 3 * 1048576 + 524288 = 3670016 bytes, three and a half textures.
    Zelk::KRX::Vulkan::setGpuPoolLimitForTesting(device.allocator, device.texturePool,
                                                 room * textureBytes + textureBytes / 2);
    run.beginFrame();
    // One texture more than --textures asked for, with index count, so that its contents differ
    // from the others too.
    texels.push_back(texelsOf(count));
    textures.push_back(createTexture(run, texels.back()));
    run.submit({});
    const std::vector<uint32_t> evicted = evictedTextures(run);
    std::printf("evicted: %zu\n", evicted.size());
    // This only requests the promotions; a further frame is begun and submitted before the evicted
    // textures are counted again.
    for (uint32_t handle : evicted)
        evictionOf(run).requestPromotion(evictionOf(run).device, handle);
    run.beginFrame();
    run.submit({});
    std::printf("evicted after promotion: %zu\n", evictedTextures(run).size());

    // Index of the first texture still alive. It becomes 1 once textures[0] is released, and the
    // loops below start from it so they neither read nor destroy that handle again.
    size_t first = 0;
    if (algorithm) {
        // The first texture leaves a hole that the defragmentation closes.
        run.beginFrame();
        run.submit({{10, textures[0]}});
        first = 1;
        KRXDevice* object = run.device();
        auto* defragmentation =
            static_cast<IKRXDefragmentation*>(object->queryInterface(object->userData, KRX_DEFRAGMENTATION_ID));
        const KRXDefragmentationRequest request{algorithm, 0, 0};
        defragmentation->requestDefragmentation(defragmentation->device, &request);
    }

    run.beginFrame();
    std::vector<uint32_t> readbacks;
    for (size_t i = first; i < textures.size(); ++i) {
        struct {
            uint32_t texture, x, y, z, width, height, depth, layer, mip;
            uint64_t before, after;
            KRXReadbackCallback callback;
        } desc{textures[i], 0, 0, 0, side, side, 1, 0, 0, stateCopySource, stateCopySource, {}};
        // The keys i + 1 differ and rise with the index. The handles are packed from 0, hence
        // readbacks[i - first] below: with first at 1, texture 1 has its handle in readbacks[0].
        readbacks.push_back(run.listOp<KRXCommandReadbackFn>(37)(run.recording(), i + 1, &desc));
    }
    run.submit({});
    for (size_t i = first; i < textures.size(); ++i) {
        std::vector<uint8_t> bytes;
        // The size is tested before memcmp, which would otherwise read past a short result. The
        // comparison is byte for byte, and the first difference ends the run with 1.
        if (!run.result(readbacks[i - first], &bytes) || bytes.size() != textureBytes ||
            std::memcmp(bytes.data(), texels[i].data(), textureBytes) != 0) {
            std::printf("contents: changed (texture %zu)\n", i);
            return 1;
        }
    }
    std::printf("contents: intact\n");
    Zelk::KRX::Vulkan::setGpuPoolLimitForTesting(device.allocator, device.texturePool, 0);
    run.beginFrame();
    for (size_t i = first; i < textures.size(); ++i)
        run.contextOp<KRXResourceContextOps::Destroy>(10)(run.state(), textures[i]);
    run.submit({});
    return 0;
}

} // namespace KrxExec

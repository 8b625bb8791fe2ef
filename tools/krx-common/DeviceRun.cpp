// The device tools' shared run: device, frame objects, recording, results.
#include "tools/krx-common/DeviceRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "krx/renderer/Readback.h"
#include "tools/krx-common/Pfm.h"
#include "tools/krx-common/ShaderFiles.h"
#include "tools/krx-common/ToolSession.h"

namespace KrxTools {

DeviceRun::DeviceRun(const IKRXComponentManager* manager) : manager_(manager)
{
    krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &renderer_);
    krxRequest(manager, "IKRXRenderDeviceHelper", sizeof(IKRXRenderDeviceHelper), &helper_);
    holdMessages();
    const IKRXRenderBackend* backend = helper_->getRenderBackend(KRX_BACKEND_VULKAN);
    // Without a backend or an adapter device_ stays null, no frame is begun, and ready() stays
    // false.
    if (backend && helper_->getAdapterCount(backend) != 0) {
        KRXDeviceDesc desc{};
        desc.graphicsQueueCount = 1;
        device_ = helper_->createDevice(0, backend, &desc);
    }
    releaseMessages(device_ != nullptr);
    if (device_)
        beginFrame();
}

DeviceRun::~DeviceRun()
{
    // The device goes before the blobs, whose data the stages made by stage() point at.
    if (device_)
        helper_->destroyDevices(1);
    for (KRXShaderBlob& blob : blobs_)
        releaseBlob(manager_, blob);
}

void DeviceRun::beginFrame() const
{
    renderer_->acquireResourceContexts(1, &context_);
    renderer_->acquireCommandLists(1, &list_);
}

KRXResourceContextState* DeviceRun::state() const
{
    return static_cast<KRXResourceContextState*>(context_->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
}

KRXCommandListContext* DeviceRun::recording() const
{
    return static_cast<KRXCommandListContext*>(list_->operations[KRX_COMMAND_LIST_CONTEXT_SLOT]);
}

void* DeviceRun::record(uint32_t slot, uint64_t key, size_t bytes) const
{
    // bytes must fit the payload of the command in this slot, as the call itself is given no size.
    // A null payload is passed on to the caller.
    void* payload = listOp<KRXCommandRecordFn>(slot)(recording(), key);
    if (payload)
        std::memset(payload, 0, bytes);
    return payload;
}

uint32_t* DeviceRun::recordPipelineCommand(uint32_t slot, uint64_t key, size_t headerBytes, uint32_t lists,
                                           uint32_t constantBytes, void** entries, void** constants) const
{
    auto* header = static_cast<uint32_t*>(
        listOp<KRXCommandRecordVariableFn>(slot)(recording(), key, lists, constantBytes, entries, constants));
    // The last 4 of headerBytes are not cleared and keep what the record call left there: of a
    // 48-byte header, bytes 0 to 43 become zero. headerBytes must be at least 4, or the unsigned
    // subtraction wraps.
    if (header)
        std::memset(header, 0, headerBytes - 4);
    return header;
}

void DeviceRun::renderPass(uint64_t key, const RenderPassSlot& slot) const
{
    auto* pass = static_cast<uint8_t*>(record(23, key, 1232));
    const uint32_t colourCount = 1;
    std::memcpy(pass, &colourCount, 4);
    // The slot starts at byte 8 and fills 72 bytes, up to byte 80; the rest of the 1232 stays zero
    // from record().
    std::memcpy(pass + 8, &slot, sizeof slot);
}

bool DeviceRun::stage(const std::string& path, uint32_t bit, KRXPipelineStage* out)
{
    KRXShaderBlob blob{};
    if (!compileFile(manager_, path, bit, &blob))
        return false;
    // out points at the blob's data, so the blob is kept until the destructor and the stage must
    // not be used after this object is gone.
    blobs_.push_back(blob);
    *out = {bit, 0, blob.size, blob.data, 0, 0, {}};
    return true;
}

int noDevice()
{
    std::fprintf(stderr, "%s: no Vulkan device\n", toolName);
    return 1;
}

void DeviceRun::submit(std::initializer_list<std::pair<uint32_t, uint32_t>> destroyed) const
{
    // The destroy calls go through the current resource context, so they must precede the submit
    // that hands it over.
    for (const auto& [slot, handle] : destroyed)
        contextOp<KRXResourceContextOps::Destroy>(slot)(state(), handle);
    const KRXSubmissionTicket ticket = renderer_->submit(1, &context_, 1, &list_);
    renderer_->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
    // Null makes ready() false until beginFrame() fetches a new pair.
    context_ = nullptr;
    list_ = nullptr;
}

bool DeviceRun::result(uint32_t handle, std::vector<uint8_t>* out) const
{
    struct {
        void* mapped;
        uint64_t values[2];
        uint32_t deviceIndex;
    } info{};
    if (!renderer_->getReadbackResult(handle, 0, &info) || !info.mapped)
        return false;
    // values[0] is the length in bytes. The copy is made before the readback is disposed; a failed
    // read returns earlier and leaves out unchanged.
    out->assign(static_cast<const uint8_t*>(info.mapped), static_cast<const uint8_t*>(info.mapped) + info.values[0]);
    renderer_->disposeReadback(handle, 0);
    return true;
}

uint32_t DeviceRun::readbackColourTarget(uint64_t key, uint32_t texture, uint32_t width, uint32_t height) const
{
    // before and after are equal, so the target must already be a copy source and remains one.
    struct {
        uint32_t texture, x, y, z, width, height, depth, layer, mip;
        uint64_t before, after;
        KRXReadbackCallback callback;
    } readback{texture, 0, 0, 0, width, height, 1, 0, 0, stateCopySource, stateCopySource, {}};
    return listOp<KRXCommandReadbackFn>(37)(recording(), key, &readback);
}

int DeviceRun::writeColourTarget(uint32_t handle, uint32_t width, uint32_t height, const std::string& path) const
{
    std::vector<uint8_t> bytes;
    // Four 32-bit floats make 16 bytes a texel, so 4 x 2 texels need 128 bytes. The ull keeps the
    // product from wrapping at 32 bits.
    if (!result(handle, &bytes) || bytes.size() != 16ull * width * height) {
        std::fprintf(stderr, "%s: the colour target could not be read back\n", toolName);
        return 1;
    }
    PfmImage image{width, height, 3, std::vector<float>(3ull * width * height)};
    const float* texels = reinterpret_cast<const float*>(bytes.data());
    // Texel 1 takes floats 4 to 6 into pixels 3 to 5, and float 7, its fourth component, is
    // dropped.
    for (size_t i = 0; i < size_t(width) * height; ++i)
        std::memcpy(&image.pixels[3 * i], texels + 4 * i, 12);
    std::string error;
    if (!writePfm(path, image, &error)) {
        std::fprintf(stderr, "%s: %s\n", toolName, error.c_str());
        return 1;
    }
    return 0;
}

} // namespace KrxTools

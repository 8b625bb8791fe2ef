// The recorded commands of a submission in Vulkan: transfers, clears, fills, barriers, readbacks,
// render passes, viewports and scissors, draws and dispatches, semaphores and debug labels.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/formats/PixelFormat.h"
#include "krx/formats/PixelFormatSizes.h"
#include "krx/renderer/Readback.h"
#include "krx/services/SpinLock.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/swapchains/DeviceSwapchains.h"
#include "krx/vulkan/devices/Extensions.h"
#include "krx/vulkan/raytracing/ShaderBindingTables.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;


// Payloads, as the command lists record them.
struct DrawPayload {
    // Field order and widths are the record's format: the handlers copy these bytes straight out
    // of the payload, so moving or resizing a field shifts what the later ones read. Behind the
    // header lies a tail of bindingCount bindings at 12 bytes apiece, then the push-constant
    // bytes. Eight 32-bit fields make this header 32 bytes, so with two bindings the constants
    // begin at byte 56.
    uint32_t pipeline, renderStates, inputAssembly, vertexCount, instanceCount, firstVertex, firstInstance,
        bindingCount;
};
// Nine 32-bit fields give 36 bytes without padding, so `sizeof` is also where the tail begins.
// vertexOffset is signed because Vulkan adds it to the fetched index and allows it to be negative.
struct DrawIndexedPayload {
    uint32_t pipeline, renderStates, inputAssembly, indexCount, instanceCount, firstIndex;
    int32_t vertexOffset;
    uint32_t firstInstance, bindingCount;
};
// Shared by the direct dispatch (type 3) and the direct mesh draw (type 4), whose headers have the
// same five fields with x, y and z as group counts. A field added for one of them changes how the
// other is read.
struct DispatchPayload {
    uint32_t pipeline, x, y, z, bindingCount;
};
// The 64-bit offset gives the struct 8-byte alignment, so it occupies 40 bytes although the
// recorded header ends at 36. draw passes 36 to `read` and takes the tail from there; with
// `sizeof` the first four bytes of the first binding would be skipped.
struct DrawIndirectPayload { // types 38 and 39
    uint32_t pipeline, renderStates, inputAssembly, arguments;
    uint64_t offset;
    uint32_t drawCount, stride, bindingCount;
};
// Four bytes of padding follow countBuffer (bytes 24 to 27) so that countOffset falls on byte 32,
// and the record has the same gap. bindingCount sits at 48, which ends the header at 52 while the
// struct is padded to 56.
struct DrawIndirectCountPayload { // types 40 and 41
    uint32_t pipeline, renderStates, inputAssembly, arguments;
    uint64_t offset;
    uint32_t countBuffer;
    uint64_t countOffset;
    uint32_t maxDrawCount, stride, bindingCount;
};
// The header ends at byte 20 and the struct at 24, so the size has to be given to `read`
// explicitly, as for the indirect draws.
struct DispatchIndirectPayload {
    uint32_t pipeline, arguments;
    uint64_t offset;
    uint32_t bindingCount;
};
struct MeshIndirectPayload { // type 5
    uint32_t pipeline, arguments;
    uint64_t offset;
    uint32_t drawCount, stride, bindingCount;
};
// Here the fields end at byte 40, which is also the struct's size. The order differs from
// DrawIndirectCountPayload: maxDrawCount comes ahead of the count buffer instead of behind its
// offset, so the two can't be read through one type.
struct MeshIndirectCountPayload { // type 6
    uint32_t pipeline, arguments;
    uint64_t offset;
    uint32_t maxDrawCount, countBuffer;
    uint64_t countOffset;
    uint32_t stride, bindingCount;
};
struct TraceRaysPayload { // type 7
    uint32_t pipeline, table, rayGenIndex, width, height, depth, bindingCount;
};
// The first three fields match TraceRaysPayload on purpose of use: traceRays takes pipeline, table
// and rayGenIndex from that struct for both types. bindingCount is at byte 24 in both as well, so
// both tails start at byte 28.
struct TraceRaysIndirectPayload { // type 43
    uint32_t pipeline, table, rayGenIndex, arguments;
    uint64_t offset;
    uint32_t bindingCount;
};
// These offsets pin the header sizes written as literals in the handlers: a header ends four bytes
// after its bindingCount. That gives 28 and 40 for the mesh draws, 28 for indirect rays, 36 for
// both the indexed and the indirect draws, 52 for the count draws and 20 for the indirect
// dispatch. When one of these assertions has to change, the matching literal has to change with
// it.
static_assert(offsetof(MeshIndirectPayload, bindingCount) == 24 && offsetof(MeshIndirectCountPayload, bindingCount) == 36);
static_assert(offsetof(TraceRaysIndirectPayload, bindingCount) == 24);
static_assert(offsetof(DrawIndexedPayload, bindingCount) == 32 && offsetof(DrawIndirectPayload, bindingCount) == 32);
static_assert(offsetof(DrawIndirectCountPayload, bindingCount) == 48);
static_assert(offsetof(DispatchIndirectPayload, bindingCount) == 16);
// The states are grouped by buffer here (source before and after, then destination before and
// after), whereas the payloads that involve a copied texture group them by time (both befores,
// then both afters). All are plain 64-bit values, so a mix-up would compile and merely produce
// wrong barriers.
struct CopyBufferPayload {
    uint32_t source, destination;
    uint64_t sourceOffset, destinationOffset;
    uint64_t sourceBefore, sourceAfter, destinationBefore, destinationAfter;
    uint64_t size;
};
struct BufferTexturePayload { // copy buffer to texture
    uint32_t buffer, texture;
    uint64_t bufferBefore, textureBefore, bufferAfter, textureAfter;
    uint64_t bufferOffset;
    uint32_t rowPitch, slicePitch, baseLayer, layerCount, mip, x, y, z, width, height, depth;
};
// Not a mirror image of BufferTexturePayload: the buffer's offset and pitches come last. The nine
// 32-bit fields end at byte 76, so four bytes of padding precede bufferOffset at 80.
struct TextureBufferPayload { // copy texture to buffer
    uint32_t texture, buffer;
    uint64_t textureBefore, bufferBefore, textureAfter, bufferAfter;
    uint32_t baseLayer, layerCount, mip, x, y, z, width, height, depth;
    uint64_t bufferOffset;
    uint32_t rowPitch, slicePitch;
};
struct CopyTexturePayload {
    uint32_t source, destination;
    uint64_t sourceBefore, destinationBefore, sourceAfter, destinationAfter;
    uint32_t sourceX, sourceY, sourceZ, destinationX, destinationY, destinationZ;
    uint32_t sourceLayer, destinationLayer, sourceMip, destinationMip, width, height, depth;
};
// Three 32-bit fields and four bytes of padding put `before` at 16 and make a side 32 bytes, hence
// 64 for the pair. One layer of one mip is named per side.
struct ResolveSide {
    uint32_t texture, layer, mip;
    uint64_t before, after;
};
struct ResolvePayload {
    ResolveSide source, destination;
};
// A side is 56 bytes without padding. Both sides carry their own box, so a blit can scale; the two
// sides and the filter come to 116 bytes, padded to 120.
struct BlitSide {
    uint32_t texture, x, y, z, width, height, depth, baseLayer, layerCount, mip;
    uint64_t before, after;
};
struct BlitPayload {
    BlitSide source, destination;
    uint32_t filter;
};
// mipCount and layerCount may be ~0u, meaning all that remain from the base. `value` holds raw
// bits which clearTexture reinterprets according to the aspect, so floats must be recorded as
// their bit patterns and not converted to integers.
struct ClearPayload {
    uint32_t texture, baseMip, mipCount, baseLayer, layerCount, aspect;
    uint64_t before, after;
    uint32_t value[4];
};
struct FillPayload {
    uint32_t buffer;
    uint64_t offset, size;
    uint32_t value;
    uint64_t before, after;
};
struct BarrierPayload {
    // Keeps the two states at bytes 24 and 32. The barrier command uses nothing but these states,
    // because transitionBuffer is given no buffer handle.
    uint8_t unread[24];
    uint64_t before, after;
};
struct TransitionPayload {
    uint32_t texture, baseMip, mipCount, baseLayer, layerCount;
    uint64_t before, after;
};
// Only the pointer is in the record, not the characters, so the string must stay alive until the
// command is executed.
struct LabelPayload {
    const char* name;
    float colour[4];
};
// The array has its full eight entries whatever `count` says: 8 bytes of header and 8 times 24
// bytes make 200. Entries from `count` on are copied but not used.
struct ViewportPayload {
    uint32_t first, count;
    VkViewport viewports[8];
};
struct ScissorPayload {
    uint32_t first, count;
    VkRect2D rectangles[8];
};
struct PresentPayload {
    KRXVkSwapchain* swapchain;
    KRXBackBuffer* backBuffer;
};
struct SemaphorePayload {
    uint32_t semaphore;
    uint64_t value;
};
// Eight bytes in front of the kind's own data: a BufferReadback follows for kind 0 and a
// TextureReadback for kind 1. Starting that data at byte 8 keeps its 64-bit fields aligned
// relative to the payload.
struct ReadbackPayload {
    uint32_t handle, kind;
};
struct BufferReadback {
    uint32_t buffer;
    uint64_t offset, size, before, after;
};
struct TextureReadback {
    uint32_t texture, x, y, z, width, height, depth, baseLayer, mip;
    uint64_t before, after;
};
// Unlike the headers with a tail, these payloads are read with their full `sizeof`, padding
// included, so the record must supply that many bytes. A failing assertion means that the recorded
// format and this struct have come apart.
static_assert(sizeof(CopyBufferPayload) == 64 && sizeof(BufferTexturePayload) == 96);
static_assert(sizeof(CopyTexturePayload) == 96 && sizeof(ResolvePayload) == 64);
static_assert(sizeof(TextureBufferPayload) == 96 && sizeof(BlitPayload) == 120);
static_assert(sizeof(ClearPayload) == 56 && sizeof(FillPayload) == 48 && sizeof(BarrierPayload) == 40);
static_assert(sizeof(TransitionPayload) == 40 && sizeof(ViewportPayload) == 200 && sizeof(ScissorPayload) == 136);

// A payload copied out of its record; `bytes` is the recorded header size when the struct's is
// padded beyond it.
template <typename Payload>
Payload read(const void* payload, size_t bytes = sizeof(Payload))
{
    // Copying avoids any demand on the payload's alignment, and the zero initialisation leaves
    // whatever lies beyond `bytes` defined. `bytes` must not exceed the size of Payload, since
    // nothing here checks it against the destination.
    Payload p{};
    std::memcpy(&p, payload, bytes);
    return p;
}

// Types whose handlers this device does not have yet, by name.
const IKRXPixelFormatHelpers& formats()
{
    return *backendServices().pixelFormats;
}

// Buffer row length and image height of a copy, in texels, from pitches in bytes.
void pitchesInTexels(uint32_t rowPitch, uint32_t slicePitch, uint32_t pixelFormat, VkBufferImageCopy& region)
{
    // Vulkan wants row length and image height in texels while the record has bytes, so the
    // conversion goes through whole blocks. For a format with 8-byte blocks of 4x4 texels, a row
    // pitch of 512 gives 512 / 8 * 4 = 256 texels, and a slice pitch of 32768 gives 32768 / 512 *
    // 4 = 256 rows.
    const KRXPixelFormatBlockInfo block = pixelFormatBlock(pixelFormat);
    // Returning early leaves both fields at the zero the callers initialised them to, which Vulkan
    // takes as tightly packed by the copy's extent. The test also guards the two divisions below.
    if (!rowPitch || !block.bytesPerBlock)
        return;
    // Integer division drops a remainder, so a row pitch has to be a multiple of the block size,
    // and a slice pitch a multiple of the row pitch, for the result to describe the same memory.
    region.bufferRowLength = rowPitch / block.bytesPerBlock * block.blockWidth;
    region.bufferImageHeight = slicePitch / rowPitch * block.blockHeight;
}

// Sets the pattern of the transfer commands: look up both resources, move them from the state
// before to a copy state, record the copy, move them on to the state after. The lookups come first
// so that an invalid handle drops the command whole, with no barrier recorded for the other
// resource. The barriers around the copy are what orders it against earlier writers and later
// readers.
void copyBuffer(KRXCommandContext& context, const CopyBufferPayload& p)
{
    const KRXVulkanDevice& device = *context.device;
    const auto* source = findRecord<KRXVkBufferRecord>(device, p.source, KRX_LAYERED_BUFFER);
    const auto* destination = findRecord<KRXVkBufferRecord>(device, p.destination, KRX_LAYERED_BUFFER);
    if (!source || !destination)
        return;
    transitionBuffer(context, p.sourceBefore, KRX_STATE_COPY_SOURCE);
    transitionBuffer(context, p.destinationBefore, KRX_STATE_COPY_DESTINATION);
    const VkBufferCopy region{p.sourceOffset, p.destinationOffset, p.size};
    device.deviceTable.vkCmdCopyBuffer(contextCommandBuffer(context), source->buffer, destination->buffer, 1, &region);
    transitionBuffer(context, KRX_STATE_COPY_SOURCE, p.sourceAfter);
    transitionBuffer(context, KRX_STATE_COPY_DESTINATION, p.destinationAfter);
}

// The texture is moved for exactly the mip and layers the copy writes, so its other subresources
// keep their states. The buffer's transition names states alone.
void copyBufferToTexture(KRXCommandContext& context, const BufferTexturePayload& p)
{
    const KRXVulkanDevice& device = *context.device;
    const auto* buffer = findRecord<KRXVkBufferRecord>(device, p.buffer, KRX_LAYERED_BUFFER);
    auto* texture = findRecord<KRXVkTextureRecord>(device, p.texture, KRX_LAYERED_TEXTURE);
    if (!buffer || !texture)
        return;
    transitionBuffer(context, p.bufferBefore, KRX_STATE_COPY_SOURCE);
    transitionTextureRecord(context, *texture, p.mip, 1, p.baseLayer, p.layerCount, p.textureBefore,
                            KRX_STATE_COPY_DESTINATION);
    VkBufferImageCopy region{};
    region.bufferOffset = p.bufferOffset;
    // Needs the format of the texture's record, because the payload's pitches are in bytes and
    // carry no block size.
    pitchesInTexels(p.rowPitch, p.slicePitch, texture->pixelFormat, region);
    region.imageSubresource = {texture->aspect, p.mip, p.baseLayer, p.layerCount};
    region.imageOffset = {int32_t(p.x), int32_t(p.y), int32_t(p.z)};
    region.imageExtent = {p.width, p.height, p.depth};
    device.deviceTable.vkCmdCopyBufferToImage(contextCommandBuffer(context), buffer->buffer, texture->image,
                                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    transitionBuffer(context, KRX_STATE_COPY_SOURCE, p.bufferAfter);
    transitionTextureRecord(context, *texture, p.mip, 1, p.baseLayer, p.layerCount, KRX_STATE_COPY_DESTINATION,
                            p.textureAfter);
}

// The reverse of copyBufferToTexture, with the copy-source state on the texture and the
// copy-destination state on the buffer. The image layout passed to the copy has to be the one the
// transition just before it establishes, so a change of state here needs a change of layout there.
void copyTextureToBuffer(KRXCommandContext& context, const TextureBufferPayload& p)
{
    const KRXVulkanDevice& device = *context.device;
    auto* texture = findRecord<KRXVkTextureRecord>(device, p.texture, KRX_LAYERED_TEXTURE);
    const auto* buffer = findRecord<KRXVkBufferRecord>(device, p.buffer, KRX_LAYERED_BUFFER);
    if (!buffer || !texture)
        return;
    transitionTextureRecord(context, *texture, p.mip, 1, p.baseLayer, p.layerCount, p.textureBefore, KRX_STATE_COPY_SOURCE);
    transitionBuffer(context, p.bufferBefore, KRX_STATE_COPY_DESTINATION);
    VkBufferImageCopy region{};
    region.bufferOffset = p.bufferOffset;
    pitchesInTexels(p.rowPitch, p.slicePitch, texture->pixelFormat, region);
    region.imageSubresource = {texture->aspect, p.mip, p.baseLayer, p.layerCount};
    region.imageOffset = {int32_t(p.x), int32_t(p.y), int32_t(p.z)};
    region.imageExtent = {p.width, p.height, p.depth};
    device.deviceTable.vkCmdCopyImageToBuffer(contextCommandBuffer(context), texture->image,
                                              VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->buffer, 1, &region);
    transitionTextureRecord(context, *texture, p.mip, 1, p.baseLayer, p.layerCount, KRX_STATE_COPY_SOURCE, p.textureAfter);
    transitionBuffer(context, KRX_STATE_COPY_DESTINATION, p.bufferAfter);
}

// The records of a command's two textures; false when either handle is invalid (each is reported).
bool findTextures(const KRXVulkanDevice& device, uint32_t first, uint32_t second, KRXVkTextureRecord** a,
                  KRXVkTextureRecord** b)
{
    *a = findRecord<KRXVkTextureRecord>(device, first, KRX_LAYERED_TEXTURE);
    *b = findRecord<KRXVkTextureRecord>(device, second, KRX_LAYERED_TEXTURE);
    return *a && *b;
}

// One side of a texture-to-texture command: the texture, the subresources touched, its states.
struct TextureSide {
    KRXVkTextureRecord* texture;
    uint32_t mip, layer, layerCount;
    uint64_t before, after;
};

// Records `command` with the source in the copy-source and the destination in the copy-destination
// state, each moved there from its state before and on to its state after.
template <typename Command>
void betweenCopyStates(KRXCommandContext& context, const TextureSide& source, const TextureSide& destination,
                       Command command)
{
    // Both sides are moved before the command, because Vulkan requires each image to be in the
    // layout the command names. One texture can be source and destination at once only with
    // different subresources: for the same mip and layer the second transition would take it out
    // of the source layout that the first gave it.
    transitionTextureRecord(context, *source.texture, source.mip, 1, source.layer, source.layerCount, source.before,
                            KRX_STATE_COPY_SOURCE);
    transitionTextureRecord(context, *destination.texture, destination.mip, 1, destination.layer,
                            destination.layerCount, destination.before, KRX_STATE_COPY_DESTINATION);
    // The callback must record a transfer that names TRANSFER_SRC_OPTIMAL for the source and
    // TRANSFER_DST_OPTIMAL for the destination. It gets the command buffer after the first two
    // transitions have been recorded, so the command lands between the barriers.
    command(contextCommandBuffer(context));
    transitionTextureRecord(context, *source.texture, source.mip, 1, source.layer, source.layerCount,
                            KRX_STATE_COPY_SOURCE, source.after);
    transitionTextureRecord(context, *destination.texture, destination.mip, 1, destination.layer,
                            destination.layerCount, KRX_STATE_COPY_DESTINATION, destination.after);
}

// Copies a box within a single layer of a single mip on each side; several layers take several
// records. There is one extent for both sides, so nothing is scaled, and the coordinates are in
// texels of the mip chosen on that side.
void copyTexture(KRXCommandContext& context, const CopyTexturePayload& p)
{
    const KRXVulkanDevice& device = *context.device;
    KRXVkTextureRecord* source = nullptr;
    KRXVkTextureRecord* destination = nullptr;
    if (!findTextures(device, p.source, p.destination, &source, &destination))
        return;
    VkImageCopy region{};
    region.srcSubresource = {source->aspect, p.sourceMip, p.sourceLayer, 1};
    region.srcOffset = {int32_t(p.sourceX), int32_t(p.sourceY), int32_t(p.sourceZ)};
    region.dstSubresource = {destination->aspect, p.destinationMip, p.destinationLayer, 1};
    region.dstOffset = {int32_t(p.destinationX), int32_t(p.destinationY), int32_t(p.destinationZ)};
    region.extent = {p.width, p.height, p.depth};
    betweenCopyStates(context, {source, p.sourceMip, p.sourceLayer, 1, p.sourceBefore, p.sourceAfter},
                      {destination, p.destinationMip, p.destinationLayer, 1, p.destinationBefore, p.destinationAfter},
                      [&](VkCommandBuffer commands) {
                          device.deviceTable.vkCmdCopyImage(commands, source->image,
                                                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->image,
                                                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
                      });
}

void resolveTexture(KRXCommandContext& context, const ResolvePayload& p)
{
    const KRXVulkanDevice& device = *context.device;
    KRXVkTextureRecord* source = nullptr;
    KRXVkTextureRecord* destination = nullptr;
    if (!findTextures(device, p.source.texture, p.destination.texture, &source, &destination))
        return;
    const ResolveSide& s = p.source;
    const ResolveSide& d = p.destination;
    VkImageResolve region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, s.mip, s.layer, 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, d.mip, d.layer, 1};
    // The resolve covers the source mip's whole area, with both offsets left at zero. The
    // destination's mip therefore has to be at least that large: resolving mip 0 of a 1920x1080
    // source writes 1920x1080 texels.
    region.extent = {krxMipExtent(source->width, s.mip), krxMipExtent(source->height, s.mip), 1};
    betweenCopyStates(context, {source, s.mip, s.layer, 1, s.before, s.after},
                      {destination, d.mip, d.layer, 1, d.before, d.after}, [&](VkCommandBuffer commands) {
                          device.deviceTable.vkCmdResolveImage(commands, source->image,
                                                               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->image,
                                                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
                      });
}

void blitTexture(KRXCommandContext& context, const BlitPayload& p)
{
    const KRXVulkanDevice& device = *context.device;
    KRXVkTextureRecord* source = nullptr;
    KRXVkTextureRecord* destination = nullptr;
    if (!findTextures(device, p.source.texture, p.destination.texture, &source, &destination))
        return;
    // Asks the physical device about optimal tiling for a format. The checks that use it come
    // before the first transition, so a refused blit leaves both textures in the states they had,
    // and a warning is all that comes of it.
    auto features = [&](uint32_t pixelFormat) {
        VkFormatProperties properties{};
        device.adapter->instanceTable.vkGetPhysicalDeviceFormatProperties(
            device.adapter->physicalDevice, VkFormat(formats().toVkFormat(pixelFormat)), &properties);
        return properties.optimalTilingFeatures;
    };
    const VkFormatFeatureFlags sourceFeatures = features(source->pixelFormat);
    if (!(sourceFeatures & VK_FORMAT_FEATURE_BLIT_SRC_BIT)) {
        logVulkan(KRX_LOG_WARNING, "Blit source format does not support blit");
        return;
    }
    if (!(features(destination->pixelFormat) & VK_FORMAT_FEATURE_BLIT_DST_BIT)) {
        logVulkan(KRX_LOG_WARNING, "Blit destination format does not support blit");
        return;
    }
    // Filter 1 needs the linear bit and filter 2, which becomes VK_FILTER_CUBIC_EXT below, needs
    // bit 0x2000. Any other filter needs nothing and falls back to nearest, since a mask of 0
    // passes the comparison that follows. Only the source is asked, because it is the side that
    // gets sampled.
    const VkFormatFeatureFlags filtering = p.filter == 1   ? VkFormatFeatureFlags(VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT)
                                           : p.filter == 2 ? VkFormatFeatureFlags(0x2000)
                                                           : 0;
    if ((sourceFeatures & filtering) != filtering) {
        logVulkan(KRX_LOG_WARNING, "Blit source format doesn't support filtering");
        return;
    }
    const BlitSide& s = p.source;
    const BlitSide& d = p.destination;
    VkImageBlit blit{};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, s.mip, s.baseLayer, s.layerCount};
    blit.srcOffsets[0] = {int32_t(s.x), int32_t(s.y), int32_t(s.z)};
    // Blit regions are given as two corners, not as origin and size, and the second corner is
    // exclusive: x = 16 with a width of 64 gives 80. If source and destination boxes differ in
    // size, the image is scaled by their ratio.
    blit.srcOffsets[1] = {int32_t(s.x + s.width), int32_t(s.y + s.height), int32_t(s.z + s.depth)};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, d.mip, d.baseLayer, d.layerCount};
    blit.dstOffsets[0] = {int32_t(d.x), int32_t(d.y), int32_t(d.z)};
    blit.dstOffsets[1] = {int32_t(d.x + d.width), int32_t(d.y + d.height), int32_t(d.z + d.depth)};
    const VkFilter filter = p.filter == 1 ? VK_FILTER_LINEAR : p.filter == 2 ? VK_FILTER_CUBIC_EXT : VK_FILTER_NEAREST;
    betweenCopyStates(context, {source, s.mip, s.baseLayer, s.layerCount, s.before, s.after},
                      {destination, d.mip, d.baseLayer, d.layerCount, d.before, d.after}, [&](VkCommandBuffer commands) {
                          device.deviceTable.vkCmdBlitImage(commands, source->image,
                                                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->image,
                                                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, filter);
                      });
}

void clearTexture(KRXCommandContext& context, const ClearPayload& p)
{
    const KRXVulkanDevice& device = *context.device;
    auto* texture = findRecord<KRXVkTextureRecord>(device, p.texture, KRX_LAYERED_TEXTURE);
    if (!texture)
        return;
    transitionTextureRecord(context, *texture, p.baseMip, p.mipCount, p.baseLayer, p.layerCount, p.before,
                            KRX_STATE_COPY_DESTINATION);
    // The range handed to the clear has to match the one moved to the copy-destination state
    // above, otherwise the clear would touch subresources in another layout. Counts of ~0u are
    // turned into Vulkan's own markers for all remaining mips or layers.
    const VkImageSubresourceRange range{p.aspect, p.baseMip,
                                        p.mipCount == ~0u ? VK_REMAINING_MIP_LEVELS : p.mipCount, p.baseLayer,
                                        p.layerCount == ~0u ? VK_REMAINING_ARRAY_LAYERS : p.layerCount};
    VkCommandBuffer commands = contextCommandBuffer(context);
    if (p.aspect & VK_IMAGE_ASPECT_COLOR_BIT) {
        VkClearColorValue value;
        // VkClearColorValue is a union of four floats, signed or unsigned integers, so the bits
        // are copied unchanged and the texture's format decides how they are read.
        std::memcpy(&value, p.value, sizeof value);
        device.deviceTable.vkCmdClearColorImage(commands, texture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value,
                                                1, &range);
    } else {
        // Used whenever the colour bit is absent. The first eight bytes of the value are a float
        // depth and an integer stencil: a depth of 1.0 arrives as 0x3F800000 in value[0], and the
        // stencil in value[1]. The aspect in the range decides which of the two is applied.
        VkClearDepthStencilValue value;
        std::memcpy(&value, p.value, sizeof value);
        device.deviceTable.vkCmdClearDepthStencilImage(commands, texture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                       &value, 1, &range);
    }
    transitionTextureRecord(context, *texture, p.baseMip, p.mipCount, p.baseLayer, p.layerCount, KRX_STATE_COPY_DESTINATION,
                            p.after);
}

void fillBuffer(KRXCommandContext& context, const FillPayload& p)
{
    const KRXVulkanDevice& device = *context.device;
    const auto* buffer = findRecord<KRXVkBufferRecord>(device, p.buffer, KRX_LAYERED_BUFFER);
    if (!buffer)
        return;
    // vkCmdFillBuffer counts as a transfer write, hence the copy-destination state. It repeats the
    // 32-bit value over the range, so the recorded offset must be a multiple of four.
    transitionBuffer(context, p.before, KRX_STATE_COPY_DESTINATION);
    device.deviceTable.vkCmdFillBuffer(contextCommandBuffer(context), buffer->buffer, p.offset, p.size, p.value);
    transitionBuffer(context, KRX_STATE_COPY_DESTINATION, p.after);
}

// Creates the mapped staging buffer a readback copies into and keeps it in the request's
// scratch; null after one error line.
KRXVkReadbackStaging* readbackStaging(KRXCommandContext& context, uint32_t handle, uint32_t kind, uint64_t size)
{
    // The staging record lives in storage that the readback service owns, looked up by request
    // handle and by this device's renderer slot, so nothing here frees it. Without the service,
    // its function or a scratch block for the handle there is nowhere to keep the buffer.
    KRXVulkanDevice& device = *context.device;
    const IKRXReadbackDeviceInterface* readbacks = backendServices().readbacks;
    auto* staging = readbacks && readbacks->getReadbackScratch
                        ? static_cast<KRXVkReadbackStaging*>(
                              readbacks->getReadbackScratch(handle, sizeof(KRXVkReadbackStaging), device.rendererSlot))
                        : nullptr;
    if (!staging) {
        // One flag per kind, so an invalid buffer request doesn't hide the first invalid texture
        // request. `kind` indexes the array directly and must be 0 or 1, which is what readback
        // passes.
        static bool reported[2] = {};
        if (!reported[kind]) {
            reported[kind] = true;
            logVulkan(KRX_LOG_ERROR, "Invalid readback request");
        }
        return nullptr;
    }
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    // Vulkan refuses a buffer of size zero, so an empty request still gets one byte. staging->size
    // below keeps the requested size.
    info.size = std::max<uint64_t>(size, 1);
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    KRXGpuAllocationCreateInfo allocation{};
    // Host memory is preferred and the allocation stays mapped, as the CPU reads the data through
    // staging->mapped once the GPU has written it.
    allocation.usage = KRX_GPU_MEMORY_USAGE_AUTO_PREFER_HOST;
    allocation.flags = KRX_GPU_ALLOCATION_MAPPED | KRX_GPU_ALLOCATION_HOST_ACCESS_RANDOM;
    KRXGpuAllocationInfo allocationInfo{};
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    // The allocator is shared by the device, so creating a buffer from it happens under the
    // device's allocation lock. The lock is held for that one call only.
    spinLock->lock(&device.allocationLock);
    createBuffer(device.allocator, info, allocation, 16, &staging->buffer, &staging->allocation, &allocationInfo);
    spinLock->unlock(&device.allocationLock);
    // The record keeps the allocator and a pointer to the lock inside the device, so it must not
    // be used after the device is gone.
    staging->allocator = device.allocator;
    staging->allocationLock = &device.allocationLock;
    staging->memory = allocationInfo.deviceMemory;
    staging->offset = allocationInfo.offset;
    staging->size = size;
    staging->mapped = allocationInfo.mappedData;
    staging->memoryType = allocationInfo.memoryType;
    // Checked after the unlock, so the error is logged without the lock held. Unlike the invalid
    // request above, this failure is logged each time it happens.
    if (!staging->buffer) {
        logVulkan(KRX_LOG_ERROR, "Readback buffer allocation failed. Probably out of memory.");
        return nullptr;
    }
    return staging;
}

// Makes the copied bytes visible to the CPU, which waiting for the GPU to finish does not do by
// itself. It has to be recorded after the copy into the staging buffer, since it covers only
// transfers recorded before it.
void hostReadBarrier(KRXCommandContext& context)
{
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    context.device->deviceTable.vkCmdPipelineBarrier(contextCommandBuffer(context), VK_PIPELINE_STAGE_TRANSFER_BIT,
                                                     VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0,
                                                     nullptr);
}

// Copies a buffer range or a texture region into a staging buffer, adds the barrier for the host
// and registers the result with the submission's slot through addReadback. The order copy,
// barrier, registration is the same for both kinds; a kind other than 0 or 1 does nothing.
void readback(KRXCommandContext& context, const uint8_t* payload)
{
    ReadbackPayload head;
    std::memcpy(&head, payload, sizeof head);
    const KRXVulkanDevice& device = *context.device;
    if (head.kind == 0) {
        BufferReadback p;
        std::memcpy(&p, payload + 8, sizeof p);
        const auto* buffer = findRecord<KRXVkBufferRecord>(device, p.buffer, KRX_LAYERED_BUFFER);
        if (!buffer)
            return;
        const uint64_t size = p.size == ~0ull ? buffer->size : p.size;
        KRXVkReadbackStaging* staging = readbackStaging(context, head.handle, 0, size);
        if (!staging)
            return;
        transitionBuffer(context, p.before, KRX_STATE_COPY_SOURCE);
        // The staging buffer holds just this range, so the destination offset is zero. A size of
        // zero skips the copy, which Vulkan would reject, yet the transitions and the registration
        // still take place, so an empty readback is reported like the others.
        const VkBufferCopy region{p.offset, 0, size};
        if (size)
            device.deviceTable.vkCmdCopyBuffer(contextCommandBuffer(context), buffer->buffer, staging->buffer, 1,
                                               &region);
        transitionBuffer(context, KRX_STATE_COPY_SOURCE, p.after);
        hostReadBarrier(context);
        // A buffer has no rows, so the full size stands in for the row pitch in the second number.
        // The texture branch puts its real row pitch there.
        addReadback(context.slot, {head.handle, {size, size}});
    } else if (head.kind == 1) {
        TextureReadback p;
        std::memcpy(&p, payload + 8, sizeof p);
        auto* texture = findRecord<KRXVkTextureRecord>(device, p.texture, KRX_LAYERED_TEXTURE);
        if (!texture)
            return;
        // The size is worked out in whole blocks and then multiplied by the depth, where a depth
        // of 0 counts as 1. With 4-byte blocks of one texel and no row padding, 64x64x1 comes to
        // 256 bytes a row and 16384 bytes in total.
        const KRXPixelFormatBlockInfo block = pixelFormatBlock(texture->pixelFormat);
        const uint32_t rowPitch = krxRowPitch(p.width, block);
        const uint64_t size = krxSliceSize(rowPitch, p.height, block) * std::max(p.depth, 1u);
        KRXVkReadbackStaging* staging = readbackStaging(context, head.handle, 1, size);
        if (!staging) {
            // Nothing to copy into: the readback still completes, with no bytes.
            addReadback(context.slot, {head.handle, {0, 0}});
            return;
        }
        transitionTextureRecord(context, *texture, p.mip, 1, p.baseLayer, 1, p.before, KRX_STATE_COPY_SOURCE);
        // bufferRowLength and bufferImageHeight stay zero, so Vulkan packs the rows tightly. The
        // row pitch computed above has to be that same tight figure, since it is both what the
        // buffer was sized with and what is reported to the reader.
        VkBufferImageCopy region{};
        region.imageSubresource = {texture->aspect, p.mip, p.baseLayer, 1};
        region.imageOffset = {int32_t(p.x), int32_t(p.y), int32_t(p.z)};
        region.imageExtent = {p.width, p.height, std::max(p.depth, 1u)};
        device.deviceTable.vkCmdCopyImageToBuffer(contextCommandBuffer(context), texture->image,
                                                  VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging->buffer, 1, &region);
        transitionTextureRecord(context, *texture, p.mip, 1, p.baseLayer, 1, KRX_STATE_COPY_SOURCE, p.after);
        hostReadBarrier(context);
        addReadback(context.slot, {head.handle, {size, rowPitch}});
    }
}

// A missing setting counts as not disabled, so the flip is on by default. The value is read afresh
// on each call and is not cached.
bool viewportFlipDisabled()
{
    const uint32_t* setting = backendServices().disableViewportFlip;
    return setting && *setting;
}

void setViewports(KRXCommandContext& context, const ViewportPayload& p)
{
    const KRXVulkanDevice& device = *context.device;
    // Without the multiViewport feature Vulkan accepts just one viewport, so the rest are dropped.
    // The limit of 8 is the size of the local array and of the payload's.
    const uint32_t count = std::min<uint32_t>(device.features.features2.features.multiViewport ? p.count : 1, 8);
    if (!p.count)
        return;
    VkViewport viewports[8];
    for (uint32_t i = 0; i < count; ++i) {
        viewports[i] = p.viewports[i];
        // A negative height turns the image over, as Vulkan's clip space has y pointing down. The
        // origin has to move to the other edge at the same time: y = 0 with height 1080 becomes y
        // = 1080 with height -1080, which covers the same pixels.
        if (!viewportFlipDisabled()) {
            viewports[i].y += viewports[i].height;
            viewports[i].height = -viewports[i].height;
        }
    }
    device.deviceTable.vkCmdSetViewport(contextCommandBuffer(context), p.first, count, viewports);
}

// Clamped like the viewports, but not flipped: a scissor rectangle is in framebuffer pixels, and
// the flipped viewport still covers the same ones. The rectangles can therefore be passed straight
// from the payload.
void setScissors(KRXCommandContext& context, const ScissorPayload& p)
{
    const KRXVulkanDevice& device = *context.device;
    if (!p.count)
        return;
    const uint32_t count = std::min<uint32_t>(device.features.features2.features.multiViewport ? p.count : 1, 8);
    device.deviceTable.vkCmdSetScissor(contextCommandBuffer(context), p.first, count, p.rectangles);
}

uint64_t hashRecord(const void* data, uint64_t size)
{
    return backendServices().hasher->hash64(data, size);
}

// Flag bits of a render pass slot. Slots 0 to 7 are colours, slots 8 to 15 are the resolve targets
// of the colour eight below, and slot 16 is the depth-stencil target, so a colour and its resolve
// target can be found from one another by adding or subtracting 8.
constexpr uint32_t slotResolve = 0x40;
constexpr uint32_t slotReadOnly = 0x80;
constexpr uint32_t depthSlot = 16;

// The textures a pass attaches, in attachment order: colours, their resolve targets, depth.
struct PassAttachments {
    uint32_t count = 0;
    // Slot numbers in attachment order: the index in this array is the attachment number Vulkan
    // sees. Seventeen is the most there can be, with eight colours, eight resolve targets and
    // depth.
    uint32_t slots[17];
};

PassAttachments passAttachments(const KRXVkRenderPassDesc& desc, const KRXVkTextureRecord* const* textures)
{
    // The order found here is a contract between two callers: getOrCreateRenderPass numbers its
    // attachment descriptions by it, and beginRenderPass its views and clear values. Slots without
    // a texture are left out. With colours in slots 0 and 2, a resolve for slot 0 and a depth
    // target, the result is 0, 2, 8, 16, numbered 0 to 3.
    PassAttachments out;
    const uint32_t colourCount = std::min(desc.colourCount, 8u);
    for (uint32_t i = 0; i < colourCount; ++i)
        if (textures[i])
            out.slots[out.count++] = i;
    // A resolve target counts only if its colour is present, the colour's flags ask for a resolve
    // and the target has a texture. The flag is read from the colour's slot, not from the
    // target's.
    for (uint32_t i = 0; i < colourCount; ++i)
        if (textures[i] && (desc.slots[i].flags & slotResolve) && textures[i + 8])
            out.slots[out.count++] = i + 8;
    if (textures[depthSlot])
        out.slots[out.count++] = depthSlot;
    return out;
}

// The layout a pass keeps an attachment in, and the state it is moved to for the pass.
VkImageLayout passLayout(const KRXVkRenderPassDesc& desc, uint32_t slot)
{
    if (slot == depthSlot)
        return desc.slots[slot].flags & slotReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                     : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    return slot >= 8 ? VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
}

// Has to agree with passLayout case by case. beginRenderPass moves a texture to this state, and
// the render pass then declares passLayout's layout as the one it finds, so changing one of the
// two functions alone would make that declaration false.
uint64_t passState(const KRXVkRenderPassDesc& desc, uint32_t slot)
{
    if (slot == depthSlot)
        return desc.slots[slot].flags & slotReadOnly ? KRX_STATE_DEPTH_READ : KRX_STATE_DEPTH_WRITE;
    return slot >= 8 ? KRX_STATE_COPY_DESTINATION : KRX_STATE_RENDER_TARGET;
}

// The device's render pass for a description: one subpass over its colour slots, their resolve
// targets and the depth-stencil slot. The compatible pass (`withOperations` 0) has no load or
// store operations and serves pipeline creation; the pass a command begins carries those of the
// slots' flags. Null when the description has more than ten attachments or Vulkan refuses it.
VkRenderPass getOrCreateRenderPass(KRXVulkanDevice& device, const KRXVkRenderPassDesc& desc,
                                   const KRXVkTextureRecord* const* textures, bool withOperations, uint64_t* keyHash)
{
    struct Attachment {
        uint32_t slot, format, samples, flags;
    };
    // The key is hashed as raw bytes, unused attachment entries included, which is why it is
    // zeroed first and made of 32-bit fields without padding. Leftover stack bytes would give
    // equal passes different hashes and defeat the cache.
    struct Key {
        uint32_t colourCount;
        uint32_t count;
        uint32_t withOperations;
        Attachment attachments[17];
    } key{};
    const PassAttachments attached = passAttachments(desc, textures);
    // More than eight colour slots are refused here, although passAttachments merely clamps the
    // count. The callers test for the null result.
    if (std::min(desc.colourCount, 8u) + (textures[depthSlot] ? 1 : 0) > 10 || desc.colourCount > 8)
        return VK_NULL_HANDLE;
    key.colourCount = desc.colourCount;
    key.count = attached.count;
    key.withOperations = withOperations;
    for (uint32_t i = 0; i < attached.count; ++i) {
        const uint32_t slot = attached.slots[i];
        const KRXVkRenderPassSlot& s = desc.slots[slot];
        // A view's own format wins over the texture's, and a sample count of 0 is taken as 1. The
        // compatible pass keeps just the resolve and read-only flags, because these still shape
        // its references and layouts; two descriptions that differ only in their load and store
        // flags thus share one compatible pass.
        key.attachments[i] = {slot, s.view.pixelFormat ? s.view.pixelFormat : textures[slot]->pixelFormat,
                              textures[slot]->samples ? textures[slot]->samples : 1,
                              withOperations ? s.flags : s.flags & (slotResolve | slotReadOnly)};
    }
    *keyHash = hashRecord(&key, sizeof key);
    // renderPassKeys and renderPasses are parallel arrays: the pass for the key at index i is at
    // index i, so entries must be added to both and in the same order. The search is linear, and
    // the hash alone decides a match.
    for (uint32_t i = 0; i < arrayCount(device.renderPassKeys); ++i) {
        if (device.renderPassKeys[i] == *keyHash)
            return device.renderPasses[i];
    }

    VkAttachmentDescription attachments[17];
    VkAttachmentReference colour[8];
    VkAttachmentReference resolve[8];
    VkAttachmentReference depth{VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
    const uint32_t colourCount = key.colourCount;
    bool resolving = false;
    // Colour slots without a texture keep VK_ATTACHMENT_UNUSED instead of being closed up. A
    // shader's output location is its index in this array, so with slots 0 and 2 in use, location
    // 2 still has to find its target at index 2.
    for (uint32_t i = 0; i < colourCount; ++i) {
        colour[i] = {VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
        resolve[i] = {VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
    }
    const IKRXLogger* logger = backendServices().logger;
    for (uint32_t i = 0; i < key.count; ++i) {
        const Attachment& attachment = key.attachments[i];
        const uint32_t flags = attachment.flags;
        VkAttachmentDescription& a = attachments[i];
        a = {};
        a.format = VkFormat(formats().toVkFormat(attachment.format));
        a.samples = KRXVkEnums::translateSampleCount(attachment.samples, logger);
        // Load takes precedence if both load and clear are set, and with neither the old contents
        // may be lost. Flags of 0x5 mean clear and store, and 0x3 means load. The stencil
        // operations below follow the same rule with bits 0x10, 0x8 and 0x20.
        a.loadOp = flags & 0x2   ? VK_ATTACHMENT_LOAD_OP_LOAD
                   : flags & 0x1 ? VK_ATTACHMENT_LOAD_OP_CLEAR
                                 : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.storeOp = flags & 0x4 ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.stencilLoadOp = flags & 0x10  ? VK_ATTACHMENT_LOAD_OP_LOAD
                          : flags & 0x8 ? VK_ATTACHMENT_LOAD_OP_CLEAR
                                        : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = flags & 0x20 ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
        if (attachment.slot >= 8 && attachment.slot < depthSlot) {
            a.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE; // a resolve target is written whole
            a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        }
        // Initial and final layout are equal, so the pass ends with the image in the layout it
        // began in. The states tracked outside the pass stay true that way, and the changes of
        // layout are left to the transitions in beginRenderPass and endRenderPass.
        a.initialLayout = a.finalLayout = passLayout(desc, attachment.slot);
        if (attachment.slot == depthSlot) {
            depth = {i, a.initialLayout};
        } else if (attachment.slot >= 8) {
            // The reference asks for the colour layout although the attachment starts and ends in
            // the transfer-destination one; the render pass changes the layout for the subpass and
            // back by itself.
            resolve[attachment.slot - 8] = {i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
            resolving = true;
        } else {
            colour[attachment.slot] = {i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        }
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = colourCount;
    subpass.pColorAttachments = colour;
    // The resolve array must have an entry per colour when it is given, so colours that aren't
    // resolved keep their unused reference. Without any resolve target the whole array is left
    // out.
    subpass.pResolveAttachments = resolving ? resolve : nullptr;
    subpass.pDepthStencilAttachment = depth.attachment == VK_ATTACHMENT_UNUSED ? nullptr : &depth;
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = key.count;
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass pass = VK_NULL_HANDLE;
    // A failed creation is not kept: the next begin of the description tries again.
    if (device.deviceTable.vkCreateRenderPass(device.device, &info, nullptr, &pass) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    const KRXAllocator* heap = backendServices().memory->heap;
    // If the pass can't be stored it is destroyed again, because a pass outside the array would
    // have no owner to destroy it later.
    if (!arrayPush(heap, device.renderPasses, pass)) {
        device.deviceTable.vkDestroyRenderPass(device.device, pass, nullptr);
        return VK_NULL_HANDLE;
    }
    arrayPush(heap, device.renderPassKeys, *keyHash);
    return pass;
}

void beginRenderPass(KRXCommandContext& context, const KRXVkRenderPassDesc& desc)
{
    KRXVulkanDevice& device = *context.device;
    // Vulkan doesn't nest render passes. The new one is refused and the open one stays as it is,
    // so the next end command closes the first.
    if (context.renderPassActive) {
        logVulkan(KRX_LOG_ERROR, "A render pass began while another was open");
        return;
    }
    KRXVkTextureRecord* textures[17] = {};
    const uint32_t colourCount = std::min(desc.colourCount, 8u);
    // Fills the array by slot number, with null for an empty slot or one whose handle isn't found.
    // Later steps treat both as absent, so an invalid colour handle leaves its output unused and
    // doesn't cancel the pass.
    for (uint32_t i = 0; i < colourCount; ++i) {
        const KRXVkRenderPassSlot& slot = desc.slots[i];
        if (slot.texture)
            textures[i] = findRecord<KRXVkTextureRecord>(device, slot.texture, KRX_LAYERED_TEXTURE);
        if (slot.texture && (slot.flags & slotResolve) && desc.slots[i + 8].texture)
            textures[i + 8] = findRecord<KRXVkTextureRecord>(device, desc.slots[i + 8].texture, KRX_LAYERED_TEXTURE);
        if (slot.flags & slotReadOnly) {
            static bool reported = false;
            if (!reported) {
                reported = true;
                logVulkan(KRX_LOG_ERROR,
                          "ReadOnly flag on a render pass attachment is only valid for depth stencil target");
            }
        }
    }
    if (desc.slots[depthSlot].texture)
        textures[depthSlot] = findRecord<KRXVkTextureRecord>(device, desc.slots[depthSlot].texture, KRX_LAYERED_TEXTURE);
    // Two passes come from one description: `pass` with its load and store operations is the one
    // begun below, while `compatible` goes into the context for pipelines to be built against.
    // Vulkan treats passes that differ only in such operations as compatible, so a pipeline
    // needn't be rebuilt when a clear becomes a load.
    uint64_t key = 0;
    uint64_t compatibleKey = 0;
    const VkRenderPass pass = getOrCreateRenderPass(device, desc, textures, true, &key);
    const VkRenderPass compatible = getOrCreateRenderPass(device, desc, textures, false, &compatibleKey);
    if (!pass || !compatible) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            logVulkan(KRX_LOG_ERROR, "Invalid render pass");
        }
        return;
    }

    VkImageView views[17];
    VkClearValue clears[17];
    uint32_t viewCount = 0;
    bool clearing = false;
    VkExtent2D area{0, 0};
    uint32_t layers = 0;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    // Handles one attachment: view, clear value and the transition to its state for the pass. The
    // calls must follow passAttachments' order, since viewCount is the attachment number that both
    // the framebuffer and the clear values are indexed by.
    auto attach = [&](uint32_t index) {
        const KRXVkRenderPassSlot& slot = desc.slots[index];
        KRXVkTextureRecord& texture = *textures[index];
        if (!layers && index < 8) {
            // The first colour attached decides the area and sample count for the whole pass, with
            // its size taken at the viewed mip. The other attachments are not compared with it
            // here.
            area = {krxMipExtent(texture.width, slot.view.baseMip), krxMipExtent(texture.height, slot.view.baseMip)};
            layers = slot.view.layerCount == ~0u ? texture.layerCount : slot.view.layerCount;
            samples = KRXVkEnums::translateSampleCount(texture.samples ? texture.samples : 1, backendServices().logger);
        }
        KRXVkImageViewParams params = slot.view;
        // A framebuffer attachment must show exactly one mip, so the view is narrowed whatever
        // count the description has.
        params.mipCount = 1;
        views[viewCount] = getOrCreateTextureView(device, texture, params);
        std::memcpy(&clears[viewCount], slot.clear, sizeof(VkClearValue));
        // Bit 0x1 asks for a colour or depth clear and 0x8 for a stencil clear. One attachment
        // with either is enough to pass the whole clear array later.
        clearing |= (slot.flags & 0x9) != 0;
        ++viewCount;
        // Recorded before the render pass begins, since the pass expects each image to be in its
        // declared initial layout already.
        transitionTextureRecord(context, texture, slot.view.baseMip, 1, slot.view.baseLayer, slot.view.layerCount,
                                slot.before, passState(desc, index));
    };
    const PassAttachments attached = passAttachments(desc, textures);
    for (uint32_t i = 0; i < attached.count; ++i)
        attach(attached.slots[i]);
    // Reached with no colour attached, so that a depth-only pass takes its area and sample count
    // from the depth target.
    if (!layers && textures[depthSlot]) {
        const KRXVkTextureRecord& texture = *textures[depthSlot];
        area = {krxMipExtent(texture.width, desc.slots[depthSlot].view.baseMip),
                krxMipExtent(texture.height, desc.slots[depthSlot].view.baseMip)};
        samples = KRXVkEnums::translateSampleCount(texture.samples ? texture.samples : 1, backendServices().logger);
    }
    if (!layers)
        layers = 1;

    VkFramebufferCreateInfo framebufferInfo{};
    framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebufferInfo.renderPass = pass;
    framebufferInfo.attachmentCount = viewCount;
    framebufferInfo.pAttachments = views;
    // With no attachment at all the area is still 0x0 here, which Vulkan rejects, so both sides
    // are raised to at least 1.
    framebufferInfo.width = std::max(area.width, 1u);
    framebufferInfo.height = std::max(area.height, 1u);
    framebufferInfo.layers = layers;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    if (device.deviceTable.vkCreateFramebuffer(device.device, &framebufferInfo, nullptr, &framebuffer) != VK_SUCCESS) {
        logVulkan(KRX_LOG_ERROR, "Invalid render pass");
        return;
    }
    // A framebuffer is made for each begin and isn't cached. It is handed to the submission's slot
    // because the GPU still uses it after this function returns; destroying it here would pull it
    // from under the recorded commands.
    deferDestroy(context.slot, KRX_DEFERRED_FRAMEBUFFER, uint64_t(framebuffer));

    VkCommandBuffer commands = contextCommandBuffer(context);
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = pass;
    begin.framebuffer = framebuffer;
    begin.renderArea = {{0, 0}, {framebufferInfo.width, framebufferInfo.height}};
    // Clear values are matched to attachments by number, so the array covers all of them, with the
    // entries of attachments that aren't cleared ignored. If nothing is cleared, none are passed.
    begin.clearValueCount = clearing ? viewCount : 0;
    begin.pClearValues = clearing ? clears : nullptr;
    device.deviceTable.vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);

    // Gives the pass a viewport and scissor over its full area, so draws recorded without their
    // own still have valid ones. The flip is the same as in setViewports; the two must agree, or
    // an image would change orientation depending on whether a viewport was recorded.
    VkViewport viewport{0, 0, float(framebufferInfo.width), float(framebufferInfo.height), 0, 1};
    if (!viewportFlipDisabled()) {
        viewport.y = viewport.height;
        viewport.height = -viewport.height;
    }
    device.deviceTable.vkCmdSetViewport(commands, 0, 1, &viewport);
    device.deviceTable.vkCmdSetScissor(commands, 0, 1, &begin.renderArea);
    // Set only once the pass has really begun, so the early returns above leave the context
    // without an open pass.
    context.renderPassActive = 1;
    // Points into the command's payload and is read again by endRenderPass, so the payload has to
    // stay in place and unchanged until then.
    context.renderPass = &desc;
    // The compatible pass and its key go into the context, not the pass just begun, so that
    // pipelines don't depend on the load and store operations.
    context.vkRenderPass = compatible;
    context.renderPassKey = compatibleKey;
    context.renderPassSamples = samples;
}

void endRenderPass(KRXCommandContext& context)
{
    KRXVulkanDevice& device = *context.device;
    if (!context.renderPassActive) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            logVulkan(KRX_LOG_ERROR, "Calling EndRenderPass, but no active render pass available");
        }
        return;
    }
    // The pass is ended before the transitions below, which would otherwise be barriers inside a
    // render pass.
    device.deviceTable.vkCmdEndRenderPass(contextCommandBuffer(context));
    const KRXVkRenderPassDesc& desc = *context.renderPass;
    // Moves a slot from the state it had in the pass to the state the description names for
    // afterwards. The texture is looked up again from its handle, because the context keeps the
    // description but not the records found at the beginning.
    auto restore = [&](uint32_t index) {
        const KRXVkRenderPassSlot& slot = desc.slots[index];
        if (!slot.texture)
            return;
        if (auto* texture = findRecord<KRXVkTextureRecord>(device, slot.texture, KRX_LAYERED_TEXTURE))
            transitionTextureRecord(context, *texture, slot.view.baseMip, 1, slot.view.baseLayer,
                                    slot.view.layerCount, passState(desc, index), slot.after);
    };
    for (uint32_t i = 0; i < std::min(desc.colourCount, 8u); ++i) {
        restore(i);
        if (desc.slots[i].texture && (desc.slots[i].flags & slotResolve))
            restore(i + 8);
    }
    restore(depthSlot);
    // Cleared last, as the restoring above still reads the description. The compatible pass and
    // its key go too, so that they can't be taken for those of an open pass.
    context.renderPassActive = 0;
    context.renderPass = nullptr;
    context.vkRenderPass = VK_NULL_HANDLE;
    context.renderPassKey = 0;
}

// The pipeline tail: one binding {resource list, constant buffer, offset} per shader input of
// the pipeline, in its order, then the push-constant bytes at the ranges' offsets.
void bindResourceLists(KRXCommandContext& context, const uint8_t* tail, uint32_t bindingCount)
{
    // Relies on context.boundPipeline, so bindPipeline must have succeeded first, as prepareDraw
    // and prepareDispatch ensure. The pipeline's inputs tell how to read the tail: an input with a
    // layout uses the resource list, one with a constant buffer size uses the buffer and offset,
    // and one with neither is passed over.
    const KRXVulkanDevice& device = *context.device;
    const KRXVkPipelineRecord& pipeline = *context.boundPipeline;
    VkCommandBuffer commands = bindingCommandBuffer(context);
    KRXVkBindingCache& bound = context.bindings;
    for (uint32_t i = 0; i < pipeline.inputCount && i < bindingCount; ++i) {
        const KRXVkShaderInput& input = pipeline.inputs[i];
        const uint32_t index = input.set;
        uint32_t binding[3];
        std::memcpy(binding, tail + 12 * i, sizeof binding);
        if (input.layout) {
            const VkDescriptorSet set = resourceListSet(context, binding[0]);
            if (!set)
                return; // the later inputs are not bound
            // The cache remembers what is bound at each set index, so consecutive draws with the
            // same lists record no further bind commands.
            if (set == bound.sets[index])
                continue;
            bound.sets[index] = set;
            device.deviceTable.vkCmdBindDescriptorSets(commands, pipeline.bindPoint, pipeline.layout, index, 1, &set,
                                                       0, nullptr);
        } else if (input.constantBufferSize) {
            // The offset is a dynamic one given at bind time, not part of the descriptor set.
            // Moving from offset 0 to 256 in the same buffer therefore needs a new bind even if
            // the set comes back the same, which is why the offset is part of the comparison.
            if (bound.sets[index] && bound.constantBuffers[index] == binding[1] &&
                bound.constantOffsets[index] == binding[2])
                continue;
            const VkDescriptorSet set = getDynamicUniformBufferSet(context, binding[1], input.constantBufferSize);
            if (!set)
                continue;
            bound.sets[index] = set;
            bound.constantBuffers[index] = binding[1];
            bound.constantOffsets[index] = binding[2];
            device.deviceTable.vkCmdBindDescriptorSets(commands, pipeline.bindPoint, pipeline.layout, index, 1, &set,
                                                       1, &binding[2]);
        }
    }
    // Starts after the recorded bindings and not after the pipeline's inputs, so the count must be
    // the record's. With three bindings the constants begin 36 bytes into the tail.
    const uint8_t* constants = tail + 12ull * bindingCount;
    for (uint32_t i = 0; i < pipeline.pushRangeCount; ++i) {
        // The recorded constants form one block addressed by the ranges' own offsets: a range at
        // offset 16 with size 32 reads bytes 16 to 47. Ranges of different stages may overlap and
        // then get the same bytes. Nothing is compared with earlier values, so they are pushed
        // again for each command.
        const VkPushConstantRange& range = pipeline.pushRanges[i];
        device.deviceTable.vkCmdPushConstants(commands, pipeline.layout, range.stageFlags, range.offset, range.size,
                                              constants + range.offset);
    }
}

// Binds the pipeline (with the input assembly's vertex layout), its resource lists and push
// constants, and the assembly's buffers; false when the command is to be skipped.
bool prepareDraw(KRXCommandContext& context, uint32_t pipeline, uint32_t renderStates, uint32_t inputAssembly,
                 const uint8_t* tail, uint32_t bindingCount)
{
    // The assembly is looked up first because its vertex layout is needed to bind the pipeline. A
    // handle of zero means no vertex input and is allowed, but a handle that isn't found skips the
    // draw before anything is bound.
    const KRXVkInputAssemblyRecord* assembly = nullptr;
    if (inputAssembly) {
        assembly = findRecord<KRXVkInputAssemblyRecord>(*context.device, inputAssembly, KRX_LAYERED_INPUT_ASSEMBLY);
        if (!assembly)
            return false;
    }
    if (!bindPipeline(context, pipeline, assembly ? assembly->vertexLayout : KRX_VK_NO_VERTEX_LAYOUT, renderStates,
                      bindingCount))
        return false;
    bindResourceLists(context, tail, bindingCount);
    return bindInputAssembly(context, inputAssembly, assembly);
}

// The shorter counterpart of prepareDraw, for compute and ray pipelines: there is no vertex
// layout, render state or input assembly, and failing to bind the pipeline is the one reason to
// skip the command.
bool prepareDispatch(KRXCommandContext& context, uint32_t pipeline, const uint8_t* tail, uint32_t bindingCount)
{
    if (!bindPipeline(context, pipeline, KRX_VK_NO_VERTEX_LAYOUT, 0, bindingCount))
        return false;
    bindResourceLists(context, tail, bindingCount);
    return true;
}

// Turns a recorded handle into the Vulkan buffer for the indirect commands, or null if it isn't
// found. No barrier is recorded for it, so the list itself must have made the arguments available
// to the indirect stage.
VkBuffer argumentBuffer(const KRXCommandContext& context, uint32_t handle)
{
    const auto* buffer = findRecord<KRXVkBufferRecord>(*context.device, handle, KRX_LAYERED_BUFFER);
    return buffer ? buffer->buffer : VK_NULL_HANDLE;
}

// Handles the types executeCommand sends here: 1, 2 and 38 to 41, with the last branch taking 40
// and 41. Each branch reads its header, resolves its buffers, prepares the state and records the
// draw. A failure in any of these returns before the counter at the end, so only recorded draws
// are counted.
void draw(KRXCommandContext& context, uint32_t type, const uint8_t* payload)
{
    KRXVulkanDevice& device = *context.device;
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    if (type == 1) {
        const auto p = read<DrawPayload>(payload);
        if (!prepareDraw(context, p.pipeline, p.renderStates, p.inputAssembly, payload + sizeof p, p.bindingCount))
            return;
        vk.vkCmdDraw(contextCommandBuffer(context), p.vertexCount, p.instanceCount, p.firstVertex, p.firstInstance);
    } else if (type == 2) {
        const auto p = read<DrawIndexedPayload>(payload);
        if (!prepareDraw(context, p.pipeline, p.renderStates, p.inputAssembly, payload + sizeof p, p.bindingCount))
            return;
        vk.vkCmdDrawIndexed(contextCommandBuffer(context), p.indexCount, p.instanceCount, p.firstIndex,
                            p.vertexOffset, p.firstInstance);
    } else if (type == 38 || type == 39) {
        const auto p = read<DrawIndirectPayload>(payload, 36);
        const VkBuffer arguments = argumentBuffer(context, p.arguments);
        // The argument buffer is tested first, so an invalid handle drops the draw before any
        // pipeline or resource is bound. The tail starts at 36, where the recorded header ends,
        // and not at the struct's padded size.
        if (!arguments || !prepareDraw(context, p.pipeline, p.renderStates, p.inputAssembly, payload + 36, p.bindingCount))
            return;
        // Both functions take the same parameters, so the type picks just the pointer. Only the
        // layout of the argument records in the buffer differs, and `stride` has to fit the one
        // chosen.
        const auto command = type == 38 ? vk.vkCmdDrawIndirect : vk.vkCmdDrawIndexedIndirect;
        command(contextCommandBuffer(context), arguments, p.offset, p.drawCount, p.stride);
    } else {
        const auto p = read<DrawIndirectCountPayload>(payload, 52);
        const VkBuffer arguments = argumentBuffer(context, p.arguments);
        // The GPU reads the actual number of draws from this buffer, and maxDrawCount caps it.
        // Both buffers must be found for the draw to go ahead.
        const VkBuffer counts = argumentBuffer(context, p.countBuffer);
        if (!arguments || !counts || !prepareDraw(context, p.pipeline, p.renderStates, p.inputAssembly, payload + 52, p.bindingCount))
            return;
        const auto command = type == 40 ? vk.vkCmdDrawIndirectCount : vk.vkCmdDrawIndexedIndirectCount;
        command(contextCommandBuffer(context), arguments, p.offset, counts, p.countOffset, p.maxDrawCount, p.stride);
    }
    // Counters by kind: draws, indexed, indirect, indexed indirect, indirect count, indexed count.
    const uint32_t kind = type == 1 ? 0 : type == 2 ? 1 : type - 36;
    // Types 38 to 41 less 36 give 2 to 5, which continues the 0 and 1 of the direct draws. The
    // statistics must keep six consecutive entries from KRX_VK_STAT_DRAWS in this order.
    ++device.statistics[KRX_VK_STAT_DRAWS + kind];
}

// Type 3 has its group counts in the record, and type 42 takes them from a buffer at the given
// offset. As with draws, a skipped command isn't counted.
void dispatch(KRXCommandContext& context, uint32_t type, const uint8_t* payload)
{
    KRXVulkanDevice& device = *context.device;
    if (type == 3) {
        const auto p = read<DispatchPayload>(payload);
        if (!prepareDispatch(context, p.pipeline, payload + sizeof p, p.bindingCount))
            return;
        device.deviceTable.vkCmdDispatch(contextCommandBuffer(context), p.x, p.y, p.z);
    } else {
        const auto p = read<DispatchIndirectPayload>(payload, 20);
        const VkBuffer arguments = argumentBuffer(context, p.arguments);
        if (!arguments || !prepareDispatch(context, p.pipeline, payload + 20, p.bindingCount))
            return;
        device.deviceTable.vkCmdDispatchIndirect(contextCommandBuffer(context), arguments, p.offset);
    }
    ++device.statistics[KRX_VK_STAT_DISPATCHES + (type == 3 ? 0 : 1)];
}

// Mesh-task draws: the bound pipeline's task and mesh stages in the open render pass.
void drawMeshTasks(KRXCommandContext& context, uint32_t type, const uint8_t* payload)
{
    const KRXVulkanDeviceTable& vk = context.device->deviceTable;
    if (type == 4) {
        // A mesh pipeline takes no vertices, so prepareDraw gets 0 for the input assembly and for
        // the render states. DispatchPayload fits because its x, y and z serve as the task group
        // counts.
        const auto p = read<DispatchPayload>(payload);
        if (prepareDraw(context, p.pipeline, 0, 0, payload + sizeof p, p.bindingCount))
            vk.vkCmdDrawMeshTasksEXT(contextCommandBuffer(context), p.x, p.y, p.z);
    } else if (type == 5) {
        const auto p = read<MeshIndirectPayload>(payload, 28);
        const VkBuffer arguments = argumentBuffer(context, p.arguments);
        if (arguments && prepareDraw(context, p.pipeline, 0, 0, payload + 28, p.bindingCount))
            vk.vkCmdDrawMeshTasksIndirectEXT(contextCommandBuffer(context), arguments, p.offset, p.drawCount, p.stride);
    } else {
        const auto p = read<MeshIndirectCountPayload>(payload, 40);
        const VkBuffer arguments = argumentBuffer(context, p.arguments);
        const VkBuffer counts = argumentBuffer(context, p.countBuffer);
        if (arguments && counts && prepareDraw(context, p.pipeline, 0, 0, payload + 40, p.bindingCount))
            vk.vkCmdDrawMeshTasksIndirectCountEXT(contextCommandBuffer(context), arguments, p.offset, counts,
                                                  p.countOffset, p.maxDrawCount, p.stride);
    }
}

// Rays traced with a shader binding table's regions; the ray-generation region starts at the
// record of the given index.
void traceRays(KRXCommandContext& context, uint32_t type, const uint8_t* payload)
{
    const KRXVulkanDevice& device = *context.device;
    const bool direct = type == 7;
    // Both views of the header are read before the type is considered, which works as both are 28
    // bytes long. The fields they share are taken from `p`; width, height and depth mean something
    // only for the direct type, and the arguments handle and offset only for the indirect one.
    const auto p = read<TraceRaysPayload>(payload);
    const auto indirect = read<TraceRaysIndirectPayload>(payload, 28);
    const uint32_t bindingCount = direct ? p.bindingCount : indirect.bindingCount;
    const auto* table = findRecord<KRXVkShaderBindingTableRecord>(device, p.table, KRX_LAYERED_SHADER_BINDING_TABLE);
    if (!table || !prepareDispatch(context, p.pipeline, payload + 28, bindingCount))
        return;
    // A copy, because the ray-generation address is changed below and the table's record serves
    // other commands too. The order has to be the one Vulkan's parameters follow: ray generation,
    // miss, hit, callable.
    VkStridedDeviceAddressRegionKHR regions[4];
    std::copy(std::begin(table->regions), std::end(table->regions), regions);
    VkStridedDeviceAddressRegionKHR& rayGen = regions[KRX_VK_RECORDS_RAY_GEN];
    // Selects one ray-generation record by moving the region's start: index 2 with a stride of 64
    // adds 128 bytes. The index isn't compared with the number of records, and it is widened to 64
    // bits so that the product can't overflow.
    rayGen.deviceAddress += uint64_t(p.rayGenIndex) * rayGen.stride;
    VkCommandBuffer commands = contextCommandBuffer(context);
    if (direct) {
        device.deviceTable.vkCmdTraceRaysKHR(commands, &regions[0], &regions[1], &regions[2], &regions[3], p.width,
                                             p.height, p.depth);
    } else {
        // Unlike the indirect draws, this Vulkan command takes a device address rather than a
        // buffer, so the offset is added to the address.
        const uint64_t arguments = getBufferDeviceAddress(device, indirect.arguments) + indirect.offset;
        device.deviceTable.vkCmdTraceRaysIndirectKHR(commands, &regions[0], &regions[1], &regions[2], &regions[3],
                                                     arguments);
    }
}

void waitSemaphoreCommand(KRXCommandContext& context, const SemaphorePayload& p)
{
    KRXVulkanDevice& device = *context.device;
    const auto* semaphore = findRecord<KRXVkSemaphoreRecord>(device, p.semaphore, KRX_LAYERED_SEMAPHORE);
    if (!semaphore)
        return;
    KRXQueueRecord& queue = contextQueue(context);
    // A wait applies to a whole submission, so commands recorded before it must go out first.
    // Otherwise they would wait as well, perhaps for a signal that depends on them. Waits that
    // follow one another gather in the same submission until the array is full, and then a
    // submission makes room.
    if (queue.commandBuffer || queue.waitCount == KRX_VK_MAX_WAITS) {
        if (submitQueue(device, queue, VK_NULL_HANDLE, VK_NULL_HANDLE) == VK_ERROR_DEVICE_LOST)
            reportDeviceLost(&device);
    }
    // Depends on submitQueue having emptied the list whenever it was full, since the index isn't
    // checked again. Semaphore and value are stored at the same index, so the count moves on only
    // after both are written.
    queue.waits[queue.waitCount] = semaphore->semaphore;
    queue.waitValues[queue.waitCount++] = p.value;
}

void signalSemaphoreCommand(KRXCommandContext& context, const SemaphorePayload& p)
{
    KRXVulkanDevice& device = *context.device;
    const auto* semaphore = findRecord<KRXVkSemaphoreRecord>(device, p.semaphore, KRX_LAYERED_SEMAPHORE);
    if (!semaphore)
        return;
    KRXQueueRecord& queue = contextQueue(context);
    // The semaphore is left in the queue record for submitQueue to pick up, and the submission
    // follows at once. The signal thus comes after the work recorded so far, and later commands go
    // into another submission.
    queue.extraSignal = semaphore->semaphore;
    queue.extraSignalValue = p.value;
    if (submitQueue(device, queue, VK_NULL_HANDLE, VK_NULL_HANDLE) == VK_ERROR_DEVICE_LOST)
        reportDeviceLost(&device);
}

// Submits the pending work with a semaphore to signal, then presents the back buffer once that
// semaphore is reached, and finally retires the back buffer. The checks come first, so a refused
// present submits nothing.
void present(KRXCommandContext& context, KRXVkSwapchain* swapchain, KRXBackBuffer* back)
{
    KRXVulkanDevice& device = *context.device;
    // presentFamilies is a bit mask by queue family: with a mask of 5, families 0 and 2 pass and
    // family 1 is refused. The shift binds tighter than the `&`, so the family's bit is what gets
    // tested.
    if (!swapchain || !(swapchain->presentFamilies >> context.currentFamily & 1)) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            logVulkan(KRX_LOG_ERROR, "Current queue cannot present this swapchain");
        }
        return;
    }
    // The pointer comes from the record, so it is checked to lie within this swapchain's own array
    // before its slot number is used as an index.
    const bool ours = back >= swapchain->backBuffers && back < swapchain->backBuffers + KRX_VK_BACK_BUFFERS;
    // A slot already presented has no swap chain left to present to.
    if (!ours || !swapchain->slotSwapchains[back->slot]) {
        logVulkan(KRX_LOG_ERROR, "Attempted to present an invalid back buffer.");
        return;
    }
    // A semaphore is made for each present and given to the submission's slot to destroy, as the
    // GPU and the presentation still use it after this function returns.
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore rendered = VK_NULL_HANDLE;
    device.deviceTable.vkCreateSemaphore(device.device, &info, nullptr, &rendered);
    deferDestroy(context.slot, KRX_DEFERRED_SEMAPHORE, uint64_t(rendered));
    KRXQueueRecord& queue = contextQueue(context);
    if (submitQueue(device, queue, VK_NULL_HANDLE, rendered) == VK_ERROR_DEVICE_LOST) {
        reportDeviceLost(&device);
        return;
    }
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    // The lock covers the present call and the slot's bookkeeping together. Vulkan wants access to
    // a swap chain synchronised during a present, and another thread must not see the slot half
    // retired.
    spinLock->lock(&swapchain->lock);
    VkPresentInfoKHR presentInfo{};
    presentInfo.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    presentInfo.waitSemaphoreCount = 1;
    presentInfo.pWaitSemaphores = &rendered;
    presentInfo.swapchainCount = 1;
    presentInfo.pSwapchains = &swapchain->slotSwapchains[back->slot];
    presentInfo.pImageIndices = &swapchain->slotImages[back->slot];
    const VkResult result = device.deviceTable.vkQueuePresentKHR(queue.queue, &presentInfo);
    // Marks the slot as presented: the null entry makes the check above refuse a second present of
    // the same back buffer. This must come after the present call, because presentInfo points at
    // these two entries.
    swapchain->slotSwapchains[back->slot] = VK_NULL_HANDLE;
    swapchain->slotImages[back->slot] = 0xFFFFFFFF;
    --swapchain->held;
    if (result == VK_ERROR_DEVICE_LOST)
        reportDeviceLost(&device);
    // The record is destroyed before its handle goes back to the table, since destroyOperation is
    // still given that handle. Later commands can't use the back buffer's texture through it.
    destroyOperation<KRXVkTextureRecord, KRX_LAYERED_TEXTURE, releaseTexture>(context, back->texture);
    backendServices().resourceTable->releaseHandle(back->texture);
    spinLock->unlock(&swapchain->lock);
}

// A timestamp query of the submission's slot at the end of the work recorded so far; the slot
// writes its result to the destination when it is released after the GPU finished.
void writeTimestamp(KRXCommandContext& context, uint64_t* destination)
{
    // Starts out null so that the test below can tell whether allocateQuery supplied a query. If
    // it did not, no timestamp is recorded.
    VkQueryPool pool = VK_NULL_HANDLE;
    uint32_t index = 0;
    allocateQuery(context.slot, 0, destination, &pool, &index);
    if (pool != VK_NULL_HANDLE)
        context.device->deviceTable.vkCmdWriteTimestamp(contextCommandBuffer(context), VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT,
                                                        pool, index);
}

void label(KRXCommandContext& context, uint32_t type, const uint8_t* payload)
{
    const KRXVulkanInstanceTable& vk = context.device->instanceTable;
    VkCommandBuffer commands = contextCommandBuffer(context);
    // Ending a label needs no data, so the function returns before the payload is read.
    if (type == 30) {
        if (vk.vkCmdEndDebugUtilsLabelEXT)
            vk.vkCmdEndDebugUtilsLabelEXT(commands);
        return;
    }
    LabelPayload p;
    std::memcpy(&p, payload, sizeof p);
    VkDebugUtilsLabelEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT;
    // Vulkan requires a string here, so a null name becomes an empty label and the begin still has
    // something for its end to match.
    info.pLabelName = p.name ? p.name : "";
    std::copy(std::begin(p.colour), std::end(p.colour), info.color);
    // The function pointers are null where the debug extension isn't available, and labels then do
    // nothing. Begin and end test their own pointers separately.
    if (type == 28 && vk.vkCmdInsertDebugUtilsLabelEXT)
        vk.vkCmdInsertDebugUtilsLabelEXT(commands, &info);
    else if (type == 29 && vk.vkCmdBeginDebugUtilsLabelEXT)
        vk.vkCmdBeginDebugUtilsLabelEXT(commands, &info);
}

} // namespace

namespace Zelk::KRX::Vulkan {

// Entry point for the recorded list: picks the handler by type and gives it a typed copy of the
// payload. Commands have to arrive in recorded order with the same context, because the open
// render pass, the bound pipeline and the binding cache carry over from one to the next. Failures
// are handled inside the handlers, and nothing is returned to the caller.
void executeCommand(KRXCommandContext& context, const KRXCommandRecord& record)
{
    const auto* payload = static_cast<const uint8_t*>(record.payload);
    switch (record.type) {
    case 1: case 2: case 38: case 39: case 40: case 41: draw(context, record.type, payload); return;
    case 3: case 42: dispatch(context, record.type, payload); return;
    // Mesh and ray commands are dropped silently on devices without the feature.
    case 4: case 5: case 6:
        if (context.device->extensions.flags[KRX_VK_EXT_MESH_SHADER])
            drawMeshTasks(context, record.type, payload);
        return;
    case 7: case 43:
        if (context.device->extensions.flags[KRX_VK_EXT_RAY_TRACING_PIPELINE])
            traceRays(context, record.type, payload);
        return;
    case 9: uploadBuffer(context, read<KRXBufferDataRecord>(payload), 1); return;
    case 10: uploadTexture(context, read<KRXTextureDataRecord>(payload)); return;
    case 11: copyBuffer(context, read<CopyBufferPayload>(payload)); return;
    case 12: copyTexture(context, read<CopyTexturePayload>(payload)); return;
    case 16: resolveTexture(context, read<ResolvePayload>(payload)); return;
    case 13: copyBufferToTexture(context, read<BufferTexturePayload>(payload)); return;
    case 14: copyTextureToBuffer(context, read<TextureBufferPayload>(payload)); return;
    case 15: blitTexture(context, read<BlitPayload>(payload)); return;
    case 17: clearTexture(context, read<ClearPayload>(payload)); return;
    case 18: fillBuffer(context, read<FillPayload>(payload)); return;
    case 19: {
        // A buffer barrier is reduced to its two states, so it isn't limited to one buffer's
        // range.
        const auto p = read<BarrierPayload>(payload);
        transitionBuffer(context, p.before, p.after);
        return;
    }
    case 20: {
        const auto p = read<TransitionPayload>(payload);
        transitionTexture(context, p.texture, p.baseMip, p.mipCount, p.baseLayer, p.layerCount, p.before, p.after);
        return;
    }
    // Passed by reference instead of being copied like the others, because beginRenderPass keeps a
    // pointer to it until the matching end. A local copy would be gone by then.
    case 21: beginRenderPass(context, *reinterpret_cast<const KRXVkRenderPassDesc*>(payload)); return;
    case 22: endRenderPass(context); return;
    // The payload is itself a pointer, to where the timestamp goes. It is written once the GPU has
    // finished, so the memory must stay valid beyond the execution of this list.
    case 27: writeTimestamp(context, read<uint64_t*>(payload)); return;
    case 28: case 29: case 30: label(context, record.type, payload); return;
    case 31: setViewports(context, read<ViewportPayload>(payload)); return;
    case 32: setScissors(context, read<ScissorPayload>(payload)); return;
    case 33: {
        const auto targets = read<PresentPayload>(payload);
        present(context, targets.swapchain, targets.backBuffer);
        return;
    }
    // Given the raw payload, as its size depends on the kind in its first eight bytes.
    case 34: readback(context, payload); return;
    case 35: waitSemaphoreCommand(context, read<SemaphorePayload>(payload)); return;
    case 36: signalSemaphoreCommand(context, read<SemaphorePayload>(payload)); return;
    // Types without a case are ignored without a message, and the rest of the list goes on.
    default: break;
    }
}

} // namespace Zelk::KRX::Vulkan

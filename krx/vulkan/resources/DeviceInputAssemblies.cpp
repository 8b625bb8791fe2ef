// Input assemblies of a Vulkan device: their index and vertex buffers, and the vertex-input
// layouts they share (one per distinct attribute array and strides, kept while the device
// lives), bound before a draw.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

using InputAssemblyFields = KRXInputAssemblyFields;

// The two paths may give different values for the same bytes, so results can be compared only
// while the same path is in use.
uint64_t hashBytes(const void* data, uint64_t size)
{
    const IKRXHasher* hasher = backendServices().hasher;
    if (hasher && hasher->hash64)
        return hasher->hash64(data, size);
    uint64_t hash = 1469598103934665603ull; // without the hasher module: FNV-1a
    // Each byte is mixed in by xor and then multiplied, with the product wrapping at 64 bits. A
    // size of 0 skips the loop and returns the start value.
    for (uint64_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    return hash;
}

// Returns the index of the layout with these attributes and strides, adding it first when the
// device has none yet. Both counts are cut to the fixed array sizes, 32 attributes and 16 buffers,
// before anything is read.
uint32_t findOrAddLayout(KRXVulkanDevice& device, const InputAssemblyFields& desc)
{
    const uint32_t attributeCount = std::min(desc.attributeCount, 32u);
    const uint32_t bufferCount = std::min(desc.vertexBufferCount, 16u);
    const uint64_t hash = hashBytes(desc.attributes, sizeof(KRXVertexInputAttribute) * attributeCount) ^
                          hashBytes(desc.strides, sizeof(uint32_t) * bufferCount);
    // Entry i of the hashes stands for layout i, so a hit returns its own position as the layout
    // index.
    for (uint32_t i = 0; i < arrayCount(device.vertexLayoutHashes); ++i) {
        if (device.vertexLayoutHashes[i] == hash)
            return i;
    }
    KRXVkVertexLayout layout{};
    uint32_t bindingBytes[16] = {};
    bool used[16] = {};
    bool perInstance[16] = {};
    const IKRXPixelFormatHelpers* formats = backendServices().pixelFormats;
    for (uint32_t i = 0; i < attributeCount; ++i) {
        const KRXVertexInputAttribute& a = desc.attributes[i];
        // The mask keeps the binding inside the 16-entry arrays: buffer index 3 stays 3, while 17
        // wraps to 1.
        const uint32_t binding = a.bufferIndex & 15;
        layout.attributes[i] = {a.location, binding, VkFormat(formats->toVkFormat(a.format)), a.offset};
        bindingBytes[binding] += formats->getBitsPerBlock(a.format) / 8;
        used[binding] = true;
        // A single per-instance attribute makes its whole binding advance per instance, because
        // Vulkan sets the input rate per binding.
        perInstance[binding] |= a.perInstance != 0;
    }
    layout.attributeCount = attributeCount;
    for (uint32_t binding = 0; binding < 16; ++binding) {
        if (!used[binding])
            continue;
        // A stride of zero, or none given, falls back to the summed attribute sizes, which assumes
        // packed data: a 96-bit and a 64-bit attribute give 12 + 8 = 20 bytes.
        const uint32_t stride = binding < bufferCount && desc.strides[binding] ? desc.strides[binding]
                                                                               : bindingBytes[binding];
        // Only used bindings are stored, packed to the front: bindings 0 and 3 become entries 0
        // and 1 but keep their numbers.
        layout.bindings[layout.bindingCount++] = {
            binding, stride, perInstance[binding] ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX};
    }
    const KRXAllocator* heap = backendServices().memory->heap;
    if (!arrayPush(heap, device.vertexLayouts, layout))
        return KRX_VK_NO_VERTEX_LAYOUT;
    arrayPush(heap, device.vertexLayoutHashes, hash);
    return arrayCount(device.vertexLayouts) - 1;
}

} // namespace

namespace Zelk::KRX::Vulkan {

void createInputAssembly(KRXCommandContext& context, const KRXInputAssemblyDesc& desc, uint32_t handle)
{
    KRXVulkanDevice& device = *context.device;
    auto* record = findRecord<KRXVkInputAssemblyRecord>(device, handle, KRX_LAYERED_INPUT_ASSEMBLY);
    if (!record)
        return;
    InputAssemblyFields fields;
    std::memcpy(&fields, &desc, sizeof fields);
    // An index size of 0 marks an assembly without indices, and binding then skips the index
    // buffer.
    record->indexType = fields.indexSize == 0
                            ? VK_INDEX_TYPE_NONE_KHR
                            : KRXVkEnums::translateIndexFormat(fields.indexSize, backendServices().logger);
    // The record keeps buffer handles, not Vulkan buffers; they are looked up when the assembly is
    // bound.
    record->indexBuffer = fields.indexBuffer;
    record->indexOffset = fields.indexOffset;
    record->vertexBufferCount = std::min(fields.vertexBufferCount, 16u);
    std::copy_n(fields.vertexBuffers, record->vertexBufferCount, record->vertexBuffers);
    std::copy_n(fields.vertexOffsets, record->vertexBufferCount, record->vertexOffsets);
    record->vertexLayout = findOrAddLayout(device, fields);
}

void releaseInputAssembly(KRXCommandContext&, KRXVkInputAssemblyRecord& record)
{
    // The shared vertex layout stays with the device, since other assemblies may hold the same
    // index.
    record = {};
}

const KRXVkVertexLayout* vertexLayout(const KRXVulkanDevice& device, uint32_t index)
{
    return index < arrayCount(device.vertexLayouts) ? &device.vertexLayouts[index] : nullptr;
}

bool bindInputAssembly(KRXCommandContext& context, uint32_t handle, const KRXVkInputAssemblyRecord* assembly)
{
    const KRXVulkanDevice& device = *context.device;
    VkCommandBuffer commands = bindingCommandBuffer(context);
    KRXVkBindingCache& bound = context.bindings;
    // Handle 0 never takes this shortcut, as 0 in the cache means that no assembly is bound.
    if (handle && handle == bound.inputAssembly)
        return true;
    // Forgetting what is bound makes the next assembly bind all of its buffers.
    auto forget = [&bound] {
        // Offsets and index type can stay: a null buffer differs from any real one, so the
        // comparison fails on the buffer alone.
        bound.inputAssembly = 0;
        bound.indexBuffer = VK_NULL_HANDLE;
        std::fill(std::begin(bound.vertexBuffers), std::end(bound.vertexBuffers), VK_NULL_HANDLE);
    };
    // No assembly counts as success, for draws that read no buffers.
    if (!assembly) {
        forget();
        return true;
    }
    if (assembly->indexType != VK_INDEX_TYPE_NONE_KHR) {
        const auto* index = findRecord<KRXVkBufferRecord>(device, assembly->indexBuffer, KRX_LAYERED_BUFFER);
        if (!index || !index->buffer) {
            forget();
            return false;
        }
        if (index->buffer != bound.indexBuffer || assembly->indexOffset != bound.indexOffset ||
            assembly->indexType != bound.indexType) {
            bound.indexBuffer = index->buffer;
            bound.indexOffset = assembly->indexOffset;
            bound.indexType = assembly->indexType;
            device.deviceTable.vkCmdBindIndexBuffer(commands, index->buffer, assembly->indexOffset,
                                                    assembly->indexType);
        }
    }
    uint32_t changed = 0;
    for (uint32_t i = 0; i < assembly->vertexBufferCount; ++i) {
        const auto* buffer = findRecord<KRXVkBufferRecord>(device, assembly->vertexBuffers[i], KRX_LAYERED_BUFFER);
        if (!buffer || !buffer->buffer) {
            // Earlier slots of this loop may already be in the cache although no bind command was
            // recorded for them. Without the reset, the next assembly would take them as bound.
            forget();
            return false;
        }
        if (buffer->buffer != bound.vertexBuffers[i] || assembly->vertexOffsets[i] != bound.vertexOffsets[i]) {
            bound.vertexBuffers[i] = buffer->buffer;
            bound.vertexOffsets[i] = assembly->vertexOffsets[i];
            // Ends up one past the last differing slot. If only slot 1 of three differs, changed
            // is 2 and slots 0 and 1 are bound in one call, with slot 2 left alone.
            changed = i + 1;
        }
    }
    // Slots past this assembly's count keep what an earlier one bound.
    if (changed)
        device.deviceTable.vkCmdBindVertexBuffers(commands, 0, changed, bound.vertexBuffers, bound.vertexOffsets);
    // Set only after every buffer was found, so a failed assembly is tried again in full next
    // time.
    bound.inputAssembly = handle;
    return true;
}

} // namespace Zelk::KRX::Vulkan

#pragma once
// What a Vulkan device keeps per resource handle (its layer of the layered resource table), the
// recording context of one execution, and the lookups every resource operation and command
// starts with.
#include <cstdint>

#include "krx/resources/LayeredResourceTable.h"
#include "krx/formats/PixelFormat.h"
#include "krx/services/Memory.h"
#include "krx/resources/ResourceContext.h"
#include "krx/services/SpinLock.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/utilities/EnumTranslators.h"
#include "krx/vulkan/utilities/HashMap.h"
#include "krx/vulkan/VulkanBackend.h"

// Resource states the operations move resources through.
constexpr uint64_t KRX_STATE_INITIAL = 0x1;
constexpr uint64_t KRX_STATE_COPY_SOURCE = 0x20000;
constexpr uint64_t KRX_STATE_COPY_DESTINATION = 0x40000;
constexpr uint64_t KRX_STATE_RENDER_TARGET = 0x1000000;
constexpr uint64_t KRX_STATE_DEPTH_WRITE = 0x2000000;
constexpr uint64_t KRX_STATE_DEPTH_READ = 0x4000000;

// Description chain elements the create operations read (payload after the 16-byte header).
struct KRXVkInitialData { // kind 0
    KRXChainRecord header;
    const void* data;
    uint64_t size;
    uint64_t stateAfter;
};
struct KRXVkStridedInitialData { // kind 1
    KRXChainRecord header;
    const uint8_t* base;
    uint32_t offset;
    uint32_t rowCount;
    uint32_t rowBytes;
    int32_t sourcePitch;
    uint64_t stateAfter;
};
struct KRXVkStagedInitialData { // kind 2: the allocation is an upload buffer of the device
    KRXChainRecord header;
    const struct KRXUploadBuffer* allocation;
    uint64_t offset;
    uint64_t size;
    uint64_t stateAfter;
};
struct KRXVkInteropElement { // kind 3
    KRXChainRecord header;
    uint32_t type;
    uint64_t handle;
    uint64_t memoryOffset;
};
struct KRXVkDebugNameElement { // kind 5
    KRXChainRecord header;
    char text[1];
};
struct KRXVkMemoryExportElement { // kind 10
    KRXChainRecord header;
    uint64_t reserved;
    void* userData;
    void (*exported)(void* userData, uint32_t deviceSlot, uint32_t zero, const KRXMemoryExportInfo* info);
};
struct KRXVkImportParameters { // kind 11
    KRXChainRecord header;
    uint64_t allocationSize;
    uint32_t memoryType;
};

// The 28-byte image view parameters shared by resource-list elements and render-pass slots.
struct KRXVkImageViewParams {
    uint32_t pixelFormat; // 0: the texture's
    uint32_t viewType;    // 0 1D, 1 2D, 2 3D, 3 cube, 4 1D array, 5 2D array, 6 cube array
    uint32_t swizzle;     // red bits 0-2, green 3-5, blue 6-8, alpha 9-11
    uint32_t baseMip;
    uint32_t mipCount;
    uint32_t baseLayer;
    uint32_t layerCount;
};
static_assert(sizeof(KRXVkImageViewParams) == 28);

constexpr uint32_t KRX_VK_BUFFER_FOREIGN = 0x1;

struct KRXVkBufferRecord {
    VkBuffer buffer;
    KRXGpuAllocation* allocation; // null for imported and foreign buffers
    VkDeviceMemory importedMemory;
    uint64_t size; // aligned
    uint32_t usage; // VkBufferUsageFlags
    uint32_t flags;
    KRXHashMap constantBufferSets; // range -> a default-pool set of one dynamic uniform buffer
    int32_t viewLock;
    KRXBufferView* viewParams; // growable arrays, parallel: the texel-buffer views made so far
    VkBufferView* views;
};

constexpr uint32_t KRX_VK_TEXTURE_FOREIGN = 0x1;

struct KRXVkTextureRecord {
    VkImage image;
    KRXGpuAllocation* allocation;
    VkDeviceMemory importedMemory;
    uint32_t flags;
    uint32_t pixelFormat;
    uint32_t width, height, depth;
    uint32_t mipLevels;  // created
    uint32_t arraySize;  // as described (cubes not multiplied)
    uint32_t layerCount; // Vulkan layers (six per cube)
    uint32_t aspect;
    uint32_t samples;
    uint32_t type;
    uint32_t usage;
    uint32_t perSubresource; // layouts tracked per subresource, else entry 0 holds the image's
    uint32_t* layouts;       // growable array: layer * mipLevels + mip
    int32_t viewLock;
    KRXVkImageViewParams* viewParams; // growable arrays, parallel
    VkImageView* views;
    struct KRXSparseResidency* sparse; // sparse textures only (krx/vulkan/residency/SparseResidency.h)
};

struct KRXVkSamplerRecord {
    VkSampler sampler;
};

struct KRXVkSemaphoreRecord {
    VkSemaphore semaphore;
    uint32_t flags; // bit 0: foreign, never destroyed here
};

// Resource-list layouts: the Vulkan set layout and where each binding key's elements live.
struct KRXVkBindingSlot {
    uint64_t key;
    uint32_t binding;
    uint32_t type;      // KRXResourceBindingDesc type (0 sampler ... 7 storage buffer, 8 and 9 structures)
    uint32_t arraySize;
    uint32_t firstElement; // index of its first element in the list's element array
};

struct KRXVkResourceListLayoutRecord {
    VkDescriptorSetLayout layout;
    uint32_t bindingCount;
    uint32_t elementCount;
    KRXVkBindingSlot* bindings; // IKRXMemory heap
    uint32_t poolSizeCount;
    VkDescriptorPoolSize poolSizes[8];
    uint32_t updateAfterBind; // the set layout was made for update-after-bind pools
    uint32_t pool;            // the descriptor pool its lists' sets come from (0: none)
    // Binding keys to their slot: open addressing over a power-of-two capacity, all ones empty
    // (a key of all ones has `onesSlot`, slot + 1, instead).
    uint64_t* keys; // IKRXMemory heap, parallel
    uint32_t* keySlots;
    uint32_t keyCapacity;
    uint32_t onesSlot;
};

// One element of a resource list: the bound object and how it is seen.
struct KRXVkListElement {
    uint32_t handle; // 0xFFFFFFFF: empty
    uint32_t sampler; // combined image samplers: the sampler half
    KRXVkImageViewParams view;
    uint64_t state;
    KRXBufferView buffer; // buffers: offset, range, view key word, texel format
};

// A static list: a descriptor set that came in through interop, bound as it is (no updates, no
// rewrite after moves, never released).
constexpr uint32_t KRX_VK_LIST_FOREIGN = 0x1;

struct KRXVkResourceListRecord {
    uint32_t flags;
    uint32_t layout;
    KRXVkListElement* elements; // layout's element count, IKRXMemory heap
    uint32_t pool;              // the descriptor pool `set` came from
    VkDescriptorSet set;
};

constexpr uint32_t KRX_VK_MAX_PUSH_RANGES = 16;
constexpr uint32_t KRX_VK_MAX_SETS = 8;

// A graphics pipeline made for one vertex layout, render-state set and render pass; null when
// its pipeline handle was destroyed.
struct KRXVkPipelineVariant {
    uint32_t pipelineId; // the id of the pipeline record that made it
    VkPipeline pipeline;
};

// A shader input of a pipeline: a resource-list layout or a constant buffer at a set index.
struct KRXVkShaderInput {
    uint32_t layout;
    uint32_t set;
    uint32_t constantBufferSize;
};

constexpr uint32_t KRX_VK_MAX_STAGES = 16; // ray tracing; graphics pipelines have at most 5

// Shader groups of a ray-tracing pipeline, counted by kind; the combined list holds the
// ray-generation groups first, then miss, callable and hit groups.
struct KRXVkShaderGroupCounts {
    uint32_t total, rayGen, miss, callable, hit;
};

struct KRXVkPipelineRecord {
    uint32_t kind; // 0 and 1 graphics, 2 compute, 3 ray tracing
    uint32_t inputCount;
    KRXVkShaderInput inputs[KRX_VK_MAX_SETS];
    VkPipelineBindPoint bindPoint;
    VkPipelineLayout layout;
    uint32_t valid; // set as the last step of a successful creation
    uint32_t setCount;
    uint32_t pushRangeCount;
    VkPushConstantRange pushRanges[KRX_VK_MAX_PUSH_RANGES];
    VkShaderModule modules[KRX_VK_MAX_STAGES];
    VkShaderStageFlagBits stages[KRX_VK_MAX_STAGES];
    uint64_t specializationMasks[KRX_VK_MAX_STAGES];  // bit n: constant n of the stage is given
    uint64_t specializationValues[KRX_VK_MAX_STAGES]; // bit n: its value (1 or 0)
    uint32_t stageGroups[KRX_VK_MAX_STAGES];          // ray tracing: the group in the combined list
    uint32_t stageCount;
    KRXVkShaderGroupCounts groups;
    struct KRXVkPipelineStateBlock* state; // graphics and ray tracing, IKRXMemory heap
    uint32_t id; // unique on the device, part of its variants' keys
    // Compute and ray-tracing pipelines are made at creation; graphics ones per variant at bind.
    VkPipeline pipeline;
};

// The index and vertex buffers of an input assembly and its vertex-input layout in the device's
// table.
struct KRXVkInputAssemblyRecord {
    VkIndexType indexType; // VK_INDEX_TYPE_NONE_KHR without an index buffer
    uint32_t indexBuffer;
    uint64_t indexOffset;
    uint32_t vertexBufferCount;
    uint32_t vertexBuffers[16];
    uint64_t vertexOffsets[16];
    uint32_t vertexLayout;
};

// A vertex-input layout shared by every input assembly of equal attributes and strides.
struct KRXVkVertexLayout {
    uint32_t bindingCount;
    VkVertexInputBindingDescription bindings[16];
    uint32_t attributeCount;
    VkVertexInputAttributeDescription attributes[32];
};

constexpr uint32_t KRX_VK_NO_VERTEX_LAYOUT = 0xFFFFFFFF;

// The render pass a begin command opened, kept until its end.
struct KRXVkRenderPassSlot {
    uint32_t texture;
    KRXVkImageViewParams view;
    uint32_t flags;
    uint32_t clear[4];
    uint64_t before;
    uint64_t after;
};
static_assert(sizeof(KRXVkRenderPassSlot) == 72);

struct KRXVkRenderPassDesc {
    uint32_t colourCount;
    uint32_t reserved;
    KRXVkRenderPassSlot slots[17]; // colour 0-7, resolve 8-15, depth-stencil 16
};
static_assert(sizeof(KRXVkRenderPassDesc) == 1232);

// What the open command buffer has bound, so that a repeated bind records nothing. A pipeline
// change empties the set caches; a new command buffer empties everything.
struct KRXVkBindingCache {
    VkCommandBuffer commands; // the buffer these bindings were recorded into
    uint32_t pipeline;        // the pipeline key: handle, vertex layout, render states, render pass
    uint32_t vertexLayout;
    uint32_t renderStates;
    uint64_t renderPass;
    VkDescriptorSet sets[KRX_VK_MAX_SETS];
    uint32_t constantBuffers[KRX_VK_MAX_SETS]; // handle and dynamic offset per set index
    uint32_t constantOffsets[KRX_VK_MAX_SETS];
    uint32_t inputAssembly;
    VkBuffer indexBuffer;
    uint64_t indexOffset;
    VkIndexType indexType;
    VkBuffer vertexBuffers[16];
    VkDeviceSize vertexOffsets[16];
};

// The recording context of one execution.
struct KRXCommandContext {
    KRXVulkanDevice* device;
    KRXSubmissionSlot* slot;
    uint32_t pendingStages;
    uint32_t pendingAccess;
    uint32_t currentFamily; // queue class: 0 graphics, 1 compute, 2 transfer
    uint32_t currentQueue;
    const KRXVkPipelineRecord* boundPipeline;
    uint32_t renderPassActive;
    const KRXVkRenderPassDesc* renderPass;
    VkRenderPass vkRenderPass;    // the compatible pass pipelines are made against
    uint64_t renderPassKey;
    VkSampleCountFlagBits renderPassSamples;
    KRXVkBindingCache bindings;
    // Sparse binds waiting for the next vkQueueBindSparse (krx/vulkan/residency/SparseBinds.h).
    VkSparseImageMemoryBindInfo* pendingImageBinds;        // growable arrays, as are their binds
    VkSparseImageOpaqueMemoryBindInfo* pendingOpaqueBinds;
    // Graphics pipeline variants made during this execution, published to the device's map at
    // its end (`publishPipelineVariants`); lookups try the device's map first.
    KRXHashMap pipelineMap;
    KRXVkPipelineVariant* pipelines; // growable array
};

namespace Zelk::KRX::Vulkan {

// "Buffer", "Texture", ... by layered resource kind.
const char* handleKindName(uint32_t kind);

// The device's record of a handle, or null after "Access to an invalid %s handle".
void* findLayerRecord(const KRXVulkanDevice& device, uint32_t handle, uint32_t kind);
template <typename Record>
Record* findRecord(const KRXVulkanDevice& device, uint32_t handle, uint32_t kind)
{
    return static_cast<Record*>(findLayerRecord(device, handle, kind));
}

// The first element of a description chain of `kind`, or null.
const KRXChainRecord* findChainElement(const KRXChainRecord* chain, uint32_t kind);
template <typename Element>
const Element* findElement(const KRXChainRecord* chain, uint32_t kind)
{
    return reinterpret_cast<const Element*>(findChainElement(chain, kind));
}
// The kind-5 name of a chain, or the empty text.
const char* debugNameOf(const KRXChainRecord* chain);

// The block geometry of a pixel format.
KRXPixelFormatBlockInfo pixelFormatBlock(uint32_t pixelFormat);

// The current queue's command buffer, begun when the queue has none.
VkCommandBuffer contextCommandBuffer(KRXCommandContext& context);
// The same, for binding: the binding cache is emptied when it belongs to another buffer.
VkCommandBuffer bindingCommandBuffer(KRXCommandContext& context);
KRXQueueRecord& contextQueue(KRXCommandContext& context);

// Global memory barrier between two masks: left out when neither side writes and the
// destination stages are among the source stages.
void memoryBarrier(const KRXVulkanDevice& device, VkCommandBuffer buffer, uint32_t sourceStages,
                   uint32_t sourceAccess, uint32_t destinationStages, uint32_t destinationAccess);
// A barrier between two resource states (nothing when either is 0).
void transitionBuffer(KRXCommandContext& context, uint64_t before, uint64_t after);
// A layout transition of part of a texture (counts of all ones mean the rest); records nothing
// when either state is 0.
void transitionTexture(KRXCommandContext& context, uint32_t texture, uint32_t baseMip, uint32_t mipCount,
                       uint32_t baseLayer, uint32_t layerCount, uint64_t before, uint64_t after);
void transitionTextureRecord(KRXCommandContext& context, KRXVkTextureRecord& texture, uint32_t baseMip,
                             uint32_t mipCount, uint32_t baseLayer, uint32_t layerCount, uint64_t before,
                             uint64_t after);

// The first device-local memory type among `typeBits`; ~0u after "Unable to find a memory type
// with the required flags".
uint32_t deviceLocalMemoryType(const KRXVulkanDevice& device, uint32_t typeBits);
// Memory over an opaque file descriptor, dedicated to `dedicatedImage` unless it is null; tried
// again after "Flush and defrag"; null after "Error when creating external memory".
VkDeviceMemory importFdMemory(KRXCommandContext& context, int fd, VkDeviceSize size, uint32_t memoryType,
                              VkImage dedicatedImage);
// Device addresses: 0 for a null buffer or handle 0; an invalid handle logs and gives 0.
uint64_t bufferDeviceAddress(const KRXVulkanDevice& device, VkBuffer buffer);
uint64_t getBufferDeviceAddress(const KRXVulkanDevice& device, uint32_t handle);
// A device-preferred buffer of its own, tried again after "Flush and defrag" when device memory
// runs out; null handles when the last attempt failed.
VkResult createAddressableBuffer(KRXCommandContext& context, VkDeviceSize size, VkBufferUsageFlags usage,
                                 VkDeviceSize alignment, VkBuffer* buffer, KRXGpuAllocation** allocation);
// Flushes a staging range when its memory is not host-coherent (widened to the atom size).
void flushStaging(const KRXVulkanDevice& device, VkDeviceMemory memory, uint32_t memoryType, uint64_t offset,
                  uint64_t size);

// Resource operations of an execution, by request list.
void createBuffer(KRXCommandContext& context, const KRXBufferDesc& desc, uint32_t handle);
void destroyStagingAllocation(KRXCommandContext& context, uint64_t allocation);
void uploadBuffer(KRXCommandContext& context, const KRXBufferDataRecord& record, uint32_t immediate);
void createTexture(KRXCommandContext& context, const KRXTextureDesc& desc, uint32_t handle);
void uploadTexture(KRXCommandContext& context, const KRXTextureDataRecord& record);
void destroyTexture(KRXCommandContext& context, uint32_t handle);
void createSampler(KRXCommandContext& context, const KRXSamplerDesc& desc, uint32_t handle);
void createSemaphore(KRXCommandContext& context, const KRXSemaphoreDesc& desc, uint32_t handle);
void createResourceListLayout(KRXCommandContext& context, const KRXResourceListLayoutDesc& desc,
                              uint32_t handle);
void createResourceList(KRXCommandContext& context, const KRXResourceListDesc& desc, uint32_t handle);
void updateResourceListFromArrays(KRXCommandContext& context, const KRXResourceListUpdate& update, uint32_t handle);
void updateResourceListFromLists(KRXCommandContext& context, const KRXResourceListFromLists& update,
                                 uint32_t handle);
void createPipeline(KRXCommandContext& context, const KRXPipelineDesc& desc, uint32_t handle);
void createInputAssembly(KRXCommandContext& context, const KRXInputAssemblyDesc& desc, uint32_t handle);

// What a destroyed handle held goes to the slot, destroyed once its work is done; the record is
// cleared. Also run for the handles still alive when the device leaves the renderer.
void releaseBuffer(KRXCommandContext& context, KRXVkBufferRecord& record);
// The buffer's constant-buffer sets go back to the device's default pool once the slot has
// finished; the buffer keeps none.
void releaseConstantBufferSets(KRXCommandContext& context, KRXVkBufferRecord& record);
void releaseTexture(KRXCommandContext& context, KRXVkTextureRecord& record);
void releaseSampler(KRXCommandContext& context, KRXVkSamplerRecord& record);
void releaseSemaphore(KRXCommandContext& context, KRXVkSemaphoreRecord& record);
void releaseResourceListLayout(KRXCommandContext& context, KRXVkResourceListLayoutRecord& record);
void releaseResourceList(KRXCommandContext& context, KRXVkResourceListRecord& record);
void releasePipeline(KRXCommandContext& context, KRXVkPipelineRecord& record);
void releaseInputAssembly(KRXCommandContext& context, KRXVkInputAssemblyRecord& record);

// The destroy operation of a handle kind: its record, when the handle is valid, is released.
template <typename Record, uint32_t Kind, void (*Release)(KRXCommandContext&, Record&)>
void destroyOperation(KRXCommandContext& context, uint32_t handle)
{
    if (auto* record = findRecord<Record>(*context.device, handle, Kind))
        Release(context, *record);
}

// A view kept with its parameters under the owner's lock: the one made for equal parameters, else
// the one `create` makes (kept when it is not null).
template <typename Params, typename View, typename Equal, typename Create>
View cachedView(int32_t& lock, Params*& params, View*& views, const Params& wanted, Equal equal, Create create)
{
    const IKRXSpinLock* spinLock = backendServices().spinLock;
    spinLock->lock(&lock);
    View view = VK_NULL_HANDLE;
    for (uint32_t i = 0; i < arrayCount(params) && !view; ++i) {
        if (equal(params[i], wanted))
            view = views[i];
    }
    if (!view && (view = create()) != VK_NULL_HANDLE) {
        const KRXAllocator* heap = backendServices().memory->heap;
        arrayPush(heap, params, wanted);
        arrayPush(heap, views, view);
    }
    spinLock->unlock(&lock);
    return view;
}

// The binding slot of a key (the last binding given that key), or null.
const KRXVkBindingSlot* findBindingSlot(const KRXVkResourceListLayoutRecord& layout, uint64_t key);

// The image view of a texture for the parameters, made once and kept with the texture.
VkImageView getOrCreateTextureView(const KRXVulkanDevice& device, KRXVkTextureRecord& texture,
                                   const KRXVkImageViewParams& params);
// The texel-buffer view of a buffer for the parameters, made once and kept with the buffer.
VkBufferView getOrCreateBufferView(const KRXVulkanDevice& device, KRXVkBufferRecord& buffer,
                                   const KRXBufferView& params);
// The descriptor set of a resource list, written from its elements when it has none.
VkDescriptorSet resourceListSet(KRXCommandContext& context, uint32_t list);
// Binds the pipeline's variant for the current render pass, vertex-input layout
// (KRX_VK_NO_VERTEX_LAYOUT: no vertex input) and render-state set of the renderer (0: none);
// false when it cannot.
bool bindPipeline(KRXCommandContext& context, uint32_t pipeline, uint32_t vertexLayout, uint32_t renderStates,
                  uint32_t bindingCount);
// Appends the variants made during the execution to the device's and frees its map; also run
// when the execution stops early, so every variant made is destroyed with the device.
void publishPipelineVariants(KRXCommandContext& context);
// Destroys every variant left in the device's array and frees its map.
void destroyPipelineVariants(KRXVulkanDevice& device);
// The buffer's descriptor set of one dynamic uniform buffer of `range` bytes, made once.
VkDescriptorSet getDynamicUniformBufferSet(KRXCommandContext& context, uint32_t buffer, uint64_t range);
// The device's vertex-input layout of an index, or null.
const KRXVkVertexLayout* vertexLayout(const KRXVulkanDevice& device, uint32_t index);
// Binds the vertex and index buffers that differ from the bound ones; handle 0 binds nothing and
// forgets them. False when one of them is invalid.
bool bindInputAssembly(KRXCommandContext& context, uint32_t handle, const KRXVkInputAssemblyRecord* assembly);

// Commands of a list, by record type; false ends the command loop.
void executeCommand(KRXCommandContext& context, const KRXCommandRecord& record);

} // namespace Zelk::KRX::Vulkan

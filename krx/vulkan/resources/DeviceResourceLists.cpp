// Resource-list layouts (descriptor set layouts with the element slots of their binding keys),
// resource lists (their elements and the descriptor set written from them), and their updates.
// A list's sets come from its layout's descriptor pool; a rewritten or destroyed list's set goes
// back to that pool once the GPU is done with it.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/services/SpinLock.h"
#include "krx/vulkan/raytracing/AccelerationStructures.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/resources/DescriptorPools.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/vulkan/resources/DeviceResources.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// Marks an element with nothing bound. Updates pass 0 for that and boundHandle turns it into this
// value.
constexpr uint32_t emptyHandle = 0xFFFFFFFF;
constexpr uint32_t listInteropDescriptorSet = 9;

// Marks a free place in a key map. A binding may really have this key, so it is kept outside the
// map, in onesSlot.
constexpr uint64_t emptyKey = ~0ull;

// Takes the upper half of the wrapped product and masks it, so capacity must be a power of two.
// Key 1 gives 0x9E3779B9, which is place 1 of 8 or place 9 of 16.
uint32_t keyHash(uint64_t key, uint32_t capacity)
{
    return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (capacity - 1);
}

// The key map of a layout's bindings, at least twice their count; false when no memory.
bool buildKeyMap(KRXVkResourceListLayoutRecord& record)
{
    // Doubling from 8 keeps a power of two for the mask in keyHash. Five bindings need at least 10
    // places and get 16. At least half of the places stay free, so a probe for a missing key
    // always reaches a free one and ends.
    uint32_t capacity = 8;
    while (capacity < 2 * record.bindingCount)
        capacity *= 2;
    const IKRXMemory& memory = *backendServices().memory;
    record.keys = static_cast<uint64_t*>(allocateZeroed(memory, sizeof(uint64_t) * capacity));
    record.keySlots = static_cast<uint32_t*>(allocateZeroed(memory, sizeof(uint32_t) * capacity));
    if (!record.keys || !record.keySlots)
        return false;
    // Zeroed memory will not do as the free mark, because 0 is a usable key.
    std::fill(record.keys, record.keys + capacity, emptyKey);
    // Set only once both arrays exist. After a failed allocation it stays 0 and findBindingSlot
    // finds nothing in the map.
    record.keyCapacity = capacity;
    for (uint32_t i = 0; i < record.bindingCount; ++i) {
        const uint64_t key = record.bindings[i].key;
        if (key == emptyKey) {
            // Stored as index plus one, so that 0 can mean that no binding has the all-ones key.
            record.onesSlot = i + 1;
            continue;
        }
        uint32_t at = keyHash(key, capacity);
        // Linear probing that wraps at the end of the map. It stops at a free place or at the same
        // key.
        while (record.keys[at] != emptyKey && record.keys[at] != key)
            at = (at + 1) & (capacity - 1);
        record.keys[at] = key;
        record.keySlots[at] = i; // a repeated key takes the later binding
    }
    return true;
}


VkDescriptorType descriptorType(uint32_t type)
{
    return KRXVkEnums::translateRootSignatureParamType(type, backendServices().logger);
}

// Types 1 to 3 take a texture view. Type 1 also needs a sampler, and type 3 falls back to the
// general image layout when its element has no state.
bool isImageType(uint32_t type)
{
    return type >= 1 && type <= 3;
}

// Types 4 and 5 are written through a texel buffer view, 6 and 7 as a plain buffer range.
bool isBufferType(uint32_t type)
{
    return type >= 4 && type <= 7;
}

bool isStructureType(uint32_t type)
{
    return type == 8 || type == 9;
}

// One update element: found by key, checked against its group's kinds, copied in.
template <typename Binding>
KRXVkListElement* updateTarget(KRXVkResourceListRecord& list, const KRXVkResourceListLayoutRecord& layout,
                               const Binding& update, uint32_t group, bool (*accepts)(uint32_t))
{
    // One flag per update group (0 buffers, 1 textures, 2 samplers, 3 acceleration structures), so
    // an unknown key is logged once per group instead of on every update.
    static bool reported[4] = {};
    const KRXVkBindingSlot* slot = findBindingSlot(layout, update.uid);
    if (!slot) {
        if (!reported[group]) {
            reported[group] = true;
            logVulkan(KRX_LOG_ERROR, "Error while updating descriptor");
        }
        return nullptr;
    }
    // A kind mismatch or an index past the array drops the update without a log line. The range
    // check also keeps the write out of the next binding's elements, as all bindings share one
    // array.
    if (!accepts(slot->type) || update.element >= slot->arraySize)
        return nullptr;
    // Elements of all bindings lie end to end: a binding whose firstElement is 5 keeps its array
    // element 2 at index 7.
    return &list.elements[slot->firstElement + update.element];
}

uint32_t boundHandle(uint32_t handle)
{
    return handle ? handle : emptyHandle;
}

// An acceleration structure's descriptor: the write's extension and the structure it names.
struct KRXVkStructureWrite {
    // Its pAccelerationStructures points at the structure member next to it, so the object must
    // stay in place until the descriptor update call has run.
    VkWriteDescriptorSetAccelerationStructureKHR info;
    VkAccelerationStructureKHR structure;
};

// Writes a new descriptor set of the list from its elements, taken from the layout's pool.
VkDescriptorSet writeResourceListDescriptors(KRXCommandContext& context, KRXVkResourceListRecord& list,
                                             const KRXVkResourceListLayoutRecord& layout)
{
    KRXVulkanDevice& device = *context.device;
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    // The new set is taken before the old one is given up, so when the pool has none to give, the
    // list keeps its current set. Writing to a fresh set leaves the old one unchanged for commands
    // that still use it.
    const VkDescriptorSet set = takeDescriptorSet(device, layout.pool);
    if (!set)
        return VK_NULL_HANDLE;
    deferDescriptorSetReturn(context, list.pool, list.set);
    // The list remembers the pool its set came from, so the set can be returned later without
    // looking up the layout.
    list.pool = layout.pool;
    list.set = set;

    const uint32_t count = layout.elementCount;
    // The scratch arrays are sized for the worst case, one write per element, and never grow, so
    // pointers into them stay valid until the update call. The extra byte keeps the request above
    // zero for a layout without elements.
    auto* writes = static_cast<VkWriteDescriptorSet*>(allocateZeroed(*backendServices().memory,
                                                                     sizeof(VkWriteDescriptorSet) * count + 1));
    auto* images = static_cast<VkDescriptorImageInfo*>(allocateZeroed(*backendServices().memory,
                                                                      sizeof(VkDescriptorImageInfo) * count + 1));
    auto* buffers = static_cast<VkDescriptorBufferInfo*>(allocateZeroed(*backendServices().memory,
                                                                        sizeof(VkDescriptorBufferInfo) * count + 1));
    auto* texelViews =
        static_cast<VkBufferView*>(allocateZeroed(*backendServices().memory, sizeof(VkBufferView) * count + 1));
    auto* structures = static_cast<KRXVkStructureWrite*>(
        allocateZeroed(*backendServices().memory, sizeof(KRXVkStructureWrite) * count + 1));
    uint32_t writeCount = 0;
    for (uint32_t b = 0; writes && images && buffers && texelViews && structures && b < layout.bindingCount; ++b) {
        const KRXVkBindingSlot& slot = layout.bindings[b];
        for (uint32_t e = 0; e < slot.arraySize; ++e) {
            const uint32_t index = slot.firstElement + e;
            const KRXVkListElement& element = list.elements[index];
            // The write slot moves on only at the end of the loop body. An element skipped by
            // continue leaves its half-filled write to be filled again by the next one, and its
            // own descriptor stays unwritten in the new set.
            VkWriteDescriptorSet& write = writes[writeCount];
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = set;
            write.dstBinding = slot.binding;
            write.dstArrayElement = e;
            write.descriptorCount = 1;
            write.descriptorType = descriptorType(slot.type);
            // Infos are indexed by element while writes are packed, so the two positions drift
            // apart after a skipped element.
            VkDescriptorImageInfo& image = images[index];
            // An empty handle gives the device's default sampler. A handle whose record is not
            // found gives null, and the element is then skipped.
            auto samplerOf = [&](uint32_t handle) -> VkSampler {
                if (handle == emptyHandle)
                    return device.defaultSampler;
                const auto* sampler = findRecord<KRXVkSamplerRecord>(device, handle, KRX_LAYERED_SAMPLER);
                return sampler ? sampler->sampler : VK_NULL_HANDLE;
            };
            if (slot.type == 0) {
                image.sampler = samplerOf(element.handle);
                if (!image.sampler)
                    continue;
                write.pImageInfo = &image;
            } else if (isImageType(slot.type)) {
                if (element.handle == emptyHandle)
                    continue;
                auto* texture = findRecord<KRXVkTextureRecord>(device, element.handle, KRX_LAYERED_TEXTURE);
                if (!texture)
                    continue;
                image.imageView = getOrCreateTextureView(device, *texture, element.view);
                if (!image.imageView)
                    continue;
                // A state given with the update decides the image layout. With state 0 the binding
                // type decides: general for type 3, shader read-only for types 1 and 2.
                const uint64_t state = element.state;
                image.imageLayout =
                    state ? VkImageLayout(KRXVkEnums::translateResourceState(state, device.ignoredStateBits, nullptr)
                                              .layout)
                    : slot.type == 3 ? VK_IMAGE_LAYOUT_GENERAL
                                     : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
                // Type 1 takes its sampler from the element's second handle, which sampler updates
                // set apart from the texture.
                if (slot.type == 1) {
                    image.sampler = samplerOf(element.sampler);
                    if (!image.sampler)
                        continue;
                }
                write.pImageInfo = &image;
            } else if (isStructureType(slot.type)) {
                if (element.handle == emptyHandle)
                    continue;
                const auto* structure = findRecord<KRXVkAccelerationStructureRecord>(
                    device, element.handle, KRX_LAYERED_ACCELERATION_STRUCTURE);
                if (!structure || !structure->structure)
                    continue;
                KRXVkStructureWrite& target = structures[index];
                target.structure = structure->structure;
                target.info.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR;
                target.info.accelerationStructureCount = 1;
                target.info.pAccelerationStructures = &target.structure;
                // Acceleration structures have no info pointer in the write itself; Vulkan reads
                // them from this chained struct.
                write.pNext = &target.info;
            } else {
                if (element.handle == emptyHandle)
                    continue;
                auto* buffer = findRecord<KRXVkBufferRecord>(device, element.handle, KRX_LAYERED_BUFFER);
                if (!buffer || !buffer->buffer)
                    continue;
                if (slot.type == 4 || slot.type == 5) {
                    texelViews[index] = getOrCreateBufferView(device, *buffer, element.buffer);
                    if (!texelViews[index])
                        continue;
                    write.pTexelBufferView = &texelViews[index];
                } else {
                    const KRXBufferView& view = element.buffer;
                    // A view size of 0 means everything from the offset to the end of the buffer.
                    buffers[index] = {buffer->buffer, view.offset, view.size ? view.size : VK_WHOLE_SIZE};
                    write.pBufferInfo = &buffers[index];
                }
            }
            ++writeCount;
        }
    }
    // Skipped when no element produced a write; the set is returned all the same.
    if (writeCount)
        vk.vkUpdateDescriptorSets(device.device, writeCount, writes, 0, nullptr);
    for (void* scratch : {static_cast<void*>(writes), static_cast<void*>(images), static_cast<void*>(buffers),
                          static_cast<void*>(texelViews), static_cast<void*>(structures)}) {
        if (scratch)
            backendHeap()->release(backendHeap()->userData, scratch);
    }
    return set;
}

// Applies one update of each group to the list's elements.
void writeBufferBinding(KRXVkResourceListRecord& list, const KRXVkResourceListLayoutRecord& layout,
                        const KRXBufferBinding& update)
{
    // Only the stored element changes here. The descriptor set follows when the caller has applied
    // all updates and calls writeResourceListDescriptors.
    if (KRXVkListElement* target = updateTarget(list, layout, update, 0, isBufferType)) {
        target->handle = boundHandle(update.buffer);
        target->buffer = update.view;
    }
}

void writeImageBinding(KRXVkResourceListRecord& list, const KRXVkResourceListLayoutRecord& layout,
                       const KRXTextureBinding& update)
{
    if (KRXVkListElement* target = updateTarget(list, layout, update, 1, isImageType)) {
        target->handle = boundHandle(update.texture);
        // Copies as many bytes as the element's view holds, so the update's view must be at least
        // that large.
        std::memcpy(&target->view, update.view, sizeof target->view);
        target->state = update.access;
    }
}

void writeAccelerationStructureBinding(KRXVkResourceListRecord& list, const KRXVkResourceListLayoutRecord& layout,
                                       const KRXAccelerationStructureBinding& update)
{
    if (KRXVkListElement* target = updateTarget(list, layout, update, 3, isStructureType))
        target->handle = boundHandle(update.sampler);
}

void writeSamplerBinding(KRXVkResourceListRecord& list, const KRXVkResourceListLayoutRecord& layout,
                         const KRXSamplerBinding& update)
{
    // Samplers go to plain sampler bindings (type 0) and to combined ones (type 1), hence a test
    // of its own in place of the shared type checks.
    KRXVkListElement* target =
        updateTarget(list, layout, update, 2, [](uint32_t type) { return type == 0 || type == 1; });
    if (!target)
        return;
    // The lookup cannot fail here, since updateTarget has just found the same key. For type 0 the
    // sampler is the element's main handle; for type 1 that handle belongs to the texture and must
    // not be overwritten.
    if (findBindingSlot(layout, update.uid)->type == 0)
        target->handle = boundHandle(update.sampler);
    else
        target->sampler = boundHandle(update.sampler); // the sampler half of a combined binding
}

// The list and its layout when it takes updates, else null.
KRXVkResourceListRecord* updatableList(const KRXVulkanDevice& device, uint32_t handle,
                                       const KRXVkResourceListLayoutRecord** layout)
{
    // Foreign lists are refused because their set is not owned here. Lists without elements, such
    // as those whose creation failed, have nothing to update.
    auto* list = findRecord<KRXVkResourceListRecord>(device, handle, KRX_LAYERED_RESOURCE_LIST);
    if (!list || (list->flags & KRX_VK_LIST_FOREIGN) || !list->elements)
        return nullptr;
    *layout = findRecord<KRXVkResourceListLayoutRecord>(device, list->layout, KRX_LAYERED_RESOURCE_LIST_LAYOUT);
    return *layout ? list : nullptr;
}

// Applies every node of an update list: each node is an element followed by the next node.
template <typename Element, void (*Apply)(KRXVkResourceListRecord&, const KRXVkResourceListLayoutRecord&, const Element&)>
void applyNodes(KRXVkResourceListRecord& list, const KRXVkResourceListLayoutRecord& layout, const void* node)
{
    // The next pointer sits directly behind the element, so the element size must be a multiple of
    // the pointer's alignment for no padding to come between them.
    static_assert(sizeof(Element) % alignof(void*) == 0);
    while (node) {
        Apply(list, layout, *static_cast<const Element*>(node));
        // Reads the pointer that follows the element; a null one ends the chain, and a null head
        // means that the group has no updates.
        std::memcpy(&node, static_cast<const uint8_t*>(node) + sizeof(Element), sizeof node);
    }
}

} // namespace

namespace Zelk::KRX::Vulkan {

const KRXVkBindingSlot* findBindingSlot(const KRXVkResourceListLayoutRecord& layout, uint64_t key)
{
    // This key equals the free mark, so a search for it in the map would match any free place. It
    // is answered from onesSlot instead.
    if (key == emptyKey)
        return layout.onesSlot ? &layout.bindings[layout.onesSlot - 1] : nullptr;
    if (!layout.keyCapacity)
        return nullptr;
    // Follows the same probe path as buildKeyMap, so a free place proves that the key is absent.
    // There is no other exit, which relies on the map never being full.
    for (uint32_t at = keyHash(key, layout.keyCapacity);; at = (at + 1) & (layout.keyCapacity - 1)) {
        if (layout.keys[at] == key)
            return &layout.bindings[layout.keySlots[at]];
        if (layout.keys[at] == emptyKey)
            return nullptr;
    }
}

void createResourceListLayout(KRXCommandContext& context, const KRXResourceListLayoutDesc& desc,
                              uint32_t handle)
{
    KRXVulkanDevice& device = *context.device;
    auto* record = findRecord<KRXVkResourceListLayoutRecord>(device, handle, KRX_LAYERED_RESOURCE_LIST_LAYOUT);
    if (!record)
        return;
    const IKRXMemory& memory = *backendServices().memory;
    auto* bindings = static_cast<VkDescriptorSetLayoutBinding*>(
        allocateZeroed(memory, sizeof(VkDescriptorSetLayoutBinding) * desc.paramCount + 1));
    auto* bindingFlags = static_cast<VkDescriptorBindingFlags*>(
        allocateZeroed(memory, sizeof(VkDescriptorBindingFlags) * desc.paramCount + 1));
    record->bindings =
        static_cast<KRXVkBindingSlot*>(allocateZeroed(memory, sizeof(KRXVkBindingSlot) * desc.paramCount + 1));
    // Only the scratch arrays are freed here. record->bindings stays with the record and is freed
    // in releaseResourceListLayout.
    if (!bindings || !bindingFlags || !record->bindings) {
        logVulkan(KRX_LOG_ERROR, "Resource list layout creation failed");
        for (void* scratch : {static_cast<void*>(bindings), static_cast<void*>(bindingFlags)}) {
            if (scratch)
                backendHeap()->release(backendHeap()->userData, scratch);
        }
        return;
    }
    // Acceleration structures (types 8 and 9) are left out on devices without them; their keys
    // then find nothing.
    const bool structures = accelerationStructuresEnabled(device);
    // Running total of array sizes, which gives each binding its first element: sizes 1, 4 and 2
    // start at 0, 1 and 5, and the total is 7.
    uint32_t elements = 0;
    // Counts the bindings that are kept. It falls behind i once a parameter is left out, so the
    // arrays must be indexed with it to stay free of gaps.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < desc.paramCount; ++i) {
        const KRXResourceLayoutParam& param = desc.params[i];
        if (isStructureType(param.type) && !structures)
            continue;
        // An array size of 0 is taken as a single descriptor.
        const uint32_t arraySize = param.arraySize ? param.arraySize : 1;
        VkDescriptorSetLayoutBinding& binding = bindings[kept];
        binding.binding = param.bindingPoint;
        binding.descriptorType = descriptorType(param.type);
        binding.descriptorCount = arraySize;
        binding.stageFlags = KRXVkEnums::visibilityStages(param.visibility);
        // Types beyond the table were made samplers by the translation.
        const uint32_t type = param.type <= 9 ? param.type : 0;
        record->bindings[kept] = {param.uid, param.bindingPoint, type, arraySize, elements};
        bindingFlags[kept] = KRXVkEnums::visibilityFlags(param.visibility);
        ++kept;
        elements += arraySize;
        // Finds the pool size entry of this descriptor type, or adds one with count 0. Two
        // bindings of one type with sizes 4 and 1 share an entry of 5, which is what one set
        // needs.
        uint32_t p = 0;
        while (p < record->poolSizeCount && record->poolSizes[p].type != binding.descriptorType)
            ++p;
        if (p == record->poolSizeCount)
            record->poolSizes[record->poolSizeCount++] = {binding.descriptorType, 0};
        record->poolSizes[p].descriptorCount += arraySize;
    }
    record->bindingCount = kept;
    record->elementCount = elements;
    // Needs bindingCount and the filled bindings, so it runs after the loop.
    if (!buildKeyMap(*record)) {
        backendHeap()->release(backendHeap()->userData, bindingFlags);
        backendHeap()->release(backendHeap()->userData, bindings);
        logVulkan(KRX_LOG_ERROR, "Resource list layout creation failed");
        return;
    }
    // Each binding's own flags, partially bound wherever the device allows it; update-after-bind
    // layouts (and their pools) where the device enabled it for any kind or a binding asks.
    const VkPhysicalDeviceVulkan12Features& indexing = device.features.vulkan12;
    bool updateAfterBind = updateAfterBindPoolFlags(device) != 0;
    for (uint32_t i = 0; i < kept; ++i) {
        if (indexing.descriptorBindingPartiallyBound)
            bindingFlags[i] |= VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT;
        // One binding with this flag is enough to switch the whole layout, since Vulkan demands
        // the layout flag as soon as any binding has it.
        updateAfterBind |= (bindingFlags[i] & VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT) != 0;
    }
    VkDescriptorSetLayoutBindingFlagsCreateInfo flagInfo{};
    flagInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
    // The flags array runs parallel to the bindings, so both counts have to be the same.
    flagInfo.bindingCount = kept;
    flagInfo.pBindingFlags = bindingFlags;
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.pNext = &flagInfo;
    info.flags = updateAfterBind ? VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT : 0;
    info.bindingCount = kept;
    info.pBindings = bindings;
    record->updateAfterBind = updateAfterBind;
    if (device.deviceTable.vkCreateDescriptorSetLayout(device.device, &info, nullptr, &record->layout) != VK_SUCCESS) {
        record->layout = VK_NULL_HANDLE;
        logVulkan(KRX_LOG_ERROR, "Resource list layout creation failed");
    }
    // The sets of its lists: one per Vulkan pool at first, twice as many with every new one.
    record->pool = createDescriptorPool(device, record->layout, record->poolSizeCount, record->poolSizes, 1,
                                        updateAfterBind ? VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT : 0);
    backendHeap()->release(backendHeap()->userData, bindingFlags);
    backendHeap()->release(backendHeap()->userData, bindings);
}

void releaseResourceListLayout(KRXCommandContext& context, KRXVkResourceListLayoutRecord& record)
{
    // The Vulkan layout is destroyed later through the context's slot, while the arrays below are
    // only read by the CPU and are freed at once.
    deferDestroy(context.slot, KRX_DEFERRED_DESCRIPTOR_SET_LAYOUT, uint64_t(record.layout));
    // Lists of the layout that live on lose their sets with the pool: they bind nothing more.
    if (record.pool)
        destroyDescriptorPool(context, record.pool);
    for (void* owned : {static_cast<void*>(record.bindings), static_cast<void*>(record.keys),
                        static_cast<void*>(record.keySlots)}) {
        if (owned)
            backendHeap()->release(backendHeap()->userData, owned);
    }
    record = {};
}

void createResourceList(KRXCommandContext& context, const KRXResourceListDesc& desc, uint32_t handle)
{
    KRXVulkanDevice& device = *context.device;
    auto* record = findRecord<KRXVkResourceListRecord>(device, handle, KRX_LAYERED_RESOURCE_LIST);
    if (!record)
        return;
    const auto* layout = findRecord<KRXVkResourceListLayoutRecord>(device, desc.layout, KRX_LAYERED_RESOURCE_LIST_LAYOUT);
    if (!layout)
        return;
    // Kept as a handle and looked up on each use, so a list notices when its layout has been
    // released.
    record->layout = desc.layout;
    // A foreign set is bound as it is: it takes no updates, is not counted and is never released.
    const auto* interop = findElement<KRXVkInteropElement>(desc.chain, 3);
    if (interop && interop->type == listInteropDescriptorSet) {
        record->flags |= KRX_VK_LIST_FOREIGN;
        record->set = VkDescriptorSet(interop->handle);
        return;
    }
    ++device.statistics[KRX_VK_STAT_LISTS_CREATED];
    // Any other interop type leaves the list without elements: it takes no updates and
    // resourceListSet returns null for it. It was already counted as created, and its release
    // counts it as destroyed.
    if (interop) {
        logVulkan(KRX_LOG_ERROR, "Selected interop resource type is not supported");
        return;
    }
    record->elements = static_cast<KRXVkListElement*>(
        allocateZeroed(*backendServices().memory, sizeof(KRXVkListElement) * layout->elementCount + 1));
    if (!record->elements) {
        logVulkan(KRX_LOG_ERROR, "Resource list creation failed");
        return;
    }
    // Zeroed memory would leave handle 0, which is not the empty mark. No descriptor set is taken
    // yet; the first update or the first resourceListSet call does that.
    for (uint32_t i = 0; i < layout->elementCount; ++i)
        record->elements[i].handle = record->elements[i].sampler = emptyHandle;
}

void releaseResourceList(KRXCommandContext& context, KRXVkResourceListRecord& record)
{
    // A foreign list only forgets its set. It has no elements to free and was not counted at
    // creation, so the destroyed count must not rise either.
    if (record.flags & KRX_VK_LIST_FOREIGN) {
        record = {};
        return;
    }
    ++context.device->statistics[KRX_VK_STAT_LISTS_DESTROYED];
    deferDescriptorSetReturn(context, record.pool, record.set);
    if (record.elements)
        backendHeap()->release(backendHeap()->userData, record.elements);
    record = {};
}

void updateResourceListFromArrays(KRXCommandContext& context, const KRXResourceListUpdate& update, uint32_t handle)
{
    const KRXVkResourceListLayoutRecord* layout = nullptr;
    KRXVkResourceListRecord* list = updatableList(*context.device, handle, &layout);
    if (!list)
        return;
    // Updates are applied in order, so the last one for an element wins. Elements that are not
    // named keep their earlier values.
    for (uint32_t i = 0; i < update.bufferCount; ++i)
        writeBufferBinding(*list, *layout, update.buffers[i]);
    for (uint32_t i = 0; i < update.textureCount; ++i)
        writeImageBinding(*list, *layout, update.textures[i]);
    for (uint32_t i = 0; i < update.samplerCount; ++i)
        writeSamplerBinding(*list, *layout, update.samplers[i]);
    for (uint32_t i = 0; i < update.accelerationStructureCount; ++i)
        writeAccelerationStructureBinding(*list, *layout, update.accelerationStructures[i]);
    // Runs once after all groups, so each call uses up one new set however many elements it
    // changes.
    writeResourceListDescriptors(context, *list, *layout);
}

void updateResourceListFromLists(KRXCommandContext& context, const KRXResourceListFromLists& update,
                                 uint32_t handle)
{
    const KRXVkResourceListLayoutRecord* layout = nullptr;
    KRXVkResourceListRecord* list = updatableList(*context.device, handle, &layout);
    if (!list)
        return;
    // Four chain heads in a fixed order: textures, buffers, samplers, acceleration structures.
    // This differs from the order in the array version, but the result is the same because each
    // group writes its own fields.
    const void* heads[4];
    std::memcpy(heads, update.bytes, sizeof heads);
    applyNodes<KRXTextureBinding, writeImageBinding>(*list, *layout, heads[0]);
    applyNodes<KRXBufferBinding, writeBufferBinding>(*list, *layout, heads[1]);
    applyNodes<KRXSamplerBinding, writeSamplerBinding>(*list, *layout, heads[2]);
    applyNodes<KRXAccelerationStructureBinding, writeAccelerationStructureBinding>(*list, *layout, heads[3]);
    writeResourceListDescriptors(context, *list, *layout);
}

// Gives a set for one buffer and range, cached in the buffer's record. The descriptor is dynamic,
// so one set serves many positions in the buffer: the offset is supplied at bind time and only a
// new range needs another set.
VkDescriptorSet getDynamicUniformBufferSet(KRXCommandContext& context, uint32_t handle, uint64_t range)
{
    KRXVulkanDevice& device = *context.device;
    auto* buffer = findRecord<KRXVkBufferRecord>(device, handle, KRX_LAYERED_BUFFER);
    if (!buffer || !buffer->buffer)
        return VK_NULL_HANDLE;
    // The default 0 stands for a miss, which works because a stored set is never null.
    if (const uint64_t cached = hashMapFind(buffer->constantBufferSets, range, 0))
        return reinterpret_cast<VkDescriptorSet>(cached);
    const VkDescriptorSet set = takeDescriptorSet(device, device.defaultDescriptorPoolHandle);
    if (!set)
        return VK_NULL_HANDLE;
    // The set is cached before it is written. If the map cannot take it, it goes straight back to
    // the pool without deferral, as no command has used it yet.
    if (!hashMapInsert(buffer->constantBufferSets, range, reinterpret_cast<uint64_t>(set))) {
        returnDescriptorSetToPool(device.descriptorPools, device.defaultDescriptorPoolHandle, set);
        return VK_NULL_HANDLE;
    }
    // The base offset is 0, and the dynamic offset given at bind time is added to it.
    const VkDescriptorBufferInfo info{buffer->buffer, 0, range};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    write.pBufferInfo = &info;
    device.deviceTable.vkUpdateDescriptorSets(device.device, 1, &write, 0, nullptr);
    return set;
}

VkDescriptorSet resourceListSet(KRXCommandContext& context, uint32_t handle)
{
    KRXVulkanDevice& device = *context.device;
    auto* list = findRecord<KRXVkResourceListRecord>(device, handle, KRX_LAYERED_RESOURCE_LIST);
    // Checked first, because a foreign list has no elements and would be turned away by the next
    // test.
    if (list && (list->flags & KRX_VK_LIST_FOREIGN))
        return list->set;
    if (!list || !list->elements)
        return VK_NULL_HANDLE;
    // A list whose layout is gone lost its set with the layout's pool.
    const auto* layout = findRecord<KRXVkResourceListLayoutRecord>(device, list->layout, KRX_LAYERED_RESOURCE_LIST_LAYOUT);
    if (!layout)
        return VK_NULL_HANDLE;
    // A list that was never updated gets its set here on first use, written from its empty
    // elements. Later calls return the same set until an update replaces it.
    return list->set ? list->set : writeResourceListDescriptors(context, *list, *layout);
}

} // namespace Zelk::KRX::Vulkan

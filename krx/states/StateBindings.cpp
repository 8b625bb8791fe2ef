// The bindings of a state context: per-set slot tables, explicit binds, the resource writer
// that semantics write through, the running of semantics and the building of resource lists.
#include <cstdlib>
#include <cstring>

#include "krx/frames/RenderPipeline.h"
#include "krx/states/StateContext.h"
#include "krx/services/StretchyArray.h"

namespace Zelk::KRX {

namespace {

// Marks a free entry, so binding and element cannot both be 0xFFFFFFFF.
constexpr uint64_t emptyBindingKey = ~0ull;
const KRXTextureView defaultTextureView = {{0, 1, 0, 0, ~0u, 0, ~0u}};

// The entry of `key`, or the empty entry where it would go.
uint32_t probeBinding(const KRXBindingTable& table, uint64_t key)
{
    // The mask works as a modulo only because capacities are powers of two: 8, then doubled. Only
    // the low key bits count, so the elements of one binding start at the same entry and spread by
    // linear probing: with capacity 8, binding 3 elements 0, 1 and 2 take entries 3, 4 and 5 if
    // those are free.
    uint32_t index = uint32_t(key & (table.capacity - 1));
    // Ends only if the key is present or an entry is free; the load limit in
    // `findOrAddBindingSlot` keeps some entries free.
    while (table.keys[index] != key && table.keys[index] != emptyBindingKey)
        index = (index + 1) & (table.capacity - 1);
    return index;
}

bool growBindingTable(KRXBindingTable& table, uint32_t capacity)
{
    // One block holds both arrays, 8 bytes per key and 8 per index: for capacity 8 that is 128
    // bytes with the indices from byte 64. Freeing `keys` therefore frees both. If the allocation
    // fails, the old table stays as it was.
    auto* block = static_cast<char*>(std::malloc(uint64_t(capacity) * 16));
    if (!block)
        return false;
    // The copy carries over `slots` and `count`. Slots do not move when the table grows, so the
    // stored indices stay valid.
    KRXBindingTable grown = table;
    grown.keys = reinterpret_cast<uint64_t*>(block);
    grown.indices = reinterpret_cast<int64_t*>(block + uint64_t(capacity) * 8);
    grown.capacity = capacity;
    for (uint32_t i = 0; i < capacity; ++i) {
        grown.keys[i] = emptyBindingKey;
        grown.indices[i] = -1;
    }
    for (uint32_t i = 0; i < table.capacity; ++i) {
        if (table.keys[i] == emptyBindingKey)
            continue;
        // Entries must be probed anew, because the wider mask can send a key elsewhere: binding 9
        // starts at entry 1 of 8 but at entry 9 of 16.
        const uint32_t at = probeBinding(grown, table.keys[i]);
        grown.keys[at] = table.keys[i];
        grown.indices[at] = table.indices[i];
    }
    std::free(table.keys);
    table = grown;
    return true;
}

KRXBindingSlot* lookUpBinding(const KRXBindingTable& table, uint32_t binding, uint32_t element)
{
    // An empty table has no keys to read, and `capacity - 1` would wrap around.
    if (table.capacity == 0)
        return nullptr;
    const uint32_t at = probeBinding(table, uint64_t(element) << 32 | binding);
    if (table.keys[at] == emptyBindingKey || table.indices[at] < 0)
        return nullptr;
    // The pointer leads into the growable slot array, so it holds only until another slot is added
    // to this table.
    return &table.slots[table.indices[at]];
}

KRXBindingSlot* explicitSlot(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element)
{
    return set < KRX_STATE_SETS ? findOrAddBindingSlot(context->tables[set], binding, element) : nullptr;
}

// A changed explicit bind: the set's list is rebuilt and a semantic that filled the slot runs again.
void markExplicitBind(KRXStateContextRecord* context, uint32_t set, KRXBindingSlot* slot)
{
    context->dirty |= krxDirtySet(set);
    // Zero means no semantic filled the slot. Clearing the provider is what makes the comparison
    // in `runSemantics` fail next time.
    if (slot->provider) {
        slot->provider = 0;
        std::memset(slot->inputs, 0, sizeof slot->inputs);
    }
}

KRXBindingSlot* writerSlot(void* context, uint32_t element)
{
    // A semantic's callback names only the element; set and binding come from `currentSet` and
    // `currentBinding`, which `runSemantics` must store before it hands over control.
    auto* record = static_cast<KRXStateContextRecord*>(context);
    return findOrAddBindingSlot(record->tables[record->currentSet], record->currentBinding, element);
}

void* writerAllocateConstants(void* context, uint32_t size, uint32_t* buffer, uint32_t* offset)
{
    return allocateConstants(static_cast<KRXStateContextRecord*>(context), size, buffer, offset);
}

void writerTextureInto(KRXBindingSlot* slot, const KRXTextureBinding* binding)
{
    // Texture and sampler use separate slot fields, so a combined binding can fill both through
    // the two helpers without one overwriting the other.
    slot->uid = binding->uid;
    slot->element = binding->element;
    slot->handle = binding->texture;
    std::memcpy(&slot->view.texture.view, binding->view, sizeof slot->view.texture.view);
    slot->view.texture.access = binding->access;
}

void writerSamplerInto(KRXBindingSlot* slot, const KRXSamplerBinding* binding)
{
    slot->samplerUid = binding->uid;
    slot->samplerElement = binding->element;
    slot->sampler = binding->sampler;
}

void writeBuffer(void* context, const KRXBufferBinding* binding)
{
    KRXBindingSlot* slot = writerSlot(context, binding->element);
    if (!slot)
        return;
    // The kind tells `buildResourceList` which fields count: 1 buffer, 2 texture, 3 sampler, 4
    // texture with sampler, 5 acceleration structure.
    slot->kind = 1;
    slot->uid = binding->uid;
    slot->element = binding->element;
    slot->handle = binding->buffer;
    slot->view.buffer = binding->view;
}

void writeTexture(void* context, const KRXTextureBinding* binding)
{
    if (KRXBindingSlot* slot = writerSlot(context, binding->element)) {
        slot->kind = 2;
        writerTextureInto(slot, binding);
    }
}

void writeSampler(void* context, const KRXSamplerBinding* binding)
{
    if (KRXBindingSlot* slot = writerSlot(context, binding->element)) {
        slot->kind = 3;
        writerSamplerInto(slot, binding);
    }
}

void writeTextureSampler(void* context, const KRXTextureBinding* texture, const KRXSamplerBinding* sampler)
{
    // The texture's element chooses the slot; the sampler's own element is merely recorded in
    // `samplerElement`.
    if (KRXBindingSlot* slot = writerSlot(context, texture->element)) {
        slot->kind = 4;
        writerTextureInto(slot, texture);
        writerSamplerInto(slot, sampler);
    }
}

void writeAccelerationStructure(void* context, const KRXAccelerationStructureBinding* binding)
{
    if (KRXBindingSlot* slot = writerSlot(context, binding->element)) {
        slot->kind = 5;
        slot->uid = binding->uid;
        slot->element = binding->element;
        slot->handle = binding->sampler;
    }
}

// The slot kind a layout resource of `type` takes.
uint32_t expectedKind(uint32_t type)
{
    switch (type) {
    case 0: return 3;
    case 1: return 4;
    case 2: case 3: return 2;
    case 4: case 5: case 6: case 7: return 1;
    case 8: return 5;
    default: return 0;
    }
}

uint64_t providerValue(const KRXStateContextRecord* context, uint8_t index)
{
    // An index of 64 or more lies beyond the providers and yields 0 instead of a read past them.
    return index < 64 ? context->providers[index] : 0;
}

template <typename T>
void appendBinding(T*& array, const T& element)
{
    // If the allocator fails, the element is dropped and the array keeps what it had.
    if (void* grown = stretchyAppend(stateContextServices().memory->heap, array, sizeof(T), &element))
        array = static_cast<T*>(grown);
}

} // namespace

KRXBindingSlot* findOrAddBindingSlot(KRXBindingTable& table, uint32_t binding, uint32_t element)
{
    const uint64_t key = uint64_t(element) << 32 | binding;
    if (KRXBindingSlot* found = lookUpBinding(table, binding, element))
        return found;
    if (table.capacity == 0 && !growBindingTable(table, 8))
        return nullptr;
    uint32_t at = probeBinding(table, key);
    // Keeps the load under about 70 percent. With capacity 8 the limit is 5 (5.6 cut off), so the
    // sixth slot first doubles the table to 16, whose limit is 11.
    while (table.count >= uint32_t(table.capacity * 0.7)) {
        if (!growBindingTable(table, table.capacity * 2))
            return nullptr;
        // Growing has moved the entries, so the place found before is no longer valid.
        at = probeBinding(table, key);
    }
    const KRXBindingSlot zero{};
    // The slot is appended before count, key and index are touched, so a failure here leaves no
    // entry pointing at a missing slot. A new slot is all zero: kind 0 matches no bind, and
    // provider 0 no semantic.
    void* slots = stretchyAppend(stateContextServices().memory->heap, table.slots, sizeof zero, &zero);
    if (!slots)
        return nullptr;
    table.slots = static_cast<KRXBindingSlot*>(slots);
    ++table.count;
    table.keys[at] = key;
    table.indices[at] = int64_t(stretchyCount(table.slots)) - 1;
    return &table.slots[table.indices[at]];
}

void releaseBindingTable(KRXBindingTable& table)
{
    // Frees the indices too, which share the block with the keys. The slots come from the heap
    // allocator and must go back to it.
    std::free(table.keys);
    stretchyFree(stateContextServices().memory->heap, table.slots, sizeof(KRXBindingSlot));
    // Back to capacity 0, from which the table can be filled again.
    table = {};
}

void bindBufferView(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element, uint32_t buffer,
                    const KRXBufferView* view)
{
    KRXBindingSlot* slot = explicitSlot(context, set, binding, element);
    if (!slot)
        return;
    const KRXBufferView& old = slot->view.buffer;
    // Binding the same buffer with the same view again leaves the set clean, so it causes no
    // rebuild of the resource list.
    if (slot->kind == 1 && slot->handle == buffer && old.offset == view->offset && old.size == view->size &&
        old.passThrough == view->passThrough && old.format == view->format)
        return;
    // The slot's `uid` is not written by explicit binds; `buildResourceList` takes the uid from
    // the layout instead.
    slot->kind = 1;
    slot->element = element;
    slot->handle = buffer;
    slot->view.buffer = *view;
    markExplicitBind(context, set, slot);
}

void bindBuffer(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element, uint32_t buffer,
                uint64_t offset, uint64_t size)
{
    const KRXBufferView view{offset, size, 0, 0};
    bindBufferView(context, set, binding, element, buffer, &view);
}

void bindTextureView(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element,
                     uint32_t texture, const KRXTextureView* view)
{
    KRXBindingSlot* slot = explicitSlot(context, set, binding, element);
    if (!slot || (slot->kind == 2 && slot->handle == texture))
        return;
    slot->kind = 2;
    slot->element = element;
    slot->handle = texture;
    slot->view.texture.view = *view;
    markExplicitBind(context, set, slot);
}

void bindTexture(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element, uint32_t texture)
{
    bindTextureView(context, set, binding, element, texture, &defaultTextureView);
}

void bindSampler(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element, uint32_t sampler)
{
    KRXBindingSlot* slot = explicitSlot(context, set, binding, element);
    // The kind is part of the test: a slot that held a texture with this same sampler still
    // changes, from kind 4 to kind 3.
    if (!slot || (slot->kind == 3 && slot->sampler == sampler))
        return;
    slot->kind = 3;
    slot->samplerElement = element;
    slot->sampler = sampler;
    markExplicitBind(context, set, slot);
}

void bindTextureViewSampler(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element,
                            uint32_t texture, const KRXTextureView* view, uint32_t sampler)
{
    KRXBindingSlot* slot = explicitSlot(context, set, binding, element);
    if (!slot || (slot->kind == 4 && slot->handle == texture && slot->sampler == sampler))
        return;
    slot->kind = 4;
    slot->element = element;
    slot->handle = texture;
    slot->view.texture.view = *view;
    // An explicit bind gives texture and sampler the same element, while a semantic's writer may
    // record two different ones.
    slot->samplerElement = element;
    slot->sampler = sampler;
    markExplicitBind(context, set, slot);
}

void bindTextureSampler(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element,
                        uint32_t texture, uint32_t sampler)
{
    bindTextureViewSampler(context, set, binding, element, texture, &defaultTextureView, sampler);
}

void bindAccelerationStructure(KRXStateContextRecord* context, uint32_t set, uint32_t binding, uint32_t element,
                               uint32_t handle)
{
    KRXBindingSlot* slot = explicitSlot(context, set, binding, element);
    if (!slot || (slot->kind == 5 && slot->handle == handle))
        return;
    slot->kind = 5;
    slot->element = element;
    slot->handle = handle;
    markExplicitBind(context, set, slot);
}

KRXResourceWriter resourceWriterFor(KRXStateContextRecord* context)
{
    // The context goes last and comes back as the first argument of the writer functions, which
    // cast it to the record; the writer must not outlive it.
    return {writerAllocateConstants, writeBuffer,   writeTexture, writeSampler, writeTextureSampler,
            writeAccelerationStructure, context};
}

void runSemantics(KRXStateContextRecord* context, const KRXResourceListLayoutRecord* layout,
                  const KRXResourceWriter* writer)
{
    // The layout's uid is the set number and indexes the tables unchecked, so it must be below
    // `KRX_STATE_SETS`.
    const uint32_t set = layout->uid;
    KRXBindingTable& table = context->tables[set];
    for (uint32_t i = 0; i < layout->resourceBindingCount; ++i) {
        const KRXResourceSemanticBinding& binding = layout->resourceBindings[i];
        const KRXResourceLayoutParam& resource = layout->resources[binding.resourceIndex];
        context->currentSet = set;
        context->currentBinding = resource.bindingPoint;
        // Element 0 remembers the callback and its inputs for the whole binding, even if the
        // callback also writes other elements.
        KRXBindingSlot* slot = findOrAddBindingSlot(table, resource.bindingPoint, 0);
        if (!slot)
            continue;
        // A semantic is skipped only if the same callback filled the slot and its provider values
        // are unchanged.
        bool same = slot->provider == reinterpret_cast<uint64_t>(binding.callback);
        for (uint32_t j = 0; j < binding.providerCount && j < 4; ++j) {
            const uint64_t value = providerValue(context, binding.providers[j]);
            // The loop does not stop at the first difference, because the remaining inputs must
            // still be stored for the next comparison.
            same = same && value == slot->inputs[j];
            slot->inputs[j] = value;
        }
        if (same)
            continue;
        slot->kind = expectedKind(resource.type);
        // Everything is stored before the call and `slot` is not used after it: the callback may
        // add slots for other elements, which can move the slot array.
        slot->provider = reinterpret_cast<uint64_t>(binding.callback);
        const uint64_t inputs[4] = {slot->inputs[0], slot->inputs[1], slot->inputs[2], slot->inputs[3]};
        binding.callback(resource.uid, writer, inputs[0], inputs[1], inputs[2], inputs[3]);
        context->dirty |= krxDirtySet(set);
    }
    for (uint32_t b = 0; b < layout->constantBufferCount; ++b) {
        const KRXConstantBufferRecord& buffer = layout->constantBuffers[b];
        if (buffer.bindingCount == 0)
            continue;
        KRXBindingSlot* slot = findOrAddBindingSlot(context->tables[buffer.listUid], buffer.bindingPoint, 0);
        if (!slot)
            continue;
        // Folds the values of the providers named in the mask into one number by exclusive or;
        // mask 5, for example, gives `providers[0] ^ providers[2]`. It is kept in `inputs[0]`.
        uint64_t mixed = 0;
        for (uint32_t k = 0; k < 64; ++k) {
            if (buffer.providerMask >> k & 1)
                mixed ^= context->providers[k];
        }
        // For constant buffers `provider` holds the hash of the constants where resource semantics
        // keep a callback address. If both match, the slot keeps the buffer range written earlier.
        if (slot->provider == buffer.constantsHash && slot->inputs[0] == mixed)
            continue;
        context->dirty |= krxDirtySet(set);
        slot->inputs[0] = mixed;
        slot->provider = buffer.constantsHash;
        slot->kind = 1;
        uint32_t handle = 0, offset = 0;
        auto* data = static_cast<uint8_t*>(allocateConstants(context, buffer.size, &handle, &offset));
        // The test of `data` keeps callbacks from writing through a null pointer when no storage
        // was returned.
        for (uint32_t c = 0; c < buffer.bindingCount && data; ++c) {
            const KRXConstantSemanticBinding& binding = buffer.bindings[c];
            const KRXConstantRecord& constant = buffer.constants[binding.constantIndex];
            // Zeroed, so a callback with fewer than four providers receives 0 for the rest.
            uint64_t values[4] = {};
            for (uint32_t j = 0; j < binding.providerCount && j < 4; ++j)
                values[j] = providerValue(context, binding.providers[j]);
            // Each callback fills its own constant in place, at the constant's offset within the
            // new range.
            binding.callback(constant.identity, constant.totalSize, data + constant.offset, values[0], values[1],
                             values[2], values[3]);
        }
        // `writeBuffer` finds its slot through these two, so they must be set first here as well.
        context->currentSet = set;
        context->currentBinding = buffer.bindingPoint;
        const KRXBufferBinding written{buffer.identity, 0, handle, {offset, buffer.size, 0, 0}};
        writeBuffer(context, &written);
    }
}

uint32_t buildResourceList(KRXStateContextRecord* context, KRXResourceContext* resourceContext,
                           const KRXResourceListLayoutRecord* layout)
{
    auto* state = static_cast<KRXResourceContextState*>(resourceContext->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    using namespace KRXResourceContextOps;
    uint32_t list = 0;
    const KRXResourceListDesc desc{layout->layoutHandle, nullptr};
    reinterpret_cast<CreateResourceList>(resourceContext->operations[13])(state, &desc, &list);
    reinterpret_cast<Destroy>(resourceContext->operations[14])(state, list);

    KRXBufferBinding* buffers = nullptr;
    KRXTextureBinding* textures = nullptr;
    KRXSamplerBinding* samplers = nullptr;
    KRXAccelerationStructureBinding* structures = nullptr;
    const KRXBindingTable& table = context->tables[layout->uid];
    for (uint32_t r = 0; r < layout->resourceCount; ++r) {
        const KRXResourceLayoutParam& resource = layout->resources[r];
        // Elements that were never bound have no slot and are left out: with an array size of 4
        // and only elements 0 and 2 bound, two entries result, each carrying its element number.
        for (uint32_t e = 0; e < resource.arraySize; ++e) {
            const KRXBindingSlot* slot = lookUpBinding(table, resource.bindingPoint, e);
            if (!slot || resource.type > 8)
                continue;
            // A slot of the wrong kind holds its data in fields this resource type does not read,
            // so it is logged and left out while the rest of the list is still built.
            if (slot->kind != expectedKind(resource.type)) {
                if (IKRXLogger* logger = stateContextServices().logger; logger && logger->log)
                    logger->log(KRX_LOG_ERROR, "StateContext", "Unexpected resource type while updating resource list");
                continue;
            }
            const uint64_t uid = resource.uid;
            const KRXSamplerBinding sampler{uid, slot->samplerElement, slot->sampler};
            KRXTextureBinding texture{uid, slot->element, slot->handle, {}, 0};
            std::memcpy(texture.view, &slot->view.texture.view, sizeof texture.view);
            switch (resource.type) {
            case 0: appendBinding(samplers, sampler); break;
            case 1:
                appendBinding(textures, texture);
                // A combined resource goes into two arrays under the same uid, once as texture and
                // once as sampler.
                appendBinding(samplers, sampler);
                break;
            case 2: case 3: appendBinding(textures, texture); break;
            case 8: appendBinding(structures, KRXAccelerationStructureBinding{uid, slot->element, slot->handle}); break;
            // Types 4 to 7 end here; larger ones than 8 were passed over above.
            default: appendBinding(buffers, KRXBufferBinding{uid, slot->element, slot->handle, slot->view.buffer}); break;
            }
        }
    }
    const KRXResourceListUpdate update{stretchyCount(buffers), stretchyCount(textures), stretchyCount(samplers),
                                       stretchyCount(structures), buffers, textures, samplers, structures};
    reinterpret_cast<UpdateResourceList>(resourceContext->operations[28])(state, list, &update);
    const KRXAllocator* heap = stateContextServices().memory->heap;
    // The arrays are freed as soon as the update returns, so the update must not keep pointers to
    // them.
    stretchyFree(heap, buffers, sizeof(KRXBufferBinding));
    stretchyFree(heap, textures, sizeof(KRXTextureBinding));
    stretchyFree(heap, samplers, sizeof(KRXSamplerBinding));
    stretchyFree(heap, structures, sizeof(KRXAccelerationStructureBinding));
    // Clears this set's bit alone; other sets stay marked until their own lists are built.
    context->dirty &= ~krxDirtySet(layout->uid);
    return list;
}

} // namespace Zelk::KRX

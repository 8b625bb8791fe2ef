/*
 * Hands out stable element indices for buffers, textures and samplers in one shared resource list,
 * giving the same index again when the same entry is asked for. declareLayout creates the layout
 * and the list, the index getters append new entries to arrays and to pending queues, and
 * flushUpdates creates the samplers still owed and writes the queues to the list. All of it works
 * on one global state without a lock, so calls must come one at a time. After reset, earlier
 * indices mean nothing and a layout has to be declared again.
 */
#include "krx/resources/Bindless.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "krx/effects/EffectPipelineDescHelper.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"

namespace {

IKRXHasher* bindlessHasher = nullptr;
IKRXEffectPipelineDescHelper* bindlessDescHelper = nullptr;
IKRXLogger* bindlessLogger = nullptr;

// Keys are the bytes of zero-filled records, hashed with the engine's hasher.
struct KeyHash {
    // The maps call this through the hasher requested in phase 0, so no index may be asked for
    // before then. Two keys with the same hash are still told apart, because the map compares the
    // full strings.
    size_t operator()(const std::string& bytes) const
    {
        return bindlessHasher->hash64(bytes.data(), bytes.size());
    }
};
using IndexMap = std::unordered_map<std::string, uint32_t, KeyHash>;

template <class T>
std::string keyOf(const T& record)
{
    // The length is passed explicitly because the bytes may contain zeros, which would otherwise
    // end the string early.
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Clears padding as well as fields. Keys compare raw bytes, so leftover padding could make two
// equal entries look different and use up two indices.
template <class T>
T zeroed()
{
    T record;
    std::memset(&record, 0, sizeof record);
    return record;
}

// The length of buffers, textures or samplers is the next free index of that kind, so entries are
// only appended until reset empties them all. The pending vectors hold what the resource list has
// not been told yet.
struct BindlessState {
    uint32_t layout = 0;
    uint32_t list = 0;
    KRXResourceLayoutParam params[KRX_BINDLESS_BINDING_POINTS] = {};
    std::vector<KRXBufferBinding> buffers;
    std::vector<KRXTextureBinding> textures;
    std::vector<KRXSamplerBinding> samplers;
    IndexMap bufferIndices, textureIndices, samplerIndices, samplerDescIndices;
    std::vector<KRXBufferBinding> pendingBuffers;
    std::vector<KRXTextureBinding> pendingTextures;
    std::vector<KRXSamplerBinding> pendingSamplers;
    // Descriptions of samplers not created yet; the vector below holds, at the same position, the
    // index in samplers that waits for the result.
    std::vector<KRXSamplerDesc> pendingCreations;
    std::vector<uint32_t> pendingCreationIndices;
};

BindlessState state;

KRXResourceContextState* contextState(KRXResourceContext* context)
{
    return static_cast<KRXResourceContextState*>(context->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
}

template <class Operation>
Operation operation(KRXResourceContext* context, uint32_t slot)
{
    return reinterpret_cast<Operation>(context->operations[slot]);
}

// Fills the parameter slots, creates layout and list, and declares the layout to the effects. The
// index arrays are not touched and both handles are overwritten, so reset belongs between two
// declarations.
void declareLayout(uint32_t paramCount, const KRXResourceLayoutParam* params, KRXResourceContext* context)
{
    if (paramCount > KRX_BINDLESS_BINDING_POINTS) {
        bindlessLogger->log(KRX_LOG_ERROR, "Bindless", "Bindless layout of %u params: only the first %u are kept",
                            paramCount, KRX_BINDLESS_BINDING_POINTS);
        paramCount = KRX_BINDLESS_BINDING_POINTS;
    }
    // Slots that the new layout does not mention must read as undeclared, not keep the parameter
    // of an earlier one.
    std::memset(state.params, 0, sizeof state.params);
    std::vector<KRXResourceDesc> declarations;
    for (uint32_t i = 0; i < paramCount; ++i) {
        const KRXResourceLayoutParam& param = params[i];
        // The binding point is used as a position in state.params, so it has to stay below 64.
        if (param.bindingPoint >= KRX_BINDLESS_BINDING_POINTS) {
            bindlessLogger->log(KRX_LOG_ERROR, "Bindless", "Bindless param at binding point %u is above 63; left out",
                                param.bindingPoint);
            continue;
        }
        // When two params name the same binding point, the later one stays in the slot.
        state.params[param.bindingPoint] = param;
        KRXResourceDesc declaration = zeroed<KRXResourceDesc>();
        declaration.uid = param.uid;
        declaration.type = static_cast<int32_t>(param.type);
        declaration.arraySize = param.arraySize;
        declaration.bindingPoint = param.bindingPoint;
        declaration.visibility = param.visibility;
        declarations.push_back(declaration);
    }
    const KRXResourceListLayoutDesc layoutDesc{params, paramCount};
    operation<KRXResourceContextOps::CreateResourceListLayout>(context, 15)(contextState(context), &layoutDesc,
                                                                          &state.layout);
    // The list is made from the layout handle, so the layout has to be created first and its
    // handle written by the time that call returns.
    const KRXResourceListDesc listDesc{state.layout, nullptr};
    operation<KRXResourceContextOps::CreateResourceList>(context, 13)(contextState(context), &listDesc, &state.list);
    // A missing operation is not fatal: the layout and the list exist by now, and only the
    // declaration to the effects is skipped.
    if (!bindlessDescHelper->declareResourceListLayout) {
        bindlessLogger->log(KRX_LOG_ERROR, "Bindless",
                            "Bindless layout not declared to the effects: no IKRXEffectPipelineDescHelper");
        return;
    }
    bindlessDescHelper->declareResourceListLayout(bindlessHasher->hashString64("KRXBindless_Layout_0"),
                                                  static_cast<uint32_t>(declarations.size()), declarations.data());
}

// The slot's parameter when an index may be handed out there, else null after one error line.
const KRXResourceLayoutParam* paramAt(uint32_t bindingPoint)
{
    if (bindingPoint >= KRX_BINDLESS_BINDING_POINTS) {
        bindlessLogger->log(KRX_LOG_ERROR, "Bindless", "Bindless binding point %u is above 63", bindingPoint);
        return nullptr;
    }
    // A slot that was never declared gives a zeroed parameter, not null, so callers go on with uid
    // 0.
    return &state.params[bindingPoint];
}

// False (after one error line) when a new element at `index` would not fit the declared array.
bool fits(const KRXResourceLayoutParam& param, uint32_t bindingPoint, size_t index)
{
    // A slot with both fields zero counts as undeclared and has no limit. Otherwise indices run
    // from 0 to arraySize - 1: with arraySize 4, index 3 is accepted and index 4 refused.
    const bool declared = param.uid != 0 || param.arraySize != 0;
    if (!declared || index < param.arraySize)
        return true;
    bindlessLogger->log(KRX_LOG_ERROR, "Bindless", "Bindless array at binding point %u is full (%u elements)",
                        bindingPoint, param.arraySize);
    return false;
}

// The index of `entry` (its element field 0) in the array of its kind, appended when new.
template <class Binding>
uint32_t indexOf(uint32_t bindingPoint, Binding entry, IndexMap& indices, std::vector<Binding>& array,
                 std::vector<Binding>& pending)
{
    // Taken while element is still 0. With the index already filled in, the key would differ for
    // each entry and no later lookup could match.
    const std::string key = keyOf(entry);
    if (const auto it = indices.find(key); it != indices.end())
        return it->second;
    // Not checked here; the callers have passed bindingPoint through paramAt.
    const KRXResourceLayoutParam& param = state.params[bindingPoint];
    if (!fits(param, bindingPoint, array.size()))
        return KRX_BINDLESS_NO_INDEX;
    const auto index = static_cast<uint32_t>(array.size());
    // Done only after the size check, so a refused entry is not remembered with an index it never
    // got. The first new buffer gets 0, the next 1, and asking for the first again gives 0 with
    // nothing added to pending.
    indices.emplace(key, index);
    entry.element = index;
    array.push_back(entry);
    pending.push_back(entry);
    return index;
}

uint32_t getBufferIndex(uint32_t bindingPoint, uint32_t buffer, const KRXBufferView* view)
{
    const KRXResourceLayoutParam* param = paramAt(bindingPoint);
    if (!param)
        return KRX_BINDLESS_NO_INDEX;
    // The uid becomes part of the key, so one buffer requested under two different uids takes two
    // indices.
    KRXBufferBinding entry = zeroed<KRXBufferBinding>();
    entry.uid = param->uid;
    entry.buffer = buffer;
    entry.view = *view;
    return indexOf(bindingPoint, entry, state.bufferIndices, state.buffers, state.pendingBuffers);
}

uint32_t getTextureIndex(uint32_t bindingPoint, uint32_t texture, const KRXTextureView* view)
{
    const KRXResourceLayoutParam* param = paramAt(bindingPoint);
    if (!param)
        return KRX_BINDLESS_NO_INDEX;
    KRXTextureBinding entry = zeroed<KRXTextureBinding>();
    entry.uid = param->uid;
    entry.texture = texture;
    std::memcpy(entry.view, view->words, sizeof entry.view);
    return indexOf(bindingPoint, entry, state.textureIndices, state.textures, state.pendingTextures);
}

uint32_t getSamplerIndex(uint32_t bindingPoint, uint32_t sampler)
{
    const KRXResourceLayoutParam* param = paramAt(bindingPoint);
    if (!param)
        return KRX_BINDLESS_NO_INDEX;
    KRXSamplerBinding entry = zeroed<KRXSamplerBinding>();
    entry.uid = param->uid;
    entry.sampler = sampler;
    return indexOf(bindingPoint, entry, state.samplerIndices, state.samplers, state.pendingSamplers);
}

// Gives an index at once for a sampler that does not exist yet; its creation waits for
// flushUpdates, because no resource context is at hand here.
uint32_t getSamplerIndexFromDesc(uint32_t bindingPoint, const KRXSamplerDesc* desc)
{
    const KRXResourceLayoutParam* param = paramAt(bindingPoint);
    if (!param)
        return KRX_BINDLESS_NO_INDEX;
    // The description is compared byte by byte, padding included, so callers should zero it before
    // filling it in.
    const std::string key = keyOf(*desc);
    if (const auto it = state.samplerDescIndices.find(key); it != state.samplerDescIndices.end())
        return it->second;
    if (!fits(*param, bindingPoint, state.samplers.size()))
        return KRX_BINDLESS_NO_INDEX;
    // Numbering is shared with getSamplerIndex: if a sampler handle took 0, the first description
    // gets 1 and the next new handle 2.
    const auto index = static_cast<uint32_t>(state.samplers.size());
    state.samplerDescIndices.emplace(key, index);
    KRXSamplerBinding entry = zeroed<KRXSamplerBinding>();
    entry.uid = param->uid;
    entry.element = index;
    // Holds the place with a sampler handle of 0. The entry is not queued in pendingSamplers yet,
    // as there is no handle to write.
    state.samplers.push_back(entry);
    state.pendingCreations.push_back(*desc);
    state.pendingCreationIndices.push_back(index);
    return index;
}

void flushUpdates(KRXResourceContext* context)
{
    for (size_t i = 0; i < state.pendingCreations.size(); ++i) {
        // A reference into samplers, so the created handle is stored in the lasting entry; the
        // copy queued below must be made after the creation to carry it.
        KRXSamplerBinding& entry = state.samplers[state.pendingCreationIndices[i]];
        operation<KRXResourceContextOps::CreateSampler>(context, 11)(contextState(context), &state.pendingCreations[i],
                                                                     &entry.sampler);
        state.pendingSamplers.push_back(entry);
    }
    state.pendingCreations.clear();
    state.pendingCreationIndices.clear();
    const KRXResourceListUpdate update{static_cast<uint32_t>(state.pendingBuffers.size()),
                                       static_cast<uint32_t>(state.pendingTextures.size()),
                                       static_cast<uint32_t>(state.pendingSamplers.size()),
                                       0,
                                       state.pendingBuffers.data(),
                                       state.pendingTextures.data(),
                                       state.pendingSamplers.data(),
                                       nullptr};
    // With nothing pending no update is recorded, so calling this again without new entries costs
    // no operation.
    if (update.bufferCount || update.textureCount || update.samplerCount)
        operation<KRXResourceContextOps::UpdateResourceList>(context, 28)(contextState(context), state.list, &update);
    // The update points into these vectors, so they may be emptied only after the call above.
    state.pendingBuffers.clear();
    state.pendingTextures.clear();
    state.pendingSamplers.clear();
}

// Drops entries that were never flushed along with the rest, so numbering starts again at 0 for
// each kind.
void reset(KRXResourceContext* context)
{
    state.bufferIndices.clear();
    state.textureIndices.clear();
    state.samplerIndices.clear();
    state.samplerDescIndices.clear();
    state.buffers.clear();
    state.textures.clear();
    state.samplers.clear();
    state.pendingBuffers.clear();
    state.pendingTextures.clear();
    state.pendingSamplers.clear();
    state.pendingCreations.clear();
    state.pendingCreationIndices.clear();
    // The list goes before the layout it was created from.
    operation<KRXResourceContextOps::Destroy>(context, 14)(contextState(context), state.list);
    state.list = 0;
    operation<KRXResourceContextOps::Destroy>(context, 16)(contextState(context), state.layout);
    state.layout = 0;
    std::memset(state.params, 0, sizeof state.params);
}

uint32_t getResourceList()
{
    return state.list;
}

// Filled by position, so the order has to follow the fields of KRXBindless.
const KRXBindless bindlessTable = {declareLayout,   reset,           getResourceList,         getBufferIndex,
                                   getTextureIndex, getSamplerIndex, getSamplerIndexFromDesc, flushUpdates};

} // namespace

void krxBindlessModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &bindlessHasher);
        krxRequest(manager, "IKRXEffectPipelineDescHelper", sizeof(IKRXEffectPipelineDescHelper), &bindlessDescHelper);
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &bindlessLogger);
        manager->registerInterface("KRXBindless", sizeof(KRXBindless), &bindlessTable);
    } else if (phase == 1) {
        manager->unregisterInterface("KRXBindless", sizeof(KRXBindless));
    }
}

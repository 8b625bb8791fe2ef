// The engine's effect: a reference-counted object made from an effect description, with its
// property layout (properties packed in declaration order) and the pipelines of its variants,
// each created once through "IKRXRenderPipeline" and cached under the hash of its key.
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "krx/effects/EffectDatabase.h"
#include "krx/effects/EffectModuleServices.h"

namespace Zelk::KRX {
namespace {

struct PipelineEntry {
    uint32_t count;
    KRXRenderPipeline* pipelines[1];
};

struct EffectObject {
    KRXEffect effect;
    KRXEffectDesc desc;
    uint64_t version;
    KRXPropertyLayout layout;
    std::vector<uint32_t> offsets;
    std::unordered_map<uint64_t, uint32_t> propertyIndex;
    std::unordered_map<uint64_t, PipelineEntry> pipelines;
};

EffectObject& objectOf(const KRXEffect* effect)
{
    return *reinterpret_cast<EffectObject*>(const_cast<KRXEffect*>(effect));
}

uint32_t propertyBytes(int32_t type)
{
    static constexpr uint32_t bytes[] = {4, 4, 8, 12, 16, 4, 4, 4}; // UInt ... Sampler
    return type >= 0 && type < int32_t(std::size(bytes)) ? bytes[type] : 0;
}

uint64_t hashName(const char* name)
{
    return effectModuleServices().hasher->hash64(name, std::strlen(name));
}

void destroyPipelines(EffectObject& object)
{
    IKRXRenderPipeline* renderPipeline = effectModuleServices().renderPipeline;
    for (auto& [hash, entry] : object.pipelines)
        for (uint32_t i = 0; i < entry.count; ++i)
            renderPipeline->destroyRenderPipeline(entry.pipelines[i]);
    object.pipelines.clear();
}

void getPropertyLayout(KRXEffect* owner, KRXPropertyLayout* out)
{
    *out = objectOf(owner).layout;
}

uint32_t findPropertyByHash(KRXEffect* owner, uint64_t nameHash)
{
    const EffectObject& object = objectOf(owner);
    const auto it = object.propertyIndex.find(nameHash);
    return it == object.propertyIndex.end() ? 0xFFFFFFFFu : it->second;
}

uint32_t findPropertyByName(KRXEffect* owner, const char* name)
{
    return findPropertyByHash(owner, hashName(name));
}

void getPipelineVariant(KRXEffect* owner, uint32_t shaderConfig, uint32_t shaderConfig2, uint64_t techniqueHash,
                        uint64_t stateKey, KRXResourceContext* device, uint32_t* outCount,
                        KRXRenderPipeline*** outPipelines)
{
    EffectObject& object = objectOf(owner);
    const KRXEffectVariantKey key{techniqueHash, stateKey, shaderConfig, shaderConfig2};
    const uint64_t hash = effectModuleServices().hasher->hash64(&key, sizeof key);
    if (const auto it = object.pipelines.find(hash); it != object.pipelines.end()) {
        *outCount = it->second.count;
        *outPipelines = it->second.pipelines;
        return;
    }
    KRXPipelineDescHandle handle{};
    if (!object.desc.getProgram || object.desc.getProgram(object.desc.userData, &key, &handle) != 0) {
        *outCount = 0;
        return;
    }
    KRXEffectPipelineDesc pipelineDesc{};
    if (handle.getDesc(handle.object, &key, &pipelineDesc) != 0) {
        handle.destroy(handle.object);
        *outCount = 0;
        return;
    }
    PipelineEntry& entry = object.pipelines[hash];
    entry.count = 1;
    entry.pipelines[0] = effectModuleServices().renderPipeline->createRenderPipeline(&pipelineDesc, device);
    handle.destroy(handle.object);
    *outPipelines = entry.pipelines;
    *outCount = 1;
}

void getPipeline(KRXEffect* owner, uint32_t shaderConfig, KRXResourceContext* device, uint32_t* outCount,
                 KRXRenderPipeline*** outPipelines)
{
    getPipelineVariant(owner, shaderConfig, 0, 0, 0, device, outCount, outPipelines);
}

void destroyEffect(KRXEffect* owner)
{
    EffectObject* object = &objectOf(owner);
    destroyPipelines(*object);
    object->~EffectObject();
    const KRXAllocator* heap = effectModuleServices().memory->heap;
    heap->release(heap->userData, object);
}

void releaseEffect(KRXEffectReference* header)
{
    KRXEffect* owner = header->owner;
    if (!owner)
        return;
    const KRXEffectDesc& desc = objectOf(owner).desc;
    if (desc.release)
        desc.release(desc.userData);
    destroyEffect(owner);
}

} // namespace

const KRXEffectDesc& effectDescOf(const KRXEffect* effect)
{
    return objectOf(effect).desc;
}

uint64_t effectVersionOf(const KRXEffect* effect)
{
    return objectOf(effect).version;
}

void rebuildEffect(KRXEffect* effect, const KRXEffectDesc& desc)
{
    EffectObject& object = objectOf(effect);
    object.layout = {};
    object.offsets.clear();
    object.propertyIndex.clear();
    destroyPipelines(object);
    object.desc = desc;
    object.version = desc.getVersion ? desc.getVersion(desc.userData) : 0;
    if (desc.getProperties)
        desc.getProperties(desc.userData, &object.layout.count, &object.layout.properties);
    object.offsets.resize(object.layout.count);
    for (uint32_t i = 0; i < object.layout.count; ++i) {
        const KRXEffectProperty& property = object.layout.properties[i];
        object.propertyIndex[hashName(property.name)] = i;
        object.offsets[i] = object.layout.size;
        object.layout.size += propertyBytes(property.type);
    }
    object.layout.offsets = object.offsets.data();
}

KRXEffect* createEffect(const KRXEffectDesc* desc)
{
    const KRXAllocator* heap = effectModuleServices().memory->heap;
    void* memory = heap->allocate(heap->userData, sizeof(EffectObject), 16);
    std::memset(memory, 0, sizeof(EffectObject));
    auto* object = new (memory) EffectObject{};
    object->effect = {getPropertyLayout, findPropertyByHash, findPropertyByName, getPipeline, getPipelineVariant,
                      destroyEffect, {releaseEffect, 1, &object->effect}};
    rebuildEffect(&object->effect, *desc);
    return &object->effect;
}

} // namespace Zelk::KRX

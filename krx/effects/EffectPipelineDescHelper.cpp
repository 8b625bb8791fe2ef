// "IKRXEffectPipelineDescHelper": resource-list layouts declared once under a uid, and pipeline
// description objects made from an effect's pass by reflecting each stage and merging the
// results with the pipeline layout builder.
#include "krx/effects/EffectPipelineDescHelper.h"

#include <cstring>
#include <vector>

#include "krx/effects/EffectModuleServices.h"
#include "krx/effects/Effect.h"
#include "krx/effects/EffectPassDesc.h"
#include "krx/effects/PipelineLayoutBuilder.h"
#include "krx/frames/RenderPipeline.h"

namespace Zelk::KRX {
namespace {

DeclaredLayoutMap& declaredLayouts()
{
    static DeclaredLayoutMap registry;
    return registry;
}

template <typename... Args>
void logEffectCache(uint32_t level, const char* format, Args... args)
{
    if (IKRXLogger* logger = effectModuleServices().logger; logger && logger->log)
#if defined(__clang__)
// The format is the caller's printf format, a literal at every call; clang cannot see through
// the forwarding template.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#endif
        logger->log(level, effectCacheCategory, format, args...);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
}

// The first field that differs between two declarations, reported with both values.
void reportRedeclaration(const std::vector<KRXResourceDesc>& existing, uint32_t count, const KRXResourceDesc* resources)
{
    if (existing.size() != count) {
        logEffectCache(KRX_LOG_ERROR,
                       "Re-declaring the same resource list layout with a different number of resources is illegal "
                       "(%u vs. %u).",
                       static_cast<uint32_t>(existing.size()), count);
        return;
    }
    using ull = unsigned long long;
    for (uint32_t i = 0; i < count; ++i) {
        const KRXResourceDesc& a = existing[i];
        const KRXResourceDesc& b = resources[i];
#define KRX_REDECLARED(what) "Conflicting " what " on %u-th resource, it is illegal to redefine an existing resource list layout "
        if (a.uid != b.uid)
            return logEffectCache(KRX_LOG_ERROR, KRX_REDECLARED("UID") "(%llu vs. %llu).", i, ull(a.uid), ull(b.uid));
        if (a.semanticHash != b.semanticHash)
            return logEffectCache(KRX_LOG_ERROR, KRX_REDECLARED("semantic name hash") "(%llu vs. %llu).", i,
                                  ull(a.semanticHash), ull(b.semanticHash));
        if (a.constantBufferHash != b.constantBufferHash)
            return logEffectCache(KRX_LOG_ERROR, KRX_REDECLARED("constant buffer hash") "(%llu vs. %llu).", i,
                                  ull(a.constantBufferHash), ull(b.constantBufferHash));
        if (a.type != b.type)
            return logEffectCache(KRX_LOG_ERROR, KRX_REDECLARED("type") "(%i vs. %i).", i, a.type, b.type);
        if (a.arraySize != b.arraySize)
            return logEffectCache(KRX_LOG_ERROR, KRX_REDECLARED("array size") "(%u vs. %u).", i, a.arraySize,
                                  b.arraySize);
        if (a.bindingPoint != b.bindingPoint)
            return logEffectCache(KRX_LOG_ERROR, KRX_REDECLARED("binding point") "(%u vs. %u).", i, a.bindingPoint,
                                  b.bindingPoint);
        if (a.visibility != b.visibility)
            return logEffectCache(KRX_LOG_ERROR, KRX_REDECLARED("visibility") "(%u vs. %u).", i, a.visibility,
                                  b.visibility);
#undef KRX_REDECLARED
    }
    logEffectCache(KRX_LOG_WARNING, "DeclareResourceListLayout has been called to re-declare an existing resource list "
                                    "layout exactly in the same way.");
}

void declareResourceListLayout(uint64_t uid, uint32_t count, const KRXResourceDesc* resources)
{
    auto [it, made] = declaredLayouts().layouts.try_emplace(uid);
    if (made)
        it->second.assign(resources, resources + count);
    else
        reportRedeclaration(it->second, count, resources);
}

// Everything the description points at, except the registry's states and declared layouts.
struct PipelineDescObject {
    explicit PipelineDescObject(const IKRXHasher* hasher) : builder(hasher) {}
    std::vector<KRXPipelineStageShort> stages;
    std::vector<std::vector<uint8_t>> blobs;
    PipelineLayoutBuilder builder;
    KRXPipelineWordArray renderStates[2] = {};
    KRXRenderPipelineDesc desc{};
};

void destroyPipelineDesc(void* object)
{
    delete static_cast<PipelineDescObject*>(object);
}

int32_t getPipelineDesc(void* object, const KRXEffectVariantKey*, KRXEffectPipelineDesc* out)
{
    *out = static_cast<PipelineDescObject*>(object)->desc;
    return 0;
}

// "DescriptorSet0" to "DescriptorSet7": the set a binding's name hash names, or -1.
int descriptorSetOf(uint64_t nameHash)
{
    static constexpr uint64_t setNameHashes[KRX_LAYOUT_SET_SLOTS] = {
        0x460425c243508510, 0x0b19fa10a99d2412, 0xa852de61ea1dc0cb, 0x7054635b41bd6ad8,
        0x0db279df2c43f9fe, 0x2626ed2906ad5558, 0x7a5fd5811070617a, 0xc574d08dcee97d90};
    for (int set = 0; set < int(KRX_LAYOUT_SET_SLOTS); ++set)
        if (setNameHashes[set] == nameHash)
            return set;
    return -1;
}

void reflectStage(PipelineDescObject& object, const KRXPipelineStageShort& stage, const KRXSemanticBinding* bindings,
                  uint32_t bindingCount)
{
    const EffectModuleServices& s = effectModuleServices();
    if (s.reflection2 && s.reflection2->create) {
        void* context = s.reflection2->context;
        KRXShaderReflection2Handle handle = s.reflection2->create(context, 0, stage.bytes, stage.byteCount);
        if (const KRXShaderReflectionData2* data = s.reflection2->getReflection(context, handle))
            object.builder.mergeReflection2(*data, stage.stage, bindings, bindingCount);
        s.reflection2->destroy(context, handle);
    } else if (s.reflection && s.reflection->create) {
        KRXShaderReflectionHandle handle = s.reflection->create(0, stage.bytes, stage.byteCount);
        if (const KRXShaderReflectionData* data = s.reflection->getReflection(handle))
            object.builder.mergeReflection(*data, stage.stage, bindings, bindingCount);
        s.reflection->destroy(handle);
    }
}

int32_t createPipelineDesc(const KRXEffectVariantKey* key, const KRXEffectPassDesc* pass, KRXPipelineDescHandle* out)
{
    const EffectModuleServices& s = effectModuleServices();
    uint32_t registryCount = 0;
    const KRXRenderState* registryStates = nullptr;
    if (s.stateRegistry && s.stateRegistry->getState)
        s.stateRegistry->getState(key->stateKey, &registryCount, &registryStates);

    auto* object = new PipelineDescObject(s.hasher);
    // The pass's semantics are {name hash, semantic hash} pairs, the builder's bindings.
    static_assert(sizeof(KRXSemanticBinding) == 16);
    const auto* bindings = reinterpret_cast<const KRXSemanticBinding*>(pass->semantics);
    for (uint32_t i = 0; i < pass->semanticCount; ++i)
        if (const int set = descriptorSetOf(bindings[i].nameHash); set >= 0)
            object->builder.setLayoutUid(uint32_t(set), bindings[i].semanticHash);

    object->stages.resize(pass->stageCount);
    object->blobs.resize(pass->stageCount);
    for (uint32_t i = 0; i < pass->stageCount; ++i) {
        const KRXEffectStageBinary& stage = pass->stages[i];
        const auto* bytes = static_cast<const uint8_t*>(stage.binary.data);
        object->blobs[i].assign(bytes, bytes + stage.binary.size);
        object->stages[i] = {stage.stage, uint32_t(stage.reserved), stage.binary.size, object->blobs[i].data()};
        reflectStage(*object, object->stages[i], bindings, pass->semanticCount);
    }

    static_assert(sizeof(KRXRenderState) == sizeof(uint64_t));
    object->renderStates[0] = {reinterpret_cast<const uint64_t*>(registryStates), registryCount};
    object->renderStates[1] = {reinterpret_cast<const uint64_t*>(pass->states), pass->stateCount};
    const PipelineLayoutArrays arrays = object->builder.finalize(declaredLayouts());
    KRXRenderPipelineDesc& desc = object->desc;
    desc.stageCount = pass->stageCount;
    desc.constantBufferCount = arrays.constantBufferCount;
    desc.pushConstantRangeCount = arrays.pushConstantCount;
    desc.resourceListCount = arrays.resourceListCount;
    desc.extraCount = 2;
    desc.stages = object->stages.data();
    desc.constantBuffers = arrays.constantBuffers;
    desc.pushConstantRanges = arrays.pushConstants;
    desc.resourceLists = arrays.resourceLists;
    desc.extras = object->renderStates;
    *out = {object, destroyPipelineDesc, getPipelineDesc};
    return 0;
}

const IKRXEffectPipelineDescHelper helperTable{declareResourceListLayout, createPipelineDesc};

} // namespace

const IKRXEffectPipelineDescHelper& effectPipelineDescHelperTable()
{
    return helperTable;
}

void forgetDeclaredLayouts()
{
    declaredLayouts().layouts.clear();
}

} // namespace Zelk::KRX

#pragma once
// "IKRXRenderPipeline" (module 31, which also publishes "IKRXShaderConfig"): render pipelines
// made from descriptions on a resource context, with every resource and shader constant bound
// to the semantic its name hash names; the registries of data providers and semantics; and the
// cache of resource-list layout records, one per distinct list content, shared by pipelines.
#include <cstdint>

#include "krx/renderer/BatchDestroy.h"
#include "krx/ComponentManager.h"
#include "krx/effects/EffectPipelineDescHelper.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/effects/PipelineLayoutBuilder.h"
#include "krx/resources/ResourceContext.h"

struct KRXResourceWriter;

// A semantic's callbacks; they read as many provider values as the semantic names.
using KRXResourceSemanticFn = void (*)(uint64_t uid, const KRXResourceWriter* writer, uint64_t provider0,
                                       uint64_t provider1, uint64_t provider2, uint64_t provider3);
using KRXConstantSemanticFn = void (*)(uint64_t identity, uint32_t totalSize, void* data, uint64_t provider0,
                                       uint64_t provider1, uint64_t provider2, uint64_t provider3);

constexpr uint32_t KRX_DATA_PROVIDER_COUNT = 64;
constexpr uint32_t KRX_MAX_RESOURCE_LISTS = 8;
constexpr uint8_t KRX_NO_PROVIDER = 255;

struct KRXRenderPipelineDesc {
    uint64_t unused;
    uint32_t stageCount;
    uint32_t constantBufferCount;
    uint32_t pushConstantRangeCount;
    uint32_t resourceListCount; // at most 8
    uint32_t extraCount;        // handed to the device unchanged
    const KRXPipelineStageShort* stages;
    const KRXConstantBufferDesc* constantBuffers;
    const KRXPushConstantDesc* pushConstantRanges;
    const KRXPipelineResourceListDesc* resourceLists;
    const KRXPipelineWordArray* extras;
};
static_assert(sizeof(KRXRenderPipelineDesc) == 72);

struct KRXResourceSemanticBinding {
    uint32_t resourceIndex;
    KRXResourceSemanticFn callback;
    uint64_t providerMask;
    uint32_t providerCount;
    uint8_t providers[4];
};
static_assert(sizeof(KRXResourceSemanticBinding) == 32);

struct KRXConstantRecord {
    uint64_t identity;
    uint32_t offset;
    uint32_t size;
    uint32_t arrayCount;
    uint32_t totalSize; // array elements at a stride of 16-byte multiples
};
static_assert(sizeof(KRXConstantRecord) == 24);

struct KRXConstantSemanticBinding {
    uint32_t constantIndex;
    KRXConstantSemanticFn callback;
    uint32_t providerCount;
    uint8_t providers[4];
};
static_assert(sizeof(KRXConstantSemanticBinding) == 24);

struct KRXConstantBufferRecord {
    uint64_t identity;
    uint64_t constantsHash;
    uint32_t listUid;
    uint32_t bindingPoint;
    uint32_t size;
    uint32_t bindingCount;
    uint64_t providerMask;
    KRXConstantRecord* constants;           // growable arrays
    KRXConstantSemanticBinding* bindings;
};
static_assert(sizeof(KRXConstantBufferRecord) == 56);

// Owned by the layout cache; void after a reset or a device unregistration.
struct KRXResourceListLayoutRecord {
    uint64_t providerMask;
    uint64_t key;
    uint32_t layoutHandle;
    uint32_t uid; // the descriptor set
    uint32_t resourceCount;
    uint32_t resourceBindingCount;
    uint32_t constantBufferCount;
    KRXResourceLayoutParam* resources; // growable arrays
    KRXResourceSemanticBinding* resourceBindings;
    KRXConstantBufferRecord* constantBuffers;
};

struct KRXRenderPipeline {
    uint32_t handle;
    uint32_t resourceListCount;
    uint32_t resourceListCount2;
    uint32_t pushConstantSize;
    const KRXResourceListLayoutRecord* layouts[KRX_MAX_RESOURCE_LISTS];
};
static_assert(sizeof(KRXRenderPipeline) == 80);

struct IKRXRenderPipeline {
    // Null for a description with more than eight resource lists.
    KRXRenderPipeline* (*createRenderPipeline)(const KRXRenderPipelineDesc* desc, KRXResourceContext* device);
    void (*destroyRenderPipeline)(KRXRenderPipeline* pipeline);
    void (*reset)();
    // The provider's index, or 0xFFFFFFFF when it is declared with another parameter or all 64
    // indices are taken.
    uint32_t (*declareDataProvider)(const char* name, uint64_t parameter);
    void (*declareConstantSemantic)(const char* name, KRXConstantSemanticFn callback, const char* provider0,
                                    const char* provider1, const char* provider2, const char* provider3);
    void (*declareResourceSemantic)(const char* name, KRXResourceSemanticFn callback, const char* provider0,
                                    const char* provider1, const char* provider2, const char* provider3);
};
static_assert(sizeof(IKRXRenderPipeline) == 48);

void krxRenderPipelineModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

namespace Zelk::KRX {

// A declared semantic as pipeline creation copies it.
struct PipelineSemantic {
    KRXConstantSemanticFn constantCallback;
    KRXResourceSemanticFn resourceCallback;
    uint64_t providerMask;
    uint32_t providerCount;
    uint8_t providers[4];
};

// The services the module's parts share; set by the module entry.
struct PipelineModuleServices {
    IKRXLogger* logger = nullptr;
    IKRXMemory* memory = nullptr;
    IKRXHasher* hasher = nullptr;
    IKRXBatchDestroy* batchDestroy = nullptr;
};
PipelineModuleServices& pipelineModuleServices();

// Null for a hash no semantic was declared under.
const PipelineSemantic* findPipelineSemantic(uint64_t nameHash);
const IKRXRenderPipeline& renderPipelineTable();
KRXRenderPipeline* createRenderPipeline(const KRXRenderPipelineDesc* desc, KRXResourceContext* device);
void destroyRenderPipeline(KRXRenderPipeline* pipeline);
// Empties the provider and semantic registries.
void resetPipelineSemantics();
// Gives every cached layout record and its device layout back.
void destroyLayoutCache();

} // namespace Zelk::KRX

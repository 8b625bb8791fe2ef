#pragma once
// Resource contexts: the pooled objects through which callers create, update and destroy GPU
// resources. A creation answers its handle at once and queues a copy of its description; the
// devices walk the queued requests when the context is submitted ("IKRXResourceContextHelper"),
// and the renderer then releases the destroyed handles. "IKRXChainUtils" copies chains of typed
// description extensions.
#include <cstddef>
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/renderer/RendererObjects.h"

// ---- Request lists ----

enum KRXResourceList : uint32_t {
    KRX_LIST_CREATE_BUFFER = 0,
    KRX_LIST_CREATE_TEXTURE = 1,
    KRX_LIST_CREATE_SAMPLER = 2,
    KRX_LIST_CREATE_RESOURCE_LIST_LAYOUT = 3,
    KRX_LIST_CREATE_RESOURCE_LIST = 4,
    KRX_LIST_CREATE_PIPELINE = 5,
    KRX_LIST_CREATE_SEMAPHORE = 6,
    KRX_LIST_CREATE_INPUT_ASSEMBLY = 7,
    KRX_LIST_CREATE_ACCELERATION_STRUCTURE = 8,
    KRX_LIST_CREATE_SHADER_BINDING_TABLE = 9,
    KRX_LIST_UPDATE_TEXTURE_REGION = 10,
    KRX_LIST_UPDATE_RESOURCE_LIST = 11,
    KRX_LIST_UPDATE_RESOURCE_LIST_FROM_LISTS = 12,
    KRX_LIST_UPLOAD_BUFFER_DATA = 13,
    KRX_LIST_UPLOAD_TEXTURE_DATA = 14,
    KRX_LIST_BUILD_ACCELERATION_STRUCTURE = 15,
    KRX_LIST_BUILD_ACCELERATION_STRUCTURE_INSTANCES = 16,
    KRX_LIST_DESTROY_BUFFER = 17,
    KRX_LIST_DESTROY_TEXTURE = 18,
    KRX_LIST_DESTROY_SAMPLER = 19,
    KRX_LIST_DESTROY_RESOURCE_LIST_LAYOUT = 20,
    KRX_LIST_DESTROY_RESOURCE_LIST = 21,
    KRX_LIST_DESTROY_PIPELINE = 22,
    KRX_LIST_DESTROY_SEMAPHORE = 23,
    KRX_LIST_DESTROY_INPUT_ASSEMBLY = 24,
    KRX_LIST_DESTROY_ACCELERATION_STRUCTURE = 25,
    KRX_LIST_DESTROY_SHADER_BINDING_TABLE = 26,
    KRX_LIST_RELEASE_UPLOAD = 27,
};
constexpr uint32_t KRX_RESOURCE_LIST_COUNT = 28;

// One fixed-capacity batch of a request list, from the execution arena. Lists are kept newest
// batch first and walked oldest first. Destruction batches carry no items (itemBytes 0) and
// their masks are layer masks; creations and updates carry the context's device mask.
struct KRXRequestBatch {
    uint32_t count;
    uint32_t itemBytes;
    uint32_t* masks;
    uint32_t* handles;
    void* items;
    KRXRequestBatch* newer;
    KRXRequestBatch* older;
};

// ---- Description chains ----

// Every chain record starts with this header. Copy sizes by type: 0, 3, 10 → 40; 1, 2 → 48;
// 4 → 88; 5 → 80; 8, 14 → 56; 12 → 24; 6, 7, 11, 15 → 32; other types copy 0 bytes.
struct KRXChainRecord {
    uint32_t type;
    KRXChainRecord* next;
};

// What a memory-export element's callback receives: `handle` is a file descriptor of the
// texture's memory, owned by the callee from then on.
struct KRXMemoryExportInfo {
    uint64_t handle;
    uint64_t offset; // of the texture's memory in the exported allocation
    uint64_t size;
    uint32_t memoryType;
};

constexpr uint32_t KRX_CHAIN_UPLOAD = 2;
constexpr uint32_t KRX_CHAIN_DEFERRED_JOBS = 14;

// Chain type 2, prepended to a creation made with initial contents.
struct KRXUploadRecord {
    uint32_t type; // 2
    KRXChainRecord* next;
    uint64_t allocation;
    uint64_t zero;
    uint64_t size;
    void* callerPointer;
};
static_assert(sizeof(KRXUploadRecord) == 48);

// Device 0's upload memory, handed out by its `getUploadAllocator`.
struct KRXUploadAllocator {
    uint64_t (*allocate)(void* userData, uint64_t size, uint32_t alignment);
    void* (*map)(uint64_t allocation);
    void* userData;
};

// ---- Descriptions (shared with the recording callers and the back end) ----

struct KRXBufferDesc {
    uint32_t usage;
    uint32_t memory;
    uint64_t size;
    KRXChainRecord* chain;
};
static_assert(sizeof(KRXBufferDesc) == 24);

// Front end and back ends share this word order: layers before mips, samples at word 7,
// usage at word 9.
struct KRXTextureDesc {
    uint32_t dimension; // 3: cube
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t layers;
    uint32_t mipCount;
    uint32_t singleLevel; // mips are generated: only level 0 is uploaded
    uint32_t samples;
    uint32_t pixelFormat;
    uint32_t usage;
    KRXChainRecord* chain;
};
static_assert(sizeof(KRXTextureDesc) == 48);
static_assert(offsetof(KRXTextureDesc, layers) == 16 && offsetof(KRXTextureDesc, mipCount) == 20);
static_assert(offsetof(KRXTextureDesc, samples) == 28 && offsetof(KRXTextureDesc, pixelFormat) == 32);
static_assert(offsetof(KRXTextureDesc, usage) == 36 && offsetof(KRXTextureDesc, chain) == 40);

// Read only by the back end.
struct KRXSamplerDesc {
    uint8_t bytes[48];
};

struct KRXInputAssemblyDesc {
    uint8_t bytes[928];
};

// The fields of an input-assembly description: bytes per index (2 or 4, 0 without indices), the
// index and vertex buffers with their offsets and strides, and the vertex attributes. Recorders
// fill a description through this view and the back end reads it the same way.
struct KRXVertexInputAttribute {
    uint32_t location, bufferIndex, format, offset, perInstance;
};
struct KRXInputAssemblyFields {
    uint32_t indexSize;
    uint32_t indexBuffer;
    uint64_t indexOffset;
    uint32_t vertexBufferCount;
    uint32_t vertexBuffers[16];
    uint64_t vertexOffsets[16];
    uint32_t strides[16];
    uint32_t attributeCount;
    KRXVertexInputAttribute attributes[32];
};
static_assert(sizeof(KRXInputAssemblyFields) == sizeof(KRXInputAssemblyDesc));
static_assert(offsetof(KRXInputAssemblyFields, vertexOffsets) == 88 && offsetof(KRXInputAssemblyFields, attributes) == 284);

struct KRXResourceLayoutParam {
    uint64_t uid;
    uint32_t type;
    uint32_t arraySize;
    uint32_t bindingPoint;
    uint32_t visibility;
};
static_assert(sizeof(KRXResourceLayoutParam) == 24);

struct KRXResourceListLayoutDesc {
    const KRXResourceLayoutParam* params;
    uint32_t paramCount;
};
static_assert(sizeof(KRXResourceListLayoutDesc) == 16);

struct KRXResourceListDesc {
    uint32_t layout;
    KRXChainRecord* chain;
};
static_assert(sizeof(KRXResourceListDesc) == 16);

struct KRXSemaphoreDesc {
    uint32_t kind;
    KRXChainRecord* chain;
};
static_assert(sizeof(KRXSemaphoreDesc) == 16);

// A shader stage of a pipeline description with its optional code blob (a compiled-shader blob,
// krx/shaders/ShaderCompiler.h) and its specialisation constants: bit n of the mask gives constant n,
// bit n of the values its value (1 or 0).
struct KRXPipelineStage {
    uint32_t stage;
    uint32_t groupIndex; // ray tracing: the stage's group among the groups of its kind
    uint64_t byteCount;
    const void* bytes;
    uint64_t specializationMask;
    uint64_t specializationValues;
    uint64_t reserved[2];
};
static_assert(sizeof(KRXPipelineStage) == 56);

// The short stage entry of `createPipeline`, widened to `KRXPipelineStage` when queued.
struct KRXPipelineStageShort {
    uint32_t stage;
    uint32_t groupIndex;
    uint64_t byteCount;
    const void* bytes;
};
static_assert(sizeof(KRXPipelineStageShort) == 24);

struct KRXPipelineWordArray {
    const uint64_t* words;
    uint32_t count;
};
static_assert(sizeof(KRXPipelineWordArray) == 16);

struct KRXPipelineEntry16 {
    uint64_t words[2];
};

struct KRXShaderInput {
    uint32_t words[3];
};
static_assert(sizeof(KRXShaderInput) == 12);

// The queued form of a pipeline creation (list 5).
struct KRXPipelineDesc {
    uint32_t kind;
    uint32_t stageCount;
    const KRXPipelineStage* stages;
    uint32_t wordArrayCount;
    const KRXPipelineWordArray* wordArrays;
    uint32_t entryCount;
    const KRXPipelineEntry16* entries;
    uint32_t inputCount;
    const KRXShaderInput* inputs;
    KRXChainRecord* chain;
};
static_assert(sizeof(KRXPipelineDesc) == 72);

// `createPipelineWithoutChain`: the queued form without its chain field.
struct KRXPipelineDescNoChain {
    uint32_t kind;
    uint32_t stageCount;
    const KRXPipelineStage* stages;
    uint32_t wordArrayCount;
    const KRXPipelineWordArray* wordArrays;
    uint32_t entryCount;
    const KRXPipelineEntry16* entries;
    uint32_t inputCount;
    const KRXShaderInput* inputs;
};
static_assert(sizeof(KRXPipelineDescNoChain) == 64);

// `createPipeline`: short stage entries, no chain.
struct KRXPipelineDescShort {
    uint32_t kind;
    uint32_t stageCount;
    const KRXPipelineStageShort* stages;
    uint32_t wordArrayCount;
    const KRXPipelineWordArray* wordArrays;
    uint32_t entryCount;
    const KRXPipelineEntry16* entries;
    uint32_t inputCount;
    const KRXShaderInput* inputs;
};
static_assert(sizeof(KRXPipelineDescShort) == 64);

// One geometry of a bottom level. Triangles (kind 0) and boxes (kind 1) share the first three
// words; handle 0 stands for device address 0.
struct KRXGeometryDesc {
    uint32_t kind;           // 0 triangles, 1 axis-aligned boxes
    uint32_t flags;          // VkGeometryFlagsKHR
    uint32_t primitiveCount;
    union {
        uint32_t indexFormat; // triangles: 0 none, 2 16-bit, 4 32-bit
        uint32_t aabbBuffer;  // boxes
    };
    union {
        struct {
            uint32_t maxVertex;
            uint32_t vertexFormat; // KRXPixelFormat
            uint32_t vertexStride;
            uint32_t vertexBuffer, indexBuffer, transformBuffer;
            uint64_t vertexOffset, indexOffset, transformOffset;
        } triangles;
        struct {
            uint64_t aabbOffset;
            uint32_t aabbStride;
        } aabbs;
    };
};
static_assert(sizeof(KRXGeometryDesc) == 64);

// Vulkan's instance record with the bottom level's handle in place of its address.
struct KRXInstanceDesc {
    float transform[12];
    uint32_t customIndexAndMask;
    uint32_t recordOffsetAndFlags;
    uint32_t blas;
    uint32_t reserved;
};
static_assert(sizeof(KRXInstanceDesc) == 64);

struct KRXAccelerationStructureDesc {
    uint32_t level;      // 0 top, 1 bottom
    uint32_t buildFlags; // VkBuildAccelerationStructureFlagsKHR
    uint32_t geometryCount;
    const KRXGeometryDesc* geometries;
    uint32_t instanceCount;
    const KRXInstanceDesc* instances;
    KRXChainRecord* chain;
};
static_assert(sizeof(KRXAccelerationStructureDesc) == 48);

// A buffer's device address written into a shader record's inline data.
struct KRXBufferAddressPatch {
    uint32_t offset;
    uint32_t buffer;
    uint64_t addend;
};
static_assert(sizeof(KRXBufferAddressPatch) == 16);

// Inline data of a shader record; both are growable arrays (krx/services/StretchyArray.h), the byte
// array's count being its size.
struct KRXShaderRecordData {
    const KRXBufferAddressPatch* patches;
    const uint8_t* bytes;
};

struct KRXShaderRecordDesc {
    uint32_t group; // among the groups of its kind
    const KRXShaderRecordData* data; // null: the group handle alone
};
static_assert(sizeof(KRXShaderRecordDesc) == 16);

struct KRXShaderBindingTableDesc {
    uint32_t pipeline;
    uint32_t rayGenCount, missCount, hitCount, callableCount;
    const KRXShaderRecordDesc* rayGenRecords;
    const KRXShaderRecordDesc* missRecords;
    const KRXShaderRecordDesc* hitRecords;
    const KRXShaderRecordDesc* callableRecords;
};
static_assert(sizeof(KRXShaderBindingTableDesc) == 56);

// `createShaderBindingTableFromValues`: each record's inline data alone, its group being its
// position among the records of its kind.
struct KRXShaderBindingTableValues {
    uint32_t pipeline;
    uint32_t rayGenCount, missCount, hitCount, callableCount;
    const KRXShaderRecordData* const* rayGen;
    const KRXShaderRecordData* const* miss;
    const KRXShaderRecordData* const* hit;
    const KRXShaderRecordData* const* callable;
};
static_assert(sizeof(KRXShaderBindingTableValues) == 56);

struct KRXTextureRegionRequest {
    uint32_t texture;
    uint32_t flag;
    uint32_t mipLevel;
    uint32_t arrayLayer;
    uint32_t region[6];
};
static_assert(sizeof(KRXTextureRegionRequest) == 40);

struct KRXBufferView {
    uint64_t offset;
    uint64_t size;
    uint32_t passThrough;
    uint32_t format;
};
struct KRXBufferBinding {
    uint64_t uid;
    uint32_t element;
    uint32_t buffer;
    KRXBufferView view;
};
static_assert(sizeof(KRXBufferBinding) == 40);
struct KRXTextureBinding {
    uint64_t uid;
    uint32_t element;
    uint32_t texture;
    uint32_t view[7];
    uint64_t access;
};
static_assert(sizeof(KRXTextureBinding) == 56);
struct KRXSamplerBinding {
    uint64_t uid;
    uint32_t element;
    uint32_t sampler;
};
static_assert(sizeof(KRXSamplerBinding) == 16);
using KRXAccelerationStructureBinding = KRXSamplerBinding;

// The item of list 11; its arrays are copied into the execution arena.
struct KRXResourceListUpdate {
    uint32_t bufferCount;
    uint32_t textureCount;
    uint32_t samplerCount;
    uint32_t accelerationStructureCount;
    const KRXBufferBinding* buffers;
    const KRXTextureBinding* textures;
    const KRXSamplerBinding* samplers;
    const KRXAccelerationStructureBinding* accelerationStructures;
};
static_assert(sizeof(KRXResourceListUpdate) == 48);

struct KRXResourceListFromLists {
    uint8_t bytes[32];
};

// `uploadBufferData` takes the first 40 bytes (size at offset 16); the queued record adds the
// upload allocation and a zero word. `copyBufferData` queues a whole record.
struct KRXBufferDataRecord {
    uint32_t buffer;
    uint32_t flags;
    uint64_t offset;
    uint64_t size;
    uint64_t source[2];
    uint64_t allocation;
    uint64_t zero;
};
static_assert(sizeof(KRXBufferDataRecord) == 56);

// `uploadTextureData` takes the first 64 bytes (size at offset 56); the queued record adds the
// upload allocation and two zero words. `copyTextureData` queues a whole record.
struct KRXTextureDataRecord {
    uint32_t texture;
    uint32_t mipLevel;
    uint32_t arrayLayer;
    uint32_t region[6];
    uint32_t rowPitch;
    uint64_t reserved[2];
    uint64_t size;
    uint64_t allocation;
    uint64_t zero[2];
};
static_assert(sizeof(KRXTextureDataRecord) == 88);

struct KRXInstanceBuildRequest {
    uint32_t accelerationStructure;
    uint32_t count;
    const void* instances; // count records of 64 bytes, copied
};
static_assert(sizeof(KRXInstanceBuildRequest) == 16);

// ---- The context ----

// Cleared to zero after execution and again at retirement.
struct KRXResourceContextRecording {
    KRXRequestBatch* lists[KRX_RESOURCE_LIST_COUNT];
    const KRXUploadAllocator* uploadAllocator; // device 0's, cached on first use
};

// What operation slot 40 points at; every operation takes it first.
struct KRXResourceContextState {
    KRXResourceContextRecording recording;
    KRXZoneAllocator executionArena;
    KRXZoneAllocator retirementArena;
    KRXCallbackNode* executionCallbacks;
    KRXCallbackNode* retirementCallbacks;
    uint32_t deviceMask; // 15 at acquisition
    uint8_t submitted;
};

constexpr uint32_t KRX_RESOURCE_CONTEXT_SLOTS = 46;
constexpr uint32_t KRX_RESOURCE_CONTEXT_STATE_SLOT = 40;

// While free in its pool, operation slot 0 links to the next free context.
struct KRXResourceContext {
    void* operations[KRX_RESOURCE_CONTEXT_SLOTS];
    KRXResourceContextState state;
};

using KRXListItemVisitor = void (*)(void* userData, const void* item, uint32_t handle, uint32_t mask);

// The signatures behind the operation slots (S = the state of slot 40).
namespace KRXResourceContextOps {
using S = KRXResourceContextState;
using GetArena = KRXZoneAllocator* (*)(S*);                                              // 0
using SetDeviceMask = uint32_t (*)(S*, uint32_t mask);                                   // 1
using Allocate = void* (*)(S*, uint64_t size, uint32_t alignment);                       // 2
using AllocateUpload = void* (*)(S*, uint64_t size, uint32_t alignment, uint64_t* out);  // 3
using ReleaseUpload = void (*)(S*, uint64_t allocation);                                 // 4
using CreateBuffer = void (*)(S*, const KRXBufferDesc*, uint32_t* out);                  // 5
using CreateUploadBuffer = void* (*)(S*, const KRXBufferDesc*, void* caller, uint32_t* out);    // 6
using Destroy = void (*)(S*, uint32_t handle);                                           // 7 10 12 14 16 18 20 22 24 26
using CreateTexture = void (*)(S*, const KRXTextureDesc*, uint32_t* out);                // 8
using CreateUploadTexture = void* (*)(S*, const KRXTextureDesc*, void* caller, uint32_t* out);  // 9
using CreateSampler = void (*)(S*, const KRXSamplerDesc*, uint32_t* out);                // 11
using CreateResourceList = void (*)(S*, const KRXResourceListDesc*, uint32_t* out);      // 13
using CreateResourceListLayout = void (*)(S*, const KRXResourceListLayoutDesc*, uint32_t* out); // 15
using CreateInputAssembly = void (*)(S*, const KRXInputAssemblyDesc*, uint32_t* out);    // 17
using CreatePipeline = void (*)(S*, const KRXPipelineDescShort*, uint32_t* out);         // 19
using CreateSemaphore = void (*)(S*, const KRXSemaphoreDesc*, uint32_t* out);            // 21
using CreateAccelerationStructure = void (*)(S*, const KRXAccelerationStructureDesc*, uint32_t* out); // 23
using CreateShaderBindingTableFromValues = void (*)(S*, const KRXShaderBindingTableValues*, uint32_t* out); // 25
using UpdateTextureRegion = void (*)(S*, const KRXTextureRegionRequest*);                // 27
using UpdateResourceList = void (*)(S*, uint32_t list, const KRXResourceListUpdate*);    // 28
using UpdateResourceListFromLists = void (*)(S*, uint32_t list, const KRXResourceListFromLists*); // 29
using UploadBufferData = void* (*)(S*, const KRXBufferDataRecord*);                      // 30 (first 40 bytes read)
using CopyBufferData = void (*)(S*, const KRXBufferDataRecord*);                         // 31
using UploadTextureData = void* (*)(S*, const KRXTextureDataRecord*);                    // 32 (first 64 bytes read)
using CopyTextureData = void (*)(S*, const KRXTextureDataRecord*);                       // 33
using BuildAccelerationStructure = void (*)(S*, uint32_t handle);                        // 34
using BuildInstances = void (*)(S*, const KRXInstanceBuildRequest*);                     // 35
using AppendStreamData = void (*)(S*, void** stream, const void* data, uint32_t bytes, uint32_t alignment); // 36
using AppendStreamEntry = void (*)(S*, void** stream, uint32_t key, uint64_t value);     // 37
using Identity = void* (*)(void*);                                                       // 38
using ForEachListItem = void (*)(S*, uint32_t list, uint32_t mask, void* userData, KRXListItemVisitor); // 39
using CreateShaderBindingTable = void (*)(S*, const KRXShaderBindingTableDesc*, uint32_t* out); // 41
using CreatePipelineWithoutChain = void (*)(S*, const KRXPipelineDescNoChain*, uint32_t* out);  // 42
using GetArenaOfKind = KRXZoneAllocator* (*)(S*, uint32_t kind);                         // 43
using AddCallback = KRXCallbackNode* (*)(S*, uint32_t kind, const KRXCallbackNode* callback);   // 44
using CreatePipelineWithChain = void (*)(S*, const KRXPipelineDesc*, uint32_t* out);     // 45
} // namespace KRXResourceContextOps

// Streams of slots 36/37: {entries, data}, both growable arrays with a {capacity, count}
// header, in the execution arena.
struct KRXStreamEntry {
    uint32_t offset;
    uint32_t key;
    uint64_t value;
};
struct KRXStream {
    void* entries; // KRXStreamEntry elements after the header
    void* data;    // bytes after the header
};

struct IKRXResourceContextHelper {
    uint32_t (*countListItems)(uint32_t contextCount, KRXResourceContext* const* contexts, uint32_t list);
    void (*forEachListItem)(uint32_t contextCount, KRXResourceContext* const* contexts, uint32_t list, uint32_t mask,
                            void* userData, KRXListItemVisitor visitor);
};
static_assert(sizeof(IKRXResourceContextHelper) == 16);

struct IKRXChainUtils {
    KRXChainRecord* (*copyChain)(const KRXAllocator* allocator, const KRXChainRecord* head);
};
static_assert(sizeof(IKRXChainUtils) == 8);

namespace Zelk::KRX {
// Fills a freshly acquired context's operation slots and state pointer.
void resourceContextInitOperations(KRXResourceContext* context);
// The services resource contexts use; set at the renderer's load, cleared at its unload.
void resourceContextServices(const IKRXComponentManager* manager);
// Clears the recording state (after execution and at retirement).
void resourceContextClearRecording(KRXResourceContext* context);
// Hands the handles recorded for destruction to the layered table, in the order of kinds the
// render thread uses.
void resourceContextReleaseDestroyed(KRXResourceContext* context);
const IKRXResourceContextHelper& resourceContextHelperTable();
const IKRXChainUtils& chainUtilsTable();
} // namespace Zelk::KRX

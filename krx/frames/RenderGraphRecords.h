/*
 * Lays out the data a render graph works on: its passes, textures and buffers, and the pool that
 * carries device resources from one execution to the next. Graph textures and buffers point at
 * versions, which join a device handle to a description hash and its recorded states. Pooled
 * versions sit in histories found by the caller's key, while spare resources sit in free lists
 * found by description hash. Both carry an age that is set on use, lowered by ageResourcePool and
 * final at 0.
 */
#pragma once
// The render graph's records, shared by its operations, its execution and its resource pool.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/frames/RenderGraph.h"
#include "krx/renderer/Renderer.h"

struct IKRXRenderCamera;

// Subresource states of one texture: rows are mips, columns layers (cube faces included).
// The arrays come from the heap; `stamp` lets one transition skip the cells it already moved.
struct KRXSubresourceStateMap {
    // A texture with 4 mips and 6 cube faces has 4 rows and 6 columns, so 24 cells.
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t stamp = 0;
    uint32_t capacity = 0;
    // Copying the struct copies these pointers, not the arrays. One copy must be cleared, as
    // acquireTextureVersion does, or freeStateMap would run twice on the same memory.
    uint64_t* states = nullptr;
    uint32_t* stamps = nullptr;
};

// One texture in a history. Texture 0 marks a slot without a resource, and the hash decides
// whether the texture can serve the next description.
struct KRXTextureVersion {
    uint32_t texture = 0;
    uint64_t hash = 0;
    KRXSubresourceStateMap map;
    uint32_t recordedRows = 0; // the map size a version declaration resets an empty map to
    uint32_t recordedColumns = 0;
};

// A buffer has a single state for its whole extent, so unlike a texture version this record owns
// no heap memory and can be copied freely.
struct KRXBufferVersion {
    uint32_t buffer = 0;
    uint64_t hash = 0;
    uint64_t state = 0;
};

struct KRXPooledResource {
    uint32_t resource;
    // Number of ageResourcePool calls left before the resource is destroyed, unless poolTake
    // renews it.
    int32_t age;
};

struct KRXFreeList {
    std::vector<KRXPooledResource> entries;
    // Length of the front part of `entries` already lent in this execution. It goes back to 0 at
    // each ageing.
    uint64_t handedOut = 0;
};

template <typename Version>
struct KRXHistory {
    // Index 0 is the newest version and the last index the oldest. The size is fixed when the key
    // is first used and is at least 1.
    std::vector<Version> versions;
    int32_t age = 0;
};

// Owns the device resources in its free lists and histories. The free lists are keyed by
// description hash, so equal descriptions share a list; the histories are keyed by the caller's
// key, so their contents survive a change of description only as far as the hash matches.
struct KRXResourcePool {
    std::unordered_map<uint64_t, KRXFreeList> textures;
    std::unordered_map<uint64_t, KRXFreeList> buffers;
    std::unordered_map<uint64_t, KRXHistory<KRXTextureVersion>> textureHistories;
    std::unordered_map<uint64_t, KRXHistory<KRXBufferVersion>> bufferHistories;
    KRXResourceContext* resourceContext = nullptr;
    // Ageings a resource or history survives without use, counting the one that ends the execution
    // of its last use. createResourcePool keeps it at 1 or more; at 1, a history is gone after the
    // execution that last used it.
    int32_t lifetime = 1;
};

struct KRXDataBlock {
    void* data;
    uint64_t size;
};

struct KRXGraphDataTable {
    std::unordered_map<uint64_t, KRXDataBlock> blocks;
};

struct KRXGraphAttachment {
    uint32_t texture = 0;
    uint32_t flags = 0;
    uint8_t clear[16] = {};
    KRXTextureView view{};
};

// The handle and state have no default values, so a record must be initialised in full before it
// is stored.
struct KRXTextureUse {
    uint32_t texture;
    KRXTextureView view;
    uint64_t state;
};

struct KRXBufferUse {
    uint32_t buffer;
    uint64_t state;
};

struct KRXGraphPass {
    KRXGraphAttachment colour[8];
    KRXGraphAttachment depthStencil;
    KRXPassExecuteFn execute = nullptr;
    void* executeData = nullptr;
    KRXPassSetupFn setup = nullptr;
    void* setupData = nullptr;
    std::vector<KRXTextureUse> textureUses;
    std::vector<KRXBufferUse> bufferUses;
    std::unordered_map<uint32_t, uint32_t> textureMap;
    std::unordered_map<uint32_t, uint32_t> bufferMap;
    KRXGraphDataTable data;
    const char* markerName = nullptr;
    const char* markerFile = nullptr;
    const char* markerFunction = nullptr;
    uint32_t markerLine = 0;
};

// The numbers matter: `kind` in KRXGraphTexture is a plain uint32_t, and the notes on its fields
// refer to these values. Renumbering would make those notes wrong.
enum KRXGraphTextureKind : uint32_t {
    KRX_GRAPH_TEXTURE_SIZED = 0,
    KRX_GRAPH_TEXTURE_IMPORTED = 1,
    KRX_GRAPH_TEXTURE_IMPORTED_STATES = 2,
    KRX_GRAPH_TEXTURE_PERSISTENT_SIZED = 3,
    KRX_GRAPH_TEXTURE_PERSISTENT_DESCRIBED = 4,
    KRX_GRAPH_TEXTURE_VERSION = 5,
    KRX_GRAPH_TEXTURE_DESCRIBED = 6,
};

enum KRXGraphBufferKind : uint32_t {
    KRX_GRAPH_BUFFER_TRANSIENT = 0,
    KRX_GRAPH_BUFFER_IMPORTED = 1,
    KRX_GRAPH_BUFFER_PERSISTENT = 2,
    KRX_GRAPH_BUFFER_VERSION = 3,
};

// A tagged record whose alternatives lie side by side instead of in a union. `kind` tells which of
// them hold meaningful values, and must be read first.
struct KRXGraphTexture {
    uint32_t kind;
    // When this comes from the pool it points into a history's slot. It must not outlive that
    // history, and another acquire with the same key changes what it points at.
    KRXTextureVersion* version;
    KRXGraphTextureDesc sized;       // kinds 0 and 3
    KRXTextureDesc described;        // kinds 4 and 6
    KRXImportedTexture imported;     // kind 1
    KRXImportedTextureStates states; // kind 2; its ranges copied into the arena
    uint64_t key;                    // kinds 3 and 4
};

// Follows the same scheme as KRXGraphTexture: `kind` selects the meaningful fields.
struct KRXGraphBuffer {
    uint32_t kind;
    KRXBufferVersion* version;
    KRXGraphBufferDesc desc;   // kinds 0 and 2
    KRXImportedBuffer imported; // kind 1
    uint64_t key;               // kind 2
};

struct KRXPassGroup {
    uint64_t key;
    uint32_t position;
    std::vector<uint32_t> passes;
};

struct KRXRenderGraph {
    KRXResourceContext* resourceContext = nullptr;
    KRXCommandList* commandList = nullptr;
    KRXZoneAllocator arena{};
    // Passes are stored by value, so adding one may move them all; a pointer or reference to a
    // pass does not survive that, an index does.
    std::vector<KRXGraphPass> passes;
    std::vector<uint32_t> mainOrder;
    std::vector<KRXPassGroup> groups; // in order of creation
    KRXResourcePool* pool = nullptr;
    std::vector<KRXGraphTexture> textures;
    std::vector<KRXGraphBuffer> buffers;
    KRXGraphDataTable data;
    std::vector<KRXHeldObject*> heldObjects;
    std::vector<std::pair<void (*)(void*), void*>> destroyCallbacks;
    uint32_t width = 0;
    uint32_t height = 0;
    KRXRenderCamera* camera = nullptr;
    KRXCullingView cameraBlock{};
    std::string name;
};

namespace Zelk::KRX {

// Everything is null until filled in. The pool reads memory->heap without a test, so `memory` must
// be set before a pool is created or destroyed.
struct RenderGraphServices {
    IKRXLogger* logger = nullptr;
    IKRXMemory* memory = nullptr;
    IKRXHasher* hasher = nullptr;
    IKRXRenderCamera* camera = nullptr;
    IKRXRenderer* renderer = nullptr;
    IKRXChainUtils* chainUtils = nullptr;
};
RenderGraphServices& renderGraphServices();
void renderGraphError(const char* category, const char* message);

KRXTextureDesc graphTextureDesc(const KRXRenderGraph& graph, const KRXGraphTextureDesc& desc);
KRXBufferDesc graphBufferDesc(const KRXGraphBufferDesc& desc);
// The pool compares nothing but this hash when it reuses a resource. Any property that makes two
// textures incompatible must therefore influence it, and the same applies to hashBufferDesc.
uint64_t hashTextureDesc(const KRXTextureDesc& desc);
uint64_t hashBufferDesc(const KRXBufferDesc& desc);
// Mip rows and layer columns of a description (cube faces count as layers).
uint32_t textureLayerColumns(const KRXTextureDesc& desc);

// State maps.
void resetStateMap(KRXSubresourceStateMap& map, uint32_t rows, uint32_t columns, uint64_t state);
// Must accept a map that was never filled, since the pool also calls it for empty version slots.
void freeStateMap(KRXSubresourceStateMap& map);

// The pool's operations (declarations and execution).
KRXResourcePool* createResourcePool(int32_t lifetime);
void destroyResourcePool(KRXResourcePool* pool, KRXResourceContext* context);
uint32_t poolTake(std::unordered_map<uint64_t, KRXFreeList>& lists, uint64_t hash, int32_t lifetime);
void poolAdd(std::unordered_map<uint64_t, KRXFreeList>& lists, uint64_t hash, uint32_t resource, int32_t age);
// Rotate the key's history (making it when new) and answer its version 0; every use renews
// the history's age.
KRXTextureVersion* acquireTextureVersion(KRXResourcePool& pool, uint64_t key, uint32_t versions,
                                         const KRXTextureDesc& desc);
KRXBufferVersion* acquireBufferVersion(KRXResourcePool& pool, uint64_t key, uint32_t versions,
                                       const KRXBufferDesc& desc);
KRXTextureVersion* textureVersion(KRXResourcePool& pool, uint64_t key, uint32_t version);
KRXBufferVersion* bufferVersion(KRXResourcePool& pool, uint64_t key, uint32_t version);
void ageResourcePool(KRXResourcePool& pool);

void executeRenderGraph(KRXRenderGraph* graph, KRXPushContext* pushContext);

} // namespace Zelk::KRX

// "IKRXRenderGraph": the graph record, its declarations, passes, keyed data and camera block,
// and the module entry. Execution is in RenderGraphExecution.cpp, the pool in RenderGraphPool.cpp.
#include <algorithm>
#include <cstring>
#include <new>

#include "krx/scenes/RenderCamera.h"
#include "krx/frames/RenderGraphRecords.h"
#include "krx/services/CoreServices.h"

namespace Zelk::KRX {

// One instance serves the graph, its execution and its pool. The module entry fills it, so the
// functions that use a service without a check rely on phase 0 having run.
RenderGraphServices& renderGraphServices()
{
    static RenderGraphServices services;
    return services;
}

// The message goes through "%s", so a percent sign in it is printed and not read as a format.
// Without a logger the error is dropped, and callers still have to handle the failure themselves.
void renderGraphError(const char* category, const char* message)
{
    IKRXLogger* logger = renderGraphServices().logger;
    if (logger && logger->log)
        logger->log(KRX_LOG_ERROR, category, "%s", message);
}

// Turns a graph description into a device one, using the graph's size at the moment of the call. A
// later setSize does not change a description already returned.
KRXTextureDesc graphTextureDesc(const KRXRenderGraph& graph, const KRXGraphTextureDesc& desc)
{
    KRXTextureDesc out{};
    out.dimension = 1;
    out.depth = 1;
    out.layers = desc.arraySize;
    out.mipCount = desc.mipCount;
    out.singleLevel = desc.generateMips;
    out.samples = desc.sampleCount;
    out.pixelFormat = desc.format;
    out.usage = desc.usage;
    switch (desc.sizeMode) {
    case 0:
        out.width = desc.width;
        out.height = desc.height;
        break;
    case 1:
        // Adding 0.5 before the cast rounds to the nearest pixel: a width of 1281 at scale 0.25
        // gives 320.25, then 320.75, which is cut to 320. At scale 0.5 it gives 640.5, then 641.
        out.width = uint32_t(float(graph.width) * desc.scaleX + 0.5f);
        out.height = uint32_t(float(graph.height) * desc.scaleY + 0.5f);
        break;
    case 2:
        // Without a callback the width and height stay 0, as they do for an unknown size mode.
        if (desc.sizeCallback)
            desc.sizeCallback(graph.width, graph.height, &out.width, &out.height);
        break;
    default: break;
    }
    return out;
}

KRXBufferDesc graphBufferDesc(const KRXGraphBufferDesc& desc)
{
    return {desc.usage, 0, desc.size, nullptr};
}

// Hashes the raw bytes of the description, so a pointer in it counts by its address and not by
// what it points to.
uint64_t hashTextureDesc(const KRXTextureDesc& desc)
{
    return renderGraphServices().hasher->hash64(&desc, sizeof desc);
}

uint64_t hashBufferDesc(const KRXBufferDesc& desc)
{
    return renderGraphServices().hasher->hash64(&desc, sizeof desc);
}

// Dimension 3 takes six columns per layer, so 2 layers give 12 columns; the other dimensions take
// one column per layer.
uint32_t textureLayerColumns(const KRXTextureDesc& desc)
{
    return desc.dimension == 3 ? desc.layers * 6 : desc.layers;
}

namespace {

// Handles count from 1, hence the subtraction. The pass is looked up by index on each call, so a
// handle stays usable while more passes are added.
KRXGraphPass& passOf(const KRXPassHandle* handle)
{
    return handle->graph->passes[handle->index - 1];
}

// Copies into the graph's arena, where the block lives until destroyGraph resets it. A size of 0
// still asks for one byte, so that a null return means the allocation failed and not that the data
// was empty. With null data the block is returned unwritten.
void* arenaCopy(KRXRenderGraph* graph, const void* data, uint64_t size)
{
    void* block = graph->arena.allocate(graph->arena.userData, size ? size : 1, 16);
    if (block && size && data)
        std::memcpy(block, data, size);
    return block;
}

// ---- Keyed data (one rule set for the graph's table and the passes') ----

void storeData(KRXRenderGraph* graph, KRXGraphDataTable& table, uint64_t key, uint64_t size, const void* data)
{
    // The first store of a key fixes its size for the life of the table. If a key was stored with
    // 16 bytes, a later store of 32 is logged and ignored, and the old 16 bytes stay.
    auto found = table.blocks.find(key);
    if (found == table.blocks.end()) {
        if (void* block = arenaCopy(graph, data, size))
            table.blocks.emplace(key, KRXDataBlock{block, size});
        return;
    }
    if (found->second.size != size) {
        renderGraphError("RenderGraph", "SetData size mismatch");
        return;
    }
    // Overwrites in place, so pointers handed out earlier by the lookups remain valid and see the
    // new bytes.
    if (size && data)
        std::memcpy(found->second.data, data, size);
}

// A missing key returns null silently, which lets callers probe for it; only a wrong size is
// logged. The pointer leads to the stored block itself, so writing through it changes the data for
// later readers.
void* dataPointer(KRXGraphDataTable* table, uint64_t key, uint64_t size)
{
    if (!table)
        return nullptr;
    auto found = table->blocks.find(key);
    if (found == table->blocks.end())
        return nullptr;
    if (found->second.size != size) {
        renderGraphError("RenderGraph", "GetDataPtr size mismatch");
        return nullptr;
    }
    return found->second.data;
}

// ---- Graph ----

KRXRenderGraph* createGraph(KRXResourcePool* pool)
{
    if (!pool) {
        renderGraphError("RenderGraph", "createGraph: a graph needs a resource pool");
        return nullptr;
    }
    RenderGraphServices& services = renderGraphServices();
    const KRXAllocator* heap = services.memory->heap;
    void* memory = heap->allocate(heap->userData, sizeof(KRXRenderGraph), alignof(KRXRenderGraph));
    if (!memory)
        return nullptr;
    // The heap returns raw memory, so the record is constructed in place; destroyGraph mirrors
    // this with an explicit destructor call before it releases the block.
    auto* graph = new (memory) KRXRenderGraph;
    services.memory->zoneAllocator->init(&graph->arena);
    graph->pool = pool;
    return graph;
}

// Tears down in a fixed order: held objects, callbacks, arena, record. The callbacks run in the
// order they were added and before the arena is reset, because their arguments may lie in arena
// memory.
void destroyGraph(KRXRenderGraph* graph)
{
    if (!graph)
        return;
    for (KRXHeldObject* object : graph->heldObjects) {
        // Gives up the one reference the graph took over in holdObject; the object is released
        // only if that was the last one.
        if (--object->refCount <= 0)
            object->release(object);
    }
    graph->heldObjects.clear();
    for (auto [function, argument] : graph->destroyCallbacks)
        function(argument);
    graph->destroyCallbacks.clear();
    graph->arena.reset(&graph->arena);
    const KRXAllocator* heap = renderGraphServices().memory->heap;
    graph->~KRXRenderGraph();
    heap->release(heap->userData, graph);
}

KRXZoneAllocator* getAllocator(KRXRenderGraph* graph)
{
    return &graph->arena;
}

// The graph owns the camera it returns: a destroy callback frees it in destroyGraph, so callers
// must not destroy it themselves.
KRXRenderCamera* createCamera(KRXRenderGraph* graph)
{
    IKRXRenderCamera* cameras = renderGraphServices().camera;
    if (!cameras || !cameras->createCamera) {
        renderGraphError("RenderGraph", "createCamera: no render camera module is loaded");
        return nullptr;
    }
    KRXRenderCamera* camera = cameras->createCamera();
    if (camera)
        graph->destroyCallbacks.emplace_back(
            [](void* argument) { renderGraphServices().camera->destroyCamera(static_cast<KRXRenderCamera*>(argument)); },
            camera);
    return camera;
}

// Acquired on first use and then kept, so each caller during a frame records into the same
// context. The result is null if the renderer supplied none.
KRXResourceContext* getResourceContext(KRXRenderGraph* graph)
{
    if (!graph->resourceContext)
        renderGraphServices().renderer->acquireResourceContexts(1, &graph->resourceContext);
    return graph->resourceContext;
}

KRXCommandList* getCommandList(KRXRenderGraph* graph)
{
    if (!graph->commandList)
        renderGraphServices().renderer->acquireCommandLists(1, &graph->commandList);
    return graph->commandList;
}

// Call this before createPersistentTexture for a scaled texture, which works out its pixel size
// when it is declared.
void setSize(KRXRenderGraph* graph, uint32_t width, uint32_t height)
{
    graph->width = width;
    graph->height = height;
}

KRXRenderCamera* getCamera(KRXRenderGraph* graph)
{
    return graph->camera;
}

// Changes only the masks that main-view culling reads through getCameraData; the camera's geometry
// is left as it is.
void setCameraParams(KRXRenderGraph* graph, uint32_t a, uint32_t b, uint32_t c)
{
    graph->cameraBlock.requiredMask = a;
    graph->cameraBlock.anyMask = b;
    graph->cameraBlock.excludeMask = c;
}

// Takes a snapshot of the camera. If the camera moves afterwards, the block keeps the old matrices
// until updateCamera is called.
void setCamera(KRXRenderGraph* graph, KRXRenderCamera* camera, uint32_t a, uint32_t b, uint32_t c)
{
    graph->camera = camera;
    setCameraParams(graph, a, b, c);
    // A null camera stores the masks but leaves the earlier geometry in the block, so users of
    // getCameraData should check getCamera first, as renderFrame does.
    if (!camera)
        return;
    KRXRenderCamera* self = camera->instance;
    double inverse[16] = {};
    camera->getMatrixD(self, KRX_CAMERA_INVERSE_VIEW, inverse);
    camera->getMatrixD(self, KRX_CAMERA_VIEW, graph->cameraBlock.viewMatrix);
    camera->getFrustumPlanes(self, graph->cameraBlock.planes);
    // The eye is the translation part of the inverse view matrix, which starts at element 12.
    std::memcpy(graph->cameraBlock.eye, inverse + 12, sizeof graph->cameraBlock.eye);
}

void updateCamera(KRXRenderGraph* graph)
{
    const KRXCullingView& block = graph->cameraBlock;
    // The masks are passed by value, so it does no harm that setCamera writes them back into the
    // block they were read from.
    setCamera(graph, graph->camera, block.requiredMask, block.anyMask, block.excludeMask);
}

const KRXCullingView* getCameraData(KRXRenderGraph* graph)
{
    return &graph->cameraBlock;
}

void setName(KRXRenderGraph* graph, const char* name)
{
    // A null name becomes an empty one.
    graph->name = name ? name : "";
}

// ---- Declarations ----

// Appends a zeroed declaration; its handle is the new length of its list.
template <typename Record>
Record& declare(std::vector<Record>& list, uint32_t kind, decltype(Record::version) version = nullptr)
{
    // The returned reference points into the list and is good only until the next declaration is
    // appended; callers fill it at once.
    Record& record = list.emplace_back();
    std::memset(&record, 0, sizeof record);
    record.kind = kind;
    record.version = version;
    return record;
}

// Handles are positions counted from 1, which leaves 0 free to mean no resource: the first
// declaration gets 1 and the third gets 3.
template <typename Record>
uint32_t lastHandle(const std::vector<Record>& list)
{
    return uint32_t(list.size());
}

// Stores the relative description unchanged; no pixel size is worked out here, unlike in
// createPersistentTexture.
uint32_t createSizedTexture(KRXRenderGraph* graph, const KRXGraphTextureDesc* desc)
{
    declare(graph->textures, KRX_GRAPH_TEXTURE_SIZED).sized = *desc;
    return lastHandle(graph->textures);
}

uint32_t createTexture(KRXRenderGraph* graph, const KRXTextureDesc* desc)
{
    // A chained description is reported but still declared, with the chain dropped below.
    if (desc->chain)
        renderGraphError("RenderGraph", "KRXTextureDesc::next must be NULL when creating a texture on the render graph");
    KRXTextureDesc& described = declare(graph->textures, KRX_GRAPH_TEXTURE_DESCRIBED).described;
    described = *desc;
    // The graph creates the texture when it executes, long after the caller's chain may be gone.
    described.chain = nullptr;
    return lastHandle(graph->textures);
}

uint32_t importTexture(KRXRenderGraph* graph, const KRXImportedTexture* imported)
{
    declare(graph->textures, KRX_GRAPH_TEXTURE_IMPORTED).imported = *imported;
    return lastHandle(graph->textures);
}

uint32_t importTextureStates(KRXRenderGraph* graph, const KRXImportedTextureStates* imported)
{
    KRXImportedTextureStates& states =
        declare(graph->textures, KRX_GRAPH_TEXTURE_IMPORTED_STATES).states;
    states = *imported;
    // The caller's range array may be gone by the time the graph executes, so the record is
    // pointed at a copy in the arena, which lives as long as the graph.
    states.ranges = static_cast<const KRXSubresourceRangeStates*>(
        arenaCopy(graph, imported->ranges, uint64_t(imported->rangeCount) * sizeof(KRXSubresourceRangeStates)));
    return lastHandle(graph->textures);
}

uint32_t createBuffer(KRXRenderGraph* graph, const KRXGraphBufferDesc* desc)
{
    declare(graph->buffers, KRX_GRAPH_BUFFER_TRANSIENT).desc = *desc;
    return lastHandle(graph->buffers);
}

uint32_t importBuffer(KRXRenderGraph* graph, const KRXImportedBuffer* imported)
{
    declare(graph->buffers, KRX_GRAPH_BUFFER_IMPORTED).imported = *imported;
    return lastHandle(graph->buffers);
}

// A persistent texture: a new key makes its history (kind 3 or 4); an existing one rotates and
// declares version 0, as a version when it already has its texture, else as a new texture.
uint32_t declarePersistentTexture(KRXRenderGraph* graph, const KRXTextureDesc& desc, uint64_t key, uint32_t versions,
                                  const KRXGraphTextureDesc* sized)
{
    KRXResourcePool& pool = *graph->pool;
    // Must be read before acquireTextureVersion, which creates the history for a new key and would
    // make each key look known.
    const bool known = pool.textureHistories.count(key) != 0;
    KRXTextureVersion* current = acquireTextureVersion(pool, key, versions, desc);
    if (!known) {
        KRXGraphTexture& texture = declare(
            graph->textures, sized ? KRX_GRAPH_TEXTURE_PERSISTENT_SIZED : KRX_GRAPH_TEXTURE_PERSISTENT_DESCRIBED, current);
        if (sized)
            texture.sized = *sized;
        else
            texture.described = desc;
        texture.key = key;
    } else if (current->texture) {
        // The existing texture is reused, so the rows and columns of its version are set again
        // from the new description. With 5 mips, dimension 3 and 1 layer, that is 5 rows and 6
        // columns.
        current->recordedRows = desc.mipCount;
        current->recordedColumns = textureLayerColumns(desc);
        declare(graph->textures, KRX_GRAPH_TEXTURE_VERSION, current);
    } else if (sized) {
        declare(graph->textures, KRX_GRAPH_TEXTURE_SIZED, current).sized = *sized;
    } else {
        // Goes through createTexture for its chain check, then attaches the version to the record
        // just appended. Without that line the texture would have no link to its history.
        createTexture(graph, &desc);
        graph->textures.back().version = current;
    }
    return lastHandle(graph->textures);
}

uint32_t createPersistentTexture(KRXRenderGraph* graph, const KRXGraphTextureDesc* desc, uint64_t key,
                                 uint32_t versions)
{
    // The pixel size is resolved now because the pool needs a full device description, while the
    // relative one is passed along to be stored in the declaration.
    return declarePersistentTexture(graph, graphTextureDesc(*graph, *desc), key, versions, desc);
}

uint32_t createPersistentTextureFromDesc(KRXRenderGraph* graph, const KRXTextureDesc* desc, uint64_t key,
                                         uint32_t versions)
{
    return declarePersistentTexture(graph, *desc, key, versions, nullptr);
}

uint32_t createPersistentBuffer(KRXRenderGraph* graph, const KRXGraphBufferDesc* desc, uint64_t key,
                                uint32_t versions)
{
    KRXResourcePool& pool = *graph->pool;
    // Read before the version is acquired, for the same reason as with textures.
    const bool known = pool.bufferHistories.count(key) != 0;
    KRXBufferVersion* current = acquireBufferVersion(pool, key, versions, graphBufferDesc(*desc));
    // Three cases: a new key declares a persistent buffer, a known key whose current version has a
    // buffer declares that version, and a known key whose version is still empty declares a
    // transient one. The version is attached in each case.
    const uint32_t kind = !known          ? KRX_GRAPH_BUFFER_PERSISTENT
                          : current->buffer ? KRX_GRAPH_BUFFER_VERSION
                                            : KRX_GRAPH_BUFFER_TRANSIENT;
    KRXGraphBuffer& buffer = declare(graph->buffers, kind, current);
    buffer.desc = *desc;
    buffer.key = key;
    return lastHandle(graph->buffers);
}

// A declaration of one version of an existing history; a missing one resolves to no device object.
template <typename Record>
uint32_t declareVersion(std::vector<Record>& list, uint32_t kind, decltype(Record::version) found, const char* missing)
{
    // A missing version is logged but still takes up a handle, so the caller receives a nonzero
    // number and cannot detect the miss from it.
    if (!found)
        renderGraphError("RenderGraph", missing);
    declare(list, kind, found);
    return lastHandle(list);
}

uint32_t getPersistentTexture(KRXRenderGraph* graph, uint64_t key, uint32_t version)
{
    return declareVersion(graph->textures, KRX_GRAPH_TEXTURE_VERSION, textureVersion(*graph->pool, key, version),
                          "getPersistentTexture: the key has no history or no such version");
}

uint32_t getPersistentBuffer(KRXRenderGraph* graph, uint64_t key, uint32_t version)
{
    return declareVersion(graph->buffers, KRX_GRAPH_BUFFER_VERSION, bufferVersion(*graph->pool, key, version),
                          "getPersistentBuffer: the key has no history or no such version");
}

// ---- Passes ----

KRXPassGroup& groupFor(KRXRenderGraph* graph, uint64_t key)
{
    for (KRXPassGroup& group : graph->groups)
        if (group.key == key)
            return group;
    return graph->groups.emplace_back(KRXPassGroup{key, 0, {}});
}

// The position is the number of main passes added so far: after three addPass calls it is 3.
// Calling it again for the same key moves the group and keeps its passes.
void insertPassGroup(KRXRenderGraph* graph, uint64_t key)
{
    groupFor(graph, key).position = uint32_t(graph->mainOrder.size());
}

// Searches without creating, unlike groupFor. It is also true for a group that has passes but was
// never given a position.
bool hasPassGroup(KRXRenderGraph* graph, uint64_t key)
{
    return std::any_of(graph->groups.begin(), graph->groups.end(), [key](const KRXPassGroup& g) { return g.key == key; });
}

// Adds the pass to the graph but to no order; addPass and addGroupPass do that. The handle lives
// in the arena, so it must not be used after the graph is destroyed.
KRXPassHandle* newPass(KRXRenderGraph* graph)
{
    graph->passes.emplace_back();
    auto* handle = static_cast<KRXPassHandle*>(graph->arena.allocate(graph->arena.userData, sizeof(KRXPassHandle), 8));
    if (handle)
        *handle = {uint32_t(graph->passes.size()), 0, graph};
    return handle;
}

KRXPassHandle* addPass(KRXRenderGraph* graph)
{
    KRXPassHandle* handle = newPass(graph);
    // The index comes from the pass list and not from the handle, which is null when the arena has
    // no memory.
    graph->mainOrder.push_back(uint32_t(graph->passes.size()));
    return handle;
}

KRXPassHandle* addGroupPass(KRXRenderGraph* graph, uint64_t key)
{
    KRXPassHandle* handle = newPass(graph);
    groupFor(graph, key).passes.push_back(uint32_t(graph->passes.size()));
    return handle;
}

void setData(KRXRenderGraph* graph, uint64_t key, uint64_t size, const void* data)
{
    storeData(graph, graph->data, key, size, data);
}

// Copies the data out, and treats a missing key as an error to be logged. Use findData where the
// key may be absent. On failure the destination is not written.
int32_t getData(KRXRenderGraph* graph, uint64_t key, uint64_t size, void* destination)
{
    auto found = graph->data.blocks.find(key);
    if (found == graph->data.blocks.end()) {
        renderGraphError("RenderGraph", "GetData invalid key");
        return -3;
    }
    if (found->second.size != size) {
        renderGraphError("RenderGraph", "GetData size mismatch");
        return -3;
    }
    if (size)
        std::memcpy(destination, found->second.data, size);
    return 0;
}

// Returns a pointer to the stored block instead of a copy. A missing key gives -3 without a log
// entry, and the output is set only on success.
int32_t findData(KRXRenderGraph* graph, uint64_t key, uint64_t size, void** out)
{
    auto found = graph->data.blocks.find(key);
    if (found == graph->data.blocks.end())
        return -3;
    if (found->second.size != size) {
        renderGraphError("RenderGraph", "GetDataPtr size mismatch");
        return -3;
    }
    *out = found->second.data;
    return 0;
}

// Does not raise the count: the caller hands over one reference, which destroyGraph later drops.
// Adding the same object twice therefore needs two references.
void holdObject(KRXRenderGraph* graph, KRXHeldObject* object)
{
    graph->heldObjects.push_back(object);
}

void addDestroyCallback(KRXRenderGraph* graph, void (*function)(void*), void* argument)
{
    graph->destroyCallbacks.emplace_back(function, argument);
}

// Translates a handle through the pass's own map, so a handle missing from that map fails even if
// the graph declared it. Failure logs and returns 0, which is never a declared handle.
uint32_t resolveHandle(const std::unordered_map<uint32_t, uint32_t>& map, uint32_t handle, const char* message)
{
    auto found = map.find(handle);
    if (found != map.end())
        return found->second;
    renderGraphError("Render graph", message);
    return 0;
}

uint32_t checkTextureHandle(KRXGraphPass* pass, uint32_t texture)
{
    return resolveHandle(pass->textureMap, texture, "Try to access an invalid texture handle");
}

uint32_t checkBufferHandle(KRXGraphPass* pass, uint32_t buffer)
{
    return resolveHandle(pass->bufferMap, buffer, "Try to access an invalid buffer handle");
}

void* getDataPtr(KRXGraphPass* pass, uint64_t key, uint64_t size)
{
    return dataPointer(pass ? &pass->data : nullptr, key, size);
}

void* getTableDataPtr(KRXGraphDataTable* table, uint64_t key, uint64_t size)
{
    return dataPointer(table, key, size);
}

// With copy set, the bytes go to the arena and the caller may discard its own. Otherwise the size
// is ignored and the caller's pointer is stored, so that memory must stay valid until the callback
// has run.
void* callbackData(KRXPassHandle* pass, uint64_t size, void* data, int32_t copy)
{
    return copy ? arenaCopy(pass->graph, data, size) : data;
}

// A pass keeps one execute function; a second call replaces both the function and its data.
void setPassExecute(KRXPassHandle* pass, KRXPassExecuteFn function, uint64_t size, void* data, int32_t copy)
{
    KRXGraphPass& record = passOf(pass);
    record.execute = function;
    record.executeData = callbackData(pass, size, data, copy);
}

void setPassSetup(KRXPassHandle* pass, KRXPassSetupFn function, uint64_t size, void* data, int32_t copy)
{
    KRXGraphPass& record = passOf(pass);
    record.setup = function;
    record.setupData = callbackData(pass, size, data, copy);
}

// Selects a single part of the texture, with counts of 1 where the whole-texture view in
// useTexture has 0xFFFFFFFF.
constexpr KRXTextureView defaultAttachmentView{{0, 1, 0, 0, 1, 0, 1}};

// A pass has eight colour slots, 0 to 7. A call with slot 8 or above is logged and then dropped by
// the caller, so the pass keeps its earlier attachments.
bool colourSlotInRange(uint32_t slot)
{
    if (slot <= 7)
        return true;
    renderGraphError("RenderGraph", "iSlot is out of bound");
    return false;
}

// Replaces the whole attachment, including its flags and clear colour, which returns to opaque
// black. Clear calls must therefore come after it: setting a red clear and then binding with flags
// 0 loses both the red and the clear flag.
void bindColour(KRXPassHandle* pass, uint32_t texture, uint32_t slot, uint32_t flags, const KRXTextureView& view)
{
    if (!colourSlotInRange(slot))
        return;
    KRXGraphAttachment& attachment = passOf(pass).colour[slot];
    attachment.texture = texture;
    attachment.flags = flags;
    const float clear[4] = {0, 0, 0, 1};
    std::memcpy(attachment.clear, clear, sizeof clear);
    attachment.view = view;
}

// Like bindColour, this resets the clear value, here to depth 1 with the rest zero, so
// setClearDepth and setClearStencil belong after it.
void bindDepth(KRXPassHandle* pass, uint32_t texture, uint32_t flags, const KRXTextureView& view)
{
    KRXGraphAttachment& attachment = passOf(pass).depthStencil;
    attachment.texture = texture;
    attachment.flags = flags;
    std::memset(attachment.clear, 0, sizeof attachment.clear);
    const float depth = 1.0f;
    std::memcpy(attachment.clear, &depth, 4);
    attachment.view = view;
}

void setColorAttachment(KRXPassHandle* pass, uint32_t texture, uint32_t slot, uint32_t flags)
{
    bindColour(pass, texture, slot, flags, defaultAttachmentView);
}

void setColorAttachmentView(KRXPassHandle* pass, uint32_t texture, uint32_t slot, uint32_t flags,
                            const KRXTextureView* view)
{
    bindColour(pass, texture, slot, flags, *view);
}

void setDepthAttachment(KRXPassHandle* pass, uint32_t texture, uint32_t flags)
{
    bindDepth(pass, texture, flags, defaultAttachmentView);
}

void setDepthAttachmentView(KRXPassHandle* pass, uint32_t texture, uint32_t flags, const KRXTextureView* view)
{
    bindDepth(pass, texture, flags, *view);
}

void setClearColor(KRXPassHandle* pass, uint32_t slot, float red, float green, float blue, float alpha)
{
    if (!colourSlotInRange(slot))
        return;
    KRXGraphAttachment& attachment = passOf(pass).colour[slot];
    // Adds the flag to those given at binding, so asking for a clear does not disturb the others.
    attachment.flags |= KRX_ATTACHMENT_CLEAR;
    const float clear[4] = {red, green, blue, alpha};
    std::memcpy(attachment.clear, clear, sizeof clear);
}

void setClearDepth(KRXPassHandle* pass, float depth)
{
    KRXGraphAttachment& attachment = passOf(pass).depthStencil;
    attachment.flags |= KRX_ATTACHMENT_CLEAR;
    std::memcpy(attachment.clear, &depth, 4);
}

void setClearStencil(KRXPassHandle* pass, uint32_t stencil)
{
    KRXGraphAttachment& attachment = passOf(pass).depthStencil;
    // Stencil has its own flag, so depth and stencil can be cleared independently of each other.
    attachment.flags |= KRX_ATTACHMENT_CLEAR_STENCIL;
    std::memcpy(attachment.clear + 4, &stencil, 4);
}

void setClearDepthStencil(KRXPassHandle* pass, float depth, uint32_t stencil)
{
    setClearDepth(pass, depth);
    setClearStencil(pass, stencil);
}

// The view type of a whole-texture use follows the declaration's description.
uint32_t useViewType(const KRXRenderGraph& graph, uint32_t handle)
{
    // Rejects 0 and handles beyond the list before the subtraction below would index outside it;
    // such a handle gets the default type 1.
    if (handle == 0 || handle > graph.textures.size())
        return 1;
    const KRXGraphTexture& texture = graph.textures[handle - 1];
    // Only these two kinds are looked up here; textures of other kinds get type 1.
    const KRXTextureDesc* desc = texture.kind == KRX_GRAPH_TEXTURE_IMPORTED_STATES ? &texture.states.desc
                                 : texture.kind == KRX_GRAPH_TEXTURE_DESCRIBED     ? &texture.described
                                                                                   : nullptr;
    if (!desc)
        return 1;
    // More than one layer selects the array form of the type. Dimension 1 with 4 layers gives 5,
    // and with 1 layer gives 1; dimension 3 with 2 layers gives 6. Dimension 2 ignores the layers.
    const bool array = desc->layers > 1;
    switch (desc->dimension) {
    case 0: return array ? 4 : 0;
    case 1: return array ? 5 : 1;
    case 2: return 2;
    case 3: return array ? 6 : 3;
    default: return 1;
    }
}

void useTexture(KRXPassHandle* pass, uint32_t texture, uint64_t state)
{
    // The type is read from the declaration now, so the texture must be declared before its use.
    // The counts of 0xFFFFFFFF cover the whole texture.
    const KRXTextureView view{{0, useViewType(*pass->graph, texture), 0, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF}};
    passOf(pass).textureUses.push_back({texture, view, state});
}

void useTextureView(KRXPassHandle* pass, uint32_t texture, const KRXTextureView* view, uint64_t state)
{
    passOf(pass).textureUses.push_back({texture, *view, state});
}

void useBuffer(KRXPassHandle* pass, uint32_t buffer, uint64_t state)
{
    passOf(pass).bufferUses.push_back({buffer, state});
}

// Uses the same rules as setData but the pass's own table, so two passes can store different
// values under one key. The bytes still live in the graph's arena.
void setPassData(KRXPassHandle* pass, uint64_t key, uint64_t size, const void* data)
{
    storeData(pass->graph, passOf(pass).data, key, size, data);
}

void setPassMarker(KRXPassHandle* pass, const char* name, const char* file, uint32_t line, const char* function)
{
    KRXGraphPass& record = passOf(pass);
    record.markerName = name;
    record.markerFile = file;
    record.markerLine = line;
    record.markerFunction = function;
}

// The entries are matched to the interface by position, so their order must follow the struct in
// the header. Swapping two with the same signature, such as checkTextureHandle and
// checkBufferHandle, would still compile.
const IKRXRenderGraph renderGraphTable = {
    createGraph,
    destroyGraph,
    createResourcePool,
    destroyResourcePool,
    createPersistentTexture,
    createPersistentBuffer,
    getAllocator,
    createCamera,
    getResourceContext,
    getCommandList,
    setSize,
    getCamera,
    updateCamera,
    createBuffer,
    importBuffer,
    createSizedTexture,
    importTexture,
    getPersistentTexture,
    getPersistentBuffer,
    insertPassGroup,
    hasPassGroup,
    addPass,
    addGroupPass,
    setData,
    getData,
    findData,
    holdObject,
    addDestroyCallback,
    executeRenderGraph,
    checkTextureHandle,
    checkBufferHandle,
    getDataPtr,
    getTableDataPtr,
    setPassExecute,
    setPassSetup,
    setColorAttachment,
    setColorAttachmentView,
    setDepthAttachment,
    setDepthAttachmentView,
    setClearColor,
    setClearDepth,
    setClearStencil,
    setClearDepthStencil,
    useTexture,
    useTextureView,
    useBuffer,
    setPassData,
    importTextureStates,
    createTexture,
    createPersistentTextureFromDesc,
    setCamera,
    setCameraParams,
    getCameraData,
    setPassMarker,
    setName,
};

} // namespace

} // namespace Zelk::KRX

void krxRenderGraphModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    using namespace Zelk::KRX;
    RenderGraphServices& services = renderGraphServices();
    if (phase == 0) {
        krxRequestCore(manager, services);
        krxRequest(manager, "IKRXRenderCamera", sizeof(IKRXRenderCamera), &services.camera);
        krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &services.renderer);
        krxRequest(manager, "IKRXChainUtils", sizeof(IKRXChainUtils), &services.chainUtils);
        // Registered last, so a module that finds the interface meets a service record that has
        // already been filled.
        manager->registerInterface("IKRXRenderGraph", sizeof(IKRXRenderGraph), &renderGraphTable);
    } else if (phase == 1) {
        // Withdrawn before the services are cleared. Graphs must be destroyed before this phase,
        // since destroyGraph takes the heap from the memory service that is set to null here.
        manager->unregisterInterface("IKRXRenderGraph", sizeof(IKRXRenderGraph));
        services.logger = nullptr;
        services.memory = nullptr;
        services.hasher = nullptr;
    }
}

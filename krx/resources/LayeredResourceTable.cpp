/*
 * Keeps a table of resource handles in which each handle can own one zeroed data block per
 * registered layer. Entries live in one reserved address range that is committed in steps, so
 * their addresses stay fixed and a handle needs only an index and a generation. Layers register
 * their block sizes first; allocating a handle then creates the blocks, lookups check the handle
 * before touching them, and releasing it frees them and links the entry into a free list.
 * Operations reached through the interface lock around their table access, while load and unload
 * do not and must run alone.
 */
#include "krx/resources/LayeredResourceTable.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "krx/services/Backtrace.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/services/SpinLock.h"

namespace {

// An index must fit the low 24 bits of a handle, which sets this limit. It is exactly 2048 commit
// steps of 8192, so the last step ends where the table does.
constexpr uint32_t layeredMaxEntries = 1u << 24;
constexpr uint32_t layeredCommitStep = 8192;
constexpr uint32_t layeredTypeCount = 256;
constexpr uint32_t layeredReportFrames = 32;
constexpr uint64_t layeredPageSize = 4096;

struct LayeredEntry {
    // Eight bits wide to fill the top byte of a handle; it must survive release, since it is what
    // tells an old handle from the entry's next one.
    uint8_t generation;
    uint8_t live; // a free entry never validates, whatever its generation
    uint32_t type;
    // One bit per layer the handle was allocated with. A set bit does not promise a block: the
    // layer's pointer may still be null.
    uint32_t layerMask;
    void* layerData[KRX_LAYER_COUNT]; // while free, [0] links the free list
    uint64_t lastAccess;
    uint32_t backtraceId;
};

struct LayeredTable {
    IKRXMemory* memory = nullptr;
    IKRXSpinLock* spinLock = nullptr;
    IKRXLogger* logger = nullptr;
    IKRXBacktrace* backtrace = nullptr;
    int32_t lock = 0;
    bool tracking = false;
    // Block sizes in units of 16 bytes, by layer and type; 0 means that the layer keeps no block
    // for that type.
    uint32_t units[KRX_LAYER_COUNT][layeredTypeCount] = {};
    // One bit per layer in 32 bits, so KRX_LAYER_COUNT must not go above 32.
    uint32_t registeredLayers = 0;
    LayeredEntry* entries = nullptr;
    // Counts committed entries, not live handles; it grows by 8192 at a time and bounds every
    // index taken from a handle.
    uint32_t entryCount = 0;
    // Entries below it have been handed out at least once; the committed ones above it are
    // taken in index order once the free list of released entries is empty, so a run that
    // makes few handles never touches (or walks) the rest of the committed pages.
    uint32_t usedCount = 1;
    LayeredEntry* freeHead = nullptr;
};

LayeredTable& layeredState()
{
    static LayeredTable state;
    return state;
}

// Holds the table's spin lock for one operation.
class LayeredTableLock {
public:
    // The destructor unlocks on each way out of a scope, so the early returns below need no unlock
    // of their own.
    LayeredTableLock() : t(layeredState()) { t.spinLock->lock(&t.lock); }
    ~LayeredTableLock() { t.spinLock->unlock(&t.lock); }
    LayeredTableLock(const LayeredTableLock&) = delete;
    LayeredTableLock& operator=(const LayeredTableLock&) = delete;

private:
    LayeredTable& t;
};

// Ticks of a steady clock, which does not go backwards; the values are good for comparing with
// each other, not as a time of day.
uint64_t layeredCounter()
{
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

uint64_t layeredPageAlignUp(uint64_t bytes)
{
    // Works because the page size is a power of two: 1 becomes 4096, 4096 stays, 4097 becomes
    // 8192.
    return (bytes + layeredPageSize - 1) & ~(layeredPageSize - 1);
}

// Commits the next 8192 entries; they come out in index order after the released ones (entry
// 0 of the first step stays out).
bool layeredCommitEntries(LayeredTable& t)
{
    if (!t.entries || t.entryCount >= layeredMaxEntries)
        return false;
    const uint64_t begin = uint64_t(t.entryCount) * sizeof(LayeredEntry);
    const uint64_t end = begin + uint64_t(layeredCommitStep) * sizeof(LayeredEntry);
    // A step is 8192 entries, a multiple of the page size for any entry size, so both ends already
    // fall on page bounds. The rounding starts to matter if the step or the page size changes.
    const uint64_t pageBegin = begin & ~(layeredPageSize - 1);
    if (!t.memory->pages->commit(reinterpret_cast<char*>(t.entries) + pageBegin, layeredPageAlignUp(end) - pageBegin))
        return false;
    // Raised only after the commit succeeded, as indices below entryCount are taken to be
    // readable.
    t.entryCount += layeredCommitStep;
    return true;
}

// The next free entry: the last released one, else the first never handed out, committing
// more entries when those run out; null when all 2^24 handles are in use or memory is short.
LayeredEntry* layeredTakeFreeEntry(LayeredTable& t)
{
    if (LayeredEntry* entry = t.freeHead) {
        t.freeHead = static_cast<LayeredEntry*>(entry->layerData[0]);
        // Clears the free-list link. Left in place, it would pass for layer 0 data whenever layer
        // 0 gets no block for the new handle.
        entry->layerData[0] = nullptr;
        return entry;
    }
    if (t.usedCount == t.entryCount && !layeredCommitEntries(t))
        return nullptr;
    LayeredEntry& entry = t.entries[t.usedCount++];
    // Only entries used for the first time are cleared here, which starts them at generation 0. A
    // released entry was cleaned on release and must keep its raised generation.
    std::memset(&entry, 0, sizeof entry);
    return &entry;
}

// Callers hold the lock. Handle 0x02000005 means index 5 with generation 2, and it passes only if
// entry 5 is live, has generation 2 and is of the type asked for.
LayeredEntry* layeredValidEntry(uint32_t handle, uint32_t type)
{
    LayeredTable& t = layeredState();
    const uint32_t index = handle & 0xFFFFFFu;
    if (index == 0 || index >= t.entryCount)
        return nullptr;
    LayeredEntry& entry = t.entries[index];
    return entry.live && entry.generation == handle >> 24 && entry.type == type ? &entry : nullptr;
}

uint32_t layeredHandleOf(const LayeredTable& t, const LayeredEntry& entry)
{
    // Index 0 is never handed out, so no live entry has the handle 0 and callers can use it for
    // failure.
    return uint32_t(entry.generation) << 24 | uint32_t(&entry - t.entries);
}

void layeredRegisterLayer(uint32_t layer, uint32_t paramCount, const KRXLayerParam* params)
{
    if (layer >= KRX_LAYER_COUNT)
        return;
    LayeredTable& t = layeredState();
    LayeredTableLock lock;
    // Registering a layer again replaces all its sizes: types missing from the new params fall
    // back to no block. Handles already allocated keep the blocks they have.
    std::memset(t.units[layer], 0, sizeof t.units[layer]);
    t.registeredLayers |= 1u << layer;
    for (uint32_t i = 0; i < paramCount; ++i) {
        // Rounds up to whole units: 1 to 16 bytes give 1, 17 give 2 and 0 gives 0. Types from 256
        // up have no slot and are left out.
        if (params[i].type < layeredTypeCount)
            t.units[layer][params[i].type] = (params[i].bytes + 15) / 16;
    }
}

void layeredUnregisterLayer(uint32_t layer)
{
    if (layer >= KRX_LAYER_COUNT)
        return;
    LayeredTable& t = layeredState();
    LayeredTableLock lock;
    std::memset(t.units[layer], 0, sizeof t.units[layer]);
    // Handles that still hold this layer keep their mask bit and their block until they are
    // released.
    t.registeredLayers &= ~(1u << layer);
}

uint32_t layeredAllocateHandle(uint32_t type, uint32_t wanted)
{
    LayeredTable& t = layeredState();
    LayeredTableLock lock;
    LayeredEntry* const taken = layeredTakeFreeEntry(t);
    if (!taken)
        return 0; // all 2^24 handles in use, or no memory
    LayeredEntry& entry = *taken;
    entry.live = 1;
    // Captured only when tracking is on and the service offers it; 0 means no backtrace, and the
    // report tests for that.
    entry.backtraceId = t.tracking && t.backtrace->captureBacktrace ? t.backtrace->captureBacktrace() : 0;
    entry.lastAccess = layeredCounter();
    entry.type = type;
    // Layers not registered are dropped without an error: wanted 0b111 with 0b101 registered gives
    // 0b101.
    entry.layerMask = wanted & t.registeredLayers;
    const KRXAllocator* heap = t.memory->heap;
    for (uint32_t layer = 0; layer < KRX_LAYER_COUNT; ++layer) {
        // A type beyond the table is still given a handle, but with no blocks.
        const uint32_t units = type < layeredTypeCount ? t.units[layer][type] : 0;
        if (!(entry.layerMask >> layer & 1u) || units == 0)
            continue;
        void* data = heap->allocate(heap->userData, 16ull * units, 16);
        if (data)
            std::memset(data, 0, 16ull * units);
        // If the allocation failed, the null is stored and the handle is still returned, so
        // layeredGetLayerData can give null for a layer that layeredIsHandleValid accepts.
        entry.layerData[layer] = data;
    }
    return layeredHandleOf(t, entry);
}

bool layeredIsHandleValid(uint32_t handle, uint32_t type, uint32_t layer)
{
    LayeredTableLock lock;
    const LayeredEntry* entry = layeredValidEntry(handle, type);
    return entry && layer < KRX_LAYER_COUNT && (entry->layerMask >> layer & 1u);
}

void* layeredGetLayerData(uint32_t handle, uint32_t type, uint32_t layer)
{
    LayeredTableLock lock;
    LayeredEntry* entry = layeredValidEntry(handle, type);
    if (!entry || layer >= KRX_LAYER_COUNT || !(entry->layerMask >> layer & 1u))
        return nullptr;
    // Fetching layer data counts as an access; checking a handle, reading its mask or walking the
    // entries does not.
    entry->lastAccess = layeredCounter();
    // The pointer is used after the lock is gone; the block behind it lasts until the handle is
    // released or the module unloads.
    return entry->layerData[layer];
}

// Calls `visit(entry)` for every entry of `type` holding `layer`, under the lock.
template <typename Visit>
void layeredForEachEntry(uint32_t type, uint32_t layer, Visit visit)
{
    if (layer >= KRX_LAYER_COUNT)
        return;
    LayeredTable& t = layeredState();
    LayeredTableLock lock;
    for (uint32_t i = 1; i < t.usedCount; ++i) {
        LayeredEntry& entry = t.entries[i];
        // Needs no test of live, because release clears the mask. The visitor runs with the lock
        // held, so it must not call back into the table.
        if (entry.type == type && (entry.layerMask >> layer & 1u))
            visit(entry);
    }
}

void layeredForEachLayerData(uint32_t type, uint32_t layer, KRXLayerDataVisitor visitor, void* userData)
{
    layeredForEachEntry(type, layer, [&](LayeredEntry& entry) { visitor(entry.layerData[layer], userData); });
}

void layeredForEachHandle(uint32_t type, uint32_t layer, KRXLayerHandleVisitor visitor, void* context)
{
    const LayeredTable& t = layeredState();
    layeredForEachEntry(type, layer,
                 [&](LayeredEntry& entry) { visitor(layeredHandleOf(t, entry), entry.layerData[layer], context); });
}

void layeredReleaseHandle(uint32_t handle)
{
    LayeredTable& t = layeredState();
    LayeredTableLock lock;
    const uint32_t index = handle & 0xFFFFFFu;
    if (index == 0 || index >= t.entryCount)
        return;
    LayeredEntry& entry = t.entries[index];
    // A second release of the same handle ends here, which keeps an entry from being linked into
    // the free list twice.
    if (!entry.live || entry.generation != handle >> 24)
        return;
    const KRXAllocator* heap = t.memory->heap;
    for (uint32_t layer = 0; layer < KRX_LAYER_COUNT; ++layer) {
        // The blocks have to be freed before the pointers are cleared below.
        if ((entry.layerMask >> layer & 1u) && entry.layerData[layer])
            heap->release(heap->userData, entry.layerData[layer]);
    }
    entry.type = 0;
    entry.layerMask = 0;
    std::memset(entry.layerData, 0, sizeof entry.layerData);
    entry.backtraceId = 0;
    entry.live = 0;
    // Makes the old handle stale: after 0x00000005 is released, the next handle for that entry is
    // 0x01000005.
    ++entry.generation;
    // Written after layerData is cleared, since the link uses its first slot. The entry released
    // last is the first to be reused.
    entry.layerData[0] = t.freeHead;
    t.freeHead = &entry;
}

uint64_t layeredGetLastAccessTime(uint32_t handle, uint32_t type)
{
    LayeredTableLock lock;
    const LayeredEntry* entry = layeredValidEntry(handle, type);
    // All bits set stands for an invalid handle, so callers must test for it before comparing
    // times.
    return entry ? entry->lastAccess : ~0ull;
}

void layeredReportBacktrace(LayeredTable& t, uint32_t id)
{
    if (!t.backtrace->getFrames)
        return;
    const KRXAllocator* heap = t.memory->heap;
    auto* frames = static_cast<KRXBacktraceFrame*>(
        heap->allocate(heap->userData, sizeof(KRXBacktraceFrame) * layeredReportFrames, 16));
    if (!frames)
        return;
    // Goes in as the room in the array and is then used as the number of frames to print.
    uint32_t count = layeredReportFrames;
    t.backtrace->getFrames(id, &count, frames);
    for (uint32_t i = 0; i < count; ++i) {
        const KRXBacktraceFrame& frame = frames[i];
        // Without a file name, the module and the offset in the function are printed instead of
        // file and line.
        if (frame.file[0]) {
            t.logger->log(KRX_LOG_WARNING, "IKRXLayeredResourceTable", "\t%s(%d): %s", frame.file, int(frame.line),
                          frame.function);
        } else {
            t.logger->log(KRX_LOG_WARNING, "IKRXLayeredResourceTable", "\t%s: %s+%u", frame.module, frame.function,
                          unsigned(frame.offset));
        }
    }
    heap->release(heap->userData, frames);
}

// The name a report gives a resource type; the empty text for unknown types.
const char* layeredResourceTypeName(uint32_t type)
{
    static constexpr const char* names[] = {
        "KRXLayeredResourceType_Buffer",
        "KRXLayeredResourceType_Texture",
        "KRXLayeredResourceType_Sampler",
        "KRXLayeredResourceType_Pipeline",
        "KRXLayeredResourceType_ResourceListLayout",
        "KRXLayeredResourceType_ResourceList",
        "KRXLayeredResourceType_InputAssembly",
        "KRXLayeredResourceType_Semaphore",
        "KRXLayeredResourceType_AccelerationStructure",
        "KRXLayeredResourceType_ShaderBindingTable",
    };
    return type < std::size(names) ? names[type] : "";
}

// Only reports: nothing is released, and the result is 1 on every path.
int32_t layeredReportUnreleased(uint32_t layer)
{
    LayeredTable& t = layeredState();
    if (layer >= KRX_LAYER_COUNT || !t.logger->log)
        return 1;
    LayeredTableLock lock;
    for (uint32_t i = 1; i < t.usedCount; ++i) {
        LayeredEntry& entry = t.entries[i];
        // Free entries have an empty mask and are skipped here as well.
        if (!(entry.layerMask >> layer & 1u))
            continue;
        t.logger->log(KRX_LOG_WARNING, "IKRXLayeredResourceTable", "Unreleased resource %s (handle %d)",
                      layeredResourceTypeName(entry.type), int(layeredHandleOf(t, entry)));
        if (entry.backtraceId) {
            t.logger->log(KRX_LOG_WARNING, "IKRXLayeredResourceTable", "Allocation backtrace:");
            layeredReportBacktrace(t, entry.backtraceId);
        }
    }
    return 1;
}

uint32_t layeredGetLayerMask(uint32_t handle, uint32_t type)
{
    LayeredTable& t = layeredState();
    LayeredTableLock lock;
    if (const LayeredEntry* entry = layeredValidEntry(handle, type))
        return entry->layerMask;
    // An invalid handle is logged, unlike in the other lookups, because the returned 0 is also a
    // possible mask of a valid handle.
    if (t.logger->log)
        t.logger->log(KRX_LOG_ERROR, "IKRXLayeredResourceTable", "Invalid handle");
    return 0;
}

const IKRXLayeredResourceTable layeredTableOps = {
    layeredRegisterLayer, layeredUnregisterLayer, layeredAllocateHandle,   layeredIsHandleValid,      layeredGetLayerData, layeredForEachLayerData,
    layeredReleaseHandle, layeredGetLastAccessTime, layeredReportUnreleased, layeredGetLayerMask, layeredForEachHandle,
};

void layeredLoad(const IKRXComponentManager* manager)
{
    LayeredTable& t = layeredState();
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &t.memory);
    krxRequest(manager, "IKRXSpinLock", sizeof(IKRXSpinLock), &t.spinLock);
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &t.logger);
    krxRequest(manager, "IKRXBacktrace", sizeof(IKRXBacktrace), &t.backtrace);
    // Read once at load. Only the presence of the variable counts, not its value.
    t.tracking = std::getenv("KRX_TRACK_RESOURCES") != nullptr;
    std::memset(t.units, 0, sizeof t.units);
    t.registeredLayers = 0;
    // Reserves address space for all 2^24 entries at once, so the table can grow without moving
    // and entry pointers stay good.
    t.entries = static_cast<LayeredEntry*>(t.memory->pages->reserve(layeredPageAlignUp(uint64_t(layeredMaxEntries) * sizeof(LayeredEntry))));
    t.entryCount = 0;
    // Starts at 1 to keep entry 0 out of use.
    t.usedCount = 1;
    t.freeHead = nullptr;
    layeredCommitEntries(t);
    // The lock has to be ready before the interface is registered, as others can call in from then
    // on.
    t.spinLock->init(&t.lock);
    manager->registerInterface("IKRXLayeredResourceTable", sizeof(IKRXLayeredResourceTable), &layeredTableOps);
}

void layeredUnload(const IKRXComponentManager* manager)
{
    LayeredTable& t = layeredState();
    // Comes first, so the table can no longer be looked up while it is taken apart.
    manager->unregisterInterface("IKRXLayeredResourceTable", sizeof(IKRXLayeredResourceTable));
    if (t.entries) {
        // Handles still live give their layer data back; the entries go with the pages.
        const KRXAllocator* heap = t.memory->heap;
        // Stops at usedCount, because the entries above it hold no blocks and need not be read.
        for (uint32_t i = 1; i < t.usedCount; ++i) {
            const LayeredEntry& entry = t.entries[i];
            for (uint32_t layer = 0; entry.live && layer < KRX_LAYER_COUNT; ++layer) {
                if ((entry.layerMask >> layer & 1u) && entry.layerData[layer])
                    heap->release(heap->userData, entry.layerData[layer]);
            }
        }
        // The walk above reads the entries, so their pages can go only after it.
        t.memory->pages->release(t.entries);
    }
    t.entries = nullptr;
    t.freeHead = nullptr;
    t.entryCount = 0;
    t.usedCount = 1;
}

} // namespace


namespace Zelk::KRX {

uint32_t layeredResourceEntryCount()
{
    // The number of committed entries, with free ones and entry 0 included: 8192 after the first
    // step, however few handles exist.
    return layeredState().entryCount;
}

} // namespace Zelk::KRX

void krxLayeredResourceTableModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0)
        layeredLoad(manager);
    else if (phase == 1)
        layeredUnload(manager);
}

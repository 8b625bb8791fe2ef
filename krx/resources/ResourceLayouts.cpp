// The renderer's resource-layout cache: lists of 64-bit parameter words identified by their
// hash, numbered from 1 in creation order (0 is "none") and kept until the renderer unloads.
#include <cstring>

#include "krx/services/Hasher.h"
#include "krx/renderer/RendererState.h"
#include "krx/services/SpinLock.h"
#include "krx/services/StretchyArray.h"

namespace {

// Interns lists of 64-bit words: equal lists yield the same small index, and the index leads back
// to the words. A growable array holds the stored blocks by index, while an open-addressing hash
// table maps each list's 64-bit hash to its index. Set-up has to run first, since it fetches the
// lock, hasher and heap that the other functions use. Creation and lookup then share one spin
// lock, and tear-down frees everything and resets the state.
constexpr uint64_t layoutEmptyKey = ~0ull;
constexpr uint32_t layoutInitialCapacity = 128;

// A stored layout is one heap block: its word count, then the words.
using ResourceLayoutWords = uint64_t;

struct ResourceLayoutCache {
    IKRXSpinLock* spinLock = nullptr;
    IKRXHasher* hasher = nullptr;
    IKRXMemory* memory = nullptr;
    int32_t lock = 0;
    // Grows in step with the table: the value stored under a hash is a position in this array.
    ResourceLayoutWords** layouts = nullptr; // stretchy; entry 0 is null
    uint64_t* keys = nullptr;
    uint32_t* values = nullptr;
    // Zero or a power of two (128 or 8, then doubled), because probing wraps with a mask of
    // capacity - 1.
    uint32_t capacity = 0;
    uint32_t count = 0;
};

ResourceLayoutCache& layoutCache()
{
    static ResourceLayoutCache state;
    return state;
}

const KRXAllocator* layoutHeap()
{
    return layoutCache().memory->heap;
}

void layoutTableFree(ResourceLayoutCache& c)
{
    if (c.keys)
        layoutHeap()->release(layoutHeap()->userData, c.keys);
    if (c.values)
        layoutHeap()->release(layoutHeap()->userData, c.values);
    c.keys = nullptr;
    c.values = nullptr;
    c.capacity = 0;
    c.count = 0;
}

bool layoutTableAllocate(ResourceLayoutCache& c, uint32_t capacity)
{
    auto* keys = static_cast<uint64_t*>(layoutHeap()->allocate(layoutHeap()->userData, 8ull * capacity, 16));
    auto* values = static_cast<uint32_t*>(layoutHeap()->allocate(layoutHeap()->userData, 4ull * capacity, 16));
    // Either both arrays are installed or neither; on failure the cache's fields stay untouched.
    if (!keys || !values) {
        if (keys)
            layoutHeap()->release(layoutHeap()->userData, keys);
        if (values)
            layoutHeap()->release(layoutHeap()->userData, values);
        return false;
    }
    // Only keys need initialising, as a value is read only after its key has matched.
    for (uint32_t i = 0; i < capacity; ++i)
        keys[i] = layoutEmptyKey;
    c.keys = keys;
    c.values = values;
    c.capacity = capacity;
    c.count = 0;
    return true;
}

// The cell holding `key`, or the empty cell where it belongs.
uint32_t layoutTableProbe(const ResourceLayoutCache& c, uint64_t key)
{
    // Linear probing from the low bits of the hash. With capacity 8, key 15 starts at cell 7 and,
    // if that is taken, wraps to cell 0. The loop relies on at least one empty cell to end a
    // search for an absent key.
    uint32_t cell = uint32_t(key) & (c.capacity - 1);
    while (c.keys[cell] != key && c.keys[cell] != layoutEmptyKey)
        cell = (cell + 1) & (c.capacity - 1);
    return cell;
}

bool layoutTableGrow(ResourceLayoutCache& c)
{
    uint64_t* oldKeys = c.keys;
    uint32_t* oldValues = c.values;
    const uint32_t oldCapacity = c.capacity;
    // Saved because a successful allocation resets the count to 0.
    const uint32_t oldCount = c.count;
    if (!layoutTableAllocate(c, oldCapacity * 2))
        return false; // the table is left as it was
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (oldKeys[i] == layoutEmptyKey)
            continue;
        // Cells depend on the capacity mask, so each key is probed again rather than copied to its
        // old position.
        const uint32_t cell = layoutTableProbe(c, oldKeys[i]);
        c.keys[cell] = oldKeys[i];
        c.values[cell] = oldValues[i];
    }
    c.count = oldCount;
    layoutHeap()->release(layoutHeap()->userData, oldKeys);
    layoutHeap()->release(layoutHeap()->userData, oldValues);
    return true;
}

} // namespace


namespace Zelk::KRX {

void resourceLayoutsSetUp(const IKRXComponentManager* manager)
{
    ResourceLayoutCache& c = layoutCache();
    krxRequest(manager, "IKRXSpinLock", sizeof(IKRXSpinLock), &c.spinLock);
    krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &c.hasher);
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &c.memory);
    c.spinLock->init(&c.lock);
    // The null entry takes position 0, so the first real layout gets index 1.
    ResourceLayoutWords* none = nullptr;
    c.layouts = static_cast<ResourceLayoutWords**>(stretchyAppend(layoutHeap(), nullptr, sizeof none, &none));
    layoutTableAllocate(c, layoutInitialCapacity);
}

void resourceLayoutsTearDown()
{
    ResourceLayoutCache& c = layoutCache();
    // Without a set-up, or after an earlier tear-down, there is no heap to release to.
    if (!c.memory)
        return;
    for (uint32_t i = 0; i < stretchyCount(c.layouts); ++i) {
        // Null entries are position 0 and any layout created with no parameters.
        if (c.layouts[i])
            layoutHeap()->release(layoutHeap()->userData, c.layouts[i]);
    }
    stretchyFree(layoutHeap(), c.layouts, sizeof(ResourceLayoutWords*));
    layoutTableFree(c);
    c = {};
}

uint32_t getOrCreateResourceLayout(const KRXResourceLayoutDesc* desc)
{
    ResourceLayoutCache& c = layoutCache();
    const uint64_t bytes = 8ull * desc->paramCount;
    // Hashing reads only the caller's words, so it is done before taking the lock.
    const uint64_t key = c.hasher->hash64(desc->params, bytes);
    c.spinLock->lock(&c.lock);
    // Covers a table that could not be allocated at set-up, by trying again with 8 cells.
    if (c.capacity == 0 && !layoutTableAllocate(c, 8)) {
        c.spinLock->unlock(&c.lock);
        return 0;
    }
    // Search and insertion happen under one hold of the lock, so two threads asking for the same
    // new list get one index.
    uint32_t cell = layoutTableProbe(c, key);
    if (c.keys[cell] == key) {
        const uint32_t index = c.values[cell];
        c.spinLock->unlock(&c.lock);
        return index;
    }
    ResourceLayoutWords* stored = nullptr;
    // An empty list stores no block but still receives its own non-zero index.
    if (desc->paramCount) {
        stored = static_cast<ResourceLayoutWords*>(layoutHeap()->allocate(layoutHeap()->userData, 8 + bytes, 16));
        if (!stored) {
            c.spinLock->unlock(&c.lock);
            return 0;
        }
        // Three parameters take 32 bytes: the count 3, then the three words.
        stored[0] = desc->paramCount;
        std::memcpy(stored + 1, desc->params, bytes);
    }
    const uint32_t index = stretchyCount(c.layouts);
    void* grown = stretchyAppend(layoutHeap(), c.layouts, sizeof stored, &stored);
    // The table has not been changed yet, so dropping the block undoes the attempt.
    if (!grown) {
        if (stored)
            layoutHeap()->release(layoutHeap()->userData, stored);
        c.spinLock->unlock(&c.lock);
        return 0;
    }
    c.layouts = static_cast<ResourceLayoutWords**>(grown);
    // Grows at seven tenths full: with 128 cells the limit is 89, so the 90th insertion doubles
    // the table first. Growing moves the cells, hence the second probe; if it fails, the earlier
    // cell is still valid.
    if (c.count >= uint64_t(c.capacity) * 7 / 10 && layoutTableGrow(c))
        cell = layoutTableProbe(c, key);
    c.keys[cell] = key;
    c.values[cell] = index;
    ++c.count;
    c.spinLock->unlock(&c.lock);
    return index;
}

void getResourceLayout(uint32_t index, uint32_t* paramCount, const uint64_t** params)
{
    *paramCount = 0;
    *params = nullptr;
    if (index == 0)
        return;
    ResourceLayoutCache& c = layoutCache();
    c.spinLock->lock(&c.lock);
    // An unknown index and an empty layout both report zero parameters and a null pointer. The
    // pointer handed out stays valid after unlocking, until tear-down, because growing the array
    // moves only block pointers, not the blocks.
    if (index < stretchyCount(c.layouts) && c.layouts[index]) {
        *paramCount = uint32_t(c.layouts[index][0]);
        *params = c.layouts[index] + 1;
    }
    c.spinLock->unlock(&c.lock);
}

} // namespace Zelk::KRX

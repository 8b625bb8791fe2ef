// The render graph's resource pool: free lists of device resources keyed by description hash,
// histories of versions keyed by the caller's key, ageing at the end of every execution.
#include <algorithm>
#include <new>

#include "krx/frames/RenderGraphRecords.h"

namespace Zelk::KRX {

namespace {

using ResourceDestroy = KRXResourceContextOps::Destroy;

// Looks the destroy function up by its index in the context's operation table and calls it with
// the state pointer stored in that same table. Textures and buffers share this path, so the entry
// at `slot` must have the signature of ResourceDestroy: the cast checks nothing.
void destroyResource(KRXResourceContext* context, uint32_t slot, uint32_t handle)
{
    // Handle 0 stands for "no resource" throughout the pool. Version slots that were never filled
    // can therefore be passed in without a test at the call site.
    if (!context || !handle)
        return;
    auto* state = static_cast<KRXResourceContextState*>(context->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    reinterpret_cast<ResourceDestroy>(context->operations[slot])(state, handle);
}

// Both constants index the context's operation table and must stay in step with its layout. A
// wrong number would call another operation through the cast in destroyResource.
constexpr uint32_t destroyTextureSlot = 10;
constexpr uint32_t destroyBufferSlot = 7;

// Pops the last entry of the hash's free list (removing the list when it empties); 0 without one.
uint32_t poolPop(std::unordered_map<uint64_t, KRXFreeList>& lists, uint64_t hash)
{
    auto found = lists.find(hash);
    if (found == lists.end())
        return 0;
    // back() needs a non-empty list. That holds because poolAdd creates a list together with its
    // first entry, while this function and ageFreeLists erase a list as soon as it empties.
    const uint32_t resource = found->second.entries.back().resource;
    found->second.entries.pop_back();
    if (found->second.entries.empty())
        lists.erase(found);
    return resource;
}

template <typename Version>
KRXHistory<Version>& historyFor(std::unordered_map<uint64_t, KRXHistory<Version>>& histories, uint64_t key,
                                uint32_t versions)
{
    // The version count matters only when the key is new; a later call with another count gets the
    // history at its first size. At least one slot is made, even for a count of 0, so back() and
    // front() are valid in the acquire functions.
    auto [it, made] = histories.try_emplace(key);
    if (made)
        it->second.versions.resize(std::max(versions, 1u));
    return it->second;
}

void ageFreeLists(std::unordered_map<uint64_t, KRXFreeList>& lists, KRXResourceContext* context, uint32_t slot)
{
    // The loop header has no increment because erase already returns the next iterator; advancing
    // an erased one would be undefined.
    for (auto it = lists.begin(); it != lists.end();) {
        auto& entries = it->second.entries;
        // Expired handles are destroyed in a pass of their own, before remove_if shifts the
        // entries and leaves the tail unspecified. The test is for exactly 0, so an age must reach
        // 0 by single steps and be seen there.
        for (const KRXPooledResource& entry : entries) {
            if (entry.age == 0)
                destroyResource(context, slot, entry.resource);
        }
        entries.erase(std::remove_if(entries.begin(), entries.end(), [](const KRXPooledResource& e) { return e.age == 0; }),
                      entries.end());
        it = entries.empty() ? lists.erase(it) : std::next(it);
    }
}

} // namespace

// Builds the pool by placement new in memory from the heap service, which must be set beforehand,
// and returns null when the allocation fails. The pool's resourceContext is left null here,
// although ageResourcePool destroys through that field.
KRXResourcePool* createResourcePool(int32_t lifetime)
{
    const KRXAllocator* heap = renderGraphServices().memory->heap;
    void* memory = heap->allocate(heap->userData, sizeof(KRXResourcePool), alignof(KRXResourcePool));
    if (!memory)
        return nullptr;
    auto* pool = new (memory) KRXResourcePool;
    // A lifetime below 1 would let ages pass 0 without ever expiring.
    pool->lifetime = std::max(lifetime, 1);
    return pool;
}

// Destroys what the free lists and histories own, whatever its age, and accepts a null pool. The
// device context is the argument, not the one stored in the pool.
void destroyResourcePool(KRXResourcePool* pool, KRXResourceContext* context)
{
    if (!pool)
        return;
    for (auto& [hash, list] : pool->textures)
        for (const KRXPooledResource& entry : list.entries)
            destroyResource(context, destroyTextureSlot, entry.resource);
    for (auto& [hash, list] : pool->buffers)
        for (const KRXPooledResource& entry : list.entries)
            destroyResource(context, destroyBufferSlot, entry.resource);
    for (auto& [key, history] : pool->textureHistories)
        for (KRXTextureVersion& version : history.versions) {
            // The map's arrays are raw heap pointers without a destructor, so they must be freed
            // before the history disappears.
            freeStateMap(version.map);
            destroyResource(context, destroyTextureSlot, version.texture);
        }
    for (auto& [key, history] : pool->bufferHistories)
        for (const KRXBufferVersion& version : history.versions)
            destroyResource(context, destroyBufferSlot, version.buffer);
    const KRXAllocator* heap = renderGraphServices().memory->heap;
    // Memory obtained through placement new needs the explicit destructor call first, which frees
    // the containers; the heap then takes back the raw block.
    pool->~KRXResourcePool();
    heap->release(heap->userData, pool);
}

// Lends a resource without removing it: entries before `handedOut` are already lent in this
// execution, those after it are free. With three entries and `handedOut` 1, the call returns
// entries[1] and leaves 2; once it reaches 3 the answer is 0. The pool keeps ownership, and
// ageResourcePool makes all entries available again.
uint32_t poolTake(std::unordered_map<uint64_t, KRXFreeList>& lists, uint64_t hash, int32_t lifetime)
{
    auto found = lists.find(hash);
    if (found == lists.end() || found->second.handedOut >= found->second.entries.size())
        return 0;
    KRXPooledResource& entry = found->second.entries[found->second.handedOut++];
    // Being lent resets the remaining life. With a lifetime of 3, ageing leaves 2 after this
    // execution, 1 after an idle one and 0 after a second idle one, which destroys the resource.
    entry.age = lifetime;
    return entry.resource;
}

void poolAdd(std::unordered_map<uint64_t, KRXFreeList>& lists, uint64_t hash, uint32_t resource, int32_t age)
{
    lists[hash].entries.push_back({resource, age});
}

// Recycles the oldest slot of the history as the new version 0. The returned pointer refers to a
// slot, not to a fixed version: the next acquire with the same key puts a newer version there, and
// it dangles once the history expires. Its texture is 0 when the oldest slot was empty or the pool
// had no match.
KRXTextureVersion* acquireTextureVersion(KRXResourcePool& pool, uint64_t key, uint32_t versions,
                                         const KRXTextureDesc& desc)
{
    KRXHistory<KRXTextureVersion>& history = historyFor(pool.textureHistories, key, versions);
    history.age = pool.lifetime; // every use renews a history, its first one included
    const uint64_t hash = hashTextureDesc(desc);
    KRXTextureVersion& last = history.versions.back();
    KRXTextureVersion next{};
    next.hash = hash;
    // An equal hash is the whole test for reuse. The texture then keeps its recorded states, which
    // still describe it.
    if (last.texture && last.hash == hash) {
        next.texture = last.texture;
        next.map = last.map;
        // The arrays now belong to `next`; clearing the old slot leaves them a single owner.
        last.map = {};
    } else {
        // The states described the outdated texture, so the new version starts with an empty map.
        freeStateMap(last.map);
        if (last.texture) {
            next.texture = poolPop(pool.textures, hash);
            // Transients of this execution may take the outdated texture; otherwise it expires.
            poolAdd(pool.textures, last.hash, last.texture, 1);
        }
    }
    // Rotating through reverse iterators moves each version one place back: [A, B, C] becomes [C,
    // A, B], and writing `next` to the front gives [next, A, B]. From here on `last` refers to B,
    // so it must not be used as the oldest version any more.
    std::rotate(history.versions.rbegin(), history.versions.rbegin() + 1, history.versions.rend());
    history.versions.front() = next;
    return &history.versions.front();
}

KRXBufferVersion* acquireBufferVersion(KRXResourcePool& pool, uint64_t key, uint32_t versions,
                                       const KRXBufferDesc& desc)
{
    KRXHistory<KRXBufferVersion>& history = historyFor(pool.bufferHistories, key, versions);
    history.age = pool.lifetime;
    const uint64_t hash = hashBufferDesc(desc);
    KRXBufferVersion& last = history.versions.back();
    // A buffer that is new to this history starts in the undefined state; the matching case below
    // replaces the whole record and so keeps the known state.
    KRXBufferVersion next{0, hash, KRX_GRAPH_STATE_UNDEFINED};
    if (last.buffer && last.hash == hash) {
        next = last;
    } else if (last.buffer) {
        next.buffer = poolPop(pool.buffers, hash);
        poolAdd(pool.buffers, last.hash, last.buffer, 1);
    }
    std::rotate(history.versions.rbegin(), history.versions.rbegin() + 1, history.versions.rend());
    history.versions.front() = next;
    return &history.versions.front();
}

// A version of an existing history, renewing the history's age; null when there is none.
template <typename Version>
Version* findVersion(std::unordered_map<uint64_t, KRXHistory<Version>>& histories, uint64_t key, uint32_t version,
                     int32_t lifetime)
{
    // A lookup by find never creates a history, unlike acquiring one.
    auto found = histories.find(key);
    if (found == histories.end() || version >= found->second.versions.size())
        return nullptr;
    found->second.age = lifetime;
    return &found->second.versions[version];
}

// A non-null result may still hold texture 0, because a history has all its slots from the start
// and fills one per acquire.
KRXTextureVersion* textureVersion(KRXResourcePool& pool, uint64_t key, uint32_t version)
{
    return findVersion(pool.textureHistories, key, version, pool.lifetime);
}

KRXBufferVersion* bufferVersion(KRXResourcePool& pool, uint64_t key, uint32_t version)
{
    return findVersion(pool.bufferHistories, key, version, pool.lifetime);
}

// Ends one execution: ages drop first, and whatever reaches 0 is destroyed afterwards. Ages count
// calls of this function, so calling it twice for one execution would halve the lifetimes.
void ageResourcePool(KRXResourcePool& pool)
{
    for (auto* lists : {&pool.textures, &pool.buffers})
        for (auto& [hash, list] : *lists) {
            for (KRXPooledResource& entry : list.entries)
                --entry.age;
            // Nothing is lent any more, so the next execution takes entries from the front again.
            list.handedOut = 0;
        }
    for (auto& [key, history] : pool.textureHistories)
        --history.age;
    for (auto& [key, history] : pool.bufferHistories)
        --history.age;
    ageFreeLists(pool.textures, pool.resourceContext, destroyTextureSlot);
    ageFreeLists(pool.buffers, pool.resourceContext, destroyBufferSlot);
    for (auto it = pool.textureHistories.begin(); it != pool.textureHistories.end();) {
        // A history expires as a whole. Its versions are destroyed directly instead of passing
        // through the free lists.
        if (it->second.age != 0) {
            ++it;
            continue;
        }
        for (KRXTextureVersion& version : it->second.versions) {
            freeStateMap(version.map);
            destroyResource(pool.resourceContext, destroyTextureSlot, version.texture);
        }
        it = pool.textureHistories.erase(it);
    }
    for (auto it = pool.bufferHistories.begin(); it != pool.bufferHistories.end();) {
        if (it->second.age != 0) {
            ++it;
            continue;
        }
        for (const KRXBufferVersion& version : it->second.versions)
            destroyResource(pool.resourceContext, destroyBufferSlot, version.buffer);
        it = pool.bufferHistories.erase(it);
    }
}

} // namespace Zelk::KRX

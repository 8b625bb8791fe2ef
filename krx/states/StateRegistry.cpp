/*
 * Keeps a heap copy of a render state list under each 64-bit key and hands out pointers to those
 * copies. The table functions share the map, the replaced lists and the bound heap, so
 * bindStateRegistry has to run before the first registration. releaseAllStates ends the life of
 * the pointers getState gave out.
 */
#include "krx/states/StateRegistry.h"

#include <unordered_map>
#include <vector>

#include "krx/states/RenderStateBlock.h"
#include "krx/services/StretchyArray.h"

namespace Zelk::KRX {

namespace {

struct RegistryEntry {
    uint32_t count;
    KRXRenderState* states; // a growable array of capacity `count`
};

IKRXMemory* registryMemory = nullptr;
uint64_t emptyBlockKey = 0;
std::unordered_map<uint64_t, RegistryEntry> registryEntries;
// Lists replaced by a second registration of their key: a caller may still hold them, so they
// stay until the registry is emptied.
std::vector<KRXRenderState*> replacedLists;

void freeList(KRXRenderState* states)
{
    stretchyFree(registryMemory->heap, states, sizeof(KRXRenderState));
}

void registerStates(uint64_t key, uint32_t count, const KRXRenderState* states)
{
    auto* copy = static_cast<KRXRenderState*>(stretchyReserve(registryMemory->heap, nullptr, sizeof(KRXRenderState), count));
    if (!copy)
        return; // the registry stays as it was
    for (uint32_t i = 0; i < count; ++i)
        copy[i] = states[i];
    // stretchyReserve makes room but leaves the element count alone, so it is set here.
    stretchyHeader(copy)->count = count;
    // try_emplace leaves a known key's entry untouched, so the old list can still be saved before
    // it is overwritten. After three registrations of one key, two lists are in replacedLists and
    // the third is in the map.
    const auto [it, added] = registryEntries.try_emplace(key, RegistryEntry{count, copy});
    if (!added) {
        replacedLists.push_back(it->second.states);
        it->second = {count, copy};
    }
}

uint32_t hasState(uint64_t key)
{
    return registryEntries.count(key) ? 1 : 0;
}

void getState(uint64_t key, uint32_t* count, const KRXRenderState** states)
{
    *count = 0;
    *states = nullptr;
    const auto it = registryEntries.find(key);
    if (it == registryEntries.end())
        return;
    *count = it->second.count;
    *states = it->second.states;
}

const IKRXStateRegistry registryTable = {registerStates, hasState, getState};

} // namespace

const IKRXStateRegistry& stateRegistryTable()
{
    return registryTable;
}

void bindStateRegistry(IKRXMemory* memory, IKRXHasher* hasher)
{
    registryMemory = memory;
    const KRXRenderStateBlock empty{};
    emptyBlockKey = empty.key(hasher);
}

uint64_t defaultStateKey()
{
    return emptyBlockKey;
}

void releaseAllStates()
{
    // A list is in the map or in replacedLists, not in both, so none is freed twice.
    for (auto& [key, entry] : registryEntries)
        freeList(entry.states);
    for (KRXRenderState* states : replacedLists)
        freeList(states);
    registryEntries.clear();
    replacedLists.clear();
}

} // namespace Zelk::KRX

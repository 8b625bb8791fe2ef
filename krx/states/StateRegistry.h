#pragma once
// "IKRXStateRegistry": the decoded render states of every state key seen, process-wide, so
// that the pipeline built for a key can read its states back. Entries live until the registry
// is emptied at pre-unload.
#include <cstdint>

#include "krx/services/Hasher.h"
#include "krx/services/Memory.h"
#include "krx/states/RenderState.h"

struct IKRXStateRegistry {
    // Copies the states under `key`, replacing an entry already stored there.
    void (*registerStates)(uint64_t key, uint32_t count, const KRXRenderState* states);
    uint32_t (*hasState)(uint64_t key);
    // Count 0 and null for a key never registered.
    void (*getState)(uint64_t key, uint32_t* count, const KRXRenderState** states);
};
static_assert(sizeof(IKRXStateRegistry) == 24);

namespace Zelk::KRX {

// The registry's table; it allocates from `memory`'s heap once bound.
const IKRXStateRegistry& stateRegistryTable();
// Binds the tables the registry uses and computes the default state key.
void bindStateRegistry(IKRXMemory* memory, IKRXHasher* hasher);
// The key of the empty state block.
uint64_t defaultStateKey();
// Gives every list back to the heap and empties the registry (pre-unload).
void releaseAllStates();

} // namespace Zelk::KRX

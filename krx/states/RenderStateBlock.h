#pragma once
// The packed form of a set of render states: 160 bytes holding a mask of the uids set and
// each state's value in its own bit field, byte, word or float. Free bits stay zero, so the
// hash of the bytes (the state key) names the set of states.
#include <cstdint>

#include "krx/services/Hasher.h"
#include "krx/states/RenderState.h"

struct KRXRenderStateBlock {
    uint8_t bytes[160];

    // Stores one state; true when the uid was not set before or its value differs. A uid
    // above 119 changes nothing.
    bool set(KRXRenderState state);
    // The states set, in the order 0, 1, 2, 119, 3, 4, ... 118; `out` has room for 120.
    uint32_t decode(KRXRenderState* out) const;
    // The state key: the 64-bit hash of the 160 bytes.
    uint64_t key(const IKRXHasher* hasher) const { return hasher->hash64(bytes, sizeof bytes); }
};
static_assert(sizeof(KRXRenderStateBlock) == 160);

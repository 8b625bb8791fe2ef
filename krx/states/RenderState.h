#pragma once
// One render state as the engine applies it: the state's uid (0 to 119) and its 32-bit value
// (an enumeration number, a flag 0 or 1, an unsigned integer or a float's bit pattern). The
// same 8-byte record serves effect descriptions, state contexts, the registry and back ends.
#include <cstdint>

struct KRXRenderState {
    uint32_t uid;
    uint32_t value;
};
static_assert(sizeof(KRXRenderState) == 8);

constexpr uint32_t KRX_RENDER_STATE_COUNT = 120;

#pragma once
// "IKRXHasher": the engine's one hash function, XXH3 with seed 0 and the default secret.
// Cache files store these values across runs, so the function must never change.
#include <cstdint>

#include "krx/ComponentManager.h"

struct KRXHash128 {
    uint64_t low;
    uint64_t high;
};

struct IKRXHasher {
    uint64_t (*hashString64)(const char* text);
    uint64_t (*hash64)(const void* data, uint64_t size);
    KRXHash128 (*hashString128)(const char* text);
    KRXHash128 (*hash128)(const void* data, uint64_t size);
};

void krxHasherModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

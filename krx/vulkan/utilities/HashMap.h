// The back end's open-addressing map from 64-bit keys to 64-bit values, used for the device's
// small caches. Keys and values live in one block of the C heap, keys first; the key
// 0xFFFFFFFFFFFFFFFF marks an empty place and cannot be stored.
#pragma once

#include <cstdint>

struct KRXHashMap {
    uint64_t* keys;
    uint64_t* values;
    uint32_t capacity; // a power of two, or 0 before the first insertion
    uint32_t count;
};

namespace Zelk::KRX::Vulkan {

constexpr uint64_t KRX_HASH_MAP_EMPTY = ~uint64_t(0);

// The value of `key`, or `missing` when the map does not hold it.
uint64_t hashMapFind(const KRXHashMap& map, uint64_t key, uint64_t missing);
// Stores `value` under `key`, replacing a present one; false for the empty key or when no
// memory could be had (the map is then unchanged).
bool hashMapInsert(KRXHashMap& map, uint64_t key, uint64_t value);
// Makes room for `capacity` places (rounded up to a power of two); false without memory.
bool hashMapReserve(KRXHashMap& map, uint32_t capacity);
// Frees the block; the map is empty afterwards.
void hashMapClear(KRXHashMap& map);

// Calls `visit(key, value)` for every stored pair, in place order.
template <typename Visit>
void hashMapForEach(const KRXHashMap& map, Visit&& visit)
{
    for (uint32_t i = 0; i < map.capacity; ++i)
        if (map.keys[i] != KRX_HASH_MAP_EMPTY)
            visit(map.keys[i], map.values[i]);
}

} // namespace Zelk::KRX::Vulkan

// Linear probing from the key's low bits; the map doubles before it is 70 % full.
#include "krx/vulkan/utilities/HashMap.h"

#include <cstdlib>
#include <cstring>

namespace Zelk::KRX::Vulkan {

namespace {

// The place of `key`, or the empty place where it would go.
uint32_t placeOf(const KRXHashMap& map, uint64_t key)
{
    const uint32_t mask = map.capacity - 1;
    uint32_t place = uint32_t(key & mask);
    while (map.keys[place] != key && map.keys[place] != KRX_HASH_MAP_EMPTY)
        place = (place + 1) & mask;
    return place;
}

bool rehash(KRXHashMap& map, uint32_t capacity)
{
    auto* block = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * 2 * capacity));
    if (!block)
        return false;
    KRXHashMap grown{block, block + capacity, capacity, 0};
    std::memset(grown.keys, 0xFF, sizeof(uint64_t) * capacity);
    hashMapForEach(map, [&grown](uint64_t key, uint64_t value) {
        const uint32_t place = placeOf(grown, key);
        grown.keys[place] = key;
        grown.values[place] = value;
        ++grown.count;
    });
    std::free(map.keys);
    map = grown;
    return true;
}

} // namespace

uint64_t hashMapFind(const KRXHashMap& map, uint64_t key, uint64_t missing)
{
    if (!map.capacity || key == KRX_HASH_MAP_EMPTY)
        return missing;
    const uint32_t place = placeOf(map, key);
    return map.keys[place] == key ? map.values[place] : missing;
}

bool hashMapInsert(KRXHashMap& map, uint64_t key, uint64_t value)
{
    if (key == KRX_HASH_MAP_EMPTY)
        return false;
    if (map.capacity) {
        const uint32_t place = placeOf(map, key);
        if (map.keys[place] == key) {
            map.values[place] = value;
            return true;
        }
    }
    if (map.count >= map.capacity * 7 / 10 && !rehash(map, map.capacity ? map.capacity * 2 : 8))
        return false;
    const uint32_t place = placeOf(map, key);
    map.keys[place] = key;
    map.values[place] = value;
    ++map.count;
    return true;
}

bool hashMapReserve(KRXHashMap& map, uint32_t capacity)
{
    if (capacity <= map.capacity)
        return true;
    uint32_t rounded = 1;
    while (rounded < capacity)
        rounded *= 2;
    return rehash(map, rounded);
}

void hashMapClear(KRXHashMap& map)
{
    std::free(map.keys);
    map = {};
}

} // namespace Zelk::KRX::Vulkan

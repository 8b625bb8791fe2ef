// The device caches' open-addressing map: growth before 70 % load, replacement, probing past
// the end of the key array, reservation and the refused empty key.
#include <gtest/gtest.h>

#include <vector>

#include "krx/vulkan/utilities/HashMap.h"

namespace {

using namespace Zelk::KRX::Vulkan;

TEST(HashMapTest, GrowsBeforeSeventyPercentAndKeepsEveryPair)
{
    KRXHashMap map{};
    EXPECT_EQ(hashMapFind(map, 5, 77), 77u);
    // The capacity after the n-th new key: 8 holds 5 keys, 16 holds 11, 32 holds 22.
    struct Case {
        uint32_t keys, capacity;
    };
    uint32_t inserted = 0;
    for (const Case& test : {Case{1, 8}, Case{5, 8}, Case{6, 16}, Case{11, 16}, Case{12, 32}, Case{22, 32}, Case{23, 64}}) {
        while (inserted < test.keys) {
            ASSERT_TRUE(hashMapInsert(map, uint64_t(inserted) * 8, inserted + 100)); // one low-bit place: every key probes
            ++inserted;
        }
        EXPECT_EQ(map.capacity, test.capacity) << test.keys;
        EXPECT_EQ(map.count, test.keys);
    }
    for (uint32_t i = 0; i < inserted; ++i)
        EXPECT_EQ(hashMapFind(map, uint64_t(i) * 8, 0), i + 100u);
    EXPECT_EQ(hashMapFind(map, 8 * 64, 1), 1u);
    hashMapClear(map);
    EXPECT_EQ(map.capacity, 0u);
    EXPECT_EQ(map.count, 0u);
    EXPECT_EQ(map.keys, nullptr);
}

TEST(HashMapTest, ReplacesPresentKeysProbesPastTheEndAndRefusesTheEmptyKey)
{
    KRXHashMap map{};
    // Keys 7, 15 and 23 all start at place 7 of 8: the second and third wrap to places 0 and 1.
    for (uint64_t key : {7, 15, 23, 1, 2})
        ASSERT_TRUE(hashMapInsert(map, key, key * 10));
    EXPECT_EQ(map.keys[7], 7u);
    EXPECT_EQ(map.keys[0], 15u);
    EXPECT_EQ(map.keys[1], 23u);
    EXPECT_EQ(map.keys[2], 1u) << "its own place is taken";
    // At the load limit, replacing a key neither grows the map nor counts.
    ASSERT_TRUE(hashMapInsert(map, 23, 5));
    EXPECT_EQ(map.capacity, 8u);
    EXPECT_EQ(map.count, 5u);
    EXPECT_EQ(hashMapFind(map, 23, 0), 5u);
    EXPECT_FALSE(hashMapInsert(map, KRX_HASH_MAP_EMPTY, 1));
    EXPECT_EQ(hashMapFind(map, KRX_HASH_MAP_EMPTY, 9), 9u);

    EXPECT_TRUE(hashMapReserve(map, 20));
    EXPECT_EQ(map.capacity, 32u);
    EXPECT_TRUE(hashMapReserve(map, 4));
    EXPECT_EQ(map.capacity, 32u);
    std::vector<uint64_t> seen;
    hashMapForEach(map, [&](uint64_t key, uint64_t) { seen.push_back(key); });
    EXPECT_EQ(seen, (std::vector<uint64_t>{1, 2, 7, 15, 23})) << "rehashed to their own places";
    EXPECT_EQ(hashMapFind(map, 15, 0), 150u);
    hashMapClear(map);
}

} // namespace

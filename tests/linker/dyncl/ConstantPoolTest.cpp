// Layout of the constant pool: goldens of whole pools and the slots of their entries.
#include "linker/dyncl/ConstantPool.h"

#include <gtest/gtest.h>

namespace Dyx::Linker::Detail::DynCl {
namespace {

ConstantEntry poolEntry(std::array<uint32_t, 4> lanes, uint32_t width)
{
    return {lanes, width, width, 999};
}

struct PoolLayout {
    std::vector<uint32_t> pool;
    std::vector<uint32_t> slots;
};

PoolLayout layOut(std::vector<ConstantEntry> entries)
{
    PoolLayout out;
    std::vector<uint32_t> work = {7, 7, 7};  // left over from an earlier use
    out.pool = {1, 2, 3};                    // rebuilt from scratch
    layoutConstantPool(entries, out.pool, work);
    for (const ConstantEntry& e : entries) {
        out.slots.push_back(e.load);
    }
    return out;
}

TEST(ConstantPool, Goldens)
{
    struct Row {
        const char* name;
        std::vector<ConstantEntry> entries;
        std::vector<uint32_t> pool;
        std::vector<uint32_t> slots;
    };
    const std::vector<Row> rows = {
        {"nothing", {}, {}, {}},
        // Single words in ascending unsigned order (0x80000000 after 0x7FFFFFFF), padded.
        {"three words",
         {poolEntry({0x80000000u, 0, 0, 0}, 1), poolEntry({5, 5, 5, 5}, 1), poolEntry({0x7FFFFFFFu, 0, 0, 0}, 1)},
         {5, 0x7FFFFFFFu, 0x80000000u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {2, 0, 1}},
        // Rows first, sorted and once each; a pair or word equal to a row's leading words
        // shares it; the rest follow: pairs sorted, then words (matched against rows only).
        {"mixed",
         {poolEntry({1, 2, 3, 4}, 4), poolEntry({1, 2, 3, 4}, 4), poolEntry({0, 9, 9, 0}, 3),
          poolEntry({1, 2, 1, 2}, 2), poolEntry({1, 1, 1, 1}, 1), poolEntry({2, 2, 2, 2}, 1),
          poolEntry({7, 8, 7, 8}, 2), poolEntry({0, 0, 0, 0}, 1), poolEntry({5, 6, 5, 6}, 2),
          poolEntry({6, 6, 6, 6}, 1)},
         {0, 9, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 6, 0, 0},
         {4, 4, 0, 4, 4, 12, 10, 0, 8, 13}},
        // Exactly 16 words: no padding.
        {"four rows",
         {poolEntry({4, 0, 0, 0}, 4), poolEntry({3, 0, 0, 0}, 4), poolEntry({2, 0, 0, 0}, 4), poolEntry({1, 0, 0, 0}, 4)},
         {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0},
         {12, 8, 4, 0}},
        // Rows order by the first differing lane, unsigned.
        {"row order",
         {poolEntry({1, 0xFFFFFFFFu, 0, 0}, 4), poolEntry({1, 0x10u, 0, 0}, 4)},
         {1, 0x10u, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {4, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PoolLayout out = layOut(row.entries);
        EXPECT_EQ(out.pool, row.pool);
        EXPECT_EQ(out.slots, row.slots);
    }
}

TEST(ConstantPool, RefusesAnEntryWithoutWidth)
{
    std::vector<ConstantEntry> entries = {poolEntry({1, 1, 1, 1}, 1), {{2, 0, 0, 0}, 1, 0, 0}};
    std::vector<uint32_t> pool, work;
    EXPECT_THROW(layoutConstantPool(entries, pool, work), std::invalid_argument);
}

} // namespace
} // namespace Dyx::Linker::Detail::DynCl

#include "linker/dyncl/ConstantPool.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Dyx::Linker::Detail::DynCl {

namespace {

// Unsigned lexicographic order over the first k words.
bool poolValueLess(const uint32_t* a, const uint32_t* b, uint32_t k)
{
    for (uint32_t i = 0; i < k; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i];
        }
    }
    return false;
}

bool poolValueEqual(const uint32_t* a, const uint32_t* b, uint32_t k)
{
    return std::equal(a, a + k, b);
}

// Sorts the listed entries by their first k lanes and appends each value that differs
// from the one appended before, setting every entry's slot.
void appendSortedValues(std::vector<ConstantEntry>& entries, std::vector<uint32_t>& pool,
                        std::vector<uint32_t>& work, uint32_t k)
{
    std::sort(work.begin(), work.end(), [&](uint32_t a, uint32_t b) {
        return poolValueLess(entries[a].lanes.data(), entries[b].lanes.data(), k);
    });
    pool.reserve(pool.size() + size_t(k) * work.size() + 16);
    // The first entry's value with its first word inverted: the first is always appended.
    std::array<uint32_t, 4> previous = entries[work.front()].lanes;
    previous[0] = ~previous[0];
    for (uint32_t index : work) {
        ConstantEntry& entry = entries[index];
        if (!poolValueEqual(entry.lanes.data(), previous.data(), k)) {
            pool.insert(pool.end(), entry.lanes.begin(), entry.lanes.begin() + k);
            previous = entry.lanes;
        }
        entry.load = static_cast<uint32_t>(pool.size() - k);
    }
}

// Pairs (k = 2) and single words (k = 1): share the leading words of one of the first
// rowWords / 4 rows when equal over the entry's width, else append in sorted order.
void placeShortValues(std::vector<ConstantEntry>& entries, std::vector<uint32_t>& pool,
                      std::vector<uint32_t>& work, uint32_t k, size_t rowWords)
{
    const size_t rows = rowWords / 4;
    work.clear();
    for (uint32_t index = 0; index < entries.size(); ++index) {
        ConstantEntry& entry = entries[index];
        if (entry.widestWidth != k) {
            continue;
        }
        // First row not less than the entry over k lanes.
        size_t first = 0;
        size_t count = rows;
        while (count > 0) {
            const size_t half = count / 2;
            if (poolValueLess(&pool[4 * (first + half)], entry.lanes.data(), k)) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        const uint32_t compared = std::min<uint32_t>(entry.width, 4);
        if (first < rows && poolValueEqual(&pool[4 * first], entry.lanes.data(), compared)) {
            entry.load = static_cast<uint32_t>(4 * first);
        } else {
            work.push_back(index);
        }
    }
    if (!work.empty()) {
        appendSortedValues(entries, pool, work, k);
    }
}

} // namespace

void layoutConstantPool(std::vector<ConstantEntry>& entries, std::vector<uint32_t>& pool,
                        std::vector<uint32_t>& work)
{
    pool.clear();
    work.clear();
    bool hasPairs = false;
    bool hasWords = false;
    for (uint32_t index = 0; index < entries.size(); ++index) {
        const uint32_t widest = entries[index].widestWidth;
        if (widest == 0) {
            throw std::invalid_argument("constant entry " + std::to_string(index) + " has no width");
        }
        hasPairs |= widest == 2;
        hasWords |= widest == 1;
        if (widest >= 3) {
            work.push_back(index);
        }
    }
    if (!work.empty()) {
        appendSortedValues(entries, pool, work, 4);
    }
    const size_t rowWords = pool.size();
    if (hasPairs) {
        placeShortValues(entries, pool, work, 2, rowWords);
    }
    if (hasWords) {
        placeShortValues(entries, pool, work, 1, rowWords);
    }
    pool.resize((pool.size() + 15) / 16 * 16, 0u);
}

} // namespace Dyx::Linker::Detail::DynCl

/*
 * Turns a packed block of 16-bit words into entries with values, references and flags. The read
 * takes the entry count, then walks the descriptors in order, with one bounded cursor over the
 * whole block and a narrower one over each payload. At a kind-11 entry it searches the references
 * decoded so far to mark where sub-graphs start. A failed read can leave partly decoded entries
 * behind, so the results count only after it returns true.
 */
#include "package/io/assembly/ParameterBlockReader.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace Dyx::Vuv {

namespace {

// Bounded reading of one block.
class BlockCursor
{
public:
    BlockCursor(const uint8_t* start, std::size_t available)
        : m_start(start)
        , m_end(start + available)
    {
    }

    bool u16At(const uint8_t* p, uint16_t& value) const
    {
        if (p < m_start || p + 2 > m_end)
            return false;
        // memcpy puts no alignment demand on p; the bytes are taken in the host's order.
        std::memcpy(&value, p, 2);
        return true;
    }
    bool u32At(const uint8_t* p, uint32_t& value) const
    {
        if (p < m_start || p + 4 > m_end)
            return false;
        std::memcpy(&value, p, 4);
        return true;
    }
    // The end itself is accepted, so the last payload may finish exactly where the block does.
    bool within(const uint8_t* p) const { return p >= m_start && p <= m_end; }

private:
    const uint8_t* m_start;
    const uint8_t* m_end;
};

const uint8_t* alignTo4(const uint8_t* p)
{
    // An address ending in binary 10 moves up by 2; an aligned one gives 4 & 3 = 0 and stays.
    return p + ((4 - (reinterpret_cast<std::uintptr_t>(p) & 3)) & 3);
}

int32_t reference(uint16_t raw)
{
    // 0xFFFF can never be a real index, since a 16-bit count allows 65534 at most.
    return raw == 0xFFFF ? -1 : int32_t(raw);
}

} // namespace

ParameterBlockReader::ParameterBlockReader(const void* context)
    : m_context(context)
{
}

bool ParameterBlockReader::read(const uint8_t* block, std::size_t available)
{
    BlockCursor cursor(block, available);
    uint16_t count = 0;
    if (!cursor.u16At(block, count))
        return false;
    // All entries exist before the loop, so a kind-11 entry can flag one that is decoded later,
    // and `entry` stays valid because the vector does not grow meanwhile.
    m_entries.assign(count, ParameterEntry());
    m_subGraphs.clear();
    m_kind51Or52 = false;
    m_referenceTotal = 0;
    const uint8_t* descriptorAt = block + 2;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t descriptor = 0;
        if (!cursor.u16At(descriptorAt, descriptor))
            return false;
        ParameterEntry& entry = m_entries[i];
        // Six bits of kind, four of value type, six of payload length in words: 0x150B is kind 11,
        // type 4, 5 words, which puts the next descriptor 12 bytes after this one.
        entry.kind = descriptor & 0x3F;
        entry.valueType = (descriptor >> 6) & 0xF;
        const uint32_t words = descriptor >> 10;
        const uint8_t* payload = descriptorAt + 2;
        const uint8_t* next = payload + 2 * words;
        if (!cursor.within(next))
            return false;
        // Every field must lie inside this entry's payload.
        BlockCursor fields(payload, std::size_t(next - payload));
        auto u16 = [&](unsigned index, uint16_t& value) { return fields.u16At(payload + 2 * index, value); };
        auto ref = [&](unsigned index) {
            uint16_t raw = 0;
            if (!u16(index, raw))
                return false;
            const int32_t target = reference(raw);
            // -1 passes this check and is stored, so the positions of the references are kept.
            if (target >= int32_t(count))
                return false;
            entry.references.push_back(target);
            return true;
        };
        uint16_t small = 0;
        switch (entry.kind) {
        case 0:
            if (entry.valueType == 1) {
                if (!u16(0, small))
                    return false;
                entry.value[0] = small ? 0x3F800000u : 0u;
            } else {
                // Padding counts against the payload. A type with no components reads nothing and
                // leaves the value zero.
                const uint8_t* words32 = alignTo4(payload);
                for (uint32_t c = 0; c < componentCount(entry.valueType); ++c)
                    if (!fields.u32At(words32 + 4 * c, entry.value[c]))
                        return false;
            }
            break;
        case 1:
        case 3:
        case 4:
        case 5:
            if (!u16(0, small))
                return false;
            entry.value[0] = small;
            break;
        case 2:
            if (!fields.u32At(alignTo4(payload), entry.value[0]))
                return false;
            break;
        case 6:
        case 7:
        case 8:
        case 16:
            if (!ref(0) || !u16(1, small))
                return false;
            entry.value[0] = small;
            break;
        case 11:
            // The three references take 6 bytes, then the value is aligned: a payload at a
            // multiple of 4 needs 6 words, one 2 bytes further on needs only 5.
            if (!ref(0) || !ref(1) || !ref(2) || !fields.u32At(alignTo4(payload + 6), entry.value[0]))
                return false;
            break;
        case 51:
        case 52:
            if (!ref(0) || !u16(1, small))
                return false;
            entry.value[0] = small;
            // The third word is optional; without it value[1] stays 0.
            if (words > 2) {
                if (!u16(2, small))
                    return false;
                entry.value[1] = small;
            }
            m_kind51Or52 = true;
            break;
        default:
            // For the remaining kinds each payload word is a reference.
            for (unsigned r = 0; r < words; ++r)
                if (!ref(r))
                    return false;
            break;
        }
        if (entry.kind == 11) {
            const int32_t second = entry.references[1];
            const int32_t third = entry.references[2];
            int32_t a = -1;
            if (second != -1) {
                m_entries[uint32_t(second)].flags |= ParameterEntry::SubGraphCondition;
                // The 0xFFFFFFFF result for a missing reference becomes -1 here.
                a = int32_t(lowestReachable(second));
            }
            const int32_t b = int32_t(lowestReachable(third));
            if (a != -1)
                m_entries[uint32_t(a)].flags |= ParameterEntry::SubGraphStart;
            if (b != -1)
                m_entries[uint32_t(b)].flags |= ParameterEntry::SubGraphStart;
            // As unsigned, -1 is the largest value and loses to any real index: with no second
            // reference and a third that reaches down to 7, the pair is (7, i).
            m_subGraphs.emplace_back(std::min(uint32_t(a), uint32_t(b)), i);
        }
        m_referenceTotal += int64_t(entry.references.size());
        // The step follows the stated length, so payload words that the kind does not use are
        // skipped.
        descriptorAt = next;
    }
    std::sort(m_subGraphs.begin(), m_subGraphs.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
    return true;
}

uint32_t ParameterBlockReader::lowestReachable(int32_t start) const
{
    if (start < 0 || uint32_t(start) >= m_entries.size())
        return 0xFFFFFFFF;
    // The visited set lets each index onto the stack once, so reference cycles end. If 5 refers to
    // 4 and 4 to 1, starting at 5 gives 1.
    std::set<int32_t> visited{start};
    std::vector<int32_t> stack{start};
    while (!stack.empty()) {
        const int32_t index = stack.back();
        stack.pop_back();
        for (int32_t next : m_entries[uint32_t(index)].references)
            if (next >= 0 && visited.insert(next).second)
                stack.push_back(next);
    }
    return uint32_t(*visited.begin());
}

void ParameterBlockReader::appendConstant(float x)
{
    // The kind stays 0, a constant with one component; the float is kept as its bit pattern. The
    // next read discards it.
    ParameterEntry entry;
    entry.valueType = 4;
    std::memcpy(&entry.value[0], &x, 4);
    m_entries.push_back(std::move(entry));
}

uint32_t componentCount(uint32_t valueType)
{
    // No count exceeds 4, the size of ParameterEntry::value, which the constant loop in read
    // relies on.
    static constexpr uint32_t Counts[] = {0, 1, 1, 0, 1, 2, 3, 4, 1, 2, 3, 4};
    return valueType < 12 ? Counts[valueType] : 0;
}

bool isFloatingType(const ParameterEntry& entry)
{
    const uint32_t type = entry.valueType;
    return type == 2 || (type >= 8 && type <= 11);
}

} // namespace Dyx::Vuv

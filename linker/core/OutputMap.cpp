/*
 * Builds the binary output map of a link as little-endian 32-bit words. OutputMapBuilder gathers
 * node and input results in rows parallel to its key list, then writes them as a sorted body.
 * OutputMapWriter puts a four-word header and an update section in front of that body. If
 * usePreviousMap has accepted an earlier map, writeMap walks both sorted bodies together,
 * MapRecord locating the words and MapUpdate collecting the differences. Otherwise the update
 * section is empty.
 */
#include "linker/core/OutputMap.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

namespace Dyx::Linker::Detail {

namespace {

void appendMapWord(std::string& out, uint32_t word)
{
    const char bytes[4] = {char(word), char(word >> 8), char(word >> 16), char(word >> 24)};
    out.append(bytes, 4);
}

uint32_t mapWordAt(const uint8_t* bytes, uint64_t word)
{
    uint32_t value;
    // Copied because the map bytes need not be aligned for a uint32_t.
    std::memcpy(&value, bytes + 4 * word, 4);
    return value;
}

constexpr uint32_t MapKeyWords = 6;

// Words of a packed input slot: value words, then use words unless the use field saturated.
uint64_t slotWordCount(uint32_t packed)
{
    // 0x00230005 is index 5 with 3 values and 2 uses, so 5 words; 0xFFF30005 has a saturated count
    // and holds just its 3 values.
    const uint32_t uses = packed >> 20;
    return ((packed >> 16) & 0xF) + (uses != OutputMapBuilder::SaturatedUses ? uses : 0);
}

// One graph record of a body, as word positions inside it.
struct MapRecord
{
    const uint8_t* body;
    uint64_t key;
    uint32_t nodeCount;
    uint32_t inputCount;
    uint64_t nodes;
    uint64_t packedSlots;
    uint64_t words;
    uint64_t wordCount;

    uint32_t at(uint64_t word) const { return mapWordAt(body, word); }
    bool sameKey(const MapRecord& other) const
    {
        // All six words count, the node and input counts too, so compare can walk two matching
        // records with one set of counts.
        return std::memcmp(body + 4 * key, other.body + 4 * other.key, 4 * MapKeyWords) == 0;
    }
    // The order of the body: the first four key words, unsigned.
    bool lessThan(const MapRecord& other) const
    {
        // The builder sorts by the same four words in the same order; the merge in writeMap
        // depends on that.
        for (uint32_t i = 0; i < 4; ++i) {
            if (at(key + i) != other.at(other.key + i))
                return at(key + i) < other.at(other.key + i);
        }
        return false;
    }
};

// Splits a body into its graph records; false when a record claims words past the end or
// its packedSlots claim more words than the record holds.
bool parseMapBody(const uint8_t* body, uint64_t length, std::vector<MapRecord>& records)
{
    const uint64_t total = length / 4;
    if (total < 1)
        return false;
    const uint32_t graphCount = mapWordAt(body, 0);
    uint64_t cursor = 1;
    for (uint32_t g = 0; g < graphCount; ++g) {
        // The cursor never passes total, so this difference can't wrap; the checks below keep it
        // that way.
        if (total - cursor < MapKeyWords)
            return false;
        MapRecord record{body, cursor, mapWordAt(body, cursor + 4), mapWordAt(body, cursor + 5), 0, 0, 0, 0};
        cursor += MapKeyWords;
        if (total - cursor < uint64_t(record.nodeCount) + record.inputCount + 1)
            return false;
        record.nodes = cursor;
        record.packedSlots = cursor + record.nodeCount;
        cursor = record.packedSlots + record.inputCount;
        record.wordCount = mapWordAt(body, cursor);
        record.words = ++cursor;
        if (total - cursor < record.wordCount)
            return false;
        // compare steps through the words by these slot sizes, so their sum must fit the record.
        uint64_t slotWords = 0;
        for (uint32_t k = 0; k < record.inputCount; ++k)
            slotWords += slotWordCount(record.at(record.packedSlots + k));
        if (slotWords > record.wordCount)
            return false;
        cursor += record.wordCount;
        records.push_back(record);
    }
    return true;
}

struct MapUpdate
{
    // Pairs run from current to earlier; emplace keeps the first pair when a current number turns
    // up again.
    std::map<uint32_t, uint32_t> nodePairs;
    std::map<uint32_t, uint32_t> inputPairs;
    std::vector<uint32_t> changedUses;
    std::vector<uint32_t> gained;
    std::vector<uint32_t> lost;
    bool unreliable = false;

    void compare(const MapRecord& c, const MapRecord& e)
    {
        for (uint32_t k = 0; k < c.nodeCount; ++k) {
            const uint32_t cs = c.at(c.nodes + k);
            const uint32_t es = e.at(e.nodes + k);
            if (cs != OutputMapBuilder::Unset && es != OutputMapBuilder::Unset)
                nodePairs.emplace(cs, es);
        }
        // Each cursor moves by its own record's slot sizes, since one input can hold different
        // numbers of words in the two maps.
        uint64_t cw = c.words;
        uint64_t ew = e.words;
        const uint64_t eEnd = e.words + e.wordCount;
        for (uint32_t k = 0; k < c.inputCount; ++k) {
            const uint32_t cp = c.at(c.packedSlots + k);
            const uint32_t ep = e.at(e.packedSlots + k);
            const uint32_t cValues = (cp >> 16) & 0xF;
            const uint32_t eValues = (ep >> 16) & 0xF;
            const uint32_t cUses = cp >> 20;
            const bool cPlain = (cp >> 16) == 0;
            const bool ePlain = (ep >> 16) == 0;
            if (cPlain && ePlain) {
                inputPairs.emplace(cp & 0xFFFF, ep & 0xFFFF);
            } else if (cPlain) {
                // Valued before and plain now: the current index with the earlier value count,
                // then the earlier values. The earlier uses are left out.
                lost.push_back((cp & 0xFFFF) | (ep & 0xF0000));
                for (uint32_t i = 0; i < eValues; ++i)
                    lost.push_back(e.at(ew + i));
            } else if (!ePlain) {
                bool differ = false;
                for (uint32_t i = 0; i < cValues; ++i) {
                    // Words past the earlier record's end count as different.
                    if (ew + i >= eEnd || c.at(cw + i) != e.at(ew + i))
                        differ = true;
                }
                if (differ) {
                    // A saturated count comes without its use list, so the places to change can't
                    // be named.
                    if (cUses == OutputMapBuilder::SaturatedUses)
                        unreliable = true;
                    else
                        for (uint32_t i = 0; i < cUses; ++i)
                            changedUses.push_back(c.at(cw + cValues + i));
                }
            } else {
                // Plain before and valued now: the earlier index under the current counts, then
                // the current values and stored uses. Earlier index 5, now with 3 values and 2
                // uses, gives 0x00230005 and five words.
                gained.push_back((cUses << 20) | (cp & 0xF0000) | (ep & 0xFFFF));
                const uint64_t words = slotWordCount(cp);
                for (uint64_t i = 0; i < words; ++i)
                    gained.push_back(c.at(cw + i));
            }
            cw += slotWordCount(cp);
            ew += slotWordCount(ep);
        }
    }

    void write(std::string& out)
    {
        // One changed value with unlisted uses drops the node pairs, changed uses and gained
        // values; input pairs and lost values are still written.
        if (unreliable) {
            nodePairs.clear();
            changedUses.clear();
            gained.clear();
        }
        appendMapWord(out, uint32_t(nodePairs.size()));
        appendMapWord(out, uint32_t(inputPairs.size()));
        appendMapWord(out, uint32_t(changedUses.size()));
        // The last two sizes are in bytes, the three counts before them in entries.
        appendMapWord(out, uint32_t(4 * gained.size()));
        appendMapWord(out, uint32_t(4 * lost.size()));
        for (const auto& [from, to] : nodePairs) {
            appendMapWord(out, from);
            appendMapWord(out, to);
        }
        for (const auto& [from, to] : inputPairs) {
            appendMapWord(out, from);
            appendMapWord(out, to);
        }
        for (const std::vector<uint32_t>* list : {&changedUses, &gained, &lost}) {
            for (uint32_t word : *list)
                appendMapWord(out, word);
        }
    }
};

} // namespace

// Keeps a pointer to keys: the list must outlive the builder and keep its order, as rows are
// matched to keys by position.
OutputMapBuilder::OutputMapBuilder(const std::vector<OutputMapKey>& keys)
    : m_keys(&keys)
{
    m_rows.reserve(keys.size());
    for (const OutputMapKey& key : keys)
        m_rows.push_back(Row{std::vector<uint32_t>(key.nodeCount, Unset), std::vector<InputSlot>(key.inputCount)});
}

// row is the position in the key list, not in the sorted body; col must be below that key's node
// count.
void OutputMapBuilder::setNodeSlot(uint32_t row, uint32_t col, uint32_t value)
{
    m_rows[row].nodes[col] = value;
}

void OutputMapBuilder::setInputIndex(uint32_t row, uint32_t col, uint32_t value)
{
    m_rows[row].inputs[col].index = value;
}

void OutputMapBuilder::setInputValue(uint32_t row, uint32_t col, const uint32_t* words, uint32_t componentCount,
                                     const std::vector<uint32_t>& uses)
{
    // Replaces the words of an earlier call and leaves the index alone. Three components with 2
    // uses store 5 words; with 4095 or more uses, just the 3 values.
    InputSlot& slot = m_rows[row].inputs[col];
    slot.words.assign(words, words + componentCount);
    slot.componentCount = componentCount;
    slot.useCount = uses.size();
    if (slot.useCount >= 1 && slot.useCount < SaturatedUses)
        slot.words.insert(slot.words.end(), uses.begin(), uses.end());
}

void OutputMapBuilder::write(std::string& out) const
{
    const std::vector<OutputMapKey>& keys = *m_keys;
    std::vector<uint32_t> order(keys.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts positions rather than rows, so keys and rows stay matched; equal keys keep their list
    // order.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return std::tie(keys[a].contentId, keys[a].graphOrdinal, keys[a].setIndex, keys[a].tag) <
               std::tie(keys[b].contentId, keys[b].graphOrdinal, keys[b].setIndex, keys[b].tag);
    });
    appendMapWord(out, uint32_t(keys.size()));
    for (uint32_t index : order) {
        const OutputMapKey& key = keys[index];
        const Row& row = m_rows[index];
        for (uint32_t word : {key.contentId, key.graphOrdinal, key.setIndex, key.tag, key.nodeCount, key.inputCount})
            appendMapWord(out, word);
        for (uint32_t slot : row.nodes)
            appendMapWord(out, slot);
        uint32_t wordCount = 0;
        for (const InputSlot& slot : row.inputs) {
            const uint64_t uses = std::min(slot.useCount, SaturatedUses);
            // componentCount must fit in 4 bits or it spills into the use count. An index never
            // set comes out as 0xFFFF.
            appendMapWord(out, (slot.index & 0xFFFF) | uint32_t(slot.componentCount << 16) | uint32_t(uses << 20));
            wordCount += uint32_t(slot.words.size());
        }
        appendMapWord(out, wordCount);
        for (const InputSlot& slot : row.inputs) {
            for (uint32_t word : slot.words)
                appendMapWord(out, word);
        }
    }
}

OutputMapWriter::OutputMapWriter(const std::string& body)
    : m_body(&body)
{
}

bool OutputMapWriter::usePreviousMap(const void* previous, uint64_t previousSize)
{
    // Forgets any former map first, so a refused one leaves writeMap with an empty update.
    m_previousBody = nullptr;
    m_previousLength = 0;
    if (!previous || (previousSize != 0 && previousSize < 16))
        return false;
    const auto* map = static_cast<const uint8_t*>(previous);
    const uint64_t updateLength = mapWordAt(map, 2);
    const uint64_t bodyLength = mapWordAt(map, 3);
    // The low half of the version is ignored: 0x10003 passes like 0x10000.
    if (mapWordAt(map, 0) != Tag || (mapWordAt(map, 1) & 0xFFFF0000) != Version || bodyLength == 0)
        return false;
    if (previousSize != 0 && 16 + updateLength + bodyLength > previousSize)
        return false;
    std::vector<MapRecord> records;
    if (!parseMapBody(map + 16 + updateLength, bodyLength, records))
        return false;
    // Just a pointer is kept: the earlier map must stay in memory unchanged until writeMap, which
    // parses it again.
    m_previousBody = map + 16 + updateLength;
    m_previousLength = bodyLength;
    return true;
}

void OutputMapWriter::writeMap(std::string& out) const
{
    std::string update;
    if (m_previousBody) {
        std::vector<MapRecord> current;
        std::vector<MapRecord> earlier;
        parseMapBody(reinterpret_cast<const uint8_t*>(m_body->data()), m_body->size(), current);
        parseMapBody(m_previousBody, m_previousLength, earlier);
        MapUpdate result;
        size_t c = 0;
        size_t e = 0;
        // Merges two sorted lists, moving at least one side on per step. A record without a match
        // on the other side adds nothing to the update.
        while (c < current.size() && e < earlier.size()) {
            if (current[c].sameKey(earlier[e])) {
                result.compare(current[c++], earlier[e++]);
            } else if (current[c].lessThan(earlier[e])) {
                ++c;
            } else {
                ++e;
            }
        }
        result.write(update);
    }
    appendMapWord(out, Tag);
    appendMapWord(out, Version);
    appendMapWord(out, uint32_t(update.size()));
    appendMapWord(out, uint32_t(m_body->size()));
    out += update;
    out += *m_body;
}

} // namespace Dyx::Linker::Detail

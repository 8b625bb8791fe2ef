// "IKRXCommandSorter": orders the records of several command lists by key with a stable
// least-significant-byte-first radix sort over a caller's scratch of two record buffers.
#include <cstring>

#include "krx/renderer/CommandList.h"
#include "krx/renderer/RendererState.h"

namespace {

// Two full record buffers: each pass reads one and writes the other.
constexpr uint32_t commandSorterBytesPerRecord = 2 * sizeof(KRXCommandRecord);

uint32_t commandSorterCount(uint32_t listCount, KRXCommandList* const* lists)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < listCount; ++i) {
        const KRXCommandListContext& context = lists[i]->context;
        for (uint32_t chunk = 0; chunk < context.chunkCount; ++chunk)
            count += context.chunks[chunk].count;
    }
    return count;
}

// Callers size the scratch with this first; recording more commands before the sort makes that
// size too small.
uint32_t commandSorterScratchSize(uint32_t listCount, KRXCommandList* const* lists, KRXSortCount* out)
{
    const uint32_t count = commandSorterCount(listCount, lists);
    const uint32_t bytes = count * commandSorterBytesPerRecord;
    if (out)
        *out = {count, bytes};
    return bytes;
}

// Records with equal keys keep the order of the lists, then their recording order. The result lies
// inside `scratch`, and its payload pointers still lead to the lists' memory, so both must outlive
// its use.
KRXCommandRecord* commandSorterSort(uint32_t listCount, KRXCommandList* const* lists, uint32_t scratchBytes,
                                    void* scratch)
{
    const uint32_t count = commandSorterCount(listCount, lists);
    // Null stands for nothing to sort as well as for failure; the count from the size query tells
    // them apart.
    if (count == 0)
        return nullptr;
    if (!scratch || uint64_t(scratchBytes) < uint64_t(count) * commandSorterBytesPerRecord) {
        Zelk::KRX::rendererLog(KRX_LOG_ERROR, "Sort failed, not enough scratch memory");
        return nullptr;
    }
    auto* source = static_cast<KRXCommandRecord*>(scratch);
    KRXCommandRecord* target = source + count;
    // All eight histograms come from one reading, since passes reorder records but never change
    // how often a byte value occurs.
    uint32_t histograms[8][256] = {};
    uint32_t next = 0;
    for (uint32_t i = 0; i < listCount; ++i) {
        const KRXCommandListContext& context = lists[i]->context;
        for (uint32_t chunk = 0; chunk < context.chunkCount; ++chunk) {
            for (uint32_t r = 0; r < context.chunks[chunk].count; ++r) {
                const KRXCommandRecord& record = context.chunks[chunk].records[r];
                source[next++] = record;
                for (uint32_t byte = 0; byte < 8; ++byte)
                    ++histograms[byte][(record.sortKey >> (8 * byte)) & 0xFF];
            }
        }
    }
    for (uint32_t byte = 0; byte < 8; ++byte) {
        uint32_t* histogram = histograms[byte];
        const uint32_t shift = 8 * byte;
        // If the first record's bucket holds all records, the pass would change nothing. Keys
        // below 0x10000 thus need at most two passes.
        if (histogram[(source[0].sortKey >> shift) & 0xFF] == count)
            continue; // every key shares this byte
        uint32_t offset = 0;
        // Turns counts into start positions: sizes 3, 0, 2 become 0, 3, 3.
        for (uint32_t bucket = 0; bucket < 256; ++bucket) {
            const uint32_t size = histogram[bucket];
            histogram[bucket] = offset;
            offset += size;
        }
        // Walking forwards keeps records with equal bytes in order, which preserves the work of
        // the passes on lower bytes.
        for (uint32_t r = 0; r < count; ++r)
            target[histogram[(source[r].sortKey >> shift) & 0xFF]++] = source[r];
        std::swap(source, target);
    }
    // After an even number of passes this is the first half of the scratch, after an odd number
    // the second.
    return source;
}

const IKRXCommandSorter commandSorter = {commandSorterScratchSize, commandSorterSort};

} // namespace

namespace Zelk::KRX {

const IKRXCommandSorter& commandSorterTable()
{
    return commandSorter;
}

} // namespace Zelk::KRX

// "IKRXChainUtils": copies a chain of typed description extensions record by record.
#include <cstring>

#include "krx/services/Memory.h"
#include "krx/resources/ResourceContext.h"

namespace {

// Copy sizes by record type; 0 for types without a known size.
uint32_t chainRecordSize(uint32_t type)
{
    switch (type) {
    case 0: case 3: case 10: return 40;
    case 1: case 2: return 48;
    case 4: return 88;
    case 5: return 80;
    case 8: case 14: return 56;
    case 12: return 24;
    case 6: case 7: case 11: case 15: return 32;
    default: return 0;
    }
}

KRXChainRecord* chainCopy(const KRXAllocator* allocator, const KRXChainRecord* head)
{
    KRXChainRecord* first = nullptr;
    KRXChainRecord** link = &first;
    for (const KRXChainRecord* record = head; record; record = record->next) {
        // A record of a type without a known size cannot be copied (not even its header): it
        // is left out and the records after it are kept.
        const uint32_t size = chainRecordSize(record->type);
        if (size == 0)
            continue;
        auto* copy = static_cast<KRXChainRecord*>(allocator->allocate(allocator->userData, size, 16));
        if (!copy)
            break;
        std::memcpy(copy, record, size);
        copy->next = nullptr;
        *link = copy;
        link = &copy->next;
    }
    return first;
}

const IKRXChainUtils chainUtilsOps = {chainCopy};

} // namespace


namespace Zelk::KRX {

const IKRXChainUtils& chainUtilsTable()
{
    return chainUtilsOps;
}

} // namespace Zelk::KRX

#pragma once
// "IKRXDataSource": reference-counted read-only views of bytes (files, caller memory, copies,
// slices of other data sources).
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/services/Memory.h"

// The engine's reference-counted release convention.
struct KRXReleaseRecord {
    void (*release)(KRXReleaseRecord* record);
    int32_t referenceCount;
    void* owner;
};

// Drops one reference; the last one releases the record's owner.
inline void krxDropReference(KRXReleaseRecord* record)
{
    if (--record->referenceCount <= 0)
        record->release(record);
}

enum KRXDataOwnership : uint32_t { KRX_DATA_COPY = 0, KRX_DATA_BORROWED = 1, KRX_DATA_ADOPTED = 2 };

struct KRXDataSource {
    uint64_t (*getSize)(void* userData);
    const void* (*getData)(void* userData);
    void (*destroy)(KRXDataSource* source);
    KRXReleaseRecord reference; // owner: the data source itself
    // Read only by the service:
    const void* data;
    uint64_t size;
    const KRXAllocator* allocator;
    uint32_t ownership;
    KRXDataSource* parent;
};

struct IKRXDataSource {
    KRXDataSource* (*createFromFile)(const char* path);
    KRXDataSource* (*createFromMemory)(uint64_t size, const void* data, uint32_t ownership,
                                       const KRXAllocator* allocator);
    KRXDataSource* (*createCopy)(KRXDataSource* source);
    KRXDataSource* (*createView)(KRXDataSource* source, uint64_t offset, uint64_t size);
    int32_t (*writeToFile)(KRXDataSource* source, const char* path);
};

void krxDataSourceModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

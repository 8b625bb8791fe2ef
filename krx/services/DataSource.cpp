#include "krx/services/DataSource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/platform/Files.h"

namespace {

IKRXLogger* dataSourceLogger = nullptr;
IKRXMemory* dataSourceMemory = nullptr;
IKRXHasher* dataSourceHasher = nullptr;

uint64_t dataSourceSize(void* userData)
{
    return static_cast<KRXDataSource*>(userData)->size;
}

const void* dataSourceData(void* userData)
{
    return static_cast<KRXDataSource*>(userData)->data;
}

void dataSourceDestroy(KRXDataSource* source)
{
    switch (source->ownership) {
    case KRX_DATA_COPY:
    case KRX_DATA_ADOPTED:
        if (source->allocator && source->data)
            source->allocator->release(source->allocator->userData, const_cast<void*>(source->data));
        break;
    case KRX_DATA_BORROWED:
        if (source->parent)
            krxDropReference(&source->parent->reference);
        break;
    default:
        break;
    }
    const KRXAllocator* heap = dataSourceMemory->heap;
    heap->release(heap->userData, source);
}

void dataSourceReleaseReference(KRXReleaseRecord* record)
{
    dataSourceDestroy(static_cast<KRXDataSource*>(record->owner));
}

// A zero-filled object with its operations and one reference.
KRXDataSource* dataSourceNew()
{
    const KRXAllocator* heap = dataSourceMemory->heap;
    auto* source = static_cast<KRXDataSource*>(heap->allocate(heap->userData, sizeof(KRXDataSource), 16));
    if (!source)
        return nullptr;
    std::memset(source, 0, sizeof *source);
    source->getSize = dataSourceSize;
    source->getData = dataSourceData;
    source->destroy = dataSourceDestroy;
    source->reference = {dataSourceReleaseReference, 1, source};
    return source;
}

// Bytes from the heap (alignment 16); size 0 still gives a block.
void* dataSourceCopyBytes(const KRXAllocator* allocator, const void* data, uint64_t size)
{
    void* bytes = allocator->allocate(allocator->userData, size, 16);
    if (bytes && size)
        std::memcpy(bytes, data, size);
    return bytes;
}

KRXDataSource* dataSourceFromFile(const char* path)
{
    int fd = -1;
    uint64_t size = 0;
    if (!path || !Zelk::KRX::Platform::openFileForReading(path, &fd, &size))
        return nullptr;
    const KRXAllocator* heap = dataSourceMemory->heap;
    void* bytes = heap->allocate(heap->userData, size, 16);
    // A short read would hand out bytes that were never read: refuse it.
    if (!bytes || !Zelk::KRX::Platform::readExactly(fd, bytes, size)) {
        if (bytes)
            heap->release(heap->userData, bytes);
        Zelk::KRX::Platform::closeFile(fd);
        return nullptr;
    }
    Zelk::KRX::Platform::closeFile(fd);
    KRXDataSource* source = dataSourceNew();
    if (!source) {
        heap->release(heap->userData, bytes);
        return nullptr;
    }
    source->data = bytes;
    source->size = size;
    source->allocator = heap;
    source->ownership = KRX_DATA_ADOPTED;
    return source;
}

KRXDataSource* dataSourceFromMemory(uint64_t size, const void* data, uint32_t ownership, const KRXAllocator* allocator)
{
    KRXDataSource* source = dataSourceNew();
    if (!source)
        return nullptr;
    source->ownership = ownership;
    switch (ownership) {
    case KRX_DATA_COPY: {
        const KRXAllocator* owner = allocator ? allocator : dataSourceMemory->heap;
        void* bytes = dataSourceCopyBytes(owner, data, size);
        if (!bytes) {
            dataSourceDestroy(source);
            return nullptr;
        }
        source->data = bytes;
        source->size = size;
        source->allocator = owner;
        break;
    }
    case KRX_DATA_BORROWED:
        source->data = data;
        source->size = size;
        break;
    case KRX_DATA_ADOPTED:
        source->data = data;
        source->size = size;
        source->allocator = allocator;
        break;
    default:
        break;
    }
    return source;
}

KRXDataSource* dataSourceCopy(KRXDataSource* from)
{
    if (!from)
        return nullptr;
    const uint64_t size = from->getSize(from->reference.owner);
    return dataSourceFromMemory(size, from->getData(from->reference.owner), KRX_DATA_COPY, nullptr);
}

KRXDataSource* dataSourceView(KRXDataSource* from, uint64_t offset, uint64_t size)
{
    if (!from)
        return nullptr;
    KRXDataSource* view = dataSourceNew();
    if (!view)
        return nullptr;
    const uint64_t total = from->getSize(from->reference.owner);
    offset = std::min(offset, total); // an offset past the end gives an empty view at the end
    view->data = static_cast<const char*>(from->getData(from->reference.owner)) + offset;
    view->size = std::min(size, total - offset);
    view->ownership = KRX_DATA_BORROWED;
    view->parent = from;
    ++from->reference.referenceCount;
    return view;
}

int32_t dataSourceWrite(KRXDataSource* source, const char* path)
{
    if (!source)
        return -3;
    std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) {
        dataSourceLogger->log(KRX_LOG_ERROR, "DataSource", "Error opening %s", path ? path : "(null)");
        return -3;
    }
    const uint64_t size = source->getSize(source->reference.owner);
    const bool written = size == 0 || std::fwrite(source->getData(source->reference.owner), 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // A full disk must not pass as success.
        dataSourceLogger->log(KRX_LOG_ERROR, "DataSource", "Error writing %s", path);
        return -3;
    }
    return 0;
}

constexpr IKRXDataSource dataSourceTable = {dataSourceFromFile, dataSourceFromMemory, dataSourceCopy, dataSourceView,
                                            dataSourceWrite};

} // namespace

void krxDataSourceModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &dataSourceLogger);
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &dataSourceMemory);
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &dataSourceHasher);
        manager->registerInterface("IKRXDataSource", sizeof(IKRXDataSource), &dataSourceTable);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXDataSource", sizeof(IKRXDataSource));
        dataSourceLogger = nullptr;
        dataSourceMemory = nullptr;
        dataSourceHasher = nullptr;
    }
}

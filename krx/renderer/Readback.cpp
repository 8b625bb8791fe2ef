/*
 * Tracks readback requests in pooled records, each with room for eight devices. A request starts
 * with a mask of expected devices; a back end borrows scratch space, later completes its part, and
 * the caller learns of it by callback or by polling. Once the disposed parts match the expected
 * mask, the record goes onto a free list under a new generation, so old handles stop working. One
 * mutex guards the records, and the memory service has to be set before the first request.
 */
#include "krx/renderer/Readback.h"

#include <cstring>
#include <mutex>

#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/services/StretchyArray.h"

namespace {

using namespace Zelk::KRX;

struct ReadbackDevicePart {
    KRXReadbackRelease release;
    uint8_t info[KRX_READBACK_INFO_BYTES];
    alignas(16) uint8_t scratch[KRX_READBACK_SCRATCH_BYTES];
};

struct ReadbackRequest {
    // Bit n of each mask stands for device n. With expectedMask 0x3 the record is recycled once
    // disposedMask is exactly 0x3.
    uint32_t expectedMask;
    uint32_t completedMask;
    uint32_t disposedMask;
    void (*callback)(void* userData, const void* info, uint32_t* keep);
    void* callbackUserData;
    ReadbackDevicePart devices[8];
};

struct ReadbackManager {
    IKRXMemory* memory = nullptr;
    IKRXLogger* logger = nullptr;
    std::mutex mutex;
    // Each record is its own allocation, so growing this array never moves a record or the scratch
    // memory already handed out from it.
    ReadbackRequest** records = nullptr; // stretchy; entry 0 is null
    uint8_t* generations = nullptr;      // stretchy, parallel to records
    uint32_t* freeHandles = nullptr;     // stretchy, last in first out
};

ReadbackManager& readbackManager()
{
    static ReadbackManager state;
    return state;
}

const KRXAllocator* readbackHeap()
{
    return readbackManager().memory->heap;
}

uint32_t readbackIndex(KRXReadbackHandle handle)
{
    return handle & 0xFFFFFFu;
}

// Under the mutex: the request of a valid handle, or null after the message.
ReadbackRequest* readbackValidate(ReadbackManager& m, KRXReadbackHandle handle)
{
    const uint32_t index = readbackIndex(handle);
    // The range tests come first because they guard the array read. Handle 0x02000005 means index
    // 5, generation 2; once that record is recycled its generation is 3 and the handle is refused.
    if (index != 0 && index < stretchyCount(m.records) && m.generations[index] == handle >> 24)
        return m.records[index];
    if (m.logger && m.logger->log)
        m.logger->log(KRX_LOG_ERROR, "IKRXReadbackManager", "Readback handle %x is invalid", handle);
    return nullptr;
}

// Under the mutex. The device's bit must be in completedMask.
void readbackDisposePart(ReadbackManager& m, KRXReadbackHandle handle, ReadbackRequest& request, uint32_t device)
{
    ReadbackDevicePart& part = request.devices[device];
    // Has to run before the record is cleared, as the scratch bytes live inside it. The mutex is
    // held, so a release function must not call the readback operations.
    if (part.release)
        part.release(part.scratch);
    request.disposedMask |= 1u << device;
    if (request.disposedMask != request.expectedMask)
        return;
    const uint32_t index = readbackIndex(handle);
    std::memset(&request, 0, sizeof request);
    // The cast wraps generation 255 to 0.
    const uint8_t generation = uint8_t(m.generations[index] + 1);
    m.generations[index] = generation;
    // Index 1 leaving generation 0 becomes 0x01000001, which createReadback later hands out
    // unchanged.
    const uint32_t reusable = uint32_t(generation) << 24 | index;
    // When the append yields null the old list stays in use and this record is not reused;
    // releaseReadbacks still frees it through the records array.
    if (void* grown = stretchyAppend(readbackHeap(), m.freeHandles, sizeof reusable, &reusable))
        m.freeHandles = static_cast<uint32_t*>(grown);
}

// The size is only checked: the caller gets the whole area whatever it asked for. The pointer is
// used after the mutex is dropped and is good until the request's last part is disposed.
void* readbackGetScratch(KRXReadbackHandle handle, uint32_t size, uint32_t device)
{
    if (size > KRX_READBACK_SCRATCH_BYTES || device >= 8)
        return nullptr;
    ReadbackManager& m = readbackManager();
    std::lock_guard lock(m.mutex);
    ReadbackRequest* request = readbackValidate(m, handle);
    return request ? request->devices[device].scratch : nullptr;
}

void readbackComplete(KRXReadbackHandle handle, const void* info, KRXReadbackRelease release, uint32_t device)
{
    ReadbackManager& m = readbackManager();
    if (device >= 8)
        return;
    // Stays 1 without a callback, so the part waits for getReadbackResult and an explicit
    // disposeReadback.
    uint32_t keep = 1;
    {
        std::lock_guard lock(m.mutex);
        ReadbackRequest* request = readbackValidate(m, handle);
        if (!request)
            return;
        ReadbackDevicePart& part = request->devices[device];
        request->completedMask |= 1u << device;
        // Reads the full 32 bytes, so the back end must supply that many.
        std::memcpy(part.info, info, KRX_READBACK_INFO_BYTES);
        part.release = release;
        if (request->callback) {
            keep = 0;
            request->callback(request->callbackUserData, part.info, &keep);
        }
    }
    // Done outside the locked scope because disposeReadback takes the same mutex, which is not
    // recursive.
    if (!keep)
        disposeReadback(handle, device);
}

const IKRXReadbackDeviceInterface readbackDeviceOps = {readbackGetScratch, readbackComplete};

} // namespace


namespace Zelk::KRX {

void readbackServices(const IKRXComponentManager* componentManager)
{
    ReadbackManager& m = readbackManager();
    krxRequest(componentManager, "IKRXMemory", sizeof(IKRXMemory), &m.memory);
    krxRequest(componentManager, "IKRXLogger", sizeof(IKRXLogger), &m.logger);
}

KRXReadbackHandle createReadback(const KRXReadbackCallback* callback, uint32_t expectedMask)
{
    ReadbackManager& m = readbackManager();
    std::lock_guard lock(m.mutex);
    KRXReadbackHandle handle = 0;
    ReadbackRequest* request = nullptr;
    // Recycled records come first. The popped handle already carries the raised generation, and
    // its record is still allocated.
    if (stretchyCount(m.freeHandles)) {
        handle = m.freeHandles[--stretchyHeader(m.freeHandles)->count];
        request = m.records[readbackIndex(handle)];
    } else {
        // The first request seeds entry 0 with a null record, so real indices start at 1 and a
        // returned 0 can mean failure.
        if (!m.records) {
            const ReadbackRequest* none = nullptr;
            const uint8_t zero = 0;
            m.records = static_cast<ReadbackRequest**>(stretchyAppend(readbackHeap(), nullptr, sizeof none, &none));
            m.generations = static_cast<uint8_t*>(stretchyAppend(readbackHeap(), nullptr, 1, &zero));
            if (!m.records || !m.generations)
                return 0;
        }
        request = static_cast<ReadbackRequest*>(readbackHeap()->allocate(readbackHeap()->userData, sizeof(ReadbackRequest), 16));
        if (!request)
            return 0;
        const uint8_t zero = 0;
        void* records = stretchyAppend(readbackHeap(), m.records, sizeof request, &request);
        void* generations = records ? stretchyAppend(readbackHeap(), m.generations, 1, &zero) : nullptr;
        if (!generations) {
            // The two arrays must stay equally long, so the record entry is taken back. The new
            // pointer is kept all the same, since the append may have moved the array.
            if (records) {
                m.records = static_cast<ReadbackRequest**>(records);
                --stretchyHeader(m.records)->count;
            }
            readbackHeap()->release(readbackHeap()->userData, request);
            return 0;
        }
        m.records = static_cast<ReadbackRequest**>(records);
        m.generations = static_cast<uint8_t*>(generations);
        // A new record has generation 0, so its handle equals its index: with the seed entry and
        // one record the count is 2 and the handle 1.
        handle = stretchyCount(m.records) - 1;
    }
    std::memset(request, 0, sizeof *request);
    if (callback) {
        request->callback = callback->function;
        request->callbackUserData = callback->userData;
    }
    request->expectedMask = expectedMask;
    return handle;
}

// Copies the information even before completion; the answer is then false and the bytes are the
// zeros set at creation. A bad device or handle leaves `out` untouched.
bool getReadbackResult(KRXReadbackHandle handle, uint32_t device, void* out)
{
    ReadbackManager& m = readbackManager();
    if (device >= 8)
        return false;
    std::lock_guard lock(m.mutex);
    ReadbackRequest* request = readbackValidate(m, handle);
    if (!request)
        return false;
    std::memcpy(out, request->devices[device].info, KRX_READBACK_INFO_BYTES);
    return (request->completedMask >> device) & 1u;
}

void disposeReadback(KRXReadbackHandle handle, uint32_t device)
{
    ReadbackManager& m = readbackManager();
    if (device >= 8)
        return;
    std::lock_guard lock(m.mutex);
    ReadbackRequest* request = readbackValidate(m, handle);
    if (!request)
        return;
    // Until completion the part has no release function, and the back end may still be using its
    // scratch area.
    if (!((request->completedMask >> device) & 1u)) {
        if (m.logger && m.logger->log) {
            m.logger->log(KRX_LOG_ERROR, "IKRXReadbackManager",
                          "Trying to dispose a readback request that has not completed yet");
        }
        return;
    }
    readbackDisposePart(m, handle, *request, device);
}

const IKRXReadbackDeviceInterface& readbackDeviceTable()
{
    return readbackDeviceOps;
}

void releaseReadbacks()
{
    ReadbackManager& m = readbackManager();
    std::lock_guard lock(m.mutex);
    // Memory is null before setup and after an earlier release, so a repeated call stops here
    // instead of reaching for the heap.
    if (!m.memory)
        return;
    for (uint32_t i = 0; i < stretchyCount(m.records); ++i) {
        // Skips the null seed entry. Release functions of parts not yet disposed are not called
        // here.
        if (m.records[i])
            readbackHeap()->release(readbackHeap()->userData, m.records[i]);
    }
    stretchyFree(readbackHeap(), m.records, sizeof(ReadbackRequest*));
    stretchyFree(readbackHeap(), m.generations, 1);
    stretchyFree(readbackHeap(), m.freeHandles, sizeof(uint32_t));
    m.records = nullptr;
    m.generations = nullptr;
    m.freeHandles = nullptr;
    m.memory = nullptr;
    m.logger = nullptr;
}

} // namespace Zelk::KRX

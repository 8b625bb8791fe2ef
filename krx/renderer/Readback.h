#pragma once
// The renderer's readback manager: one request record per buffer or texture readback, with the
// devices that must deliver, a completion callback and 128 bytes of scratch per device in which
// the device back end keeps its own bookkeeping. Back ends use "IKRXReadbackDeviceInterface";
// callers poll and dispose through `IKRXRenderer` slots 5 and 6.
#include <cstdint>

#include "krx/ComponentManager.h"

// Handle: bits 0-23 the record index (0 is never valid), bits 24-31 the record's generation.
using KRXReadbackHandle = uint32_t;

constexpr uint32_t KRX_READBACK_INFO_BYTES = 32;
constexpr uint32_t KRX_READBACK_SCRATCH_BYTES = 128;

// Called by `disposeReadback` with the device's scratch area.
using KRXReadbackRelease = void (*)(void* scratch);

// The caller's completion callback: (user data, the device's 32-byte information, keep flag
// initialised to 0). Leaving the flag at 0 disposes the device's part right after the call. It
// runs with the manager's mutex held and must not call back into the readback operations.
struct KRXReadbackCallback {
    void (*function)(void* userData, const void* info, uint32_t* keep);
    void* userData;
};

struct IKRXReadbackDeviceInterface {
    // Null (without a message) for a size above 128 or a device slot of 8 or more.
    void* (*getReadbackScratch)(KRXReadbackHandle handle, uint32_t size, uint32_t deviceSlot);
    void (*completeReadback)(KRXReadbackHandle handle, const void* info, KRXReadbackRelease release,
                             uint32_t deviceSlot);
};
static_assert(sizeof(IKRXReadbackDeviceInterface) == 16);

namespace Zelk::KRX {
// The services the manager uses; set at the renderer's load.
void readbackServices(const IKRXComponentManager* manager);
// A new request expected from the devices of `expectedMask`; `callback` may be null.
KRXReadbackHandle createReadback(const KRXReadbackCallback* callback, uint32_t expectedMask);
bool getReadbackResult(KRXReadbackHandle handle, uint32_t deviceSlot, void* out);
void disposeReadback(KRXReadbackHandle handle, uint32_t deviceSlot);
const IKRXReadbackDeviceInterface& readbackDeviceTable();
// Frees every record (the renderer's unload step).
void releaseReadbacks();
} // namespace Zelk::KRX

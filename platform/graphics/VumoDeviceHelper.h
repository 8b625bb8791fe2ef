#pragma once
// The device work of the render-device component: lists the Vulkan back end's adapters in the
// log, chooses one by a fixed score, and creates or destroys the render device at a renderer
// slot. Stateless; it reaches the engine only through the component manager's tables and logs
// through spdlog's default logger.
#include <cstdint>

#include "krx/renderer/RenderDeviceHelper.h"

namespace virel::vumo::device_helper {

// Given to `createDevice`: when `pipelineCacheSize` is not 0, bytes 16 to 31 (size and data)
// replace those of the adapter's device description.
struct DeviceOptions {
    uint64_t reserved[2];
    uint64_t pipelineCacheSize;
    const void* pipelineCacheData;
};
static_assert(sizeof(DeviceOptions) == 32);

// Lists the adapters and copies the best one to `adapter`; 0, or -3 when no interface or no
// adapter is there (nothing is written then). The three last pointers may be null.
int selectDevice(const IKRXComponentManager* manager, KRXAdapter* adapter, unsigned* outIndex, int* outVendorId,
                 bool* outNimbrelRaytracing);
// Creates the device of `adapter` at renderer `slot`; null on failure.
KRXDevice* createDevice(const IKRXComponentManager* manager, unsigned slot, const KRXAdapter* adapter,
                        const DeviceOptions* options);
// Destroys the device at `slot` (slots 8 and above destroy nothing).
void destroyDevice(const IKRXComponentManager* manager, unsigned slot);

// Display texts of the adapter listing; unlisted values log a warning and give "Unknown".
const char* getVendorName(uint32_t vendorId);
const char* getDeviceTypeName(uint32_t deviceType);
const char* getDriverTypeName(uint32_t driverType);
const char* toYesNo(int flag);

} // namespace virel::vumo::device_helper

#pragma once
// The device's Vulkan pipeline cache kept between runs in "vumo_pipelines_vk_<name>_<hash>.cache":
// a 32-byte header ties the data to the GPU and driver and detects damage.
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <cstdint>

#include "krx/renderer/Device.h"

// What the host registers under "KRXPipelineCacheConfig". No name: no file is read or written.
struct KRXPipelineCacheConfig {
    uint64_t reserved;
    const char* name;
    const char* directory; // null: the system's temporary folder
    uint32_t writeBack;
};
static_assert(sizeof(KRXPipelineCacheConfig) == 32);

constexpr uint32_t KRX_PIPELINE_CACHE_MAGIC = 0x44642204;
constexpr uint32_t KRX_PIPELINE_CACHE_HEADER_BYTES = 32;

struct KRXPipelineCacheHeader {
    uint32_t magic;
    uint32_t vendorID;
    uint32_t deviceID;
    uint32_t driverVersion;
    uint64_t dataSize;
    uint64_t dataHash;
};
static_assert(sizeof(KRXPipelineCacheHeader) == KRX_PIPELINE_CACHE_HEADER_BYTES);

struct KRXVulkanDevice;

namespace Zelk::KRX::Vulkan {

// The file's path for an adapter's device name: the directory joined with the name, or the
// name in the temporary folder. A growable text from the memory service's heap; null when
// the file-system service is missing.
char* buildPipelineCachePath(const char* applicationName, const char* deviceName, const char* directory);

// True when `contents` is a whole file whose header matches the adapter and whose hash holds.
bool validatePipelineCacheData(const void* contents, uint64_t size, const VkPhysicalDeviceProperties& adapter);

// The initial data of a new device's cache: the caller's data when 32 bytes or more, else the
// configured file. `buffer` receives what must be given back to the heap afterwards (or null).
// Answers the data to hand to vkCreatePipelineCache, or null with `*dataSize` 0.
const void* loadInitialPipelineCacheData(uint64_t callerSize, const void* callerData,
                                         const VkPhysicalDeviceProperties& adapter, void** buffer,
                                         uint64_t* dataSize);

// Writes the device's cache to the configured file (when named, write flag set).
void writePipelineCacheFile(KRXVulkanDevice& device);

// `KRXDevice::getPipelineCacheData`.
void getPipelineCacheData(void* device, const KRXAllocator* allocator, KRXPipelineCacheBlob* out);

} // namespace Zelk::KRX::Vulkan

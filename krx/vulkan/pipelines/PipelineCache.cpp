// The pipeline cache file: read when a device is made, validated by its header, written back
// when the device is destroyed.
#include "krx/vulkan/pipelines/PipelineCache.h"

#include <cinttypes>
#include <cstring>

#include "krx/services/FileSystemUtils.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/StretchyArray.h"
#include "krx/vulkan/utilities/BackendUtilities.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

// Keeps the driver's pipeline cache between runs as a file with a header in front of the driver's
// data. On loading, the header and a hash decide whether the data fits this adapter and is
// complete; on writing, the same header is built anew. Reading and writing derive the path from
// the same configuration and device name, so they meet at the same file. Memory comes from the
// backend's heap, except where getPipelineCacheData is given an allocator.
const KRXAllocator* pipelineCacheHeap()
{
    return Zelk::KRX::Vulkan::backendServices().memory->heap;
}

// May be null. Then no file is read or written, and only data passed in by the caller can fill the
// cache.
const KRXPipelineCacheConfig* pipelineCacheConfig()
{
    return static_cast<const KRXPipelineCacheConfig*>(Zelk::KRX::Vulkan::backendServices().pipelineCacheConfig);
}

} // namespace

namespace Zelk::KRX::Vulkan {

// Returns a path that the caller frees with stretchyFree, or null when a service is missing or
// formatting fails. The device name enters as a hash, so its characters cannot disturb the file
// name: application "demo" and a hash of 42 give vumo_pipelines_vk_demo_42.cache.
char* buildPipelineCachePath(const char* applicationName, const char* deviceName, const char* directory)
{
    const KRXVulkanBackendServices& services = backendServices();
    if (!services.fileSystem || !services.fileSystem->joinPath || !services.hasher->hashString64)
        return nullptr;
    char* fileName = nullptr;
    if (appendFormatted(*services.memory, &fileName, "vumo_pipelines_vk_%s_%" PRIu64 ".cache", applicationName,
                        services.hasher->hashString64(deviceName)) < 0)
        return nullptr;
    const KRXAllocator* heap = pipelineCacheHeap();
    // Without a configured directory the file goes to the path that the file system service gives
    // for temporary files.
    char* path = directory ? services.fileSystem->joinPath(heap, directory, fileName)
                           : services.fileSystem->getTempPath(heap, fileName);
    stretchyFree(heap, fileName, 1);
    return path;
}

bool validatePipelineCacheData(const void* contents, uint64_t size, const VkPhysicalDeviceProperties& adapter)
{
    // Must come first: the copy below reads a whole header, and the size comparison would wrap
    // around for a smaller input.
    if (size < KRX_PIPELINE_CACHE_HEADER_BYTES)
        return false;
    KRXPipelineCacheHeader header;
    std::memcpy(&header, contents, sizeof(header));
    // A driver update changes driverVersion and so discards the old cache. A file cut short or
    // grown fails on dataSize, before the hash reads any data.
    if (header.magic != KRX_PIPELINE_CACHE_MAGIC || header.vendorID != adapter.vendorID ||
        header.deviceID != adapter.deviceID || header.driverVersion != adapter.driverVersion ||
        header.dataSize != size - KRX_PIPELINE_CACHE_HEADER_BYTES)
        return false;
    const auto* data = static_cast<const char*>(contents) + KRX_PIPELINE_CACHE_HEADER_BYTES;
    return backendServices().hasher->hash64(data, header.dataSize) == header.dataHash;
}

// Returns the driver's data behind the header, or null to start with an empty cache. The result
// points into callerData or into *buffer, so neither may be freed before the cache is created from
// it.
const void* loadInitialPipelineCacheData(uint64_t callerSize, const void* callerData,
                                         const VkPhysicalDeviceProperties& adapter, void** buffer,
                                         uint64_t* dataSize)
{
    *buffer = nullptr;
    *dataSize = 0;
    const void* contents = nullptr;
    uint64_t size = 0;
    // Caller data long enough for a header takes precedence over the file. If it then proves
    // invalid, the file is not tried instead.
    if (callerSize >= KRX_PIPELINE_CACHE_HEADER_BYTES) {
        contents = callerData;
        size = callerSize;
    } else if (const KRXPipelineCacheConfig* config = pipelineCacheConfig(); config && config->name) {
        const KRXAllocator* heap = pipelineCacheHeap();
        char* path = buildPipelineCachePath(config->name, adapter.deviceName, config->directory);
        KRXFileData file{};
        const IKRXFileSystemUtils* fileSystem = backendServices().fileSystem;
        // The path is null when there is no file system service, so testing it first also keeps
        // the null service from being used.
        if (!path || fileSystem->readFile(path, heap, &file) != 0) {
            logVulkan(KRX_LOG_INFO, "No valid pipeline cache file found");
        } else {
            *buffer = file.data;
            contents = file.data;
            size = file.size;
        }
        stretchyFree(heap, path, 1);
    }
    // Nothing was provided, or the file is too short for a header. This is not reported as invalid
    // data.
    if (size < KRX_PIPELINE_CACHE_HEADER_BYTES)
        return nullptr;
    if (!validatePipelineCacheData(contents, size, adapter)) {
        logVulkan(KRX_LOG_WARNING, "Provided pipeline cache data is invalid");
        return nullptr;
    }
    *dataSize = size - KRX_PIPELINE_CACHE_HEADER_BYTES;
    return static_cast<const char*>(contents) + KRX_PIPELINE_CACHE_HEADER_BYTES;
}

namespace {

// Reads the device's pipeline cache behind its header into one allocation. False when a read-out
// fails or comes back incomplete: then nothing is handed out, so no caller stores a half blob.
bool readPipelineCacheData(KRXVulkanDevice& device, const KRXAllocator* allocator, KRXPipelineCacheBlob* out)
{
    const VkPhysicalDeviceProperties& adapter = device.adapter->deviceProperties();
    *out = {};
    out->vendorID = adapter.vendorID;
    out->deviceID = adapter.deviceID;
    out->driverVersion = adapter.driverVersion;
    const PFN_vkGetPipelineCacheData getData = device.deviceTable.vkGetPipelineCacheData;
    size_t size = 0;
    // The first call asks only for the size. Vulkan's error codes are negative, while positive
    // ones are mere statuses.
    if (getData(device.device, device.pipelineCache, &size, nullptr) < 0) {
        logVulkan(KRX_LOG_ERROR, "Pipeline cache error");
        return false;
    }
    // An empty cache is a success without data, and writePipelineCacheFile then leaves the file
    // untouched.
    if (size == 0)
        return true;
    auto* buffer = static_cast<char*>(allocator->allocate(allocator->userData, size + KRX_PIPELINE_CACHE_HEADER_BYTES, 16));
    if (!buffer)
        return false;
    // Here anything but full success is refused: if the cache grew between the two calls, the
    // result is VK_INCOMPLETE and the data is cut off.
    if (getData(device.device, device.pipelineCache, &size, buffer + KRX_PIPELINE_CACHE_HEADER_BYTES) != VK_SUCCESS) {
        logVulkan(KRX_LOG_ERROR, "Pipeline cache error");
        allocator->release(allocator->userData, buffer);
        return false;
    }
    // Built after the second call, which may have lowered size to what it really wrote. The length
    // and the hash then describe the same bytes that validation will check.
    const KRXPipelineCacheHeader header{KRX_PIPELINE_CACHE_MAGIC,
                                        adapter.vendorID,
                                        adapter.deviceID,
                                        adapter.driverVersion,
                                        size,
                                        backendServices().hasher->hash64(buffer + KRX_PIPELINE_CACHE_HEADER_BYTES, size)};
    std::memcpy(buffer, &header, sizeof(header));
    out->totalSize = size + KRX_PIPELINE_CACHE_HEADER_BYTES;
    out->data = buffer;
    return true;
}

} // namespace

// Hands the cache with its header to the caller, who releases out->data through the same
// allocator. On failure or with an empty cache, data is null while the adapter's ids may still be
// filled in.
void getPipelineCacheData(void* record, const KRXAllocator* allocator, KRXPipelineCacheBlob* out)
{
    if (!allocator || !out)
        return;
    readPipelineCacheData(*static_cast<KRXVulkanDevice*>(record), allocator, out);
}

void writePipelineCacheFile(KRXVulkanDevice& device)
{
    const KRXPipelineCacheConfig* config = pipelineCacheConfig();
    // The cache is not read from a lost device, and writing happens only if the configuration
    // names the file and asks for it.
    if (device.lost || !config || !config->name || !config->writeBack)
        return;
    const KRXAllocator* heap = pipelineCacheHeap();
    char* path = buildPipelineCachePath(config->name, device.adapter->deviceProperties().deviceName, config->directory);
    KRXPipelineCacheBlob blob{};
    // A failed read-out leaves the old file as it is.
    if (!readPipelineCacheData(device, heap, &blob))
        logVulkan(KRX_LOG_ERROR, "Failed to write pipeline cache");
    else if (path && blob.data) {
        const KRXFileData contents{blob.totalSize, blob.data};
        if (backendServices().fileSystem->writeFile(path, &contents) != 0)
            logVulkan(KRX_LOG_ERROR, "Failed to write pipeline cache");
    }
    // The blob came from the heap passed to readPipelineCacheData and is released whether or not
    // the write succeeded.
    if (blob.data)
        heap->release(heap->userData, blob.data);
    stretchyFree(heap, path, 1);
}

} // namespace Zelk::KRX::Vulkan

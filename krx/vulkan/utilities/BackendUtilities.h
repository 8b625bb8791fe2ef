#pragma once
// Small routines the back end's units share: debug names of Vulkan objects, text built in
// growable arrays, zeroed records, mip counts and extents, pitched row copies. Pitches and
// texture sizes are krx/formats/PixelFormatSizes.h's.
#include <cstdarg>
#include <cstdint>

#include "krx/services/Memory.h"
#include "krx/vulkan/VulkanAPI.h"

struct KRXVulkanDevice;

// Rows read by `copyRows`: `rowCount` rows of `bytesPerRow` bytes, `sourcePitch` apart, from
// base + offset.
struct KRXRowRegion {
    const uint8_t* base;
    uint32_t offset;
    uint32_t rowCount;
    uint32_t bytesPerRow;
    int32_t sourcePitch;
};

namespace Zelk::KRX::Vulkan {

// "KRXBuffer", "KRXTexture", ... by layered resource kind; "Unknown" for any other kind.
const char* resourceKindName(uint32_t kind);

// Names `object` "<kind name> <handle> (0x<handle>) [<name>]" when the device can name objects
// and the object is not null.
void setObjectDebugName(const KRXVulkanDevice& device, const char* name, uint32_t handle, uint32_t kind,
                        uint64_t object, VkObjectType objectType);

// Appends the formatted text to a growable text array (count without the terminating zero,
// which always follows); a null array is created. Returns the new count, or -1 when the text
// cannot be formatted or stored (the array is then unchanged).
int64_t appendFormatted(const IKRXMemory& memory, char** text, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int64_t appendFormattedV(const IKRXMemory& memory, char** text, const char* format, va_list arguments);

// `size` zero bytes, 16-byte aligned, from the heap; null when the heap has none.
void* allocateZeroed(const IKRXMemory& memory, uint64_t size);

// floor(log2(max of the three)) + 1; 1 when all are 0 or 1.
uint32_t mipCountOf(uint32_t width, uint32_t height, uint32_t depth);

// An extent at a mip level: max(extent >> level, 1).
uint32_t mipExtentOf(uint32_t extent, uint32_t level);

// Copies the region's rows tightly packed to `destination`.
void copyRows(const KRXRowRegion& region, uint8_t* destination);

} // namespace Zelk::KRX::Vulkan

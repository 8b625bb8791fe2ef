/*
 * Supplies the back end with object naming, growable text, zeroed memory, mip arithmetic and row
 * copies. The routines keep no state of their own: memory comes from the `IKRXMemory` passed in,
 * or from the back end's services for debug names. `appendFormatted` only wraps
 * `appendFormattedV`, which measures the text, grows the array and then writes.
 */
#include "krx/vulkan/utilities/BackendUtilities.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "krx/services/StretchyArray.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/VulkanBackend.h"

namespace Zelk::KRX::Vulkan {

// The table's order is the numbering of the kinds: 1 gives "KRXTexture", and 10, one past the end,
// gives "Unknown".
const char* resourceKindName(uint32_t kind)
{
    static const char* const names[] = {"KRXBuffer",       "KRXTexture",          "KRXSampler",
                                        "KRXPipeline",     "KRXResourceListLayout", "KRXResourceList",
                                        "KRXInputAssembly", "KRXSemaphore",        "KRXAccelerationStructure",
                                        "KRXShaderBindingTable"};
    return kind < std::size(names) ? names[kind] : "Unknown";
}

void setObjectDebugName(const KRXVulkanDevice& device, const char* name, uint32_t handle, uint32_t kind,
                        uint64_t object, VkObjectType objectType)
{
    const IKRXMemory* memory = backendServices().memory;
    if (!device.instanceTable.vkSetDebugUtilsObjectNameEXT || object == 0 || !memory || !memory->scratch)
        return;
    // The text is built in a scratch arena over this stack buffer, so the arena is released only
    // after Vulkan has read the name.
    alignas(16) char arena[1024];
    memory->scratch->init(arena, sizeof(arena));
    const char* text =
        memory->scratch->format(arena, "%s %u (0x%x) [%s]", resourceKindName(kind), handle, handle, name ? name : "");
    if (text) {
        VkDebugUtilsObjectNameInfoEXT info{};
        info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
        info.objectType = objectType;
        info.objectHandle = object;
        info.pObjectName = text;
        device.instanceTable.vkSetDebugUtilsObjectNameEXT(device.device, &info);
    }
    memory->scratch->release(arena);
}

int64_t appendFormattedV(const IKRXMemory& memory, char** text, const char* format, va_list arguments)
{
    // Measuring uses up a `va_list`, so it runs on a copy and leaves `arguments` for the real
    // write.
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
        return -1;
    const uint32_t count = stretchyCount(*text);
    // With 5 characters stored and 3 to append, 9 bytes are needed. The reserve call gets the room
    // wanted beyond the count, 9 - 5 = 4.
    const uint64_t needed = uint64_t(count) + uint64_t(length) + 1; // the terminating zero
    if (needed > 0xFFFFFFFFull)
        return -1;
    char* grown = *text;
    const uint32_t capacity = grown ? stretchyHeader(grown)->capacity : 0;
    if (needed > capacity) {
        grown = static_cast<char*>(stretchyReserve(memory.heap, grown, 1, uint32_t(needed - count)));
        if (!grown)
            return -1;
    }
    // Writing starts on the old terminating zero. The new one is left out of `count`, so the next
    // append overwrites it in turn.
    std::vsnprintf(grown + count, size_t(length) + 1, format, arguments);
    stretchyHeader(grown)->count = count + uint32_t(length);
    *text = grown;
    return count + length;
}

int64_t appendFormatted(const IKRXMemory& memory, char** text, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int64_t count = appendFormattedV(memory, text, format, arguments);
    va_end(arguments);
    return count;
}

uint32_t mipExtentOf(uint32_t extent, uint32_t level)
{
    // An extent of 5 gives 2 at level 1 and 1 at level 3, where the shift yields 0. `level` must
    // be below 32, the width of the type.
    return std::max(extent >> level, 1u);
}

void* allocateZeroed(const IKRXMemory& memory, uint64_t size)
{
    void* block = memory.heap->allocate(memory.heap->userData, size, 16);
    if (block)
        std::memset(block, 0, size);
    return block;
}

uint32_t mipCountOf(uint32_t width, uint32_t height, uint32_t depth)
{
    const uint32_t largest = std::max({width, height, depth});
    uint32_t count = 1;
    // One level per halving until nothing is left: 300 goes through 150, 75, 37, 18, 9, 4, 2 and
    // 1, which makes 9 levels with the base.
    for (uint32_t rest = largest >> 1; rest; rest >>= 1)
        ++count;
    return count;
}

void copyRows(const KRXRowRegion& region, uint8_t* destination)
{
    const uint8_t* source = region.base + region.offset;
    // With 100 bytes per row and a pitch of 256, row 2 is read at 512 and written at 200. The
    // signed product lets a negative pitch walk backwards through the source.
    for (uint32_t row = 0; row < region.rowCount; ++row)
        std::memcpy(destination + uint64_t(row) * region.bytesPerRow,
                    source + int64_t(row) * region.sourcePitch, region.bytesPerRow);
}

} // namespace Zelk::KRX::Vulkan

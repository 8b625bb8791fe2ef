// Swap chains on X11 windows: the surface and swap chain of a window, re-made at a new size,
// back buffers acquired as textures that wrap the swap chain's images (created by the next
// execution), and their release at presentation. The only unit that sees the Xlib types.
#include "krx/vulkan/swapchains/DeviceSwapchains.h"

#include <X11/Xlib.h>
#define VK_USE_PLATFORM_XLIB_KHR
#include <vulkan/vulkan_xlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "krx/services/Logger.h"
#include "krx/renderer/Renderer.h"
#include "krx/services/SpinLock.h"
#include "krx/vulkan/devices/DeviceArrays.h"
#include "krx/vulkan/devices/DeviceOperations.h"
#include "krx/vulkan/VulkanBackend.h"

namespace {

using namespace Zelk::KRX::Vulkan;

// The heap behind the swap chain records and their arrays, read from the service table at each
// call.
const KRXAllocator* swapchainHeap()
{
    return backendServices().memory->heap;
}

// Builds a list from a two-step Vulkan query, where `fill` takes the count pointer and the output
// array. Format and mode lists start from null and are freed with `arrayFree`; the image list
// hands in the array it already has.
template <typename T, typename Enumerate>
T* enumerate(T* array, Enumerate fill)
{
    return arrayEnumerate<T>(swapchainHeap(), array, fill);
}

// (Re)makes the swap chain for the window's current size; false when none can be made now
// (a zero-size window included).
bool recreateSwapchain(KRXVkSwapchain& s)
{
    KRXVulkanDevice& device = *s.device;
    const KRXVulkanInstanceTable& vi = device.instanceTable;
    const VkPhysicalDevice physical = device.adapter->physicalDevice;
    VkSurfaceCapabilitiesKHR capabilities{};
    // A failed query leaves the record as it was, including a former swap chain.
    if (vi.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, s.surface, &capabilities) != VK_SUCCESS)
        return false;
    VkSurfaceFormatKHR* formats = enumerate<VkSurfaceFormatKHR>(nullptr, [&](uint32_t* count, VkSurfaceFormatKHR* out) {
        return vi.vkGetPhysicalDeviceSurfaceFormatsKHR(physical, s.surface, count, out);
    });
    VkPresentModeKHR* modes = enumerate<VkPresentModeKHR>(nullptr, [&](uint32_t* count, VkPresentModeKHR* out) {
        return vi.vkGetPhysicalDeviceSurfacePresentModesKHR(physical, s.surface, count, out);
    });
    // Low latency asks for mailbox, otherwise immediate. FIFO is the fallback because Vulkan
    // requires each presentable surface to support it.
    const VkPresentModeKHR wanted = s.desc.lowLatency ? VK_PRESENT_MODE_MAILBOX_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
    s.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    for (uint32_t i = 0; i < arrayCount(modes); ++i)
        if (modes[i] == wanted)
            s.presentMode = wanted;
    const VkFormat preferred = s.desc.srgb ? VK_FORMAT_B8G8R8A8_SRGB : VK_FORMAT_B8G8R8A8_UNORM;
    // The surface's first format is the fallback. It is replaced only when the preferred format is
    // listed together with the sRGB non-linear colour space, since format and colour space must be
    // supported as a pair.
    s.format = arrayCount(formats) ? formats[0].format : preferred;
    for (uint32_t i = 0; i < arrayCount(formats); ++i)
        if (formats[i].format == preferred && formats[i].colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
            s.format = preferred;
    s.colorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    arrayFree(swapchainHeap(), formats);
    arrayFree(swapchainHeap(), modes);

    // An extent of 0xFFFFFFFF means the surface takes its size from the swap chain. The described
    // size is then clamped to the surface's limits: a wanted width of 5000 with a maximum of 4096
    // gives 4096.
    VkExtent2D extent = capabilities.currentExtent;
    if (extent.width == 0xFFFFFFFF)
        extent = {std::clamp(s.desc.width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
                  std::clamp(s.desc.height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
    // Stored before the zero test, so after a false return for a zero-size window the record holds
    // that size while `swapchain` is left as it was.
    s.width = extent.width;
    s.height = extent.height;
    if (!extent.width || !extent.height)
        return false; // a minimised window has nothing to present to
    // One image more than the minimum, so that the engine can hold one while the presentation
    // engine keeps its own. A maximum of 0 means no limit: minimum 2 gives 3 with maximum 0, but 2
    // with maximum 2.
    uint32_t imageCount = capabilities.minImageCount + 1;
    if (capabilities.maxImageCount)
        imageCount = std::min(imageCount, capabilities.maxImageCount);
    // A mismatch is only logged; creation goes on with the format the surface offers.
    const uint32_t pixelFormat = backendServices().pixelFormats->fromVkFormat(s.format);
    if (backendServices().pixelFormats->isSRGBFormat(pixelFormat) != uint32_t(s.desc.srgb != 0))
        logVulkan(KRX_LOG_ERROR, "Swap chain format does not match requested format");

    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = s.surface;
    info.minImageCount = imageCount;
    info.imageFormat = s.format;
    info.imageColorSpace = s.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    // Storage usage is asked for only without sRGB, as sRGB formats commonly lack storage support.
    // The mask below then drops what the surface does not support but keeps colour attachment,
    // which Vulkan guarantees.
    info.imageUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                      VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (s.desc.srgb ? 0 : VK_IMAGE_USAGE_STORAGE_BIT);
    info.imageUsage &= capabilities.supportedUsageFlags | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = capabilities.currentTransform;
    info.compositeAlpha = capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                              ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                              : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    info.presentMode = s.presentMode;
    info.clipped = VK_TRUE;
    // Handing over the old swap chain lets the driver reuse its resources and retires it, even
    // when creation fails. That is why it is destroyed below whatever the result; keeping it would
    // leave a handle that can acquire no more images.
    info.oldSwapchain = s.swapchain;
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    const VkResult result = vk.vkCreateSwapchainKHR(device.device, &info, nullptr, &created);
    if (s.swapchain)
        vk.vkDestroySwapchainKHR(device.device, s.swapchain, nullptr);
    s.swapchain = result == VK_SUCCESS ? created : VK_NULL_HANDLE;
    if (!s.swapchain)
        return false;
    // Image indices returned by acquisition refer to this list, so it is read again for each new
    // swap chain.
    s.images = enumerate<VkImage>(s.images, [&](uint32_t* count, VkImage* out) {
        return vk.vkGetSwapchainImagesKHR(device.device, s.swapchain, count, out);
    });
    // The number of images that may be held at once while Vulkan can still hand out the last of
    // them: 3 images with a minimum of 2 give 2. The cap of 8 keeps held images within the ring of
    // back buffer records.
    s.maxHeld = std::min(arrayCount(s.images) - capabilities.minImageCount + 1, KRX_VK_BACK_BUFFERS);
    return true;
}

// Waits until a held image was presented, for at most the "swapchainTimeout" setting; false when
// the time ran out (at once with a time-out of 0). Called and left with the lock held.
bool waitForFreeImage(KRXVkSwapchain& s, const IKRXSpinLock& spinLock)
{
    // The setting is compared with elapsed nanoseconds. A missing setting counts as 0, which means
    // no waiting.
    const uint64_t* setting = backendServices().swapchainTimeout;
    const uint64_t timeout = setting ? *setting : 0;
    const auto start = std::chrono::steady_clock::now();
    while (s.held >= s.maxHeld) {
        // The lock is dropped in each round so that another thread can lower `held`; keeping it
        // would make the wait pointless. It is taken again before either way out, because the
        // caller unlocks.
        spinLock.unlock(&s.lock);
        const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        if (!timeout || uint64_t(waited.count()) > timeout) {
            spinLock.lock(&s.lock);
            return false;
        }
        std::this_thread::yield();
        spinLock.lock(&s.lock);
    }
    return true;
}

// Acquires the next image and wraps it in a ring entry whose texture handle is valid at once,
// while the texture itself is made later from `pendingBackBuffers`. Null means no image now:
// device lost, too many images held, no swap chain, or a failed acquisition.
KRXBackBuffer* acquireBackBuffer(KRXVkSwapchain* swapchain)
{
    KRXVkSwapchain& s = *swapchain;
    KRXVulkanDevice& device = *s.device;
    if (device.lost)
        return nullptr;
    const IKRXSpinLock& spinLock = *backendServices().spinLock;
    const KRXVulkanDeviceTable& vk = device.deviceTable;
    spinLock.lock(&s.lock);
    if ((s.held >= s.maxHeld && !waitForFreeImage(s, spinLock)) || (!s.swapchain && !recreateSwapchain(s))) {
        spinLock.unlock(&s.lock);
        return nullptr;
    }
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence fence = VK_NULL_HANDLE;
    vk.vkCreateFence(device.device, &fenceInfo, nullptr, &fence);
    uint32_t index = 0;
    // A time-out of 0 keeps the call from blocking under the lock. If no image is ready the result
    // is `VK_NOT_READY`, which ends in the null return below.
    VkResult result = vk.vkAcquireNextImageKHR(device.device, s.swapchain, 0, VK_NULL_HANDLE, fence, &index);
    spinLock.unlock(&s.lock);
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR) {
        // Re-making destroys the old swap chain, so the renderer's work is drained first, with the
        // swap chain's lock released meanwhile.
        backendServices().renderer->waitIdle();
        // A suboptimal result still acquired an image and will signal the fence. The fence has to
        // be waited for and reset before the second acquisition can use it; after an out-of-date
        // result it was not used.
        if (result == VK_SUBOPTIMAL_KHR) {
            vk.vkWaitForFences(device.device, 1, &fence, VK_TRUE, ~0ull);
            vk.vkResetFences(device.device, 1, &fence);
        }
        spinLock.lock(&s.lock);
        // One retry only. When the swap chain cannot be re-made, the out-of-date result stands and
        // leads to the null return.
        result = recreateSwapchain(s)
                     ? vk.vkAcquireNextImageKHR(device.device, s.swapchain, 0, VK_NULL_HANDLE, fence, &index)
                     : VK_ERROR_OUT_OF_DATE_KHR;
        spinLock.unlock(&s.lock);
    }
    if (result == VK_ERROR_DEVICE_LOST)
        reportDeviceLost(&device);
    // A second suboptimal result is accepted, since the image can still be presented.
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
        vk.vkDestroyFence(device.device, fence, nullptr);
        return nullptr;
    }
    // The acquisition has no semaphore, so this wait on the CPU is what guarantees that the
    // presentation engine has let go of the image before commands use it.
    const VkResult waited = vk.vkWaitForFences(device.device, 1, &fence, VK_TRUE, ~0ull);
    vk.vkDestroyFence(device.device, fence, nullptr);
    if (waited == VK_ERROR_DEVICE_LOST) {
        reportDeviceLost(&device);
        return nullptr;
    }
    if (!s.width || !s.height)
        return nullptr;

    // The mask wraps the ring because the size is a power of two: after slot 7, (7 + 1) & 7 gives
    // 0.
    const uint32_t slot = s.ring;
    s.ring = (slot + 1) & (KRX_VK_BACK_BUFFERS - 1);
    KRXBackBuffer& back = s.backBuffers[slot];
    back.slot = slot;
    back.texture = backendServices().resourceTable->allocateHandle(KRX_LAYERED_TEXTURE, 0xFFFFFFFF);
    back.width = s.width;
    back.height = s.height;
    // The description points at the `import` member of the same record, so a back buffer must stay
    // at its address; a copy would still point into the original.
    back.import = {{3, nullptr}, 1, uint64_t(s.images[index]), 0};
    back.desc = {1, s.width, s.height, 1, 1, 1, 0, 1, backendServices().pixelFormats->fromVkFormat(s.format), 4,
                 &back.import.header};
    // The list takes the address of the ring entry, not a copy. It belongs to the device and has
    // its own lock, taken here while the swap chain's lock is not held.
    spinLock.lock(&device.deferredCreationLock);
    arrayPush(swapchainHeap(), device.pendingBackBuffers, &back);
    spinLock.unlock(&device.deferredCreationLock);
    spinLock.lock(&s.lock);
    // An image index means something only together with the swap chain it came from. Re-making
    // replaces `s.swapchain`, but slots filled earlier keep the old handle.
    s.slotSwapchains[slot] = s.swapchain;
    s.slotImages[slot] = index;
    ++s.held;
    spinLock.unlock(&s.lock);
    return &back;
}

// Reads the format last chosen by `recreateSwapchain`; it is still `VK_FORMAT_UNDEFINED` if the
// surface query has not succeeded yet.
uint32_t getSwapchainPixelFormat(KRXVkSwapchain* swapchain)
{
    return backendServices().pixelFormats->fromVkFormat(swapchain->format);
}

} // namespace

namespace Zelk::KRX::Vulkan {

void* createSwapchain(void* record, const void* windowDesc)
{
    KRXVulkanDevice& device = deviceRecord(record);
    if (!windowDesc) {
        logVulkan(KRX_LOG_ERROR, "A swap chain needs a window description");
        return nullptr;
    }
    const auto& desc = *static_cast<const KRXSwapChainDesc*>(windowDesc);
    // Looked up by name on the instance; a null result means the X11 surface extension is not
    // enabled.
    const auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
        backendState().loaderTable.vkGetInstanceProcAddr(device.instance, "vkCreateXlibSurfaceKHR"));
    if (!create) {
        logVulkan(KRX_LOG_ERROR, "Swap chains need \"VK_KHR_xlib_surface\", which the instance lacks");
        return nullptr;
    }
    auto* s = static_cast<KRXVkSwapchain*>(swapchainHeap()->allocate(swapchainHeap()->userData, sizeof(KRXVkSwapchain), 16));
    if (!s)
        return nullptr;
    // Zero is the starting state: no swap chain, no image array, ring at slot 0 and nothing held.
    std::memset(s, 0, sizeof *s);
    s->acquireBackBuffer = acquireBackBuffer;
    s->self = s;
    s->getPixelFormat = getSwapchainPixelFormat;
    s->device = &device;
    // A copy, because `recreateSwapchain` reads the wanted size, sRGB and latency settings again
    // later.
    s->desc = desc;
    backendServices().spinLock->init(&s->lock);
    VkXlibSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    info.dpy = reinterpret_cast<Display*>(desc.instance);
    info.window = Window(desc.window);
    if (create(device.instance, &info, nullptr, &s->surface) != VK_SUCCESS) {
        logVulkan(KRX_LOG_ERROR, "Surface creation failed for window 0x%llx",
                  static_cast<unsigned long long>(desc.window));
        swapchainHeap()->release(swapchainHeap()->userData, s);
        return nullptr;
    }
    // Sets bit c for each queue class that can present: classes 0 and 2 give 1 | 4 = 5. A class
    // without queues is not queried and its bit stays clear.
    for (uint32_t c = 0; c < 3; ++c) {
        const KRXQueueClass& queueClass = device.queueClasses[c];
        VkBool32 supported = VK_FALSE;
        if (queueClass.count)
            device.instanceTable.vkGetPhysicalDeviceSurfaceSupportKHR(device.adapter->physicalDevice,
                                                                      queueClass.family, s->surface, &supported);
        s->presentFamilies |= supported ? 1u << c : 0u;
    }
    recreateSwapchain(*s); // a window without a size gets its swap chain at the first acquisition
    return s;
}

void destroySwapchain(void* record, void* object)
{
    auto* s = static_cast<KRXVkSwapchain*>(object);
    if (!s)
        return;
    KRXVulkanDevice& device = deviceRecord(record);
    // The renderer's submissions are drained first, then the device itself, because neither the
    // swap chain nor its images may be destroyed while in use.
    if (const IKRXRenderer* renderer = backendServices().renderer; renderer && renderer->waitIdle)
        renderer->waitIdle();
    device.deviceTable.vkDeviceWaitIdle(device.device);
    // Vulkan requires the swap chain to go before its surface. It is null when the last attempt to
    // make one failed.
    if (s->swapchain)
        device.deviceTable.vkDestroySwapchainKHR(device.device, s->swapchain, nullptr);
    device.instanceTable.vkDestroySurfaceKHR(device.instance, s->surface, nullptr);
    arrayFree(swapchainHeap(), s->images);
    swapchainHeap()->release(swapchainHeap()->userData, s);
}

} // namespace Zelk::KRX::Vulkan

#pragma once
// Swap chains on X11 windows: the object `createSwapchain` answers, its back buffers and what
// acquisition and presentation share.
#include <cstdint>

#include "krx/resources/ResourceContext.h"
#include "krx/vulkan/devices/VulkanDevice.h"
#include "krx/vulkan/resources/DeviceResources.h"

// What `createSwapchain` takes: the wanted extent, the X11 window and its `Display*`.
struct KRXSwapChainDesc {
    uint32_t width;
    uint32_t height;
    uint64_t window;   // X11 Window
    uint64_t instance; // Display*
    int32_t srgb;
    int32_t lowLatency; // prefer mailbox over immediate presentation
};

// One image of the swap chain handed to the engine: its texture handle, size and description.
struct KRXBackBuffer {
    uint32_t slot;
    uint32_t texture;
    uint32_t width;
    uint32_t height;
    KRXTextureDesc desc;
    KRXVkInteropElement import; // the swap chain's image (interop type 1)
};

constexpr uint32_t KRX_VK_BACK_BUFFERS = 8;

struct KRXVkSwapchain {
    KRXBackBuffer* (*acquireBackBuffer)(KRXVkSwapchain* swapchain);
    KRXVkSwapchain* self;
    uint32_t (*getPixelFormat)(KRXVkSwapchain* swapchain);
    KRXVulkanDevice* device;
    VkSurfaceKHR surface;
    VkSwapchainKHR swapchain; // null while it cannot be made
    VkImage* images;          // growable array
    uint32_t ring;            // the back buffer to use next
    VkSwapchainKHR slotSwapchains[KRX_VK_BACK_BUFFERS];
    uint32_t slotImages[KRX_VK_BACK_BUFFERS];
    uint32_t width, height;
    VkFormat format;
    VkColorSpaceKHR colorSpace;
    VkPresentModeKHR presentMode;
    uint32_t presentFamilies; // bit c: queue class c can present
    uint32_t maxHeld;
    uint32_t held;
    KRXSwapChainDesc desc;
    KRXBackBuffer backBuffers[KRX_VK_BACK_BUFFERS];
    int32_t lock;
};

namespace Zelk::KRX::Vulkan {

// `IKRXDevice` slots 1 and 2.
void* createSwapchain(void* device, const void* windowDesc);
void destroySwapchain(void* device, void* swapchain);

} // namespace Zelk::KRX::Vulkan

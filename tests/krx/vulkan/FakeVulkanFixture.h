#pragma once
// Loads the core services and the Vulkan back end over the scripted loader library, with a
// sink that keeps every KRX log message. The machine is described before the first call that
// creates the instance.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "krx/renderer/RenderBackend.h"
#include "krx/vulkan/VulkanAPI.h"
#include "krx/vulkan/VulkanBackendModule.h"
#include "tests/krx/KrxModules.h"
#include "tests/krx/fake_vulkan/FakeVulkan.h"

// The library's own functions, reached the way the back end reaches the loader: by path.
struct KrxFakeVulkan {
    KrxFakeVulkan()
    {
        library = dlopen(KRX_FAKE_VULKAN, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        configure = reinterpret_cast<decltype(configure)>(dlsym(library, "krxFakeVulkanConfigure"));
        record = reinterpret_cast<decltype(record)>(dlsym(library, "krxFakeVulkanRecord"));
        emit = reinterpret_cast<decltype(emit)>(dlsym(library, "krxFakeVulkanEmitMessage"));
    }
    void* library = nullptr;
    void (*configure)(const KrxFakeVulkanConfig*) = nullptr;
    const KrxFakeVulkanRecord* (*record)() = nullptr;
    bool (*emit)(VkDebugUtilsMessageSeverityFlagBitsEXT, const char*, int32_t, const char*) = nullptr;
};

// A plain GPU: one graphics-and-compute family, the swapchain extension, one device-local heap.
inline KrxFakePhysicalDevice krxFakeGpu(const char* name)
{
    KrxFakePhysicalDevice device{};
    device.name = name;
    device.vendorID = 0x1002;
    device.deviceID = 0x73bf;
    device.driverVersion = 0x800000;
    device.deviceType = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    device.familyCount = 1;
    device.families[0].queueFlags = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    device.families[0].queueCount = 1;
    device.extensionCount = 1;
    device.extensions[0] = "VK_KHR_swapchain";
    device.memoryTypeCount = 1;
    device.memoryTypeFlags[0] = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    device.heapCount = 1;
    device.heaps[0] = {8ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    device.subgroupSize = 32;
    device.driverID = VK_DRIVER_ID_MESA_RADV;
    device.driverName = "fake driver";
    device.timestampPeriod = 1.0f;
    return device;
}

inline KrxFakeVulkanConfig krxFakeMachine(uint32_t deviceCount)
{
    KrxFakeVulkanConfig config{};
    config.deviceCount = deviceCount;
    static const char* const names[] = {"GPU 0", "GPU 1", "GPU 2", "GPU 3", "GPU 4", "GPU 5",
                                        "GPU 6", "GPU 7", "GPU 8", "GPU 9", "GPU 10", "GPU 11"};
    for (uint32_t i = 0; i < deviceCount && i < KRX_FAKE_MAX_DEVICES; ++i)
        config.devices[i] = krxFakeGpu(names[i]);
    config.instanceExtensionCount = 1;
    config.instanceExtensions[0] = "VK_EXT_debug_utils";
    return config;
}

class FakeVulkanTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(fake.library, nullptr) << dlerror();
        Zelk::KRX::Vulkan::setVulkanLoaderLibraryForTesting(KRX_FAKE_VULKAN);
        unsetenv("VUMO_ENABLE_VALIDATION_LAYERS");
        KrxServicesTest::SetUp();
        logger->addSink(&sink.sink);
        load();
        configure(krxFakeMachine(1));
    }
    void TearDown() override
    {
        unload();
        logger->removeSink(&sink.sink);
        KrxServicesTest::TearDown();
        Zelk::KRX::Vulkan::setVulkanLoaderLibraryForTesting(nullptr);
    }

    void configure(const KrxFakeVulkanConfig& config) { fake.configure(&config); }
    const KrxFakeVulkanRecord& record() const { return *fake.record(); }
    // Unloading withdraws the back end's blocks: the table is requested again after loading.
    void load()
    {
        krxVulkanBackendModuleEntry(manager, 0);
        loaded = true;
        krxRequest(manager, "IKRXRenderBackend", sizeof(IKRXRenderBackend), &backend);
    }
    void unload()
    {
        if (loaded)
            krxVulkanBackendModuleEntry(manager, 1);
        loaded = false;
    }

    uint32_t enumerate()
    {
        uint32_t count = 0xFFFFFFFF;
        backend->enumerateAdapters(&count, adapters);
        return count;
    }

    // Texts the sink received on category "Vulkan" at `level`.
    std::vector<std::string> messages(uint32_t level) const
    {
        std::vector<std::string> texts;
        for (const auto& message : sink.messages)
            if (message.category == "Vulkan" && message.level == level)
                texts.push_back(message.text);
        return texts;
    }

    KrxFakeVulkan fake;
    KrxRecordingSink sink;
    IKRXRenderBackend* backend = nullptr;
    KRXAdapterDesc adapters[KRX_MAX_ADAPTERS]{};
    bool loaded = false;
};

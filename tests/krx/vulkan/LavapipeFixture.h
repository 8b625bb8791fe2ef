#pragma once
// Loads the core services and the Vulkan back end over the system's loader, restricted to
// Mesa's software device. Tests that need the device skip, with the reason, when the machine
// gives no adapter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "krx/renderer/CommandList.h"
#include "krx/renderer/Readback.h"
#include "krx/renderer/RenderBackend.h"
#include "krx/renderer/Renderer.h"
#include "krx/vulkan/VulkanAPI.h"
#include "krx/vulkan/VulkanBackendModule.h"
#include "tests/krx/KrxModules.h"
#include "tests/support/Lavapipe.h"

class LavapipeTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        // Read by the loader when it first looks for drivers: set before anything opens it.
        VornikTest::useVulkanDriver(VornikTest::lavapipeDriverFile);
        Zelk::KRX::Vulkan::setVulkanLoaderLibraryForTesting(nullptr);
        KrxServicesTest::SetUp();
        logger->addSink(&sink.sink);
        krxVulkanBackendModuleEntry(manager, 0);
        krxRequest(manager, "IKRXRenderBackend", sizeof(IKRXRenderBackend), &backend);
    }
    void TearDown() override
    {
        // The validation run (scripts/validate-krx.sh): any report of the layer fails the test.
        if (std::getenv("VUMO_ENABLE_VALIDATION_LAYERS")) {
            for (const auto& message : sink.messages)
                if (message.category == "Vulkan" && message.text.rfind("[", 0) == 0)
                    ADD_FAILURE() << message.text;
        }
        krxVulkanBackendModuleEntry(manager, 1);
        logger->removeSink(&sink.sink);
        KrxServicesTest::TearDown();
    }

    // The adapter count; the caller skips when it is 0 (see `skipReason`).
    uint32_t enumerate()
    {
        uint32_t count = 0;
        backend->enumerateAdapters(&count, adapters);
        return count;
    }
    std::string skipReason() const
    {
        std::string reason = "no Vulkan device from " + std::string(VornikTest::lavapipeDriverFile);
        for (const auto& message : sink.messages)
            reason += " (" + message.text + ")";
        return reason;
    }

    KrxRecordingSink sink;
    IKRXRenderBackend* backend = nullptr;
    KRXAdapterDesc adapters[KRX_MAX_ADAPTERS]{};
};

// Enumerates and skips the test, with the reason, when there is no device.
#define KRX_REQUIRE_LAVAPIPE()                                                                                  \
    do {                                                                                                        \
        if (enumerate() == 0)                                                                                   \
            GTEST_SKIP() << skipReason();                                                                       \
    } while (0)

// The renderer with a lavapipe device registered at slot 0 (`device` null when there is none):
// created after the fixture's own set-up, released (after the renderer is idle) before its own
// tear-down.
class LavapipeDeviceTest : public LavapipeTest {
protected:
    void SetUp() override
    {
        LavapipeTest::SetUp();
        krxRendererModuleEntry(manager, 0);
        krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &renderer);
    }
    void TearDown() override
    {
        releaseDevice();
        krxRendererModuleEntry(manager, 1);
        LavapipeTest::TearDown();
    }
    void createRegisteredDevice()
    {
        if (enumerate() == 0)
            return;
        KRXDeviceDesc desc{};
        desc.graphicsQueueCount = 1;
        device = backend->createDevice(&desc);
        if (device)
            renderer->registerDevice(0, device);
    }
    void releaseDevice()
    {
        if (!device)
            return;
        renderer->waitIdle();
        renderer->unregisterDevice(0);
        backend->destroyDevices(1, &device);
        device = nullptr;
    }

    // The bytes of mip 0, layer 0 of a 2D texture that is in `textureState`, left there; empty
    // when the readback delivered nothing.
    std::vector<uint8_t> readTexture(uint32_t texture, uint32_t width, uint32_t height, uint64_t textureState)
    {
        KRXCommandList* list = nullptr;
        renderer->acquireCommandLists(1, &list);
        struct {
            uint32_t texture, x, y, z, width, height, depth, layer, mip;
            uint64_t before, after;
            KRXReadbackCallback callback;
        } desc{texture, 0, 0, 0, width, height, 1, 0, 0, textureState, textureState, {}};
        auto* context = static_cast<KRXCommandListContext*>(list->operations[KRX_COMMAND_LIST_CONTEXT_SLOT]);
        const uint32_t handle = reinterpret_cast<KRXCommandReadbackFn>(list->operations[37])(context, 0, &desc);
        renderer->waitSubmission(renderer->submit(0, nullptr, 1, &list), KRX_SUBMISSION_COMPLETE);
        struct {
            void* mapped;
            uint64_t values[2];
            uint32_t deviceIndex;
        } info{};
        std::vector<uint8_t> bytes;
        if (!renderer->getReadbackResult(handle, 0, &info))
            return bytes;
        if (info.mapped)
            bytes.assign(static_cast<uint8_t*>(info.mapped), static_cast<uint8_t*>(info.mapped) + info.values[0]);
        renderer->disposeReadback(handle, 0);
        return bytes;
    }

    IKRXRenderer* renderer = nullptr;
    KRXDevice* device = nullptr;
};


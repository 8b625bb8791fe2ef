#pragma once
// A fixture that loads the core services and the renderer, with fake devices that outlive it
// and a stand-in for the thread utilities that counts the render thread's yields and sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "FakeDevice.h"
#include "KrxModules.h"
#include "krx/services/Backtrace.h"
#include "krx/StaticModules.h"
#include "krx/renderer/Renderer.h"

// Counts the render thread's yields and sleeps by standing in for the thread utilities.
struct KrxThreadUtilsProbe {
    static inline IKRXThreadUtils original{};
    static inline std::atomic<uint64_t> yields{0};
    static inline std::atomic<uint64_t> sleeps{0};
    static inline std::atomic<uint64_t> lastSleep{0};
    static int32_t yieldThread()
    {
        ++yields;
        return original.yieldThread();
    }
    static void sleepMicroseconds(uint64_t microseconds)
    {
        ++sleeps;
        lastSleep = microseconds;
        original.sleepMicroseconds(microseconds);
    }
};

class KrxRendererTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        entries.insert(entries.begin(), krxBacktraceModuleEntry); // checkpoints capture call stacks
        KrxServicesTest::SetUp();
        IKRXThreadUtils* threads = nullptr;
        krxRequest(manager, "IKRXThreadUtils", sizeof(IKRXThreadUtils), &threads);
        KrxThreadUtilsProbe::original = *threads;
        IKRXThreadUtils probe = *threads;
        probe.yieldThread = KrxThreadUtilsProbe::yieldThread;
        probe.sleepMicroseconds = KrxThreadUtilsProbe::sleepMicroseconds;
        manager->registerInterface("IKRXThreadUtils", sizeof probe, &probe);
        logger->addSink(&sink.sink);
        krxRendererModuleEntry(manager, 0);
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PostLoad");
        krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &renderer);
    }
    void TearDown() override
    {
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PreUnload");
        unloadRenderer();
        logger->removeSink(&sink.sink);
        manager->registerInterface("IKRXThreadUtils", sizeof(IKRXThreadUtils), &KrxThreadUtilsProbe::original);
        KrxServicesTest::TearDown();
    }
    void unloadRenderer()
    {
        if (!loaded)
            return;
        for (KrxFakeDevice* each : {&device, &second, &silent})
            each->completeAll(true);
        for (uint32_t slot = 0; slot < KRX_MAX_DEVICES; ++slot) {
            if (renderer->getDevice(slot))
                renderer->unregisterDevice(slot);
        }
        krxRendererModuleEntry(manager, 1);
        loaded = false;
    }
    KRXSubmissionTicket submitEmpty() { return renderer->submit(0, nullptr, 0, nullptr); }
    bool logged(const std::string& text) const
    {
        for (const auto& message : sink.messages) {
            if (message.text == text && message.category == "Renderer" && message.level == KRX_LOG_ERROR)
                return true;
        }
        return false;
    }
    // Waits (bounded) until `done` holds; the render thread works asynchronously.
    template <typename Predicate>
    static bool eventually(Predicate done)
    {
        for (int i = 0; i < 5000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    }

    IKRXRenderer* renderer = nullptr;
    KrxRecordingSink sink;
    // Members, so that they outlive the unregistration in TearDown.
    KrxFakeDevice device;
    KrxFakeDevice second;
    KrxFakeDevice silent;
    bool loaded = true;
};


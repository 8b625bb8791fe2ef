#pragma once
// A scripted device for the renderer's tests: it records every call it receives and reports a
// submission complete only once the test allows it.
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "krx/renderer/Renderer.h"
#include "krx/resources/ResourceContext.h"

class KrxFakeDevice {
public:
    KrxFakeDevice()
    {
        device.queryInterface = queryInterface;
        device.userData = this;
        renderer = {attach, detach, execute, isComplete, nullptr, retire, getUploadAllocator, this};
        uploads = {allocateUpload, mapUpload, this};
    }

    // Every submission is complete from now on (`true`), or only the ones allowed one by one.
    void completeAll(bool all) { completeEverything = all; }
    void allowCompletion(uint32_t submission)
    {
        std::lock_guard lock(mutex);
        completable.insert(submission);
    }
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mutex);
        return log;
    }
    int count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& entry : calls())
            n += entry == call;
        return n;
    }

    KRXDevice device{};
    KRXDeviceRenderer renderer{};
    KRXUploadAllocator uploads{};
    // Sizes of the upload allocations made so far; an allocation is its index + 1.
    std::vector<uint64_t> uploadSizes;
    std::vector<std::vector<char>> uploadMemory;
    bool answersRenderer = true;
    // Called inside `execute`, for checks of what the device sees at that moment.
    std::function<void(uint32_t submission)> onExecute;
    // Called inside `execute` with what the device received.
    std::function<void(uint32_t contextCount, KRXResourceContext* const* contexts)> onExecuteContexts;

private:
    static KrxFakeDevice& self(void* userData) { return *static_cast<KrxFakeDevice*>(userData); }
    void record(std::string entry)
    {
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
    }
    static void* queryInterface(void* userData, uint64_t id)
    {
        KrxFakeDevice& device = self(userData);
        return device.answersRenderer && id == KRX_DEVICE_RENDERER_ID ? &device.renderer : nullptr;
    }
    static void attach(void* userData, uint32_t slot) { self(userData).record("attach " + std::to_string(slot)); }
    static void detach(void* userData) { self(userData).record("detach"); }
    static void execute(void* userData, uint32_t submission, uint32_t listCount, KRXCommandList* const*,
                        uint32_t contextCount, KRXResourceContext* const* contexts)
    {
        KrxFakeDevice& device = self(userData);
        device.record("execute " + std::to_string(submission) + " lists " + std::to_string(listCount) + " contexts " +
                      std::to_string(contextCount));
        if (device.onExecute)
            device.onExecute(submission);
        if (device.onExecuteContexts)
            device.onExecuteContexts(contextCount, contexts);
    }
    static int32_t isComplete(void* userData, uint32_t submission)
    {
        KrxFakeDevice& device = self(userData);
        std::lock_guard lock(device.mutex);
        return device.completeEverything || device.completable.count(submission) ? 1 : 0;
    }
    static void retire(void* userData, uint32_t submission)
    {
        KrxFakeDevice& device = self(userData);
        {
            std::lock_guard lock(device.mutex);
            device.completable.erase(submission);
        }
        device.record("retire " + std::to_string(submission));
    }

    static const KRXUploadAllocator* getUploadAllocator(void* userData, KRXZoneAllocator*)
    {
        self(userData).record("getUploadAllocator");
        return &self(userData).uploads;
    }
    static uint64_t allocateUpload(void* userData, uint64_t size, uint32_t)
    {
        KrxFakeDevice& device = self(userData);
        std::lock_guard lock(device.mutex);
        device.uploadSizes.push_back(size);
        device.uploadMemory.emplace_back(size + 1);
        mapped = &device;
        return device.uploadSizes.size();
    }
    // `map` receives the allocation alone; the tests use one uploading device at a time.
    static void* mapUpload(uint64_t allocation)
    {
        std::lock_guard lock(mapped.load()->mutex);
        return mapped.load()->uploadMemory.at(allocation - 1).data();
    }
    static inline std::atomic<KrxFakeDevice*> mapped{nullptr};

    mutable std::mutex mutex;
    std::vector<std::string> log;
    std::set<uint32_t> completable;
    std::atomic<bool> completeEverything{true};
};

#pragma once
// A scripted render back end for the device helper's and the visitors' tests: adapters with
// their answers to every adapter query, devices that know their adapter and back end, and a
// journal of the calls it received. Back-end operations take no user data, so each fake sits in
// one of three fixed places (`place` 0 to 2) that its operations read.
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FakeDevice.h"
#include "krx/renderer/Device.h"
#include "krx/renderer/RenderBackend.h"

struct KrxFakeAdapter {
    std::string name = "Fake GPU";
    uint32_t vendorID = 0x10DE;
    uint32_t type = KRX_ADAPTER_DISCRETE;
    KRXAdapterFeatures features{};
    uint32_t maxRayRecursionDepth = 0;
    uint32_t computeQueues = 2;
    uint32_t transferQueues = 1;
    std::set<uint32_t> failingKinds; // adapter queries of these kinds answer -1 and write nothing
};

// A device of the fake back end: the renderer's fake device, with its adapter index and back end.
struct KrxFakeBackendDevice : KrxFakeDevice {
    KrxFakeBackendDevice(const IKRXRenderBackend* owner, uint32_t adapter) : backend(owner), adapterIndex(adapter)
    {
        device.getBackend = [](void* self) -> const void* { return of(self).backend; };
        device.getAdapterIndex = [](void* self) { return of(self).adapterIndex; };
    }
    static KrxFakeBackendDevice& of(void* self) { return static_cast<KrxFakeBackendDevice&>(*static_cast<KrxFakeDevice*>(self)); }

    const IKRXRenderBackend* backend;
    uint32_t adapterIndex;
};

class KrxFakeBackend {
public:
    KrxFakeBackend(int place, std::string backendName) : name(std::move(backendName))
    {
        switch (place) {
        case 0: bind<0>(); break;
        case 1: bind<1>(); break;
        default: bind<2>(); break;
        }
    }
    KrxFakeBackend(const KrxFakeBackend&) = delete;
    KrxFakeBackend& operator=(const KrxFakeBackend&) = delete;

    std::string name;
    std::vector<KrxFakeAdapter> adapters;
    IKRXRenderBackend table{};
    bool refuseDevices = false;
    std::vector<KRXDeviceDesc> created;              // descriptions given to `createDevice`
    std::vector<KRXDevice*> destroyed;                // in call order
    std::vector<int> detachesAtDestruction;           // "detach" calls each had received by then
    std::vector<std::pair<uint32_t, uint32_t>> queries; // (adapter, kind) in call order
    std::vector<std::unique_ptr<KrxFakeBackendDevice>> devices;

    // The n-th `KRXAdapterDesc` as `enumerateAdapters` reports it.
    KRXAdapterDesc entry(uint32_t index) const
    {
        const KrxFakeAdapter& adapter = adapters[index];
        return {adapter.name.c_str(), adapter.vendorID, 0x1000 + index, 0x2000 + index, 1,
                adapter.computeQueues, adapter.transferQueues};
    }
    // A device on `adapterIndex` made outside `createDevice`, for slots filled by hand.
    KrxFakeBackendDevice& makeDevice(uint32_t adapterIndex)
    {
        devices.push_back(std::make_unique<KrxFakeBackendDevice>(&table, adapterIndex));
        return *devices.back();
    }

private:
    template <int Place>
    struct Thunks {
        static inline KrxFakeBackend* self = nullptr;
        static const char* getName() { return self->name.c_str(); }
        static void enumerateAdapters(uint32_t* count, KRXAdapterDesc* out)
        {
            *count = uint32_t(self->adapters.size());
            for (uint32_t i = 0; i < *count && i < KRX_MAX_ADAPTERS; ++i)
                out[i] = self->entry(i);
        }
        static int32_t getAdapterInfo(uint32_t index, uint32_t kind, void* out)
        {
            self->queries.emplace_back(index, kind);
            return self->adapterInfo(index, kind, out);
        }
        static void destroyDevices(uint32_t count, KRXDevice* const* devices)
        {
            for (uint32_t i = 0; i < count; ++i) {
                self->destroyed.push_back(devices[i]);
                self->detachesAtDestruction.push_back(static_cast<KrxFakeDevice*>(devices[i]->userData)->count("detach"));
            }
        }
        static KRXDevice* createDevice(const KRXDeviceDesc* desc)
        {
            self->created.push_back(*desc);
            if (self->refuseDevices)
                return nullptr;
            return &self->makeDevice(desc->adapterIndex).device;
        }
    };

    template <int Place>
    void bind()
    {
        Thunks<Place>::self = this;
        table = {Thunks<Place>::getName, nullptr, Thunks<Place>::enumerateAdapters, Thunks<Place>::getAdapterInfo,
                 nullptr, Thunks<Place>::destroyDevices, Thunks<Place>::createDevice};
    }

    // Each kind writes values derived from the adapter and the kind, so that a record shows
    // where every answer landed.
    int32_t adapterInfo(uint32_t index, uint32_t kind, void* out) const
    {
        if (index >= KRX_MAX_ADAPTERS)
            return -2;
        if (index >= adapters.size())
            return 0;
        const KrxFakeAdapter& adapter = adapters[index];
        if (adapter.failingKinds.count(kind))
            return -1;
        switch (kind) {
        case KRX_ADAPTER_INFO_FEATURES: std::memcpy(out, &adapter.features, sizeof adapter.features); return 0;
        case KRX_ADAPTER_INFO_TIMESTAMP_PERIOD: *static_cast<float*>(out) = 1.5f + float(index); return 0;
        case KRX_ADAPTER_INFO_MEMORY_HEAPS: {
            KRXAdapterHeaps heaps{};
            heaps.count = 1;
            heaps.heaps[0] = {(1ull << 30) + index, 1};
            std::memcpy(out, &heaps, sizeof heaps);
            return 0;
        }
        case KRX_ADAPTER_INFO_MAX_RAY_RECURSION: *static_cast<uint32_t*>(out) = adapter.maxRayRecursionDepth; return 0;
        case KRX_ADAPTER_INFO_SPARSE_TILE_BYTES: *static_cast<uint64_t*>(out) = 0x10000 + index; return 0;
        case KRX_ADAPTER_INFO_SUBGROUP: {
            const KRXAdapterSubgroup subgroup{32 + index, 0x3F, 0xFF, 1};
            std::memcpy(out, &subgroup, sizeof subgroup);
            return 0;
        }
        case KRX_ADAPTER_INFO_TYPE: *static_cast<uint32_t*>(out) = adapter.type; return 0;
        case KRX_ADAPTER_INFO_DRIVER: {
            KRXAdapterDriver driver{};
            driver.driverID = 13;
            std::snprintf(driver.name, sizeof driver.name, "driver %u", index);
            std::snprintf(driver.info, sizeof driver.info, "info %u", index);
            std::memcpy(out, &driver, sizeof driver);
            return 0;
        }
        default: return -1;
        }
    }
};

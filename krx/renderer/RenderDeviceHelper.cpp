/*
 * Picks a render back end by name, chooses and describes its adapters, and ties device creation
 * and destruction to renderer slots. Property requests travel through listener lists: the two walk
 * functions call every registered visitor, and the two visitors registered here both end in one
 * routine that builds an adapter record and copies it into matching requests. The manager, logger
 * and renderer pointers sit in one static state, filled when the module is loaded and cleared when
 * it is unloaded, so the helpers are meant to be used between those two phases.
 */
#include "krx/renderer/RenderDeviceHelper.h"

#include <algorithm>
#include <cstring>

#include "krx/renderer/Device.h"
#include "krx/services/Logger.h"

namespace {

// Sizes the stack arrays of the listener walks; listeners beyond this number are not visited.
constexpr uint32_t helperMaxListeners = 256;
constexpr const char* helperCategory = "Device helper";

struct HelperState {
    const IKRXComponentManager* manager = nullptr;
    IKRXLogger* logger = nullptr;
    IKRXRenderer* renderer = nullptr;
};

// A function-local static is built on first use, so it does not depend on the order in which
// static objects are initialised.
HelperState& helperState()
{
    static HelperState state;
    return state;
}

template <typename... Args>
void helperLog(const char* format, Args... args)
{
    IKRXLogger* logger = helperState().logger;
    if (logger && logger->log)
#if defined(__clang__)
// The format is the caller's printf format, a literal at every call; clang cannot see through
// the forwarding template.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#endif
        logger->log(KRX_LOG_ERROR, helperCategory, format, args...);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
}

// Null covers a missing renderer, a missing getDevice and an empty slot alike, so a non-null
// result also proves that the renderer pointer is set.
KRXDevice* helperDeviceAt(uint32_t slot)
{
    IKRXRenderer* renderer = helperState().renderer;
    return renderer && renderer->getDevice ? renderer->getDevice(slot) : nullptr;
}

// The array reference forces callers to pass exactly KRX_MAX_ADAPTERS entries. The count is
// clamped to that size so later loops and index checks stay inside the array; a null back end
// counts as having no adapters.
uint32_t helperEnumerate(const IKRXRenderBackend* backend, KRXAdapterDesc (&entries)[KRX_MAX_ADAPTERS])
{
    uint32_t count = 0;
    if (backend && backend->enumerateAdapters)
        backend->enumerateAdapters(&count, entries);
    return std::min(count, KRX_MAX_ADAPTERS);
}

// Copies of the records listed under `name`, so that a visitor that changes the list does not
// pull records from under the walk.
template <typename Record>
uint32_t helperListeners(const char* name, Record (&records)[helperMaxListeners])
{
    const IKRXComponentManager* manager = helperState().manager;
    if (!manager)
        return 0;
    void* pointers[helperMaxListeners] = {};
    // The returned number is clamped because it must not exceed what the pointer array can hold.
    // Entries of `records` past the result are left unset, so callers may read only that many.
    const uint32_t count = std::min(manager->getListeners(name, helperMaxListeners, pointers), helperMaxListeners);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&records[i], pointers[i], sizeof(Record));
    return count;
}

const IKRXRenderBackend* helperBackendOf(KRXDevice* device)
{
    return static_cast<const IKRXRenderBackend*>(device->getBackend ? device->getBackend(device->userData)
                                                                        : nullptr);
}

// Returns the listener's own table, not a copy, so the pointer is usable only while that back end
// stays registered and loaded. An unknown kind, or one with no matching back end, logs an error
// and gives null.
const IKRXRenderBackend* helperGetRenderBackend(uint32_t kind)
{
    void* pointers[helperMaxListeners] = {};
    const IKRXComponentManager* manager = helperState().manager;
    const uint32_t count =
        manager ? std::min(manager->getListeners("IKRXRenderBackend", helperMaxListeners, pointers), helperMaxListeners)
                : 0;
    const IKRXRenderBackend* vulkan = nullptr;
    const IKRXRenderBackend* metal = nullptr;
    const IKRXRenderBackend* webGpu = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* backend = static_cast<const IKRXRenderBackend*>(pointers[i]);
        const char* name = backend->getName ? backend->getName() : nullptr;
        if (!name)
            continue;
        // Names must match exactly, including case. If two listeners share a name, the later one
        // in the list wins.
        if (std::strcmp(name, "Vulkan") == 0)
            vulkan = backend;
        else if (std::strcmp(name, "Metal") == 0)
            metal = backend;
        else if (std::strcmp(name, "WebGPU") == 0)
            webGpu = backend;
    }
    const IKRXRenderBackend* chosen = nullptr;
    switch (kind) {
    // The default prefers Vulkan and then WebGPU; Metal has to be asked for by its own kind.
    case KRX_BACKEND_DEFAULT: chosen = vulkan ? vulkan : webGpu; break;
    case KRX_BACKEND_VULKAN: chosen = vulkan; break;
    case KRX_BACKEND_METAL: chosen = metal; break;
    case KRX_BACKEND_WEBGPU: chosen = webGpu; break;
    default: break;
    }
    if (!chosen)
        helperLog("No suitable render backend found");
    return chosen;
}

uint32_t helperGetAdapterCount(const IKRXRenderBackend* backend)
{
    KRXAdapterDesc entries[KRX_MAX_ADAPTERS] = {};
    return helperEnumerate(backend, entries);
}

// Falls back to adapter 0 whenever the preference cannot be met, even when the back end lists no
// adapters, so 0 does not prove that an adapter exists. Only a null back end gives 0xFFFFFFFF.
uint32_t helperSelectAdapter(const IKRXRenderBackend* backend, uint32_t preference)
{
    if (!backend)
        return 0xFFFFFFFFu;
    const uint32_t count = helperGetAdapterCount(backend);
    // With a single adapter the preference cannot change the answer, so no query is made.
    if (count == 1)
        return 0;
    if (preference >= KRX_PREFER_ADAPTER_0 && preference < KRX_PREFER_ADAPTER_0 + KRX_MAX_ADAPTERS) {
        // An index the back end did not enumerate falls back to the first adapter.
        const uint32_t index = preference - KRX_PREFER_ADAPTER_0;
        // Preference 6 means index 2: it is returned when there are three or more adapters, while
        // with none or two the answer is 0.
        return index < count ? index : 0;
    }
    uint32_t wanted = 0;
    switch (preference) {
    case KRX_PREFER_DEFAULT:
    case KRX_PREFER_DISCRETE: wanted = KRX_ADAPTER_DISCRETE; break;
    case KRX_PREFER_INTEGRATED: wanted = KRX_ADAPTER_INTEGRATED; break;
    case KRX_PREFER_PROCESSOR: wanted = KRX_ADAPTER_CPU; break;
    default: return 0;
    }
    for (uint32_t index = 0; index < count; ++index) {
        // Reset for each adapter, so a failed query cannot pass on the type read from the previous
        // one. The first adapter of the wanted type wins.
        uint32_t type = KRX_ADAPTER_OTHER;
        if (backend->getAdapterInfo && backend->getAdapterInfo(index, KRX_ADAPTER_INFO_TYPE, &type) == 0 &&
            type == wanted)
            return index;
    }
    return 0;
}

// Every visitor sees the whole request list and picks out the type ids it knows. The answer is
// that of the last visitor called, so an earlier visitor's non-zero value is overwritten; with no
// visitors it is 0.
int32_t helperForEachAdapter(const IKRXRenderBackend* backend, uint32_t adapterIndex, uint32_t count,
                             const KRXChainEntry* requests)
{
    KRXAdapterVisitor visitors[helperMaxListeners];
    const uint32_t listeners = helperListeners("KRXAdapterVisitor", visitors);
    int32_t result = 0;
    for (uint32_t i = 0; i < listeners; ++i) {
        if (visitors[i].visit)
            result = visitors[i].visit(visitors[i].userData, backend, adapterIndex, count, requests);
    }
    return result;
}

int32_t helperForEachDevice(uint32_t slot, uint32_t count, const KRXChainEntry* requests)
{
    KRXDevice* device = helperDeviceAt(slot);
    // An empty slot gives 0, the same value as a successful walk, so callers cannot tell the two
    // apart by the result.
    if (!device)
        return 0;
    KRXDeviceVisitor visitors[helperMaxListeners];
    const uint32_t listeners = helperListeners("KRXDeviceVisitor", visitors);
    int32_t result = 0;
    for (uint32_t i = 0; i < listeners; ++i) {
        if (visitors[i].visit)
            result = visitors[i].visit(visitors[i].userData, device, count, requests);
    }
    return result;
}

// Checks the slot before creating anything, so a refused call leaves no device behind. Null means
// failure, and each failing path logs a message.
KRXDevice* helperCreateDevice(uint32_t slot, const IKRXRenderBackend* backend, const KRXDeviceDesc* desc)
{
    // A null back end is reported with the same message as a slot out of range.
    if (!backend || slot >= KRX_MAX_DEVICES) {
        helperLog("Invalid renderer slot");
        return nullptr;
    }
    // An occupied slot is refused rather than replaced; the old device has to go through
    // helperDestroyDevices first.
    if (helperDeviceAt(slot)) {
        helperLog("A device is already bound at slot %d", int(slot));
        return nullptr;
    }
    KRXDevice* device = backend->createDevice ? backend->createDevice(desc) : nullptr;
    if (!device) {
        helperLog("Failed to create device");
        return nullptr;
    }
    IKRXRenderer* renderer = helperState().renderer;
    if (renderer && renderer->registerDevice)
        renderer->registerDevice(slot, device);
    return device;
}

// Bit n selects slot n, so a mask of 0x5 destroys the devices at slots 0 and 2. Empty slots are
// passed over without a message.
void helperDestroyDevices(uint32_t slotMask)
{
    IKRXRenderer* renderer = helperState().renderer;
    for (uint32_t slot = 0; slot < KRX_MAX_DEVICES; ++slot) {
        if (!(slotMask & (1u << slot)))
            continue;
        KRXDevice* device = helperDeviceAt(slot);
        if (!device)
            continue;
        // Fetched while the device is still alive and registered, because the back end is needed
        // after the slot has been emptied. The renderer pointer needs no check below:
        // helperDeviceAt found a device through it.
        const IKRXRenderBackend* backend = helperBackendOf(device);
        // Unregistering waits for the device's submissions before its back end destroys it.
        renderer->unregisterDevice(slot);
        if (backend && backend->destroyDevices)
            backend->destroyDevices(1, &device);
    }
}

// The record of one adapter; `adapterIndex` is below the back end's adapter count.
void helperFillAdapter(const IKRXRenderBackend* backend, uint32_t adapterIndex, const KRXAdapterDesc& entry,
                       KRXAdapter& adapter)
{
    // Queries that fail or are not supported are not reported, so zeroing first gives their fields
    // a defined value. It also clears the reserved fields and padding, which are copied out byte
    // for byte.
    std::memset(&adapter, 0, sizeof adapter);
    adapter.device.adapterIndex = adapterIndex;
    adapter.device.graphicsQueueCount = 1;
    // Turns a queue count into 0 or 1: an adapter with 8 compute queues asks for one, an adapter
    // with none asks for none. The full counts remain in `desc`.
    adapter.device.computeQueueCount = entry.computeQueueCount != 0;
    adapter.device.transferQueueCount = entry.transferQueueCount != 0;
    adapter.desc = entry;
    if (!backend->getAdapterInfo)
        return;
    backend->getAdapterInfo(adapterIndex, KRX_ADAPTER_INFO_TYPE, &adapter.deviceType);
    backend->getAdapterInfo(adapterIndex, KRX_ADAPTER_INFO_DRIVER, &adapter.driver);
    backend->getAdapterInfo(adapterIndex, KRX_ADAPTER_INFO_FEATURES, &adapter.features);
    backend->getAdapterInfo(adapterIndex, KRX_ADAPTER_INFO_SUBGROUP, &adapter.subgroup);
    backend->getAdapterInfo(adapterIndex, KRX_ADAPTER_INFO_MEMORY_HEAPS, &adapter.heaps);
    backend->getAdapterInfo(adapterIndex, KRX_ADAPTER_INFO_SPARSE_TILE_BYTES, &adapter.sparseTileSize);
    backend->getAdapterInfo(adapterIndex, KRX_ADAPTER_INFO_TIMESTAMP_PERIOD, &adapter.timestampPeriod);
    backend->getAdapterInfo(adapterIndex, KRX_ADAPTER_INFO_MAX_RAY_RECURSION, &adapter.maxRayRecursionDepth);
}

// The renderer's visitor: fills every adapter-properties request of at most 944 bytes. The
// record is built whole and copied up to the request's size, so a smaller buffer is never
// written past its end.
void helperServeAdapter(const IKRXRenderBackend* backend, uint32_t adapterIndex, uint32_t count,
                        const KRXChainEntry* requests)
{
    if (!backend || !requests)
        return;
    KRXAdapterDesc entries[KRX_MAX_ADAPTERS] = {};
    // Rejects indices the back end did not enumerate, which also keeps the read of `entries` below
    // in range. The requests are then left as they were.
    if (adapterIndex >= helperEnumerate(backend, entries))
        return;
    bool filled = false;
    KRXAdapter adapter;
    for (uint32_t i = 0; i < count; ++i) {
        const KRXChainEntry& request = requests[i];
        // A request larger than the record is skipped, since copying its size would read past
        // `adapter`. A 48-byte request is accepted and receives just the device description.
        if (request.typeId != KRX_ADAPTER_TYPE_ID || request.size > sizeof(KRXAdapter) || !request.data)
            continue;
        // The record is built for the first matching request and reused for the rest, so a list
        // without a match costs no adapter queries.
        if (!filled)
            helperFillAdapter(backend, adapterIndex, entries[adapterIndex], adapter);
        filled = true;
        std::memcpy(request.data, &adapter, request.size);
    }
}

int32_t helperVisitAdapter(void*, const IKRXRenderBackend* backend, uint32_t adapterIndex, uint32_t count,
                           const KRXChainEntry* requests)
{
    helperServeAdapter(backend, adapterIndex, count, requests);
    return 0;
}

// Looks up the adapter the device was created on and then answers as the adapter visitor does, so
// both routes yield the same record. A device without a back end leaves the requests untouched.
int32_t helperVisitDevice(void*, KRXDevice* device, uint32_t count, const KRXChainEntry* requests)
{
    if (!device || !device->getAdapterIndex)
        return 0;
    const uint32_t adapterIndex = device->getAdapterIndex(device->userData);
    helperServeAdapter(helperBackendOf(device), adapterIndex, count, requests);
    return 0;
}

// Filled by position, so the order here must follow the member order of IKRXRenderDeviceHelper.
const IKRXRenderDeviceHelper helperTable = {
    helperGetRenderBackend, helperGetAdapterCount, helperSelectAdapter,  helperForEachAdapter,
    helperForEachDevice,    helperCreateDevice,    helperDestroyDevices,
};

// The visitors keep no state of their own, hence the null user data. Static storage matters: the
// component manager is given their addresses, and the listener walk reads records through such
// pointers.
const KRXAdapterVisitor helperAdapterVisitor = {nullptr, helperVisitAdapter};
const KRXDeviceVisitor helperDeviceVisitor = {nullptr, helperVisitDevice};

} // namespace

void krxRenderDeviceHelperModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    HelperState& state = helperState();
    if (phase == 0) {
        // The state is filled before anything is registered, so a caller that finds the interface
        // also finds the manager set. The logger and renderer may stay null; their users check for
        // that.
        state.manager = manager;
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &state.logger);
        krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &state.renderer);
        manager->registerInterface("IKRXRenderDeviceHelper", sizeof helperTable, &helperTable);
        manager->addListener("KRXAdapterVisitor", sizeof helperAdapterVisitor, &helperAdapterVisitor);
        manager->addListener("KRXDeviceVisitor", sizeof helperDeviceVisitor, &helperDeviceVisitor);
    } else if (phase == 1) {
        // Withdraws in the reverse order of registration and clears the state last, so the
        // helper's pointers remain set for as long as it can be found.
        manager->removeListener("KRXDeviceVisitor", sizeof helperDeviceVisitor, &helperDeviceVisitor);
        manager->removeListener("KRXAdapterVisitor", sizeof helperAdapterVisitor, &helperAdapterVisitor);
        manager->unregisterInterface("IKRXRenderDeviceHelper", sizeof helperTable);
        state = HelperState{};
    }
}

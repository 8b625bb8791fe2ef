#pragma once
// The built-in modules and their loader: entries run in table order with phase 0, then the
// "VumoLoaderEvent_PostLoad" listeners; unloading runs "VumoLoaderEvent_PreUnload", then the
// entries backwards with phase 1.
#include <cstdint>
#include <span>

#include "krx/ComponentManager.h"

// Stored under the two loader-event lists (16 bytes).
struct KRXLoaderEventListener {
    void* userData;
    void (*callback)(void* userData, const IKRXComponentManager* manager);
};

struct KRXStaticModule {
    uint32_t position; // 1-based place in the engine's full module order
    const char* name;
    KRXModuleEntry entry;
};

// Adds `record` to "VumoLoaderEvent_PostLoad" (index 0) or "VumoLoaderEvent_PreUnload" (1).
void KRXAddLoaderEventListener(const IKRXComponentManager* manager, uint32_t event,
                               const KRXLoaderEventListener* record);

namespace Zelk::VumoUtils {

// The modules built so far, in load order (positions rise; absent modules are skipped).
std::span<const KRXStaticModule> staticModuleTable();
const IKRXComponentManager* loadStaticModules();
void loadStaticModules(const IKRXComponentManager* manager);
void unloadStaticModules(const IKRXComponentManager* manager);
// Runs one loader event: every record present when the pass starts is called (when its
// callback is set) and removed; records added during the pass stay for a later pass.
void runLoaderEvent(const IKRXComponentManager* manager, const char* event);

} // namespace Zelk::VumoUtils

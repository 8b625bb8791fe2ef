#pragma once
// The registry through which the engine's modules find each other: interface tables and
// settings stored by name and byte size, and named lists of listener records.
#include <cstdint>

struct IKRXComponentManager {
    void (*registerInterface)(const char* name, uint64_t size, const void* table);
    void (*unregisterInterface)(const char* name, uint64_t size);
    void (*getInterface)(const char* name, uint64_t size, void** out);
    int32_t (*hasInterface)(const char* name);
    void (*addListener)(const char* name, uint64_t size, const void* record);
    void (*removeListener)(const char* name, uint64_t size, const void* record);
    uint32_t (*getListeners)(const char* name, uint32_t max, void** out);
};

// The process-wide manager; it exists before the first module loads and lives until exit.
const IKRXComponentManager* KRXGetComponentManager();

// A module's single entry point: phase 0 loads, phase 1 unloads, other values are ignored.
using KRXModuleEntry = void (*)(const IKRXComponentManager* manager, uint32_t phase);

// Requests an interface and keeps the pointer in `slot` (typed convenience for modules).
template <typename T>
inline void krxRequest(const IKRXComponentManager* manager, const char* name, uint64_t size, T** slot)
{
    manager->getInterface(name, size, reinterpret_cast<void**>(slot));
}

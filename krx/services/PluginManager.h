#pragma once
// "IKRXPluginManager": loads further engine modules from dynamic libraries by name. A library
// exports its entry as `KRXEntryPoint_main`; libraries are never unmapped.
#include <cstdint>

#include "krx/ComponentManager.h"

struct IKRXPluginManager {
    void (*loadPlugin)(const IKRXComponentManager* manager, const char* name);
    int32_t (*unloadPlugin)(const IKRXComponentManager* manager, const char* name);
};

void krxPluginManagerModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

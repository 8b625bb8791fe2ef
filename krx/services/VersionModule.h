#pragma once
// "IKRXVersion": the engine's version value, for hosts and plug-in libraries.
#include <cstdint>

#include "krx/ComponentManager.h"

struct IKRXVersion {
    uint64_t (*getVersion)(const void* which); // null: the engine version; anything else: 0
};

constexpr uint64_t KRX_ENGINE_VERSION = 0x600000000001ull;

void krxVersionModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

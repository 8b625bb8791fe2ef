#pragma once
// The Nimbrel effect-description loader module (the last of the engine's static modules). Its
// registration functions (the loader factory, then the device visitors) run in array order when
// it loads and backwards when it unloads. At load it then makes the default loader, registers
// its table "KRXNimbrelEffectDescLoader" and adds its "IKRXEffectDescLoader" listener; at
// unload it withdraws both and destroys the loader before the registrations are undone.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/services/Logger.h"
#include "krx/renderer/RenderDeviceHelper.h"

// The module's entry in the static module table.
void krxNimbrelLoaderModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

namespace KRXNimbrelEffectDescLoaderModule {

// Requests the module's ten services and registers the factory "IKRXNimbrelEffectDescLoader"
// (phase 0); withdraws the factory and forgets the services (phase 1).
void registerLoaderFactory(const IKRXComponentManager* manager, uint32_t phase);

// Adds (phase 0) or removes (phase 1) the "KRXAdapterVisitor" and "KRXDeviceVisitor" records,
// whose context is the component manager of the first run.
void registerDeviceVisitors(const IKRXComponentManager* manager, uint32_t phase);

// The registered table of `name`, or null when it is not registered and not `required`. A
// missing required component logs "Missing KRX component %s" (level 0) and ends the process
// with exit code 1; a null `logger` is fetched from the manager first.
void* getStaticComponent(const IKRXComponentManager* manager, const char* name, uint64_t size,
                         const IKRXLogger* logger, bool required);

// Fill the first `KRXNimbrelDeviceCapabilities` request of the chain (at most 28 bytes) for an
// adapter of `backend`, or for the device bound at a renderer slot. Both answer 0.
int32_t visitAdapter(void* context, const IKRXRenderBackend* backend, uint32_t adapterIndex, uint32_t count,
                     const KRXChainEntry* chain);
int32_t visitDevice(void* context, KRXDevice* device, uint32_t count, const KRXChainEntry* chain);

} // namespace KRXNimbrelEffectDescLoaderModule

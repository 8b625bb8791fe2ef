#pragma once
// The engine services every part of the Nimbrel effect-description loader uses, as module-wide
// pointers: requested when the loader factory registers (phase 0) and set back to null when it
// withdraws (phase 1). While the module is loaded no pointer is null, but a table may still be
// zero-filled when its provider has not registered.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/effects/EffectPipelineDescHelper.h"
#include "krx/services/FileSystemUtils.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/shaders/ShaderCache.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/shaders/ShaderConfig.h"
#include "krx/states/StateRegistry.h"

// No module of this system registers the debug settings; the table is held only.
struct IKRXNimbrelDebugSettings {
    void* reserved[2];
};

struct KRXNimbrelServices {
    IKRXHasher* hasher;
    IKRXLogger* logger;
    IKRXMemory* memory;
    IKRXShaderConfig* shaderConfig;
    IKRXShaderCompiler2* shaderCompiler;
    IKRXShaderCache* shaderCache;
    IKRXEffectPipelineDescHelper* pipelineDescHelper;
    IKRXStateRegistry* stateRegistry;
    IKRXFileSystemUtils* fileSystem;
    IKRXNimbrelDebugSettings* debugSettings;
};

namespace KRXNimbrelEffectDescLoaderModule {

// The module-wide pointers (all null while the module is not loaded).
KRXNimbrelServices& services();

// Requests the ten services in their fixed order (phase 0), or forgets them (phase 1).
void requestServices(const IKRXComponentManager* manager, uint32_t phase);

// The 64-bit hash of a NUL-terminated text through the module's hasher; 0 without one.
uint64_t hashString64(const char* text);

} // namespace KRXNimbrelEffectDescLoaderModule

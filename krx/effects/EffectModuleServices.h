#pragma once
// The engine services the effect module (the database, the factory and the pipeline description
// helper) uses, as module-wide pointers requested at load. A table may still be zero-filled
// when its provider has not registered; the reflection services are chosen that way.
#include "krx/renderer/BatchDestroy.h"
#include "krx/ComponentManager.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/frames/RenderPipeline.h"
#include "krx/shaders/ShaderReflection.h"
#include "krx/states/StateRegistry.h"

struct IKRXEffectFactory;

namespace Zelk::KRX {

struct EffectModuleServices {
    const IKRXComponentManager* manager;
    IKRXLogger* logger;
    IKRXMemory* memory;
    IKRXHasher* hasher;
    IKRXShaderReflection* reflection;
    IKRXShaderReflection2* reflection2;
    IKRXRenderPipeline* renderPipeline;
    IKRXStateRegistry* stateRegistry;
    IKRXEffectFactory* effectFactory;
    IKRXBatchDestroy* batchDestroy;
};

EffectModuleServices& effectModuleServices();

// The log category of the database and the helper.
constexpr const char* effectCacheCategory = "KRXEffectCache";

// The helper's table and its declared-layout registry, which `IKRXEffectDB::clear` empties.
const struct IKRXEffectPipelineDescHelper& effectPipelineDescHelperTable();
void forgetDeclaredLayouts();

} // namespace Zelk::KRX

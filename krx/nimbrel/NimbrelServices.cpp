#include "krx/nimbrel/NimbrelServices.h"

namespace KRXNimbrelEffectDescLoaderModule {

KRXNimbrelServices& services()
{
    static KRXNimbrelServices pointers{};
    return pointers;
}

void requestServices(const IKRXComponentManager* manager, uint32_t phase)
{
    KRXNimbrelServices& s = services();
    if (phase == 1) {
        s = {};
        return;
    }
    krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &s.hasher);
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &s.logger);
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &s.memory);
    krxRequest(manager, "IKRXShaderConfig", sizeof(IKRXShaderConfig), &s.shaderConfig);
    krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &s.shaderCompiler);
    krxRequest(manager, "IKRXShaderCache", sizeof(IKRXShaderCache), &s.shaderCache);
    krxRequest(manager, "IKRXEffectPipelineDescHelper", sizeof(IKRXEffectPipelineDescHelper), &s.pipelineDescHelper);
    krxRequest(manager, "IKRXStateRegistry", sizeof(IKRXStateRegistry), &s.stateRegistry);
    krxRequest(manager, "IKRXFileSystemUtils", sizeof(IKRXFileSystemUtils), &s.fileSystem);
    krxRequest(manager, "IKRXNimbrelDebugSettings", sizeof(IKRXNimbrelDebugSettings), &s.debugSettings);
}

uint64_t hashString64(const char* text)
{
    const IKRXHasher* hasher = services().hasher;
    return hasher && hasher->hashString64 ? hasher->hashString64(text) : 0;
}

} // namespace KRXNimbrelEffectDescLoaderModule

#pragma once
// The include handler of effect shader builds: "$GeneratedCodeBlock$" from the code bound to
// the build's hash, then files under the loader's shader roots, then the embedded shader
// library. It finds the entry being built in the thread's build context.
#include <cstdint>

#include "krx/shaders/ShaderCompiler.h"

struct NimbrelEffectDescEntry;

// What the handler reads of the build running on this thread; set before each stage's build.
struct NimbrelShaderBuildContext {
    bool hasGeneratedCodeHash;
    NimbrelEffectDescEntry* entry;
    uint64_t generatedCodeHash;
};

namespace KRXNimbrelEffectDescLoaderModule {

NimbrelShaderBuildContext& shaderBuildContext();

// {resolve, name, text, text length, release}: a result, or null after one error line.
void* resolveShaderInclude(const char* requestedName, const char* includerName);
const char* getIncludeResultName(void* result);
const char* getIncludeResultText(void* result);
uint64_t getIncludeResultTextLength(void* result);
void releaseIncludeResult(void* result, void* compilerResult);

// The handler as an element of a build's extension chain (kind 8), ending the chain.
const KRXIncludeResolverElement& shaderIncludeHandler();

} // namespace KRXNimbrelEffectDescLoaderModule

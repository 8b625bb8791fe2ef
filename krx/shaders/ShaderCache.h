#pragma once
// "IKRXShaderCache" (24 bytes, module 16): compiled shaders by the identity of their compile
// request, compiled again when an included file changed, kept across runs in one file.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/shaders/ShaderCompiler.h"

struct IKRXShaderCache {
    // Writes the whole cache to the file at `path`; 0 on success, -3 on failure.
    int32_t (*save)(const char* path);
    // Merges the file at `path` into the cache; 0 on success, -3 when it is missing or unusable.
    int32_t (*load)(const char* path);
    // The blob for `request`, compiled when missing or stale; 0, or -3 when there is none. The
    // cache owns the blob: it stays valid until the entry is compiled again or the cache empties.
    int32_t (*getShader)(const KRXShaderCompileDesc2* request, uint32_t outputFormat, KRXShaderBlob* out);
};
static_assert(sizeof(IKRXShaderCache) == 24);

constexpr uint32_t KRX_SHADER_CACHE_MAGIC = 0xF409EC9D;
constexpr uint32_t KRX_SHADER_CACHE_VERSION = 5;

void krxShaderCacheModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

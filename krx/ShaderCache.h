#pragma once
// "IKRXShaderCache" (24 bytes): the engine's cache of compiled shaders. Its module is not built
// yet; hosts reach it through this table (and check `hasInterface` first).
#include <cstdint>

struct IKRXShaderCache {
    // Writes the whole cache to the file at `path`; 0 on success, -3 on failure.
    int32_t (*save)(const char* path);
    // Merges the file at `path` into the cache; 0 on success, -3 when it is missing or unusable.
    int32_t (*load)(const char* path);
    // Compiled shaders by description; typed with the shader compiler's records.
    void* getShader;
};
static_assert(sizeof(IKRXShaderCache) == 24);

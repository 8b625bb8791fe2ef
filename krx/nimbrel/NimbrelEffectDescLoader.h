#pragma once
// A Nimbrel effect-description loader: its effect directories, shader roots and include
// directories, the effects it registered by name, and the generated shader code bound under
// hashes. Loaders are made and destroyed through the factory "IKRXNimbrelEffectDescLoader";
// the engine reaches one through its "IKRXEffectDescLoader" listener and its 48-byte table.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "krx/ComponentManager.h"
#include "krx/effects/EffectDescLoader.h"
#include "krx/nimbrel/NimbrelEffectDesc.h"

// Three counted lists of narrow texts; the loader reads them only while it is set up.
struct KRXNimbrelEffectDescLoaderSettings {
    uint32_t effectPathCount;
    const char* const* effectPaths;
    uint32_t shaderRootCount;
    const char* const* shaderRoots;
    uint32_t includeDirCount;
    const char* const* includeDirs;
};

// A loader's interface table; its address is the loader's handle.
struct KRXNimbrelEffectDescLoader {
    const IKRXEffectDescLoader* (*getEffectDescLoader)(void* context);
    int32_t (*loadEffectDescFromText)(void* context, const char* name, const char* text, KRXEffectDesc* out);
    uint64_t (*bindGeneratedCode)(void* context, const char* code);
    uint32_t (*unbindGeneratedCode)(void* context, uint64_t hash);
    void (*setShaderErrorLogLevel)(void* context, uint32_t level);
    void* context;
};
static_assert(sizeof(KRXNimbrelEffectDescLoader) == 48);

// "IKRXNimbrelEffectDescLoader": null settings make a loader without directories.
struct IKRXNimbrelEffectDescLoader {
    KRXNimbrelEffectDescLoader* (*createLoader)(const IKRXComponentManager* manager,
                                                const KRXNimbrelEffectDescLoaderSettings* settings);
    void (*destroyLoader)(const IKRXComponentManager* manager, KRXNimbrelEffectDescLoader* loader);
};
static_assert(sizeof(IKRXNimbrelEffectDescLoader) == 16);

struct NimbrelEffectDescLoader;

// One registered effect. Entries live in the loader's map nodes and never move: the
// interfaces handed out point at them.
struct NimbrelEffectDescEntry {
    NimbrelEffectDescLoader* loader;
    KRXEffectDesc descInterface;
    std::string name;
    uint64_t version = 0;
    KRXNimbrelEffectDesc parsedDesc;
    std::filesystem::path sourcePath; // the file's weakly canonical path; empty for texts
    // The properties as the engine reads them, names pointing into `parsedDesc`; made again
    // when the version changed since they were made.
    std::vector<KRXEffectProperty> engineProperties;
    uint64_t enginePropertiesVersion = UINT64_MAX;
};

struct NimbrelEffectDescLoader {
    const IKRXComponentManager* componentManager = nullptr;
    std::vector<std::filesystem::path> effectPaths; // existing, weakly canonical, in settings order
    std::vector<std::filesystem::path> shaderRoots;
    std::vector<std::filesystem::path> includeDirs; // as configured, unchecked
    IKRXEffectDescLoader listener{};
    KRXNimbrelEffectDescLoader table{};
    std::unordered_map<uint64_t, std::string> generatedCodes;
    std::unordered_map<std::string, NimbrelEffectDescEntry> effectDescs;
    uint32_t shaderErrorLogLevel = 1;
};

namespace KRXNimbrelEffectDescLoaderModule {

// The factory's operations.
KRXNimbrelEffectDescLoader* createLoader(const IKRXComponentManager* manager,
                                         const KRXNimbrelEffectDescLoaderSettings* settings);
void destroyLoader(const IKRXComponentManager* manager, KRXNimbrelEffectDescLoader* loader);

// The loader behind a table (its slot 5).
NimbrelEffectDescLoader* loaderOf(const KRXNimbrelEffectDescLoader* table);

// Insert if absent: the entry of `name`, and whether it was made now (`desc` moved in). An
// existing entry stays as it is and `desc` is not used.
std::pair<NimbrelEffectDescEntry*, bool> registerEffectDesc(NimbrelEffectDescLoader& loader, std::string_view name,
                                                            KRXNimbrelEffectDesc&& desc,
                                                            const std::filesystem::path& sourcePath);

// Lookup and loading, 0 or -3; `out` is written only on success.
int32_t loadEffectDesc(void* context, const char* name, KRXEffectDesc* out);
int32_t loadEffectDescFromText(void* context, const char* name, const char* text, KRXEffectDesc* out);
int32_t loadEffectDescFromFiles(NimbrelEffectDescLoader& loader, const char* name, KRXEffectDesc* out);
int32_t loadBuiltinEffectDesc(NimbrelEffectDescLoader& loader, const char* name, KRXEffectDesc* out);

// The five operations of an entry's interface (context: the entry).
KRXEffectDesc entryInterface(NimbrelEffectDescEntry& entry);

} // namespace KRXNimbrelEffectDescLoaderModule

/*
 * Makes effect description loaders in storage from the engine's heap, wires their two interfaces
 * and registers parsed effects by name. createLoader builds the object in place, and setUp gives
 * the listener and the table the loader's own address as context; loaderOf and the table's
 * operations turn that context back into the loader. Loading by name or from text ends in
 * registerEffectDesc, whose entries the loader owns, so an interface handed out must not be used
 * after destroyLoader.
 */
#include "krx/nimbrel/NimbrelEffectDescLoader.h"

#include <cstring>
#include <new>

#include "krx/nimbrel/NimbrelDiagnostics.h"
#include "krx/nimbrel/NimbrelFiles.h"
#include "krx/nimbrel/NimbrelServices.h"

namespace KRXNimbrelEffectDescLoaderModule {
namespace {

const IKRXEffectDescLoader* getEffectDescLoader(void* context)
{
    return &static_cast<NimbrelEffectDescLoader*>(context)->listener;
}

// The hash of the text is its key, so binding the same text twice keeps one copy and returns the
// same hash. Bindings are not counted: a single unbindGeneratedCode removes that copy, and a
// second one returns 0.
uint64_t bindGeneratedCode(void* context, const char* code)
{
    auto* loader = static_cast<NimbrelEffectDescLoader*>(context);
    const uint64_t hash = hashString64(code);
    loader->generatedCodes[hash] = code;
    return hash;
}

uint32_t unbindGeneratedCode(void* context, uint64_t hash)
{
    return static_cast<NimbrelEffectDescLoader*>(context)->generatedCodes.erase(hash) ? 1 : 0;
}

void setShaderErrorLogLevel(void* context, uint32_t level)
{
    static_cast<NimbrelEffectDescLoader*>(context)->shaderErrorLogLevel = level;
}

// The configured directories that exist, weakly canonical; each absent one is named once.
std::vector<std::filesystem::path> existingDirectories(uint32_t count, const char* const* texts,
                                                       fmt::format_string<std::string> absentMessage)
{
    std::vector<std::filesystem::path> directories;
    for (uint32_t i = 0; i < count; ++i) {
        // States other than Exists and Absent drop the directory without a message. The settings
        // order is kept, because loadEffectDescFromFiles takes the first file it can read.
        KRXNimbrelCandidate candidate = checkCandidate(pathFromText(texts[i] ? texts[i] : ""));
        if (candidate.state == KRXNimbrelPathState::Exists)
            directories.push_back(std::move(candidate.path));
        else if (candidate.state == KRXNimbrelPathState::Absent)
            logError(services().logger, loaderCategory, absentMessage, candidate.path.string());
    }
    return directories;
}

// Must run on the loader at its final address, since the listener and the table store that
// address; a loader copied or moved afterwards would carry interfaces that still lead to the old
// object.
NimbrelEffectDescLoader* setUp(NimbrelEffectDescLoader* loader, const IKRXComponentManager* manager,
                               const KRXNimbrelEffectDescLoaderSettings& settings)
{
    loader->componentManager = manager;
    loader->shaderErrorLogLevel = 1;
    loader->listener = {loader, loadEffectDesc};
    loader->table = {getEffectDescLoader,     loadEffectDescFromText, bindGeneratedCode, unbindGeneratedCode,
                     setShaderErrorLogLevel, loader};
    loader->effectPaths = existingDirectories(settings.effectPathCount, settings.effectPaths,
                                              "Non-existing effect path directory: '{0}'");
    loader->shaderRoots = existingDirectories(settings.shaderRootCount, settings.shaderRoots,
                                              "Non-existing shader root path directory: '{0}'");
    for (uint32_t i = 0; i < settings.includeDirCount; ++i)
        loader->includeDirs.push_back(pathFromText(settings.includeDirs[i] ? settings.includeDirs[i] : ""));
    return loader;
}

} // namespace

KRXNimbrelEffectDescLoader* createLoader(const IKRXComponentManager* manager,
                                         const KRXNimbrelEffectDescLoaderSettings* settings)
{
    const IKRXMemory* memory = services().memory;
    const KRXAllocator* heap = memory ? memory->heap : nullptr;
    void* storage = heap && heap->allocate ? heap->allocate(heap->userData, sizeof(NimbrelEffectDescLoader), 16)
                                           : nullptr;
    if (!storage) {
        logError(services().logger, loaderCategory, "Cannot allocate an effect description loader.");
        return nullptr;
    }
    // Clears the raw storage before the constructor runs; done after it, this would wipe live
    // strings and maps.
    std::memset(storage, 0, sizeof(NimbrelEffectDescLoader));
    // Zero counts make the three list loops run no rounds, so the null list pointers are not read.
    const KRXNimbrelEffectDescLoaderSettings none{};
    return &setUp(new (storage) NimbrelEffectDescLoader, manager, settings ? *settings : none)->table;
}

void destroyLoader(const IKRXComponentManager*, KRXNimbrelEffectDescLoader* table)
{
    NimbrelEffectDescLoader* loader = loaderOf(table);
    if (!loader)
        return;
    // The storage came from the heap and not from new, so the destructor is called by hand, and
    // before the release because it still uses the members.
    loader->~NimbrelEffectDescLoader();
    const IKRXMemory* memory = services().memory;
    if (memory && memory->heap && memory->heap->release)
        memory->heap->release(memory->heap->userData, loader);
}

NimbrelEffectDescLoader* loaderOf(const KRXNimbrelEffectDescLoader* table)
{
    return table ? static_cast<NimbrelEffectDescLoader*>(table->context) : nullptr;
}

std::pair<NimbrelEffectDescEntry*, bool> registerEffectDesc(NimbrelEffectDescLoader& loader, std::string_view name,
                                                            KRXNimbrelEffectDesc&& desc,
                                                            const std::filesystem::path& sourcePath)
{
    auto [found, made] = loader.effectDescs.try_emplace(std::string(name));
    NimbrelEffectDescEntry& entry = found->second;
    if (made) {
        entry.loader = &loader;
        // The entry is filled inside its map node because the interface stores the entry's
        // address. Version 0 differs from the initial enginePropertiesVersion, so the first
        // getProperties builds the engine's array.
        entry.descInterface = entryInterface(entry);
        entry.name = name;
        entry.version = 0;
        entry.parsedDesc = std::move(desc);
        entry.sourcePath = sourcePath;
    }
    return {&entry, made};
}

} // namespace KRXNimbrelEffectDescLoaderModule

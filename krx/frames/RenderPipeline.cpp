/*
 * Keeps the process-wide registries of data providers and semantics that render pipelines refer
 * to, and connects the module to the component manager. Providers receive small indices in order
 * of declaration; a semantic turns its provider names into those indices when it is declared, so
 * its providers have to come first. Pipelines then find a semantic by the 64-bit hash of its name.
 * The module entry fetches services and publishes the tables in phase 0 and withdraws them in
 * phase 1. Losing a device drops the cached layouts, whereas a full reset also empties the
 * registries.
 */
#include "krx/frames/RenderPipeline.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "krx/renderer/Renderer.h"
#include "krx/services/CoreServices.h"
#include "krx/shaders/ShaderConfig.h"
#include "krx/StaticModules.h"

namespace Zelk::KRX {

namespace {

struct DeclaredSemantic {
    std::string name;
    PipelineSemantic semantic;
};

// Providers are found by their full name, semantics by a name hash. Both maps hold positions: into
// `providerParameters` for providers, into `semantics` for semantics.
struct PipelineRegistries {
    std::unordered_map<std::string, uint32_t> providerIndices;
    uint64_t providerParameters[KRX_DATA_PROVIDER_COUNT] = {};
    uint32_t providerCounter = 0;
    std::unordered_map<uint64_t, uint32_t> semanticIndices;
    std::vector<DeclaredSemantic> semantics;
};

// The static is built on the first call, so the registries are usable regardless of the order in
// which other globals are initialised.
PipelineRegistries& pipelineRegistries()
{
    static PipelineRegistries registries;
    return registries;
}

// The services are null before phase 0 and the logger is null again after phase 1; messages in
// those periods are dropped. `format` must contain exactly one %s, for the name.
void logPipelineError(const char* format, const char* name)
{
    if (IKRXLogger* logger = pipelineModuleServices().logger; logger && logger->log)
        logger->log(KRX_LOG_ERROR, "RenderPipeline", format, name);
}

// Declaring is repeatable: the same name with the same parameter returns the index it already has.
// If A and B get 0 and 1, declaring A again gives 0, while A with another parameter gives
// 0xFFFFFFFF and changes nothing. A null name counts as the empty one.
uint32_t declareDataProvider(const char* name, uint64_t parameter)
{
    PipelineRegistries& registries = pipelineRegistries();
    const std::string key = name ? name : "";
    if (const auto it = registries.providerIndices.find(key); it != registries.providerIndices.end()) {
        if (registries.providerParameters[it->second] == parameter)
            return it->second;
        logPipelineError("Data provider %s is already declared with different parameters", key.c_str());
        return 0xFFFFFFFF;
    }
    // Provider masks have one bit per index: a 65th provider has no place.
    if (registries.providerCounter == KRX_DATA_PROVIDER_COUNT) {
        logPipelineError("Data provider %s cannot be declared: all 64 provider indices are in use", key.c_str());
        return 0xFFFFFFFF;
    }
    const uint32_t index = registries.providerCounter++;
    registries.providerIndices.emplace(key, index);
    registries.providerParameters[index] = parameter;
    return index;
}

// Stores one semantic with up to four providers; the two wrappers below each fill one callback and
// leave the other null. A name already present keeps its first declaration. The hasher is used
// without a test, so phase 0 must have run.
void declareSemantic(const char* name, KRXConstantSemanticFn constantCallback, KRXResourceSemanticFn resourceCallback,
                     const char* const (&providerNames)[4])
{
    PipelineRegistries& registries = pipelineRegistries();
    const uint64_t key = pipelineModuleServices().hasher->hashString64(name);
    if (registries.semanticIndices.count(key)) {
        logPipelineError("Semantic %s already exists", name ? name : "");
        return;
    }
    // The current size is the position the push_back at the end will fill, so nothing may be added
    // to `semantics` in between.
    registries.semanticIndices.emplace(key, uint32_t(registries.semantics.size()));
    PipelineSemantic semantic{constantCallback, resourceCallback, 0, 0, {}};
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t index = KRX_NO_PROVIDER;
        if (providerNames[i]) {
            // An unknown provider name is not reported; its slot gets KRX_NO_PROVIDER, and
            // declaring that provider later does not change this semantic.
            if (const auto it = registries.providerIndices.find(providerNames[i]); it != registries.providerIndices.end())
                index = uint8_t(it->second);
        }
        // Slots keep the caller's positions: with a null second name, the third provider still
        // lands in slot 2.
        semantic.providers[i] = index;
        if (index != KRX_NO_PROVIDER) {
            // Providers 3 and 5 give the mask 0x28 and the count 2. The count follows filled
            // slots, so one provider named twice counts 2 but sets one bit. The constant has to be
            // 64 bits wide, as indices go up to 63.
            semantic.providerMask |= 1ull << (index % 64);
            ++semantic.providerCount;
        }
    }
    registries.semantics.push_back({name ? name : "", semantic});
}

void declareConstantSemantic(const char* name, KRXConstantSemanticFn callback, const char* provider0,
                             const char* provider1, const char* provider2, const char* provider3)
{
    declareSemantic(name, callback, nullptr, {provider0, provider1, provider2, provider3});
}

void declareResourceSemantic(const char* name, KRXResourceSemanticFn callback, const char* provider0,
                             const char* provider1, const char* provider2, const char* provider3)
{
    declareSemantic(name, nullptr, callback, {provider0, provider1, provider2, provider3});
}

// Afterwards provider numbering starts at 0 again, so indices obtained earlier no longer identify
// their providers.
void resetRenderPipelines()
{
    destroyLayoutCache();
    resetPipelineSemantics();
    resetShaderConfigs();
}

// Filled by position, so the order must match the members of IKRXRenderPipeline. The two semantic
// functions differ in their callback type, but the order is still part of the interface.
const IKRXRenderPipeline pipelineTable = {createRenderPipeline, destroyRenderPipeline,   resetRenderPipelines,
                                          declareDataProvider,  declareConstantSemantic, declareResourceSemantic};

// The layouts depend on the device; providers, semantics and configurations stay.
void pipelineDeviceUnregistered(void*, uint32_t, KRXDevice*)
{
    destroyLayoutCache();
    // The batch service is optional; without it, or without its flush function, only the layouts
    // are dropped.
    if (IKRXBatchDestroy* batch = pipelineModuleServices().batchDestroy; batch && batch->flush)
        batch->flush();
}

void pipelinePreUnload(void*, const IKRXComponentManager*)
{
    resetRenderPipelines();
}

// Static storage keeps this address valid from addListener in phase 0 to removeListener in phase
// 1, which both receive it.
const KRXDeviceUnregisterListener pipelineUnregisterRecord = {nullptr, pipelineDeviceUnregistered};

} // namespace

PipelineModuleServices& pipelineModuleServices()
{
    static PipelineModuleServices services;
    return services;
}

// Returns null for an unknown hash. The pointer leads into a vector, so it holds only until the
// next semantic is declared or the registries are reset.
const PipelineSemantic* findPipelineSemantic(uint64_t nameHash)
{
    PipelineRegistries& registries = pipelineRegistries();
    const auto it = registries.semanticIndices.find(nameHash);
    return it == registries.semanticIndices.end() ? nullptr : &registries.semantics[it->second].semantic;
}

const IKRXRenderPipeline& renderPipelineTable()
{
    return pipelineTable;
}

void resetPipelineSemantics()
{
    PipelineRegistries& registries = pipelineRegistries();
    registries.providerIndices.clear();
    for (uint64_t& parameter : registries.providerParameters)
        parameter = 0;
    // The counter must be cleared together with the name map: it supplies the next index, and left
    // at 64 it would refuse every new provider.
    registries.providerCounter = 0;
    registries.semanticIndices.clear();
    registries.semantics.clear();
}

} // namespace Zelk::KRX

// Called once per phase: 0 sets the module up, 1 takes it down, and other values do nothing.
void krxRenderPipelineModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    using namespace Zelk::KRX;
    PipelineModuleServices& services = pipelineModuleServices();
    if (phase == 0) {
        krxRequestCore(manager, services);
        krxRequest(manager, "IKRXBatchDestroy", sizeof(IKRXBatchDestroy), &services.batchDestroy);
        // Needs the hasher that krxRequestCore has just fetched, so it cannot move above that
        // call.
        bindShaderConfigs(services.hasher);
        // The tables are published after the services are in place, because a caller may reach
        // declareSemantic through them and that needs the hasher.
        manager->registerInterface("IKRXRenderPipeline", sizeof(IKRXRenderPipeline), &renderPipelineTable());
        manager->registerInterface("IKRXShaderConfig", sizeof(IKRXShaderConfig), &shaderConfigTable());
        manager->addListener("IKRXDeviceUnregisterInterface", sizeof pipelineUnregisterRecord, &pipelineUnregisterRecord);
        const KRXLoaderEventListener preUnload{nullptr, pipelinePreUnload};
        KRXAddLoaderEventListener(manager, 1, &preUnload);
    } else if (phase == 1) {
        manager->removeListener("IKRXDeviceUnregisterInterface", sizeof pipelineUnregisterRecord,
                                &pipelineUnregisterRecord);
        manager->unregisterInterface("IKRXRenderPipeline", sizeof(IKRXRenderPipeline));
        manager->unregisterInterface("IKRXShaderConfig", sizeof(IKRXShaderConfig));
        // The services are cleared after the interfaces are withdrawn, so the published functions
        // do not lose them while still registered.
        services.logger = nullptr;
        services.memory = nullptr;
        services.hasher = nullptr;
    }
}

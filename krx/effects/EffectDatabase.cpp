// "IKRXEffectDB": effects by the hash of their name, loaded on first request from the first
// "IKRXEffectDescLoader" listener that knows the name; and the effect module's entry, which
// also publishes the factory and the pipeline description helper.
#include "krx/effects/EffectDatabase.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "krx/effects/EffectModuleServices.h"
#include "krx/effects/EffectPipelineDescHelper.h"
#include "krx/renderer/Renderer.h"
#include "krx/StaticModules.h"
#include "krx/services/CoreServices.h"

namespace Zelk::KRX {

EffectModuleServices& effectModuleServices()
{
    // Created on first use, so it does not depend on the order of static initialisation; the
    // braces start every service pointer at null.
    static EffectModuleServices services{};
    return services;
}

namespace {

constexpr uint32_t maxEffectDescLoaders = 256;

// Each entry stands for one reference, given back by dropCacheReferences. getEffect adds none for
// its caller, so whoever keeps an effect beyond the next clear must take a reference of its own.
std::unordered_map<uint64_t, KRXEffect*>& effectCache()
{
    static std::unordered_map<uint64_t, KRXEffect*> cache;
    return cache;
}

// Nothing is stored for a name no loader knows, so the next request asks the loaders again.
KRXEffect* notFound(const char* name)
{
    if (IKRXLogger* logger = effectModuleServices().logger; logger && logger->log)
        logger->log(KRX_LOG_ERROR, effectCacheCategory, "Effect not found: %s", name);
    return nullptr;
}

KRXEffect* getEffect(const char* name)
{
    // The hasher, manager and factory are used without a null test, so a request with a name is
    // valid only after the module's load phase has set them.
    const EffectModuleServices& s = effectModuleServices();
    if (!name)
        return notFound("(null)");
    // The hash alone is the key; the name itself is not stored.
    const uint64_t key = s.hasher->hash64(name, std::strlen(name));
    if (const auto it = effectCache().find(key); it != effectCache().end())
        return it->second;
    void* records[maxEffectDescLoaders] = {};
    // The returned number may exceed the capacity passed in, and the clamp keeps the loop inside
    // the array. Loaders beyond the first 256 are not asked.
    const uint32_t count =
        std::min(s.manager->getListeners("IKRXEffectDescLoader", maxEffectDescLoaders, records), maxEffectDescLoaders);
    for (uint32_t i = 0; i < count; ++i) {
        const auto* loader = static_cast<const IKRXEffectDescLoader*>(records[i]);
        // A fresh description for each loader, so nothing that a failing one wrote reaches the
        // next.
        KRXEffectDesc desc{};
        // 0 means the loader knew the name; any other answer passes the question to the next
        // loader in list order.
        if (!loader->loadEffectDesc || loader->loadEffectDesc(loader->context, name, &desc) != 0)
            continue;
        KRXEffect* effect = s.effectFactory->createEffect(&desc);
        effectCache()[key] = effect;
        // The first success ends the search, so a later loader that knows the same name is not
        // consulted.
        return effect;
    }
    return notFound(name);
}

void reloadChangedEffects()
{
    for (auto& [key, effect] : effectCache()) {
        // A copy, so the description handed to rebuildEffect does not sit inside the effect being
        // rebuilt.
        const KRXEffectDesc desc = effectDescOf(effect);
        // Effects without a reload function are never rebuilt. The rebuild keeps the cache entry
        // and its pointer, so holders of the effect need no new lookup.
        if (desc.reload && desc.reload(desc.userData) != effectVersionOf(effect))
            rebuildEffect(effect, desc);
    }
}

void dropCacheReferences()
{
    for (auto& [key, effect] : effectCache())
        if (--effect->reference.refCount <= 0)
            effect->reference.release(&effect->reference);
    // The entries may point to released effects by now, so the map must be emptied before the next
    // lookup.
    effectCache().clear();
}

// Unlike releaseAll, this also drops the declared layouts, but it does not flush the batch
// destroyer.
void clear()
{
    dropCacheReferences();
    forgetDeclaredLayouts();
}

void releaseAll()
{
    dropCacheReferences();
    // Flushing comes last so that it covers whatever the releases above handed to the batch.
    if (IKRXBatchDestroy* batchDestroy = effectModuleServices().batchDestroy; batchDestroy && batchDestroy->flush)
        batchDestroy->flush();
}

// Every device's effects go, not only the unregistered one's: pipelines are not kept per device.
void onDeviceUnregistered(void*, uint32_t, KRXDevice*)
{
    releaseAll();
}

// Runs before any module's phase 1, so the effects are released while the memory service and the
// renderer's modules are still in place.
void onPreUnload(void*, const IKRXComponentManager*)
{
    clear();
}

const IKRXEffectDB databaseTable{getEffect, reloadChangedEffects, clear, releaseAll};
const IKRXEffectFactory factoryTable{createEffect};
// The same record is passed when adding and when removing the listener, so both calls name
// identical bytes.
const KRXDeviceUnregisterListener unregisterRecord{nullptr, onDeviceUnregistered};

} // namespace

} // namespace Zelk::KRX

void krxEffectModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    using namespace Zelk::KRX;
    EffectModuleServices& s = effectModuleServices();
    if (phase == 0) {
        // Set before anything else because getEffect lists the description loaders through this
        // pointer.
        s.manager = manager;
        krxRequestCore(manager, s);
        krxRequest(manager, "IKRXShaderReflection", sizeof(IKRXShaderReflection), &s.reflection);
        krxRequest(manager, "IKRXShaderReflection2", sizeof(IKRXShaderReflection2), &s.reflection2);
        krxRequest(manager, "IKRXRenderPipeline", sizeof(IKRXRenderPipeline), &s.renderPipeline);
        krxRequest(manager, "IKRXStateRegistry", sizeof(IKRXStateRegistry), &s.stateRegistry);
        // Our own factory's block: getEffect creates effects through the registered table.
        krxRequest(manager, "IKRXEffectFactory", sizeof(IKRXEffectFactory), &s.effectFactory);
        krxRequest(manager, "IKRXBatchDestroy", sizeof(IKRXBatchDestroy), &s.batchDestroy);
        manager->registerInterface("IKRXEffectFactory", sizeof(IKRXEffectFactory), &factoryTable);
        manager->registerInterface("IKRXEffectDB", sizeof(IKRXEffectDB), &databaseTable);
        manager->registerInterface("IKRXEffectPipelineDescHelper", sizeof(IKRXEffectPipelineDescHelper),
                                   &effectPipelineDescHelperTable());
        manager->addListener("IKRXDeviceUnregisterInterface", sizeof unregisterRecord, &unregisterRecord);
        const KRXLoaderEventListener preUnload{nullptr, onPreUnload};
        KRXAddLoaderEventListener(manager, 1, &preUnload);
    } else if (phase == 1) {
        // The pre-unload record stays: the loader removes it after running it.
        manager->removeListener("IKRXDeviceUnregisterInterface", sizeof unregisterRecord, &unregisterRecord);
        manager->unregisterInterface("IKRXEffectDB", sizeof(IKRXEffectDB));
        manager->unregisterInterface("IKRXEffectFactory", sizeof(IKRXEffectFactory));
        manager->unregisterInterface("IKRXEffectPipelineDescHelper", sizeof(IKRXEffectPipelineDescHelper));
        // notFound tests the logger, so clearing it silences that message instead of calling into
        // an unloaded logger.
        s.logger = nullptr;
        s.memory = nullptr;
        s.hasher = nullptr;
    }
}

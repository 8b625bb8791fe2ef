/*
 * Brings the loader module up in phase 0 and takes it down in phase 1, in mirrored order. The
 * registrations publish the loader factory, the default loader is then made through that published
 * factory, and its interface and listener are added last. The `defaultLoader` pointer links the
 * two phases: when it is null, unloading skips the withdrawal and only undoes the registrations.
 */
#include "krx/nimbrel/NimbrelLoaderModule.h"

#include <cstdlib>
#include <iterator>

#include "krx/nimbrel/NimbrelEffectDescLoader.h"
#include "krx/nimbrel/NimbrelServices.h"

namespace {

using Registration = void (*)(const IKRXComponentManager* manager, uint32_t phase);

// The factory comes first because its registration also requests the services; the backward run at
// unload forgets them last.
const Registration registrations[] = {KRXNimbrelEffectDescLoaderModule::registerLoaderFactory,
                                      KRXNimbrelEffectDescLoaderModule::registerDeviceVisitors};

// The loader made at load, which answers the effect database from the built-in table.
KRXNimbrelEffectDescLoader* defaultLoader = nullptr;

const IKRXNimbrelEffectDescLoader loaderFactory = {KRXNimbrelEffectDescLoaderModule::createLoader,
                                                   KRXNimbrelEffectDescLoaderModule::destroyLoader};

// Asks the manager for the factory instead of using `loaderFactory` directly, so the registrations
// must have run before.
void createDefaultLoader(const IKRXComponentManager* manager)
{
    IKRXNimbrelEffectDescLoader* factory = nullptr;
    krxRequest(manager, "IKRXNimbrelEffectDescLoader", sizeof(IKRXNimbrelEffectDescLoader), &factory);
    static const char* const includeDirs[] = {"", "shaders", "shaders/include", "vumo/debug_settings/headers/include"};
    // The 4 is the length of `includeDirs` and has to change with it.
    const KRXNimbrelEffectDescLoaderSettings settings{0, nullptr, 0, nullptr, 4, includeDirs};
    defaultLoader = factory && factory->createLoader ? factory->createLoader(manager, &settings) : nullptr;
}

// Needs the factory to be still registered, so it runs before the registrations are undone.
void destroyDefaultLoader(const IKRXComponentManager* manager)
{
    IKRXNimbrelEffectDescLoader* factory = nullptr;
    krxRequest(manager, "IKRXNimbrelEffectDescLoader", sizeof(IKRXNimbrelEffectDescLoader), &factory);
    if (factory && factory->destroyLoader)
        factory->destroyLoader(manager, defaultLoader);
    defaultLoader = nullptr;
}

} // namespace

void krxNimbrelLoaderModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        for (Registration registration : registrations)
            registration(manager, phase);
        createDefaultLoader(manager);
        // Without a loader nothing is published, and phase 1 finds the same null and withdraws
        // nothing.
        if (!defaultLoader)
            return;
        manager->registerInterface("KRXNimbrelEffectDescLoader", sizeof(KRXNimbrelEffectDescLoader), defaultLoader);
        manager->addListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader),
                             defaultLoader->getEffectDescLoader(defaultLoader->context));
    } else if (phase == 1) {
        if (defaultLoader) {
            // The listener is looked up through the loader itself, so this has to come before the
            // loader is destroyed.
            manager->removeListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader),
                                    defaultLoader->getEffectDescLoader(defaultLoader->context));
            manager->unregisterInterface("KRXNimbrelEffectDescLoader", sizeof(KRXNimbrelEffectDescLoader));
            destroyDefaultLoader(manager);
        }
        for (auto it = std::rbegin(registrations); it != std::rend(registrations); ++it)
            (*it)(manager, phase);
    }
}

namespace KRXNimbrelEffectDescLoaderModule {

void registerLoaderFactory(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        requestServices(manager, 0);
        manager->registerInterface("IKRXNimbrelEffectDescLoader", sizeof(IKRXNimbrelEffectDescLoader), &loaderFactory);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXNimbrelEffectDescLoader", sizeof(IKRXNimbrelEffectDescLoader));
        // Forgotten only after the factory is withdrawn, the reverse of phase 0.
        requestServices(manager, 1);
    }
}

void* getStaticComponent(const IKRXComponentManager* manager, const char* name, uint64_t size,
                         const IKRXLogger* logger, bool required)
{
    void* table = nullptr;
    // Asked first, so a missing optional component gives null without a request for it.
    if (manager->hasInterface(name)) {
        manager->getInterface(name, size, &table);
        return table;
    }
    if (!required)
        return nullptr;
    // The logger is fetched only on this failing path.
    if (!logger) {
        IKRXLogger* fetched = nullptr;
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &fetched);
        logger = fetched;
    }
    if (logger && logger->log)
        logger->log(KRX_LOG_FATAL, "NIMBREL_VUMO_GET_STATIC_COMPONENT", "Missing KRX component %s", name);
    // Reached with or without a logger, so a caller that passes `required` needs no null check for
    // an unregistered name.
    std::exit(1);
}

} // namespace KRXNimbrelEffectDescLoaderModule

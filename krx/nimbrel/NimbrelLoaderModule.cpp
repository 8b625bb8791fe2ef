#include "krx/nimbrel/NimbrelLoaderModule.h"

#include <cstdlib>
#include <iterator>

namespace {

using Registration = void (*)(const IKRXComponentManager* manager, uint32_t phase);

// The loader factory's registration joins ahead of the visitors with the effect loader itself.
const Registration registrations[] = {KRXNimbrelEffectDescLoaderModule::registerDeviceVisitors};

} // namespace

void krxNimbrelLoaderModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        for (Registration registration : registrations)
            registration(manager, phase);
    } else if (phase == 1) {
        for (auto it = std::rbegin(registrations); it != std::rend(registrations); ++it)
            (*it)(manager, phase);
    }
}

namespace KRXNimbrelEffectDescLoaderModule {

void* getStaticComponent(const IKRXComponentManager* manager, const char* name, uint64_t size,
                         const IKRXLogger* logger, bool required)
{
    void* table = nullptr;
    if (manager->hasInterface(name)) {
        manager->getInterface(name, size, &table);
        return table;
    }
    if (!required)
        return nullptr;
    if (!logger) {
        IKRXLogger* fetched = nullptr;
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &fetched);
        logger = fetched;
    }
    if (logger && logger->log)
        logger->log(KRX_LOG_FATAL, "NIMBREL_VUMO_GET_STATIC_COMPONENT", "Missing KRX component %s", name);
    std::exit(1);
}

} // namespace KRXNimbrelEffectDescLoaderModule

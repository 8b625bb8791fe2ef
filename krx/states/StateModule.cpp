// Module 26: the state registry and "IKRXStateContext", the factories of immediate and streamed
// state contexts and of state stream recorders.
#include "krx/services/CoreServices.h"
#include "krx/states/StateContext.h"
#include "krx/StaticModules.h"

namespace Zelk::KRX {

namespace {

// The two factories differ in the operation table and the self slot they pass on. Table and slot
// go together, so neither may be changed alone.
KRXStateContextRecord* createImmediate(KRXResourceContext* resourceContext, KRXCommandList* commandList)
{
    return createStateContext(resourceContext, commandList, immediateOperations(), KRX_IMMEDIATE_SELF_SLOT);
}

KRXStateContextRecord* createStreamed(KRXResourceContext* resourceContext, KRXCommandList* commandList)
{
    return createStateContext(resourceContext, commandList, streamedOperations(), KRX_STREAMED_SELF_SLOT);
}

const IKRXStateContext stateContextTable = {createImmediate, createStreamed, createStateStream};

// Frees the registry's lists through the heap pointer that bindStateRegistry stored, so that heap
// must still be usable when this listener runs.
void stateModulePreUnload(void*, const IKRXComponentManager*)
{
    releaseAllStates();
}

} // namespace

} // namespace Zelk::KRX

// Phase 0 fills the shared services and publishes the two tables; phase 1 withdraws the tables and
// clears three service pointers. Other phase values do nothing.
void krxStateModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    using namespace Zelk::KRX;
    StateContextServices& services = stateContextServices();
    if (phase == 0) {
        krxRequestCore(manager, services);
        krxRequest(manager, "IKRXShaderConfig", sizeof(IKRXShaderConfig), &services.shaderConfig);
        krxRequest(manager, "IKRXStateRegistry", sizeof(IKRXStateRegistry), &services.registry);
        manager->registerInterface("IKRXStateContext", sizeof(IKRXStateContext), &stateContextTable);
        manager->registerInterface("IKRXStateRegistry", sizeof(IKRXStateRegistry), &stateRegistryTable());
        const KRXLoaderEventListener preUnload{nullptr, stateModulePreUnload};
        KRXAddLoaderEventListener(manager, 1, &preUnload);
        // Hashes the empty state block during the call, so the hasher must have been requested
        // before this line.
        bindStateRegistry(services.memory, services.hasher);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXStateRegistry", sizeof(IKRXStateRegistry));
        manager->unregisterInterface("IKRXStateContext", sizeof(IKRXStateContext));
        // With the logger null, reserveStream skips its out-of-memory message.
        services.logger = nullptr;
        services.memory = nullptr;
        services.hasher = nullptr;
    }
}

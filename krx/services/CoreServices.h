#pragma once
// The three services most engine modules ask for first, requested in one step.
#include "krx/ComponentManager.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"

// Requests the logger, the memory and the hasher into a module's record of the services it
// uses: any record with `logger`, `memory` and `hasher` slots of those interfaces.
template <typename Services>
inline void krxRequestCore(const IKRXComponentManager* manager, Services& services)
{
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &services.logger);
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &services.memory);
    krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &services.hasher);
}

// The one exported symbol of libmdl_sdk.so.

#include "platform/mdl_runtime/src/Neuray.h"


extern "C" __attribute__((visibility("default"))) mi::base::IInterface* mi_factory(const mi::base::Uuid& interfaceId)
{
    // Each call makes a separate runtime with its own state, and the caller owns the reference it
    // gets back.
    if (interfaceId == mi::neuraylib::INeuray::IID())
        return mdlrt::createNeuray();
    if (interfaceId == mi::neuraylib::IVersion::IID())
        return mdlrt::createVersion();
    return nullptr;
}

#include "krx/services/VersionModule.h"

namespace {

uint64_t krxGetVersion(const void* which)
{
    return which ? 0 : KRX_ENGINE_VERSION;
}

constexpr IKRXVersion krxVersionTable = {krxGetVersion};

} // namespace

void krxVersionModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0)
        manager->registerInterface("IKRXVersion", sizeof(IKRXVersion), &krxVersionTable);
    else if (phase == 1)
        manager->unregisterInterface("IKRXVersion", sizeof(IKRXVersion));
}

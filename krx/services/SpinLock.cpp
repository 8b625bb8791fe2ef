#include "krx/services/SpinLock.h"

#include <atomic>

namespace Zelk::KRX {

void spinLockAcquire(int32_t* word)
{
    std::atomic_ref<int32_t> lockWord(*word);
    while (lockWord.exchange(1) != 0) {
    }
}

void spinLockRelease(int32_t* word)
{
    std::atomic_ref<int32_t>(*word).exchange(0);
}

} // namespace Zelk::KRX

namespace {

constexpr IKRXSpinLock krxSpinLockTable = {
    Zelk::KRX::spinLockRelease, // init: the word starts free
    Zelk::KRX::spinLockAcquire,
    Zelk::KRX::spinLockRelease,
};

} // namespace

void krxSpinLockModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0)
        manager->registerInterface("IKRXSpinLock", sizeof(IKRXSpinLock), &krxSpinLockTable);
    else if (phase == 1)
        manager->unregisterInterface("IKRXSpinLock", sizeof(IKRXSpinLock));
}

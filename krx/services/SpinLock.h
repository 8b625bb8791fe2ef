#pragma once
// "IKRXSpinLock": a busy-waiting lock over a 32-bit word its user owns (0 free, 1 held).
#include <cstdint>

#include "krx/ComponentManager.h"

struct IKRXSpinLock {
    void (*init)(int32_t* word);
    void (*lock)(int32_t* word);
    void (*unlock)(int32_t* word);
};

void krxSpinLockModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

namespace Zelk::KRX {

void spinLockAcquire(int32_t* word);
void spinLockRelease(int32_t* word);

} // namespace Zelk::KRX

#pragma once
// The effect module (module 28): "IKRXEffectDB", the cache of effects by name loaded through the
// "IKRXEffectDescLoader" listeners; "IKRXEffectFactory", which makes an effect from a
// description; and "IKRXEffectPipelineDescHelper" (EffectPipelineDescHelper.h).
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/effects/Effect.h"
#include "krx/effects/EffectDescLoader.h"

struct IKRXEffectDB {
    // The cached effect, loaded when absent; null after "Effect not found: NAME". No reference
    // is added for the caller.
    KRXEffect* (*getEffect)(const char* name);
    // Rebuilds every cached effect whose description's version changed on reload.
    void (*reloadChangedEffects)();
    // Drop the cache's references; `clear` also forgets the declared resource-list layouts,
    // `releaseAll` flushes the deferred GPU destructions instead.
    void (*clear)();
    void (*releaseAll)();
};
static_assert(sizeof(IKRXEffectDB) == 32);

struct IKRXEffectFactory {
    // An effect with `refCount` 1 built from (a copy of) `desc`.
    KRXEffect* (*createEffect)(const KRXEffectDesc* desc);
};
static_assert(sizeof(IKRXEffectFactory) == 8);

void krxEffectModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

namespace Zelk::KRX {

// The description copy and version of an effect this module made.
const KRXEffectDesc& effectDescOf(const KRXEffect* effect);
uint64_t effectVersionOf(const KRXEffect* effect);

// The factory's operation and the rebuild that a reload with a new version runs.
KRXEffect* createEffect(const KRXEffectDesc* desc);
void rebuildEffect(KRXEffect* effect, const KRXEffectDesc& desc);

} // namespace Zelk::KRX

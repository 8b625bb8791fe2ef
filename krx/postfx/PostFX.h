#pragma once
// "IKRXPostFX" (module 37): post-processing instances that apply a frame's list of camera and
// image effects to a colour texture and its depth, writing an output texture.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/postfx/PostFXContext.h"

// A caller's texture: the engine handle and two words handed to the graph's import unchanged
// (its resource states before and after the frame).
struct KRXPostFXTextureRef {
    uint32_t handle;
    uint64_t words[2];
};

// The input of `KRXPostFXInstance::execute`.
struct KRXPostFXRenderDesc {
    uint32_t width;
    uint32_t height;
    uint32_t frameIndex;
    float nearPlane;
    float farPlane;
    uint8_t reversedDepth;
    const KRXPostFXEffectEntry* effects;
    uint64_t effectCount;
    KRXPostFXTextureRef colorTexture;
    KRXPostFXTextureRef depthTexture;
    KRXPostFXTextureRef outputTexture;
};

struct KRXPostFXInstance {
    // Records the frame into the caller's graph (`frame->graph`).
    void (*record)(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame);
    uint64_t (*identity)(uint64_t value);
    uint32_t (*constant)(); // 13
    KRXPostFXContext* context;
    // Makes, records, renders and releases one standalone graph "QLMPostFXRenderGraph".
    void (*execute)(KRXPostFXContext* context, const KRXPostFXRenderDesc* renderDesc);
};

using KRXPostFXColorLutCallback = void (*)(void* user, const float* coordinate, const uint32_t* index);

struct IKRXPostFX {
    KRXPostFXInstance* (*create)(void* userData);
    void (*destroy)(KRXPostFXInstance* instance);
    float (*computeFieldOfView)(const KRXPostFX_PhysicalCameraDesc* camera, float scale);
    void (*forEachColorLutSample)(uint32_t baseSize, uint32_t extraSize, float power, KRXPostFXColorLutCallback callback,
                                  void* user);
    uint32_t (*getLensCount)();
    const char* const* (*getLensNames)();
};
static_assert(sizeof(IKRXPostFX) == 48);

// Runs the backend's entry first, then publishes (phase 0) or withdraws "IKRXPostFX".
void krxPostFXModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

namespace Zelk::KRX::PostFX {
// The context operations the frame uses: store or switch off one kind, and apply a frame's
// whole effect list (kinds not named are switched off, a null record keeps what a kind had).
void setEffect(KRXPostFXContext* context, uint32_t kind, const void* record);
void removeEffect(KRXPostFXContext* context, uint32_t kind);
void updateEffects(KRXPostFXContext* context, const KRXPostFXEffectEntry* entries, uint64_t count);
} // namespace Zelk::KRX::PostFX

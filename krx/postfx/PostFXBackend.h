#pragma once
// The post effects' GPU half: "IKRXPostFXBackend", the hooks it installs in every context and
// the main-pass constant block. Its built-in effect descriptions answer the effect database as
// an "IKRXEffectDescLoader" (PostFXBuiltinEffects.h).
#include <cstddef>
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/resources/Bindless.h"
#include "krx/postfx/PostFXContext.h"
#include "krx/postfx/PostFXFFTConvolution.h"

// The main pass's constant block `DataBlock` (std140, set 1, binding 0).
struct KRXPostFXMainConstants {
    int32_t ppOrder[2]; // 1 grading, 2 tone mapping, in the order they run
    float vignetteCenter[2];
    float vignetteColor[4];
    float vignetteToggle;
    float vignetteRadius;
    float vignetteFeather;
    float vignetteMidpoint;
    float vignetteRatio;
    uint32_t sharpen;
    float sharpenIntensity;
    float sharpenRadius;
    float aberrationLevel[2];
    float aberrationCenter[2];
    float aberrationRadius;
    float aberrationSoftness;
    float aberrationRatio;
    int32_t noiseType;
    float noiseRadius;
    float noiseLevel;
    uint32_t srgbCC;
    float ccContrast;
    float ccContrastFixedPoint;
    float ccBrightness;
    float ccSaturation;
    float ccTemperature;
    float ccMagentaGreen;
    float ccGamma;
    uint32_t grading;
    uint32_t srgbGrading;
    float gradingLevel;
    float colorLUTHDRSize;
    float colorLUTHDRPower;
    uint32_t toneMappingMode;
    float toneMappingA, toneMappingB, toneMappingC, toneMappingD, toneMappingE, toneMappingF;
    float toneMappingW;
    uint32_t dithering;
    uint32_t frameId;
    uint32_t padding[3];
};
static_assert(sizeof(KRXPostFXMainConstants) == 208);
static_assert(offsetof(KRXPostFXMainConstants, sharpen) == 52 && offsetof(KRXPostFXMainConstants, noiseType) == 92);
static_assert(offsetof(KRXPostFXMainConstants, grading) == 136 && offsetof(KRXPostFXMainConstants, frameId) == 192);

// One context's backend block.
struct KRXPostFXBackendData {
    uint32_t pingPongIndex;
    uint32_t pingPong[2];            // graph textures, declared by beginFrame
    KRXPostFXMainConstants* staging; // set by getMainConstants
    // Samplers: nearest clamp, linear clamp, nearest border, linear border, linear mode 0.
    uint32_t samplers[5];
    uint32_t mainConstantBuffer; // 208 bytes
    KRXPostFXMainConstants constants;
    // 1×1 and 1×1×1 textures of one zero byte, bound where a kind has no texture of its own.
    uint32_t dummyTexture2D;
    uint32_t dummyTexture3D;
    KRXTextureView dummyView3D;
    // Bloom: the level constants (256 bytes a level) for `bloomLevelCount` levels, the composite
    // intensity (4 bytes).
    uint32_t bloomLevelBuffer;
    uint32_t bloomLevelCount;
    uint32_t bloomIntensityBuffer;
    // Depth of field: the gather's 64-byte block and the composite's 4-byte mix factor.
    uint32_t dofBlockBuffer;
    uint32_t dofMixBuffer;
    // Glare: the filter and image convolutions and the key of the filter they were made for.
    bool glareReady;
    Zelk::KRX::PostFX::FFTConvolution glareFilterFFT;
    Zelk::KRX::PostFX::FFTConvolution glareFFT;
    uint64_t glareFilterKey;
    uint32_t glareFilterTexture;   // filter size², the normalised spectrum of the aperture
    uint32_t glareCompositeBuffer; // 256 bytes
    // Lens flare: the kernel and image convolutions.
    bool flareReady;
    Zelk::KRX::PostFX::FFTConvolution flareFilterFFT;
    Zelk::KRX::PostFX::FFTConvolution flareFFT;
    uint64_t flareGhostKey;           // the hash the clusters and kernels were made for
    uint32_t flareClusterCount;
    uint32_t flareRepresentatives[256]; // per cluster, its representative ghost
    uint32_t flareClusterOf[256];       // per ghost, its cluster
    uint32_t flareKernelTexture;        // N², one layer per cluster: the scaled aperture's spectrum
    uint32_t flareCompositeBuffer;      // 262144 bytes
};

void krxPostFXBackendModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

struct IKRXMemory;
struct IKRXLogger;
struct IKRXRenderer;
struct IKRXRenderGraph;
struct IKRXEffectDB;
struct IKRXHasher;

namespace Zelk::KRX::PostFX {

// What the backend's units call; requested by the backend's entry.
struct BackendServices {
    IKRXMemory* memory;
    IKRXLogger* logger;
    IKRXRenderer* renderer;
    IKRXRenderGraph* renderGraph;
    IKRXEffectDB* effectDB;
    IKRXHasher* hasher;
};
const BackendServices& backendServices();

// The main pass: the constants' order and frame, their upload, and the full-screen pass that
// reads the chain's colour and writes the frame's output.
void addMainPass(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, uint64_t chain);

// Bloom's hooks: the effects and the intensity buffer on first use; the level chain at half
// resolution, summed back up and added onto a fresh colour target.
void onSetBloom(KRXPostFXContext* context, const void* record, void* previous);
uint64_t recordBloom(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, void* record, uint64_t chain);

// Depth of field's hooks: the four effects (the gather's render mode following the bokeh
// texture) and the two buffers on first use; the half-resolution gather and the composite.
void onSetDepthOfField(KRXPostFXContext* context, const void* record, void* previous);
uint64_t recordDepthOfField(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, void* record, uint64_t chain);

// Glare's hooks: its FFT set-ups, buffers and effects on first use; the filter made again when
// the aperture or the filter size changes; the convolution of the highlights and the composite.
void onSetGlare(KRXPostFXContext* context, const void* record, void* previous);
// The record's filter size, or the glare's own FFT size when the caller left it 0.
uint32_t glareFilterSize(const KRXPostFX_GlareDesc& glare);
void onReleaseGlare(KRXPostFXContext* context, void* record);
uint64_t recordGlare(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, void* record, uint64_t chain);

// Lens flare's hooks: its FFT set-ups, buffer and effect on first use; the ghosts of the lens
// every frame, their clusters and kernels when the camera, lens or sizes change, the
// convolution per cluster and the composite of every ghost.
void onSetLensFlare(KRXPostFXContext* context, const void* record, void* previous);
void onReleaseLensFlare(KRXPostFXContext* context, void* record);
uint64_t recordLensFlare(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame, void* record, uint64_t chain);

} // namespace Zelk::KRX::PostFX

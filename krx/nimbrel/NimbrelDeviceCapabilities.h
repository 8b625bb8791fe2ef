#pragma once
// Which Nimbrel rendering features a GPU can run, as the Nimbrel adapter and device visitors
// fill it for a request of type `KRX_NIMBREL_DEVICE_CAPABILITIES_TYPE_ID` (28 bytes).
#include <cstdint>

constexpr uint64_t KRX_NIMBREL_DEVICE_CAPABILITIES_TYPE_ID = 0x57a6f746ecb5971eull;

// Seven flags, 1 for available.
struct KRXNimbrelDeviceCapabilities {
    uint32_t raytracing;
    uint32_t invocationReorder;
    uint32_t rasterizer;
    uint32_t rayTracedShadows;
    uint32_t denoising;
    uint32_t displacement;
    uint32_t fragmentShaderInterlock;
};
static_assert(sizeof(KRXNimbrelDeviceCapabilities) == 28);

// The graphics layer's name for the same record.
using NimbrelAdapterFeatures = KRXNimbrelDeviceCapabilities;

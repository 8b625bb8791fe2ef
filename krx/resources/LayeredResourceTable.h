#pragma once
// "IKRXLayeredResourceTable": 32-bit handles for every GPU resource, valid for all devices at
// once. Each device back end registers a layer (its device slot) with the bytes it keeps per
// resource type, and finds its own record for a handle with one lookup.
#include <cstdint>

#include "krx/ComponentManager.h"

// Handle: bits 0-23 the entry index (0 is never handed out), bits 24-31 the entry's generation.
enum KRXLayeredResourceType : uint32_t {
    KRX_LAYERED_BUFFER = 0,
    KRX_LAYERED_TEXTURE = 1,
    KRX_LAYERED_SAMPLER = 2,
    KRX_LAYERED_PIPELINE = 3,
    KRX_LAYERED_RESOURCE_LIST_LAYOUT = 4,
    KRX_LAYERED_RESOURCE_LIST = 5,
    KRX_LAYERED_INPUT_ASSEMBLY = 6,
    KRX_LAYERED_SEMAPHORE = 7,
    KRX_LAYERED_ACCELERATION_STRUCTURE = 8,
    KRX_LAYERED_SHADER_BINDING_TABLE = 9,
};

constexpr uint32_t KRX_LAYER_COUNT = 8;

// Bytes a layer keeps per handle of one type (rounded up to 16-byte units).
struct KRXLayerParam {
    uint32_t type;
    uint32_t bytes;
};

using KRXLayerDataVisitor = void (*)(void* layerData, void* userData);
using KRXLayerHandleVisitor = void (*)(uint32_t handle, void* layerData, void* context);

// Every operation holds the table's lock for its whole duration, visitor calls included.
struct IKRXLayeredResourceTable {
    void (*registerLayer)(uint32_t layer, uint32_t paramCount, const KRXLayerParam* params);
    void (*unregisterLayer)(uint32_t layer);
    uint32_t (*allocateHandle)(uint32_t type, uint32_t wantedLayers);
    bool (*isHandleValid)(uint32_t handle, uint32_t type, uint32_t layer);
    void* (*getLayerData)(uint32_t handle, uint32_t type, uint32_t layer);
    void (*forEachLayerData)(uint32_t type, uint32_t layer, KRXLayerDataVisitor visitor, void* userData);
    void (*releaseHandle)(uint32_t handle);
    uint64_t (*getLastAccessTime)(uint32_t handle, uint32_t type); // all ones when invalid
    int32_t (*reportUnreleased)(uint32_t layer);                   // always 1
    uint32_t (*getLayerMask)(uint32_t handle, uint32_t type);      // 0 and "Invalid handle" when invalid
    void (*forEachHandle)(uint32_t type, uint32_t layer, KRXLayerHandleVisitor visitor, void* context);
};
static_assert(sizeof(IKRXLayeredResourceTable) == 88);

// A sub-module of the renderer: its entry runs before the renderer's own work in both phases.
void krxLayeredResourceTableModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

namespace Zelk::KRX {
// Entries committed so far (a multiple of 8192), for checks of the table's growth.
uint32_t layeredResourceEntryCount();
} // namespace Zelk::KRX

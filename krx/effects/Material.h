#pragma once
// "IKRXMaterial" (module 32): materials, each an effect with a block of property values laid out
// by the effect's property layout and a shader configuration that selects the effect's variant.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/effects/Effect.h"

struct KRXMaterial;

// Reference header as the effect's: `release` is called with the header's address.
struct KRXMaterialReference {
    void (*release)(KRXMaterialReference* header);
    int32_t refCount;
    KRXMaterial* owner;
};

// Every operation takes `reference.owner` first. Property accesses that do not fit the layout
// do nothing; the three 32-bit forms behave alike.
struct KRXMaterial {
    void (*setData)(KRXMaterial* owner, uint32_t index, uint64_t size, const void* src);
    void (*setValueA)(KRXMaterial* owner, uint32_t index, uint32_t value);
    void (*setValueB)(KRXMaterial* owner, uint32_t index, uint32_t value);
    void (*setValueC)(KRXMaterial* owner, uint32_t index, uint32_t value);
    void (*getData)(KRXMaterial* owner, uint32_t index, uint64_t size, void* dst);
    void (*getValueA)(KRXMaterial* owner, uint32_t index, uint32_t* out);
    void (*getValueB)(KRXMaterial* owner, uint32_t index, uint32_t* out);
    void (*getValueC)(KRXMaterial* owner, uint32_t index, uint32_t* out);
    uint32_t (*findPropertyByHash)(KRXMaterial* owner, uint64_t nameHash);
    uint32_t (*findPropertyByName)(KRXMaterial* owner, const char* name);
    uint32_t (*setShaderOptions)(KRXMaterial* owner, uint32_t count, const void* pairs);
    uint32_t (*removeShaderOptions)(KRXMaterial* owner, uint32_t count, const void* options);
    uint32_t (*getShaderOptionValue)(KRXMaterial* owner, uint32_t optionId, int32_t* out);
    uint32_t (*setShaderOption)(KRXMaterial* owner, const char* name, int32_t value);
    uint32_t (*removeShaderOption)(KRXMaterial* owner, const char* name);
    uint32_t (*getShaderConfig)(KRXMaterial* owner);
    void (*setShaderConfig)(KRXMaterial* owner, uint32_t id);
    KRXEffect* (*getEffect)(KRXMaterial* owner);
    void (*setEffect)(KRXMaterial* owner, KRXEffect* effect);
    uint64_t (*getReserved)(KRXMaterial* owner);
    void (*destroy)(KRXMaterial* owner);
    KRXMaterialReference reference;
};
static_assert(sizeof(KRXMaterial) == 21 * 8 + 24);

struct IKRXMaterial {
    KRXMaterial* (*createMaterial)();
    void* reserved; // null; never called
};
static_assert(sizeof(IKRXMaterial) == 16);

void krxMaterialModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

namespace Zelk::KRX {

// The material's value block (null before an effect with properties) and its layout copy.
const uint8_t* materialValues(const KRXMaterial* material);
KRXPropertyLayout materialLayout(const KRXMaterial* material);

} // namespace Zelk::KRX

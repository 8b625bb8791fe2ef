#pragma once
// The material record: an effect, a block of property values laid out by the effect's property
// layout, and the shader configuration that selects the effect's variant. The render path reads
// a material only through `getEffect` and `getShaderConfig`; "IKRXMaterial" (the factory) is
// not part of this system yet.
#include <cstdint>

#include "krx/Effect.h"

struct KRXMaterial;

struct KRXMaterialReference {
    void (*release)(KRXMaterialReference* header);
    int32_t refCount;
    KRXMaterial* owner;
};

// Every operation takes `reference.owner` first.
struct KRXMaterial {
    void (*setData)(KRXMaterial* owner, uint32_t index, uint64_t size, const void* source);
    void (*setValueA)(KRXMaterial* owner, uint32_t index, uint32_t value);
    void (*setValueB)(KRXMaterial* owner, uint32_t index, uint32_t value);
    void (*setValueC)(KRXMaterial* owner, uint32_t index, uint32_t value);
    void (*getData)(KRXMaterial* owner, uint32_t index, uint64_t size, void* destination);
    void (*getValueA)(KRXMaterial* owner, uint32_t index, uint32_t* out);
    void (*getValueB)(KRXMaterial* owner, uint32_t index, uint32_t* out);
    void (*getValueC)(KRXMaterial* owner, uint32_t index, uint32_t* out);
    uint32_t (*findPropertyByHash)(KRXMaterial* owner, uint64_t nameHash);
    uint32_t (*findPropertyByName)(KRXMaterial* owner, const char* name);
    uint32_t (*setShaderOptions)(KRXMaterial* owner, uint32_t count, const void* pairs);
    uint32_t (*removeShaderOptions)(KRXMaterial* owner, uint32_t count, const void* options);
    int32_t (*getShaderOptionValue)(KRXMaterial* owner, uint32_t option, int32_t* out);
    uint32_t (*setShaderOption)(KRXMaterial* owner, const char* name, int32_t value);
    uint32_t (*removeShaderOption)(KRXMaterial* owner, const char* name);
    uint32_t (*getShaderConfig)(KRXMaterial* owner);
    void (*setShaderConfig)(KRXMaterial* owner, uint32_t config);
    KRXEffect* (*getEffect)(KRXMaterial* owner);
    void (*setEffect)(KRXMaterial* owner, KRXEffect* effect);
    uint64_t (*getReserved)(KRXMaterial* owner);
    void (*destroy)(KRXMaterial* owner);
    KRXMaterialReference reference;
    KRXEffect* effect;
    uint32_t shaderConfig;
    KRXPropertyLayout layout;
    uint8_t* values;
};

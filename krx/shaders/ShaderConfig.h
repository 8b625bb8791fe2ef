#pragma once
// "IKRXShaderConfig": shader options by small ids and interned configurations, so that every
// distinct set of (option, value) pairs has one 32-bit id, each with its "#define" text. Id 0
// is the empty configuration. The render pipeline module publishes the table and empties it
// on reset.
#include <cstdint>

#include "krx/services/Hasher.h"

struct KRXShaderOptionValue {
    uint32_t option;
    int32_t value;
};
static_assert(sizeof(KRXShaderOptionValue) == 8);

struct IKRXShaderConfig {
    uint32_t (*getOptionId)(const char* name);
    uint32_t (*setOptions)(uint32_t config, uint32_t count, const KRXShaderOptionValue* pairs);
    uint32_t (*removeOptions)(uint32_t config, uint32_t count, const KRXShaderOptionValue* pairs);
    uint32_t (*setOption)(uint32_t config, const char* name, int32_t value);
    uint32_t (*removeOption)(uint32_t config, const char* name);
    uint32_t (*getOptionValue)(uint32_t config, uint32_t option, int32_t* value);
    uint32_t (*combine)(uint32_t first, uint32_t second);
    // Valid until the next call that may intern a configuration, or a reset.
    const char* (*getDefines)(uint32_t config);
};
static_assert(sizeof(IKRXShaderConfig) == 64);

namespace Zelk::KRX {

const IKRXShaderConfig& shaderConfigTable();
// The hasher that keys the configurations.
void bindShaderConfigs(IKRXHasher* hasher);
// Back to the start: only the empty option name and the empty configuration remain.
void resetShaderConfigs();

} // namespace Zelk::KRX

#pragma once
// "IKRXCommandLineParser": key/value options from a program's arguments (bare keys, key=value,
// key = value over several arguments, quoted values). One process-wide parser state.
#include <cstdint>

#include "krx/ComponentManager.h"

struct KRXOptionPair {
    uint32_t keyOffset;   // 0xFFFFFFFF: no key (ignored by the queries)
    uint32_t valueOffset; // 0xFFFFFFFF: an option without a value
};

struct IKRXCommandLineParser {
    void (*parse)(int32_t argc, const char* const* argv);
    uint32_t (*hasOption)(const char* key);
    const char* (*getOptionValue)(const char* key, const char* defaultValue);
    int32_t (*clear)();
};

void krxCommandLineParserModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

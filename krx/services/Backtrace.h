#pragma once
// "IKRXBacktrace": cheap call-stack capture with deduplicated ids, resolved to text on demand.
#include <cstdint>

#include "krx/ComponentManager.h"

struct KRXBacktraceFrame {
    char file[1024]; // empty without line information
    uint32_t line;
    char function[1024];
    char module[1024]; // full path of the loaded image
    uint64_t offset;   // from the symbol's start
};

struct IKRXBacktrace {
    uint32_t (*captureBacktrace)();
    void (*getFrames)(uint32_t id, uint32_t* count, KRXBacktraceFrame* frames);
    char* (*formatBacktrace)(uint32_t id); // stretchy text from the IKRXMemory heap, or null
};

void krxBacktraceModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

#pragma once
// "IKRXLogger": formats each message once and hands it to every registered sink.
// It has no output of its own.
#include <cstdint>

#include "krx/ComponentManager.h"

enum KRXLogLevel : uint32_t { KRX_LOG_FATAL = 0, KRX_LOG_ERROR = 1, KRX_LOG_WARNING = 2, KRX_LOG_INFO = 3 };

// Owned by whoever adds it; the logger keeps its address while it is registered.
struct KRXLogSink {
    void (*callback)(void* userData, uint32_t level, const char* category, const char* text);
    void* userData;
};

struct IKRXLogger {
    void (*addSink)(KRXLogSink* sink);
    void (*removeSink)(KRXLogSink* sink);
    void (*log)(uint32_t level, const char* category, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
};

void krxLoggerModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

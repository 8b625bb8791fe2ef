#include "krx/services/Logger.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "krx/services/Memory.h"

namespace {

struct LoggerState {
    std::mutex mutex;
    IKRXMemory* memory = nullptr;
    KRXLogSink** sinks = nullptr;
    uint32_t sinkCapacity = 0;
    uint32_t sinkCount = 0;
    char* message = nullptr;
    uint32_t messageCapacity = 0;
    uint32_t messageLength = 0;
};

LoggerState& loggerState()
{
    static LoggerState state;
    return state;
}

// Grows a logger array to at least `needed` elements, at least doubling; false on failure.
bool loggerGrow(void** array, uint32_t* capacity, uint64_t needed, uint64_t elementSize)
{
    const KRXAllocator* heap = loggerState().memory->heap;
    uint64_t wanted = *capacity ? 2ull * *capacity : 8;
    if (wanted < needed)
        wanted = needed;
    if (wanted > 0xFFFFFFFFull)
        return false;
    void* grown = heap->reallocate(heap->userData, *array, *capacity * elementSize, wanted * elementSize);
    if (!grown)
        return false;
    *array = grown;
    *capacity = static_cast<uint32_t>(wanted);
    return true;
}

void loggerAddSink(KRXLogSink* sink)
{
    if (!sink)
        return;
    LoggerState& state = loggerState();
    std::lock_guard lock(state.mutex);
    for (uint32_t i = 0; i < state.sinkCount; ++i)
        if (state.sinks[i] == sink)
            return;
    if (state.sinkCount + 1 >= state.sinkCapacity &&
        !loggerGrow(reinterpret_cast<void**>(&state.sinks), &state.sinkCapacity, state.sinkCount + 1ull,
                    sizeof(KRXLogSink*)))
        return;
    state.sinks[state.sinkCount++] = sink;
}

void loggerRemoveSink(KRXLogSink* sink)
{
    LoggerState& state = loggerState();
    std::lock_guard lock(state.mutex);
    for (uint32_t i = 0; i < state.sinkCount; ++i) {
        if (state.sinks[i] == sink) {
            state.sinks[i] = state.sinks[--state.sinkCount];
            return;
        }
    }
}

void loggerLog(uint32_t level, const char* category, const char* format, ...)
{
    LoggerState& state = loggerState();
    std::lock_guard lock(state.mutex);
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    va_copy(measure, arguments);
    const int length = format ? std::vsnprintf(nullptr, 0, format, measure) : -1;
    va_end(measure);
    bool formatted = false;
    if (length >= 0) {
        const uint64_t needed = static_cast<uint64_t>(length) + 1;
        if (state.messageCapacity > needed ||
            loggerGrow(reinterpret_cast<void**>(&state.message), &state.messageCapacity, needed + 1, 1)) {
            std::vsnprintf(state.message, needed, format, arguments);
            state.messageLength = static_cast<uint32_t>(length);
            formatted = true;
        }
    }
    va_end(arguments);
    // A message that cannot be measured or stored reaches the sinks as an empty text, never
    // as a stale earlier message.
    const char* text = formatted ? state.message : "";
    for (uint32_t i = 0; i < state.sinkCount; ++i)
        state.sinks[i]->callback(state.sinks[i]->userData, level, category, text);
}

constexpr IKRXLogger loggerTable = {loggerAddSink, loggerRemoveSink, loggerLog};

} // namespace

void krxLoggerModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    LoggerState& state = loggerState();
    if (phase == 0) {
        manager->registerInterface("IKRXLogger", sizeof(IKRXLogger), &loggerTable);
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &state.memory);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXLogger", sizeof(IKRXLogger));
        std::lock_guard lock(state.mutex);
        const KRXAllocator* heap = state.memory->heap;
        if (state.sinks)
            heap->reallocate(heap->userData, state.sinks, uint64_t(state.sinkCapacity) * sizeof(KRXLogSink*), 0);
        if (state.message)
            heap->reallocate(heap->userData, state.message, state.messageCapacity, 0);
        state.sinks = nullptr;
        state.message = nullptr;
        state.sinkCapacity = state.sinkCount = 0;
        state.messageCapacity = state.messageLength = 0;
    }
}

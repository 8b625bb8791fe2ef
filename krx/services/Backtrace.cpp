#include "krx/services/Backtrace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <xxhash.h>

#include "krx/services/Memory.h"
#include "krx/StaticModules.h"
#include "krx/services/StretchyArray.h"
#include "krx/platform/SymbolReader.h"

namespace {

constexpr uint32_t backtraceMaxFrames = 64;

struct KRXBacktraceRecord {
    uint32_t hash;
    uint32_t frameCount;
    uint64_t addresses[backtraceMaxFrames];
};

struct BacktraceState {
    IKRXMemory* memory = nullptr;
    const KRXAllocator* heap = nullptr; // the heap that holds the record store
    KRXBacktraceRecord* records = nullptr; // stretchy
    std::unordered_map<uint32_t, uint32_t> ids; // hash → id
    std::unique_ptr<Zelk::KRX::Platform::SymbolReader> reader; // from PostLoad to PreUnload
    bool reportedFailure = false;
};

BacktraceState& backtraceState()
{
    static BacktraceState state;
    return state;
}

__attribute__((noinline)) uint32_t backtraceCapture()
{
    BacktraceState& state = backtraceState();
    KRXBacktraceRecord record{};
    // Skipped: this operation's own frame and its direct caller's.
    record.frameCount = Zelk::KRX::Platform::captureStack(record.addresses, backtraceMaxFrames, 2);
    record.hash = XXH32(record.addresses, record.frameCount * sizeof(uint64_t), 0);
    auto found = state.ids.find(record.hash);
    if (found != state.ids.end())
        return found->second; // equal hashes share an id; frames are not compared
    if (!state.heap && state.memory)
        state.heap = state.memory->heap;
    void* grown = state.heap ? Zelk::KRX::stretchyAppend(state.heap, state.records, sizeof record, &record) : nullptr;
    if (!grown)
        return 0; // no memory for the store: no id
    state.records = static_cast<KRXBacktraceRecord*>(grown);
    const uint32_t id = Zelk::KRX::stretchyCount(state.records);
    state.ids.emplace(record.hash, id);
    return id;
}

// Resolves the frames of record `id`; empty when the id is unknown or no reader exists.
std::vector<Zelk::KRX::Platform::ResolvedAddress> backtraceResolve(uint32_t id)
{
    BacktraceState& state = backtraceState();
    std::vector<Zelk::KRX::Platform::ResolvedAddress> frames;
    if (!state.reader)
        return frames;
    if (!state.reader->ready()) {
        if (!state.reportedFailure)
            std::printf("Error initializing the symbol reader\n");
        state.reportedFailure = true;
        return frames;
    }
    const KRXBacktraceRecord& record = state.records[id - 1];
    for (uint32_t i = 0; i < record.frameCount; ++i)
        frames.push_back(state.reader->resolve(record.addresses[i]));
    return frames;
}

bool backtraceKnownId(uint32_t id)
{
    return id != 0 && id <= Zelk::KRX::stretchyCount(backtraceState().records);
}

void backtraceCopyText(char (&field)[1024], const std::string& text)
{
    const size_t length = std::min<size_t>(text.size(), sizeof field - 1);
    std::memcpy(field, text.data(), length);
    field[length] = 0;
}

void backtraceGetFrames(uint32_t id, uint32_t* count, KRXBacktraceFrame* frames)
{
    if (!count)
        return;
    if (!backtraceKnownId(id)) {
        *count = 0;
        return;
    }
    if (!frames) {
        *count = backtraceState().records[id - 1].frameCount;
        return;
    }
    const auto resolved = backtraceResolve(id);
    *count = std::min<uint32_t>(*count, static_cast<uint32_t>(resolved.size()));
    for (uint32_t i = 0; i < *count; ++i) {
        KRXBacktraceFrame& frame = frames[i];
        backtraceCopyText(frame.file, resolved[i].file == "[NA]" ? std::string() : resolved[i].file);
        frame.line = resolved[i].line;
        backtraceCopyText(frame.function, resolved[i].function);
        backtraceCopyText(frame.module, resolved[i].module);
        frame.offset = resolved[i].offset;
        // The program's start-up code below main is not reported.
        if (std::strncmp(frame.function, "main", 4) == 0) {
            *count = i + 1;
            break;
        }
    }
}

char* backtraceFormat(uint32_t id)
{
    if (!backtraceKnownId(id))
        return nullptr;
    const auto resolved = backtraceResolve(id);
    if (resolved.empty())
        return nullptr;
    std::string text;
    char line[4096];
    for (const auto& frame : resolved) {
        if (frame.file != "[NA]")
            std::snprintf(line, sizeof line, "%s(%d): %s\n", frame.file.c_str(), static_cast<int>(frame.line),
                          frame.function.c_str());
        else
            std::snprintf(line, sizeof line, "%s: %s+%u\n", frame.module.c_str(), frame.function.c_str(),
                          static_cast<uint32_t>(frame.offset));
        text += line;
    }
    const IKRXMemory* memory = backtraceState().memory;
    return memory && memory->heap ? Zelk::KRX::stretchyText(memory->heap, text.c_str()) : nullptr;
}

void backtracePostLoad(void*, const IKRXComponentManager*)
{
    backtraceState().reader = std::make_unique<Zelk::KRX::Platform::SymbolReader>();
}

void backtracePreUnload(void*, const IKRXComponentManager*)
{
    BacktraceState& state = backtraceState();
    if (state.heap)
        Zelk::KRX::stretchyFree(state.heap, state.records, sizeof(KRXBacktraceRecord));
    state.records = nullptr;
    state.heap = nullptr;
    state.ids.clear();
    state.reader.reset();
}

constexpr IKRXBacktrace backtraceTable = {backtraceCapture, backtraceGetFrames, backtraceFormat};

} // namespace

void krxBacktraceModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    BacktraceState& state = backtraceState();
    if (phase == 0) {
        manager->registerInterface("IKRXBacktrace", sizeof(IKRXBacktrace), &backtraceTable);
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &state.memory);
        const KRXLoaderEventListener postLoad{nullptr, backtracePostLoad};
        const KRXLoaderEventListener preUnload{nullptr, backtracePreUnload};
        KRXAddLoaderEventListener(manager, 0, &postLoad);
        KRXAddLoaderEventListener(manager, 1, &preUnload);
        state.ids.clear();
        state.records = nullptr;
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXBacktrace", sizeof(IKRXBacktrace));
        state.memory = nullptr;
    }
}

/*
 * Turns each draw, dispatch or trace call into one record on the context's command list. The small
 * command functions pack their arguments into a fixed struct and hand it to record(), which
 * commits pending state, looks up the pipeline and fills the memory the command list returns.
 * CommandForms wraps a command in one immediate and two streamed forms, and the two fill functions
 * at the end place those wrappers in the operation tables. Settings live in the context, so
 * whatever a streamed command replays stays there after the call.
 */
#include "krx/states/StateCommands.h"

#include <cstring>

#include "krx/renderer/CommandList.h"
#include "krx/frames/RenderPipeline.h"

namespace Zelk::KRX {

namespace {

using Context = KRXStateContextRecord;

// Fixed parts, laid out as the back ends read them (the pipeline handle first; the command list
// writes the resource-list count after them).
struct DrawFixed { uint32_t pipeline, zero, inputAssembly, vertexCount, instanceCount, firstVertex, firstInstance; };
struct DrawIndexedFixed {
    uint32_t pipeline, zero, inputAssembly, indexCount, instanceCount, firstIndex;
    int32_t vertexOffset;
    uint32_t firstInstance;
};
struct GroupsFixed { uint32_t pipeline, x, y, z; };
struct MeshIndirectFixed {
    uint32_t pipeline, buffer;
    uint64_t offset;
    uint32_t drawCount, stride;
};
// The members end at byte 36, and the 8-byte alignment of the offsets pads the struct to 40;
// record() copies all 40 bytes.
struct MeshIndirectCountFixed {
    uint32_t pipeline, buffer;
    uint64_t offset;
    uint32_t maxDrawCount, countBuffer;
    uint64_t countOffset;
    uint32_t stride;
};
struct TraceRaysFixed { uint32_t pipeline, table, raygen, width, height, depth; };
struct DrawIndirectFixed {
    uint32_t pipeline, zero, inputAssembly, buffer;
    uint64_t offset;
    uint32_t drawCount, stride;
};
// Member order is part of the layout. countBuffer sits at byte 24, four bytes of padding follow it
// so that countOffset is aligned at 32, and the whole struct takes 48 bytes.
struct DrawIndirectCountFixed {
    uint32_t pipeline, zero, inputAssembly, buffer;
    uint64_t offset;
    uint32_t countBuffer;
    uint64_t countOffset;
    uint32_t maxDrawCount, stride;
};
struct DispatchIndirectFixed {
    uint32_t pipeline, buffer;
    uint64_t offset;
};
struct TraceRaysIndirectFixed {
    uint32_t pipeline, table, raygen, buffer;
    uint64_t offset;
};

struct ListEntry {
    uint32_t list, zero0, zero1;
};

// Entry i belongs to the pipeline's layout i, while the handle is looked up by that layout's set
// number. With layouts for sets 2, none and 0, the entries hold resourceLists[2], 0 and
// resourceLists[0]. A null layout or a set number of 8 or more still takes an entry, so later
// entries keep their positions.
void writeListEntries(const Context* context, const KRXRenderPipeline* pipeline, ListEntry* out)
{
    for (uint32_t i = 0; i < pipeline->resourceListCount2; ++i) {
        const KRXResourceListLayoutRecord* layout = pipeline->layouts[i];
        out[i] = {layout && layout->uid < KRX_STATE_SETS ? context->resourceLists[layout->uid] : 0, 0, 0};
    }
}

// Commits, then records through command-list slot `slot` when the context has a pipeline.
template <typename Fixed>
void record(Context* context, uint32_t slot, uint64_t sortKey, Fixed fixed, const void* constants,
            uint64_t constantBytes)
{
    // Must come before the pipeline is read, because the commit can replace the pipeline or clear
    // it.
    commitStateContext(context);
    const KRXRenderPipeline* pipeline = currentStatePipeline(context);
    if (!pipeline)
        return;
    KRXCommandList* list = context->commandList;
    auto* listContext = static_cast<KRXCommandListContext*>(list->operations[KRX_COMMAND_LIST_CONTEXT_SLOT]);
    const uint32_t pushBytes = pipeline->pushConstantSize;
    // Constants go in whole or not at all. For a pipeline with 64 push bytes, the 128-byte block
    // supplies its first 64; a caller offering only 32 bytes gets its command recorded without
    // constants.
    const bool withConstants = pushBytes != 0 && constantBytes >= pushBytes;
    void* entries = nullptr;
    void* constantOut = nullptr;
    // The command list reserves the space and returns up to three places to fill: the fixed part,
    // the list entries and the constants. The last two start as null, so each is written only if
    // the call set it.
    void* payload = reinterpret_cast<KRXCommandRecordVariableFn>(list->operations[slot])(
        listContext, sortKey, pipeline->resourceListCount2, withConstants ? pushBytes : 0, &entries, &constantOut);
    if (!payload)
        return;
    // The command functions pass 0 for the handle because it is known only after the commit. Every
    // fixed struct therefore needs a member called pipeline and must be plain data that memcpy can
    // copy.
    fixed.pipeline = pipeline->handle;
    std::memcpy(payload, &fixed, sizeof fixed);
    if (withConstants && constantOut)
        std::memcpy(constantOut, constants, pushBytes);
    if (entries)
        writeListEntries(context, pipeline, static_cast<ListEntry*>(entries));
}

// Each command once, taking the constant bytes offered.
void draw(Context* c, uint64_t key, const void* k, uint64_t n, uint32_t vertexCount, uint32_t instanceCount,
          uint32_t firstVertex, uint32_t firstInstance)
{
    record(c, 5, key, DrawFixed{0, 0, c->inputAssembly, vertexCount, instanceCount, firstVertex, firstInstance}, k, n);
}

void drawIndexed(Context* c, uint64_t key, const void* k, uint64_t n, uint32_t indexCount, uint32_t instanceCount,
                 uint32_t firstIndex, int32_t vertexOffset, uint32_t firstInstance)
{
    record(c, 6, key,
           DrawIndexedFixed{0, 0, c->inputAssembly, indexCount, instanceCount, firstIndex, vertexOffset, firstInstance},
           k, n);
}

// groups must point to three values. They are read into the struct before recording, so the array
// need not outlive the call.
void dispatch(Context* c, uint64_t key, const void* k, uint64_t n, const uint32_t* groups)
{
    record(c, 7, key, GroupsFixed{0, groups[0], groups[1], groups[2]}, k, n);
}

void drawMeshTasks(Context* c, uint64_t key, const void* k, uint64_t n, const uint32_t* groups)
{
    record(c, 8, key, GroupsFixed{0, groups[0], groups[1], groups[2]}, k, n);
}

void drawMeshTasksIndirect(Context* c, uint64_t key, const void* k, uint64_t n, uint32_t buffer, uint64_t offset,
                           uint32_t drawCount, uint32_t stride)
{
    record(c, 9, key, MeshIndirectFixed{0, buffer, offset, drawCount, stride}, k, n);
}

void drawMeshTasksIndirectCount(Context* c, uint64_t key, const void* k, uint64_t n, uint32_t buffer,
                                uint64_t offset, uint32_t maxDrawCount, uint32_t countBuffer, uint64_t countOffset,
                                uint32_t stride)
{
    record(c, 41, key, MeshIndirectCountFixed{0, buffer, offset, maxDrawCount, countBuffer, countOffset, stride}, k, n);
}

// The slot is a template parameter, not an argument, so that each slot gives a distinct function
// that CommandForms can take at compile time and the caller's signature stays free of it.
template <uint32_t Slot>
void drawIndirect(Context* c, uint64_t key, const void* k, uint64_t n, uint32_t buffer, uint64_t offset,
                  uint32_t drawCount, uint32_t stride)
{
    record(c, Slot, key, DrawIndirectFixed{0, 0, c->inputAssembly, buffer, offset, drawCount, stride}, k, n);
}

template <uint32_t Slot>
void drawIndirectCount(Context* c, uint64_t key, const void* k, uint64_t n, uint32_t buffer, uint64_t offset,
                       uint32_t countBuffer, uint64_t countOffset, uint32_t maxDrawCount, uint32_t stride)
{
    record(c, Slot, key,
           DrawIndirectCountFixed{0, 0, c->inputAssembly, buffer, offset, countBuffer, countOffset, maxDrawCount,
                                  stride},
           k, n);
}

void dispatchIndirect(Context* c, uint64_t key, const void* k, uint64_t n, uint32_t buffer, uint64_t offset)
{
    record(c, 50, key, DispatchIndirectFixed{0, buffer, offset}, k, n);
}

void traceRays(Context* c, uint64_t key, const void* k, uint64_t n, uint32_t table, uint32_t raygen, uint32_t width,
               uint32_t height, uint32_t depth)
{
    record(c, 10, key, TraceRaysFixed{0, table, raygen, width, height, depth}, k, n);
}

void traceRaysIndirect(Context* c, uint64_t key, const void* k, uint64_t n, uint32_t table, uint32_t raygen,
                       uint32_t buffer, uint64_t offset)
{
    record(c, 51, key, TraceRaysIndirectFixed{0, table, raygen, buffer, offset}, k, n);
}

// The immediate and streamed forms of one command.
template <auto Command>
struct CommandForms;

// Matching on the function pointer type deduces A, the arguments after the constants. For
// dispatchIndirect, A is a uint32_t and a uint64_t, so its immediate form takes context, key,
// buffer and offset.
template <typename... A, void (*Command)(Context*, uint64_t, const void*, uint64_t, A...)>
struct CommandForms<Command> {
    static void immediate(Context* c, uint64_t key, A... a) { Command(c, key, c->constants, sizeof c->constants, a...); }
    static void replay(Context* c, uint32_t count, KRXStateStream* const* streams)
    {
        // 7 sets all three reset flags: shader configuration, pass key and render states go too.
        // Bindings, data providers and the constant block are not reset, so values from earlier
        // commands remain unless a stream overwrites them. Streams are applied in array order, and
        // a count of 0 leaves just the reset.
        resetStateContext(c, 7);
        for (uint32_t i = 0; i < count; ++i)
            applyStateStream(c, streams[i]);
    }
    static void streamed(Context* c, uint64_t key, uint32_t count, KRXStateStream* const* streams, A... a)
    {
        replay(c, count, streams);
        Command(c, key, c->constants, sizeof c->constants, a...);
    }
    // size and data come after the command's own arguments. They are offered directly to the
    // command, so the context's constant block is neither read nor changed by them.
    static void streamedWithConstants(Context* c, uint64_t key, uint32_t count, KRXStateStream* const* streams,
                                      A... a, uint64_t size, const void* data)
    {
        replay(c, count, streams);
        Command(c, key, data, size, a...);
    }
};

// The table stores untyped pointers, so a caller must cast a slot back to the exact signature of
// the form; changing a command's parameters changes that signature as well.
template <auto Command>
void fillForms(void** immediate, uint32_t slot)
{
    immediate[slot] = reinterpret_cast<void*>(&CommandForms<Command>::immediate);
}

template <auto Command>
void fillStreamed(void** streamed, uint32_t slot, uint32_t constantsSlot)
{
    streamed[slot] = reinterpret_cast<void*>(&CommandForms<Command>::streamed);
    streamed[constantsSlot] = reinterpret_cast<void*>(&CommandForms<Command>::streamedWithConstants);
}

// Writes four words and then 12 bytes per resource list, so out needs 16 + 12 * count bytes: 52
// for three lists. It does not commit, so settings made since the last commit are not reflected in
// the pipeline.
void getDrawHeader(Context* context, void* out)
{
    const KRXRenderPipeline* pipeline = currentStatePipeline(context);
    auto* words = static_cast<uint32_t*>(out);
    words[0] = pipeline ? pipeline->handle : 0;
    words[1] = context->inputAssembly;
    words[2] = 0;
    words[3] = pipeline ? pipeline->resourceListCount2 : 0;
    if (pipeline)
        writeListEntries(context, pipeline, reinterpret_cast<ListEntry*>(words + 4));
}

} // namespace

const KRXRenderPipeline* currentStatePipeline(const KRXStateContextRecord* context)
{
    // The context holds a pointer to an array of pipelines, and its first entry is read again on
    // each call. That entry may itself be null, so callers test the result.
    return context->pipeline ? *context->pipeline : nullptr;
}

void fillImmediateCommandSlots(void** operations)
{
    // Slots 28 to 30 are skipped here: the table's constructor sets 28 and 30, and 29 holds each
    // context's own address.
    operations[24] = reinterpret_cast<void*>(getDrawHeader);
    fillForms<draw>(operations, 25);
    fillForms<drawIndexed>(operations, 26);
    fillForms<dispatch>(operations, 27);
    fillForms<drawMeshTasks>(operations, 31);
    fillForms<drawMeshTasksIndirect>(operations, 32);
    fillForms<drawMeshTasksIndirectCount>(operations, 33);
    fillForms<drawIndirect<46>>(operations, 34);
    fillForms<drawIndirect<47>>(operations, 35);
    fillForms<drawIndirectCount<48>>(operations, 36);
    fillForms<drawIndirectCount<49>>(operations, 37);
    fillForms<dispatchIndirect>(operations, 38);
    fillForms<traceRays>(operations, 39);
    fillForms<traceRaysIndirect>(operations, 40);
}

void fillStreamedCommandSlots(void** operations)
{
    // The last two numbers are the slot using the context's constants and the slot taking given
    // ones. They lie 3 apart for slots 1 to 3 and 10 apart for 9 to 18; slot 8 is left for the
    // context's own address.
    fillStreamed<draw>(operations, 1, 4);
    fillStreamed<drawIndexed>(operations, 2, 5);
    fillStreamed<dispatch>(operations, 3, 6);
    fillStreamed<drawMeshTasks>(operations, 9, 19);
    fillStreamed<drawMeshTasksIndirect>(operations, 10, 20);
    fillStreamed<drawMeshTasksIndirectCount>(operations, 11, 21);
    fillStreamed<drawIndirect<46>>(operations, 12, 22);
    fillStreamed<drawIndirect<47>>(operations, 13, 23);
    fillStreamed<drawIndirectCount<48>>(operations, 14, 24);
    fillStreamed<drawIndirectCount<49>>(operations, 15, 25);
    fillStreamed<dispatchIndirect>(operations, 16, 26);
    fillStreamed<traceRays>(operations, 17, 27);
    fillStreamed<traceRaysIndirect>(operations, 18, 28);
}

} // namespace Zelk::KRX

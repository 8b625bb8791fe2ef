// State streams (recorded state settings, replayed into a context without being consumed) and
// the streamed state context, which resets, replays the streams of each command and records.
#include <algorithm>
#include <cstring>

#include "krx/states/StateCommands.h"
#include "krx/states/StateContext.h"
#include "krx/services/StretchyArray.h"

namespace Zelk::KRX {

namespace {

using Context = KRXStateContextRecord;

// Record sizes by opcode; opcode 20 adds its data rounded up to 8 bytes.
constexpr uint8_t streamRecordSizes[21] = {16, 16, 8, 16, 32, 8, 24, 24, 8, 8, 48, 24, 48, 24, 24, 56, 24, 16, 16, 16, 8};

// A record under construction: header, then fields at their offsets.
struct StreamRecord {
    // Zero-filled so that gaps between fields reach the stream as zeros, such as bytes 20 to 23 of
    // a buffer view record. 56 is the largest size in streamRecordSizes.
    uint8_t bytes[56] = {};
    // The opcode indexes streamRecordSizes, so it must not exceed 20. Constants do not use this
    // constructor, because their length varies.
    StreamRecord(uint8_t opcode, uint16_t operand = 0)
    {
        bytes[0] = opcode;
        bytes[1] = streamRecordSizes[opcode];
        std::memcpy(bytes + 2, &operand, 2);
    }
    template <typename T>
    StreamRecord& at(uint32_t offset, const T& value)
    {
        // append copies only the table size of the opcode, so offset plus value size must stay
        // within it. The byte copy also works at offsets that do not suit the type's alignment.
        std::memcpy(bytes + offset, &value, sizeof value);
        return *this;
    }
};

// Makes room for `bytes` more bytes. The first failure sets `failed`, which refuses all later
// records, so the stream stays an unbroken beginning of what was asked for instead of missing a
// setting in the middle. The message is logged once per recorder for the same reason.
bool reserveStream(KRXStateStream* recorder, uint32_t bytes)
{
    if (recorder->failed)
        return false;
    void* grown = stretchyReserve(recorder->allocator, recorder->stream, 1, bytes);
    if (!grown) {
        recorder->failed = 1;
        if (IKRXLogger* logger = stateContextServices().logger; logger && logger->log)
            logger->log(KRX_LOG_ERROR, "StateContext", "State stream recording stopped: out of memory");
        return false;
    }
    // Growing may move the array. Callers must take their write position from recorder->stream
    // after this call, not before it.
    recorder->stream = static_cast<uint8_t*>(grown);
    return true;
}

void append(KRXStateStream* recorder, const StreamRecord& record)
{
    // The elements are single bytes, so the header's count is the stream's length in bytes and
    // also the offset of the next record.
    const uint32_t size = record.bytes[1];
    if (!reserveStream(recorder, size))
        return;
    StretchyHeader* header = stretchyHeader(recorder->stream);
    std::memcpy(recorder->stream + header->count, record.bytes, size);
    header->count += size;
}

void recordEffect(KRXStateStream* r, uint64_t effect) { append(r, StreamRecord(0).at(8, effect)); }
void recordShaderOption(KRXStateStream* r, uint32_t option, int32_t value)
{
    append(r, StreamRecord(1).at(4, option).at(8, value));
}
void recordCombine(KRXStateStream* r, uint32_t configuration) { append(r, StreamRecord(2).at(4, configuration)); }
void recordPassKey(KRXStateStream* r, uint64_t key) { append(r, StreamRecord(3).at(8, key)); }
// The count travels in the 16-bit operand of the record header, which keeps the record at 8 bytes.
// Counts up to 65535 come back unchanged.
void recordVertexBufferCount(KRXStateStream* r, uint32_t count) { append(r, StreamRecord(5, uint16_t(count))); }
// Opcodes are not slot numbers. This function sits in slot 5 but writes opcode 4, while the vertex
// buffer count sits in slot 4 and writes opcode 5; applyRecord crosses them back. The vertex
// attribute and input assembly functions are permuted in a similar way over 7, 8 and 9.
void recordVertexBuffer(KRXStateStream* r, uint32_t index, uint32_t buffer, uint64_t offset, uint32_t stride)
{
    append(r, StreamRecord(4).at(4, index).at(8, buffer).at(16, offset).at(24, stride));
}
void recordIndexBuffer(KRXStateStream* r, uint32_t buffer, uint64_t offset, uint32_t indexSize)
{
    append(r, StreamRecord(6).at(4, buffer).at(8, offset).at(16, indexSize));
}
void recordVertexAttributeCount(KRXStateStream* r, uint32_t count) { append(r, StreamRecord(9, uint16_t(count))); }
void recordVertexAttribute(KRXStateStream* r, uint32_t location, uint32_t bufferIndex, uint32_t format,
                           uint32_t offset, uint32_t perInstance)
{
    append(r, StreamRecord(7, uint16_t(perInstance)).at(4, location).at(8, bufferIndex).at(12, format).at(16, offset));
}
void recordInputAssembly(KRXStateStream* r, uint32_t handle) { append(r, StreamRecord(8).at(4, handle)); }
// Common head of opcodes 10 to 16: set, binding, element and handle at offsets 4, 8, 12 and 16.
// applyRecord reads these four positions once for every opcode, so moving one here means moving it
// there too.
StreamRecord bindingRecord(uint8_t opcode, uint32_t set, uint32_t binding, uint32_t element, uint32_t handle)
{
    StreamRecord record(opcode);
    record.at(4, set).at(8, binding).at(12, element).at(16, handle);
    return record;
}
void recordBufferView(KRXStateStream* r, uint32_t set, uint32_t binding, uint32_t element, uint32_t buffer,
                      const KRXBufferView* view)
{
    append(r, bindingRecord(10, set, binding, element, buffer).at(24, *view));
}
void recordBuffer(KRXStateStream* r, uint32_t set, uint32_t binding, uint32_t element, uint32_t buffer,
                  uint64_t offset, uint64_t size)
{
    // A plain range is stored as a view whose last two fields are zero, so both ways of binding a
    // buffer share opcode 10 and replay through bindBufferView.
    const KRXBufferView view{offset, size, 0, 0};
    recordBufferView(r, set, binding, element, buffer, &view);
}
void recordTexture(KRXStateStream* r, uint32_t set, uint32_t binding, uint32_t element, uint32_t texture)
{
    append(r, bindingRecord(11, set, binding, element, texture));
}
void recordTextureView(KRXStateStream* r, uint32_t set, uint32_t binding, uint32_t element, uint32_t texture,
                       const KRXTextureView* view)
{
    append(r, bindingRecord(12, set, binding, element, texture).at(20, *view));
}
void recordSampler(KRXStateStream* r, uint32_t set, uint32_t binding, uint32_t element, uint32_t sampler)
{
    append(r, bindingRecord(13, set, binding, element, sampler));
}
void recordTextureSampler(KRXStateStream* r, uint32_t set, uint32_t binding, uint32_t element, uint32_t texture,
                          uint32_t sampler)
{
    append(r, bindingRecord(14, set, binding, element, texture).at(20, sampler));
}
void recordTextureViewSampler(KRXStateStream* r, uint32_t set, uint32_t binding, uint32_t element, uint32_t texture,
                              const KRXTextureView* view, uint32_t sampler)
{
    // The view starts right after the handle at 20 and the sampler sits at 48, so the view may
    // take at most 28 bytes.
    append(r, bindingRecord(15, set, binding, element, texture).at(20, *view).at(48, sampler));
}
void recordAccelerationStructure(KRXStateStream* r, uint32_t set, uint32_t binding, uint32_t element, uint32_t handle)
{
    append(r, bindingRecord(16, set, binding, element, handle));
}
void recordResourceList(KRXStateStream* r, uint32_t set, uint32_t handle)
{
    append(r, StreamRecord(17).at(4, set).at(8, handle));
}
void recordRenderState(KRXStateStream* r, KRXRenderState state) { append(r, StreamRecord(18).at(4, state)); }
void recordDataProvider(KRXStateStream* r, uint32_t index, uint64_t value)
{
    append(r, StreamRecord(19).at(4, index).at(8, value));
}
// Writes the record straight into the stream, because the data can be longer than the 56 bytes of
// a StreamRecord.
void recordConstants(KRXStateStream* r, uint32_t offset, uint64_t size, const void* data)
{
    // Rounds up to a multiple of 8 so that the next record starts aligned: 13 bytes give 20 / 8 *
    // 8 = 16, 16 stay 16 and 0 stays 0.
    const uint32_t padded = uint32_t((size + 7) / 8 * 8);
    if (!reserveStream(r, 8 + padded))
        return;
    StretchyHeader* header = stretchyHeader(r->stream);
    uint8_t* at = r->stream + header->count;
    // The operand keeps the unpadded size, so replay passes on the caller's length and the padding
    // is not taken for data.
    const uint16_t operand = uint16_t(size);
    at[0] = 20;
    // One byte cannot hold a large size: 256 data bytes make a record of 264, stored here as 8.
    // applyStateStream therefore works out the length of opcode 20 from the operand and does not
    // read this byte.
    at[1] = uint8_t(8 + padded);
    std::memcpy(at + 2, &operand, 2);
    std::memcpy(at + 4, &offset, 4);
    std::memset(at + 8, 0, padded);
    std::memcpy(at + 8, data, size);
    header->count += 8 + padded;
}
// Has no caller; leaves the stream as it is.
void recorderSlot21(KRXStateStream*) {}
// The recorder came from the same allocator as its stream. The allocator pointer is read out
// first, and the recorder is released last, because nothing in it may be touched afterwards.
void destroyRecorder(KRXStateStream* r)
{
    const KRXAllocator* allocator = r->allocator;
    if (r->stream)
        stretchyFree(allocator, r->stream, 1);
    allocator->release(allocator->userData, r);
}

// The position in this list is the recorder's slot number. createStateStream copies the list into
// each recorder; recordBufferView has no place here and is set as a separate member.
const void* const recorderSlots[23] = {
    krxOperationSlot(recordEffect),          krxOperationSlot(recordShaderOption),    krxOperationSlot(recordCombine),
    krxOperationSlot(recordPassKey),         krxOperationSlot(recordVertexBufferCount), krxOperationSlot(recordVertexBuffer),
    krxOperationSlot(recordIndexBuffer),     krxOperationSlot(recordVertexAttributeCount), krxOperationSlot(recordVertexAttribute),
    krxOperationSlot(recordInputAssembly),   krxOperationSlot(recordBuffer),          krxOperationSlot(recordTexture),
    krxOperationSlot(recordTextureView),     krxOperationSlot(recordSampler),         krxOperationSlot(recordTextureSampler),
    krxOperationSlot(recordTextureViewSampler), krxOperationSlot(recordAccelerationStructure), krxOperationSlot(recordResourceList),
    krxOperationSlot(recordRenderState),     krxOperationSlot(recordDataProvider),    krxOperationSlot(recordConstants),
    krxOperationSlot(recorderSlot21),        krxOperationSlot(destroyRecorder)};

template <typename T>
T field(const uint8_t* record, uint32_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// Calls operation `slot` of the immediate table.
template <typename... A>
void immediate(uint32_t slot, Context* context, A... arguments)
{
    // The function type is built from the argument types of the call, so these must match the
    // target operation exactly. That is why the constants case widens its offset and size to 64
    // bits before calling.
    reinterpret_cast<void (*)(Context*, A...)>(immediateOperations()[slot])(context, arguments...);
}

void applyRecord(Context* c, const uint8_t* record, uint32_t size)
{
    // Fields are read from a zero-padded copy: the shorter records end before the offsets that
    // the common reads below reach.
    uint8_t r[56] = {};
    std::memcpy(r, record, std::min<uint32_t>(size, sizeof r));
    // The names fit the binding records. Other opcodes reuse the same positions for other things:
    // for opcode 7 `set` is the location, `binding` the buffer index, `element` the format and
    // `handle` the offset.
    const uint32_t set = field<uint32_t>(r, 4), binding = field<uint32_t>(r, 8), element = field<uint32_t>(r, 12),
                   handle = field<uint32_t>(r, 16);
    const uint32_t operand = field<uint16_t>(r, 2);
    switch (r[0]) {
    case 0: immediate(0, c, field<uint64_t>(r, 8)); break;
    case 1: immediate(1, c, field<uint32_t>(r, 4), field<int32_t>(r, 8)); break;
    case 2: immediate(2, c, field<uint32_t>(r, 4)); break;
    case 3: immediate(3, c, field<uint64_t>(r, 8)); break;
    case 4: immediate(5, c, set, field<uint32_t>(r, 8), field<uint64_t>(r, 16), field<uint32_t>(r, 24)); break;
    case 5: immediate(4, c, operand); break;
    case 6: immediate(6, c, set, field<uint64_t>(r, 8), field<uint32_t>(r, 16)); break;
    case 7: immediate(8, c, set, binding, element, handle, operand); break;
    case 8: immediate(9, c, set); break;
    case 9: immediate(7, c, operand); break;
    case 10: {
        // The view is copied to a local, and the pointer to it is good only for the duration of
        // the call.
        const KRXBufferView view = field<KRXBufferView>(r, 24);
        bindBufferView(c, set, binding, element, handle, &view);
        break;
    }
    case 11: bindTexture(c, set, binding, element, handle); break;
    case 12: {
        const KRXTextureView view = field<KRXTextureView>(r, 20);
        bindTextureView(c, set, binding, element, handle, &view);
        break;
    }
    case 13: bindSampler(c, set, binding, element, handle); break;
    case 14: bindTextureSampler(c, set, binding, element, handle, field<uint32_t>(r, 20)); break;
    case 15: {
        const KRXTextureView view = field<KRXTextureView>(r, 20);
        bindTextureViewSampler(c, set, binding, element, handle, &view, field<uint32_t>(r, 48));
        break;
    }
    case 16: bindAccelerationStructure(c, set, binding, element, handle); break;
    // From here on the immediate slot is the opcode plus one: 17 goes to slot 18, and so on up to
    // 20, which goes to slot 21.
    case 17: immediate(18, c, set, binding); break;
    case 18: immediate(19, c, field<KRXRenderState>(r, 4)); break;
    case 19: immediate(20, c, set, field<uint64_t>(r, 8)); break;
    // The data pointer goes into the stream itself, not into the copy `r`, which has room for just
    // 48 bytes after the header.
    case 20: immediate(21, c, uint64_t(set), uint64_t(operand), static_cast<const void*>(record + 8)); break;
    }
}

struct StreamedOperations {
    void* slots[KRX_STATE_CONTEXT_SLOTS] = {};
    StreamedOperations()
    {
        slots[0] = krxOperationSlot(writeStateConstants);
        fillStreamedCommandSlots(slots);
        // Written after fillStreamedCommandSlots, so slot 7 destroys the context whatever that
        // call put there.
        slots[7] = krxOperationSlot(destroyStateContext);
    }
};

} // namespace

void* const* streamedOperations()
{
    // Built once, on the first call; the returned pointer stays good until the program ends.
    static const StreamedOperations operations;
    return operations.slots;
}

KRXStateStream* createStateStream(const KRXAllocator* allocator)
{
    if (!allocator)
        allocator = stateContextServices().memory->heap;
    auto* recorder = static_cast<KRXStateStream*>(allocator->allocate(allocator->userData, sizeof(KRXStateStream), 16));
    if (!recorder)
        return nullptr;
    // Zeroing gives a null stream and a clear `failed` flag, the empty state from which
    // reserveStream starts.
    std::memset(recorder, 0, sizeof *recorder);
    std::memcpy(recorder->operations, recorderSlots, sizeof recorder->operations);
    recorder->self = recorder;
    recorder->bindBufferView = krxOperationSlot(recordBufferView);
    recorder->allocator = allocator;
    return recorder;
}

void applyStateStream(Context* context, const KRXStateStream* stream)
{
    if (!stream || !stream->stream)
        return;
    const uint32_t count = stretchyCount(stream->stream);
    uint32_t offset = 0;
    while (offset < count) {
        const uint8_t* record = stream->stream + offset;
        // An unknown opcode has no known size, so the next record cannot be found and the replay
        // ends. Settings already applied stay in the context.
        if (record[0] > 20)
            return;
        // Must give the same length that recordConstants wrote, or the walk would land inside a
        // record. For 13 data bytes that is 8 + 16 = 24.
        const uint32_t size = record[0] == 20 ? 8 + (field<uint16_t>(record, 2) + 7u) / 8 * 8 : streamRecordSizes[record[0]];
        // Compared with the remaining bytes instead of adding to `offset`: offset is below count
        // here, so the subtraction cannot wrap.
        if (size > count - offset)
            return; // a record cut short by the end of the stream
        applyRecord(context, record, size);
        offset += size;
    }
}

} // namespace Zelk::KRX

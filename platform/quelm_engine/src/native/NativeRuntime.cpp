#include "platform/quelm_engine/src/native/NativeRuntime.h"

#include "platform/quelm_engine/program/TexelSampling.h"
#include "platform/quelm_engine/src/image/TiledView.h"
#include "platform/quelm_engine/src/native/FloatEnvironment.h"

#include <quelm/QuelmBuiltinConstants.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

// What the sampling code of a function reads of one sampler (slot block byte 56 points at
// the array): the texel table in tiles of 4 x 16, then at bytes 16, 32 and 48 the size as
// floats, the coordinate masks (size - 1) and the shift of the tile-row bits of y.
struct alignas(64) ImageItem {
    const uint8_t* texels = nullptr;
    uint64_t unused = 0;
    float size[4]{};
    uint32_t masks[4]{};
    uint32_t shifts[4]{};
};
static_assert(sizeof(ImageItem) == 64 && offsetof(ImageItem, size) == 16 && offsetof(ImageItem, masks) == 32
              && offsetof(ImageItem, shifts) == 48);

// Record B: pool and slot pointers, the seed in all four lanes, the output words. Outputs
// are stored with 16-byte moves at any word, hence the room past the words delivered.
struct alignas(64) RecordB {
    const uint8_t* pool;
    uint32_t* slots;
    uint32_t seed[4];
    uint32_t outputs[FunctionResult::outputWords + 48]; // only the delivered words are set
};
static_assert(offsetof(RecordB, seed) == 16 && offsetof(RecordB, outputs) == 32);

using SystemVEntry = void (*)(void* recordA, void* recordB);
using WindowsEntry = void(__attribute__((ms_abi)) *)(void* recordA, void* recordB);

ImageItem imageItem(const SampledTexture& t)
{
    ImageItem item;
    item.texels = t.texels;
    const auto w = static_cast<float>(1u << t.widthLog2);
    const auto h = static_cast<float>(1u << t.heightLog2);
    const uint32_t mx = (1u << t.widthLog2) - 1;
    const uint32_t my = (1u << t.heightLog2) - 1;
    const uint32_t rowShift = std::max(t.widthLog2, 2u);
    std::copy_n(std::array<float, 4>{w, h, w, h}.data(), 4, item.size);
    std::copy_n(std::array<uint32_t, 4>{mx, my, mx, my}.data(), 4, item.masks);
    std::copy_n(std::array<uint32_t, 4>{rowShift, 0, rowShift, 0}.data(), 4, item.shifts);
    return item;
}

class BoundNativeFunction final : public BoundFunction {
public:
    BoundNativeFunction(const NativeRuntime& runtime, FunctionRef function, const FunctionSamplers& samplers)
        : BoundFunction(runtime.parameterWords()), runtime_(runtime), entry_(runtime.entry(function))
    {
        items_.reserve(samplers.count);
        for (uint32_t i = 0; i < samplers.count; ++i)
            items_.push_back(imageItem(samplers.views[i]->texture()));
    }

    EngineError call(uint32_t* parameterBlock, uint32_t seed, FunctionResult& result) const override
    {
        // Slot loads may be aligned 16-byte moves: a block off that grid runs on a copy.
        if (reinterpret_cast<uintptr_t>(parameterBlock) % 16 != 0) {
            const uint32_t words = parameterWords();
            std::vector<WordRow> copy((words + 3) / 4 + 1); // a row of slack for 16-byte loads at the end
            std::memcpy(copy.data(), parameterBlock, 4 * std::size_t(words));
            EngineError error = call(copy.front().words, seed, result);
            std::memcpy(parameterBlock, copy.data(), 4 * std::size_t(words));
            return error;
        }
        RecordB b;
        b.pool = runtime_.pool();
        b.slots = parameterBlock;
        std::fill_n(b.seed, 4, seed);
        std::fill_n(b.outputs, FunctionResult::outputWords, 0u);
        b.outputs[3] = 0x3F800000u; // 1.0: an unwritten alpha lane reads opaque
        const ImageItem* items = items_.empty() ? nullptr : items_.data();
        std::memcpy(parameterBlock + functionItemPointerWord, &items, sizeof items);

        const PinnedFloatEnvironment environment;
        void* code = const_cast<uint8_t*>(entry_);
        void* recordA = const_cast<uint8_t*>(runtime_.recordA());
        if (runtime_.callingMode() == QUELM_CALLING_MODE_WIN64)
            reinterpret_cast<WindowsEntry>(code)(recordA, &b);
        else
            reinterpret_cast<SystemVEntry>(code)(recordA, &b);

        std::copy_n(b.outputs, FunctionResult::outputWords, result.outputs.begin());
        result.seed = b.seed[0];
        return {};
    }

private:
    struct alignas(16) WordRow {
        uint32_t words[4];
    };

    const NativeRuntime& runtime_;
    const uint8_t* entry_;
    std::vector<ImageItem> items_;
};

} // namespace

bool cpuSupportsSse41()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") != 0;
}

void NativeRuntime::FreeAligned::operator()(uint8_t* p) const
{
    std::free(p);
}

NativeRuntime::AlignedBlock NativeRuntime::allocateAligned(std::size_t bytes)
{
    const std::size_t rounded = (bytes + 63) / 64 * 64;
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(64, rounded == 0 ? 64 : rounded));
    if (p)
        std::memset(p, 0, rounded == 0 ? 64 : rounded);
    return AlignedBlock(p);
}

EngineError NativeRuntime::create(const LinkedGraph& graph, bool cpuHasSse41, std::unique_ptr<FunctionRuntime>& runtime)
{
    // Without code nothing runs, so neither the mode nor the level matters.
    const uint32_t mode = graph.target.callingMode;
    const bool hasCode = graph.code.size != 0;
    if (hasCode && mode != QUELM_CALLING_MODE_SYSV64 && mode != QUELM_CALLING_MODE_WIN64)
        return engineError(QuelmStatus_InvalidLinkedBuffer,
                           formatText("native code of calling-convention mode %u is not run by this engine (x86-64 "
                                      "modes 1 and 3 only)",
                                      mode),
                           {mode});
    if (hasCode && (graph.target.levelHigh & 1u) != 0 && !cpuHasSse41)
        return engineError(QuelmStatus_InvalidLinkedBuffer,
                           "the native code uses SSE4.1, which this processor does not have");

    std::unique_ptr<NativeRuntime> native(new NativeRuntime(graph.parameterWords()));
    native->callingMode_ = mode;
    native->recordA_ = allocateAligned(QUELM_RECORD_A_SIZE);
    // 16 spare bytes: a 16-byte load of the pool's last word stays inside the block.
    native->pool_ = allocateAligned(graph.pool.size + 16);
    if (!native->recordA_ || !native->pool_)
        return engineError(QuelmStatus_OutOfMemory, "no memory for the records of native code");
    quelmFillConstantRecord(native->recordA_.get());
    if (graph.pool.size != 0)
        std::memcpy(native->pool_.get(), graph.bytes.data() + graph.pool.offset, graph.pool.size);
    std::string error;
    if (!native->pages_.load(graph.bytes.data() + graph.code.offset, graph.code.size, error))
        return engineError(QuelmStatus_NotSupported, error);
    runtime = std::move(native);
    return {};
}

bool NativeRuntime::isFunction(FunctionRef function) const
{
    return function.offset % 16 == 0 && function.offset < pages_.size();
}

EngineError NativeRuntime::bind(FunctionRef function, FunctionPurpose, const FunctionSamplers& samplers,
                                std::unique_ptr<BoundFunction>& bound) const
{
    if (!isFunction(function))
        return engineError(QuelmStatus_InvalidLinkedBuffer,
                           formatText("function reference %u does not start a function of the %zu-byte code piece",
                                      function.offset, pages_.size()),
                           {function.offset});
    bound = std::make_unique<BoundNativeFunction>(*this, function, samplers);
    return {};
}

} // namespace Vornik::QuelmCpu

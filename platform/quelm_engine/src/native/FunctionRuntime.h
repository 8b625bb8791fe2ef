#pragma once
// How nodes run the buffer's functions: native code or function programs, behind one interface.

#include "platform/quelm_engine/src/EngineError.h"
#include "platform/quelm_engine/src/LinkedGraph.h"
#include "platform/quelm_engine/src/records/RecordReader.h"

#include "quelm/QuelmProgramTokens.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Vornik::QuelmCpu {

class TiledView;

// The samplers a function reads: the node's inputs in sampler order as tiled views.
struct FunctionSamplers {
    const TiledView* const* views = nullptr;
    uint32_t count = 0;
};

// What a function is compiled for: selects the random generator of function programs and
// whether their random state mixes in the pixel position ($pos, words 8 and 9). Native code
// has it compiled in. The values are the linker's function kinds.
enum class FunctionPurpose : uint32_t {
    Parameter = QUELM_FUNCTION_KIND_PARAMETER,
    Processor = QUELM_FUNCTION_KIND_PROCESSOR,
    QuadrantColour = QUELM_FUNCTION_KIND_QUADRANT_COLOUR,
    QuadrantBranchOffset = QUELM_FUNCTION_KIND_QUADRANT_BRANCH_OFFSET,
    QuadrantFrameOffset = QUELM_FUNCTION_KIND_QUADRANT_FRAME_OFFSET,
    QuadrantPatternSize = QUELM_FUNCTION_KIND_QUADRANT_PATTERN_SIZE,
    QuadrantRotation = QUELM_FUNCTION_KIND_QUADRANT_ROTATION,
    QuadrantSupplement = QUELM_FUNCTION_KIND_QUADRANT_SUPPLEMENT,
    QuadrantImageIndex = QUELM_FUNCTION_KIND_QUADRANT_IMAGE_INDEX,
    TwoWaySelector = QUELM_FUNCTION_KIND_TWO_WAY_SELECTOR,
    NWaySelector = QUELM_FUNCTION_KIND_N_WAY_SELECTOR,
    IterationCount = QUELM_FUNCTION_KIND_ITERATION_COUNT,
};

// Words of the parameter block the runtime itself uses: the image item array pointer of
// native code sits in class-0 words 14 and 15 (byte 56).
constexpr uint32_t functionItemPointerWord = 14;

// What one call gives: the output words (component i of the function's outputs at word
// output base + i; a plain function's result lanes are words 0-3) and the seed after the
// function's seed segments. Output words the function does not write keep the values the
// call started with: (0, 0, 0, 1) in words 0-3, 0 above, so a Float2 result reads
// (x, y, 0, 1).
struct FunctionResult {
    static constexpr uint32_t outputWords = 16;
    std::array<uint32_t, outputWords> outputs{};
    uint32_t seed = 0;

    std::array<uint32_t, 4> lanes() const { return {outputs[0], outputs[1], outputs[2], outputs[3]}; }
};

// One function bound to its samplers, ready for many calls (a pixel processor's pixels).
// call is thread-safe: every call brings its own parameter block (parameterWords() words,
// class-0 words first; 16-byte aligned, else native code runs on an aligned copy) and
// result. The views must outlive it.
class BoundFunction {
public:
    virtual ~BoundFunction() = default;
    // Words every parameter block handed to call must have.
    uint32_t parameterWords() const { return parameterWords_; }
    // Runs the function with the given inherited seed. Writes of the function go to the
    // block (class-1 to class-3 words, and words 14-15 which hold the item pointer).
    virtual EngineError call(uint32_t* parameterBlock, uint32_t seed, FunctionResult& result) const = 0;

protected:
    explicit BoundFunction(uint32_t parameterWords) : parameterWords_(parameterWords) {}

private:
    uint32_t parameterWords_;
};

// Runs the functions of one linked buffer: native code of the buffer's code piece in the
// calling convention of its target word, or function programs through the interpreter.
// Created once per handle; binding and calling are thread-safe.
class FunctionRuntime {
public:
    virtual ~FunctionRuntime() = default;

    // Checks the code or the programs of the graph and makes them runnable; refusals
    // (calling-convention modes 0 and 2, SSE4.1 code on a CPU without it) give status 3 and
    // a message. The graph must outlive the runtime.
    static EngineError create(const LinkedGraph& graph, std::unique_ptr<FunctionRuntime>& runtime);

    // Words of the parameter block every call needs (class-0 words, inputs, classes 1-3).
    uint32_t parameterWords() const { return parameterWords_; }

    // True when the reference names a function of this buffer: native code at a 16-byte
    // boundary inside the code piece, or a program that verifies (verified once and kept;
    // record parsing refuses damaged programs through the same check, ProgramReference.h).
    virtual bool isFunction(FunctionRef function) const = 0;

    // Prepares a function for calls; refuses references isFunction refuses and programs
    // that read more samplers than given or more words than the parameter block has.
    virtual EngineError bind(FunctionRef function, FunctionPurpose purpose, const FunctionSamplers& samplers,
                             std::unique_ptr<BoundFunction>& bound) const = 0;

    // One call (parameter functions, value processors): bind, then call.
    EngineError call(FunctionRef function, FunctionPurpose purpose, uint32_t* parameterBlock,
                     const FunctionSamplers& samplers, uint32_t seed, FunctionResult& result) const;

protected:
    explicit FunctionRuntime(uint32_t parameterWords) : parameterWords_(parameterWords) {}

private:
    uint32_t parameterWords_;
};

} // namespace Vornik::QuelmCpu

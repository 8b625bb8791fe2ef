#pragma once
// A node's functions as native code in the code piece or as function programs, once per link.

#include "linker/dyncl/translation/FunctionUses.h"
#include "linker/passes/FunctionTable.h"

#include "quelm/QuelmProgramTokens.h"

#include <cstdint>

namespace Dyx::Vuv {
class ParameterBlockReader;
}

namespace Dyx::Linker::Detail {

class NodeWriter;
class PieceWriter;
class ParamCursor;

namespace DynCl {
class FunctionContext;
}

// What a function computes, as the compilers' purpose code: ordinary parameters,
// processor bodies, the parameters of an FX-map quadrant and the selectors and counts of
// the other FX-map tree nodes.
enum FunctionKind : uint32_t {
    ParameterFunction = QUELM_FUNCTION_KIND_PARAMETER,
    ProcessorFunction = QUELM_FUNCTION_KIND_PROCESSOR,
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

// How the node's seed reaches the next function written: nothing, a constant (the node's
// constant seed, 0 for a seed that is only pending) or the seed function; inherit adds the
// seed the engine hands the node, otherwise the seed replaces it. Native code and function
// programs take the same plan, so both paths agree on every seed.
struct SeedPlan
{
    enum Call { None, Constant, Function };

    Call call = None;
    uint32_t value = 0;
    const uint8_t* function = nullptr;
    bool inherit = false;
};

SeedPlan planSeed(uint32_t seedValue, const uint8_t* seedFunction, bool seedPending, uint32_t kind);

// Turns the functions of one node into what the engine runs: native code in the link's
// code piece when code generation is on, else a function program in a piece of its own.
// A function is written once per link (the pass context's function table) unless it holds
// a row that must be evaluated afresh at every use.
class FunctionWriter
{
public:
    explicit FunctionWriter(DynCl::FunctionContext& context);

    // The function whose packed block is at the data-block offset; the cursor names the
    // node in the message of damaged data.
    FunctionPieceRef resolve(const ParamCursor& where, uint32_t functionOffset, uint32_t kind);
    // A function returning value.
    FunctionPieceRef resolveConstant(float value, uint32_t kind);
    // The 4-byte reference: a piece reference, or the code offset. The writer must have
    // the 4 bytes reserved.
    static void put(PieceWriter& out, const FunctionPieceRef& function);

    // Whether anything of the node's seed is still to be written.
    bool seedWaiting() const;
    void clearSeed();

private:
    FunctionPieceRef write(const ParamCursor& where, const Dyx::Vuv::ParameterBlockReader& function, uint32_t kind,
                           DynCl::FunctionUses& uses);
    FunctionPieceRef compileNative(const ParamCursor& where, const Dyx::Vuv::ParameterBlockReader& function, uint32_t kind,
                                   DynCl::FunctionUses& uses);
    FunctionPieceRef writeProgram(const ParamCursor& where, const Dyx::Vuv::ParameterBlockReader& function, uint32_t kind,
                                  DynCl::FunctionUses& uses);
    // function is null for a constant function of constant.
    FunctionPieceRef finishLookup(const ParamCursor& where, FunctionKey&& key,
                                  const Dyx::Vuv::ParameterBlockReader* function, float constant, uint32_t kind);

    DynCl::FunctionContext& m_context;
};

// Reads the packed function block at the cursor's position (bounded by the data block);
// a block that runs past it ends the link as damaged data.
void readFunctionBlock(const ParamCursor& block, Dyx::Vuv::ParameterBlockReader& reader);

// An entry of a node's input list that no node feeds.
constexpr uint32_t NoInputNode = 0xFFFFFFFF;

// The count graph-local input indices at the cursor (FX-map images, processor inputs), as
// the list a function context keeps, each checked to name a node of the graph or none; the
// cursor moves past them.
const uint32_t* readInputIndices(ParamCursor& cursor, uint32_t count, const DynCl::FunctionContext& context);
// The inputs the node's functions sampled, in the order of first use: u32 count, then one
// node reference each. Writes nothing when no input was sampled; returns whether it wrote.
bool writeSampledInputs(NodeWriter& node, const ParamCursor& where);

} // namespace Dyx::Linker::Detail

/*
 * Expands the FX-map tree, depth first, into a flat list of pattern instances. evaluateFxMap
 * starts a Walker at the root; visit dispatches on the node kind and calls itself again, directly
 * or through quadrant, for the nodes below. Each branch works on its own copy of WalkState, so
 * siblings cannot disturb one another's offsets or seeds, while the instance list, visit count and
 * error belong to the whole walk. A false return means error_ is set, and every caller passes it
 * straight up.
 */
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapEvaluation.h"

#include <array>
#include <bit>
#include <cmath>
#include <utility>

namespace Vornik::QuelmCpu {

namespace {

// Visits between two looks at the stop flag.
constexpr uint64_t stopCheckInterval = 4096;
// Iteration counts are 20-bit numbers in the record; a function giving more is held to that.
constexpr double maxIterationCount = double((1u << 20) - 1);

float slotFloat(const std::array<uint32_t, FxSlot::count>& slots, uint32_t slot)
{
    return std::bit_cast<float>(slots[slot]);
}

// An index lane: compiled code writes image indices as integers, constant blocks hold them
// as integers, other functions give floats. Words below 2^23 are read as integers (as
// floats they would be denormals, no index at all), the others as floats rounded to the
// nearest; negative or not finite gives -1.
int64_t indexOf(uint32_t word)
{
    if (word < (1u << 23))
        return int64_t(word);
    const float value = std::bit_cast<float>(word);
    // -0.5 itself passes and rounds to 0.
    if (!std::isfinite(value) || value < -0.5f)
        return -1;
    // The sum is taken in double: 0.49999997f + 0.5f would round up to 1 in float and pick the
    // wrong index. Halves go up, so 2.5 gives 3.
    return int64_t(std::floor(double(value) + 0.5));
}

// Where the walk stands: the cell of the quadtree and what the branch has accumulated.
struct WalkState {
    uint32_t depth = 0;
    double row = 0.0;
    double column = 0.0;
    // At depth d this can reach 4^d - 1, which would outgrow 32 bits beyond depth 16.
    double number = 0.0;
    double branchX = 0.0;
    double branchY = 0.0;
    uint32_t seed = 0;
};

class Walker {
public:
    Walker(const FxMapTree& tree, const FxMapEvaluationSettings& settings, FxMapFunctions& functions,
           std::vector<FxPatternInstance>& instances)
        : tree_(tree), settings_(settings), functions_(functions), instances_(instances)
    {
        // Per level: the cell size and the colour scale hurst^depth x opacitymult (a quadrant
        // is at most one level deeper than its parent, so the nesting bounds the depth).
        for (uint32_t depth = 0; depth <= FxMapTree::maxNesting; ++depth) {
            const double cells = std::ldexp(1.0, int(depth));
            cells_[depth] = cells;
            cellWidth_[depth] = double(settings.tilingRegion[1] - settings.tilingRegion[0]) / cells;
            cellHeight_[depth] = double(settings.tilingRegion[3] - settings.tilingRegion[2]) / cells;
            // With hurst 0.5 and an opacity multiplier of 0.8, depth 2 gets 0.25 x 0.8 = 0.2.
            // Depth 0 gets the plain multiplier whatever hurst is, since pow(x, 0) is 1.
            scale_[depth] = float(std::pow(double(settings.hurst), double(depth))) * settings.opacityMultiplier;
        }
    }

    bool visit(int32_t index, const WalkState& state);
    const EngineError& error() const { return error_; }

private:
    bool count();
    bool quadrant(const FxQuadrant& q, const WalkState& state);
    // seed is read and written back, so callers pass the copy that the nodes below are to inherit.
    bool run(FunctionRef function, FunctionPurpose purpose, const FxMapClassWords& words, uint32_t& seed,
             std::array<uint32_t, FxSlot::count>& outputs);
    // Lane 0 of a selector or count function as a float; the seed moves on as run says.
    bool lane0(FunctionRef function, FunctionPurpose purpose, WalkState& state, float& value);
    FxMapClassWords wordsOf(const WalkState& state) const;
    double cellWidth(uint32_t depth) const { return cellWidth_[depth]; }
    double cellHeight(uint32_t depth) const { return cellHeight_[depth]; }

    const FxMapTree& tree_;
    const FxMapEvaluationSettings& settings_;
    FxMapFunctions& functions_;
    std::vector<FxPatternInstance>& instances_;
    uint64_t visits_ = 0;
    EngineError error_;
    std::array<double, FxMapTree::maxNesting + 1> cells_; // 2^depth
    std::array<double, FxMapTree::maxNesting + 1> cellWidth_;
    std::array<double, FxMapTree::maxNesting + 1> cellHeight_;
    std::array<float, FxMapTree::maxNesting + 1> scale_;
};

bool Walker::count()
{
    // Switches and iterations count as well as quadrants, so this also bounds trees that expand
    // widely but draw little, which the instance limit would not catch.
    ++visits_;
    if (visits_ > settings_.maxVisits) {
        error_ = engineError(QuelmStatus_OutOfMemory,
                             formatText("the FX-map tree expands to more than %llu nodes",
                                        static_cast<unsigned long long>(settings_.maxVisits)));
        return false;
    }
    if (visits_ % stopCheckInterval == 0 && settings_.stopRequested && settings_.stopRequested()) {
        error_ = engineError(QuelmStatus_Stopped, "the FX-map was stopped");
        return false;
    }
    return true;
}

FxMapClassWords Walker::wordsOf(const WalkState& state) const
{
    FxMapClassWords words;
    words.depth = float(state.depth);
    words.depthPow2 = float(cells_[state.depth]);
    words.number = float(state.number);
    // In a region from 0 to 1, column 1 at depth 1 is centred at (1 + 0.5) x 0.5 = 0.75. Branch
    // offsets are not part of this position.
    words.posX = float(settings_.tilingRegion[0] + (state.column + 0.5) * cellWidth(state.depth));
    words.posY = float(settings_.tilingRegion[2] + (state.row + 0.5) * cellHeight(state.depth));
    return words;
}

bool Walker::run(FunctionRef function, FunctionPurpose purpose, const FxMapClassWords& words, uint32_t& seed,
                 std::array<uint32_t, FxSlot::count>& outputs)
{
    EngineError error = functions_.run(function, purpose, words, seed, outputs);
    if (error.ok())
        return true;
    error_ = std::move(error);
    return false;
}

bool Walker::lane0(FunctionRef function, FunctionPurpose purpose, WalkState& state, float& value)
{
    std::array<uint32_t, FxSlot::count> outputs{};
    if (!run(function, purpose, wordsOf(state), state.seed, outputs))
        return false;
    value = std::bit_cast<float>(outputs[0]);
    return true;
}

bool Walker::quadrant(const FxQuadrant& q, const WalkState& state)
{
    // The constant slots are the starting values; the quadrant's code and then its single
    // functions overwrite them, so for a slot written twice the later one counts.
    std::array<uint32_t, FxSlot::count> slots = q.slots;
    const FxMapClassWords words = wordsOf(state);
    WalkState branch = state;
    if (q.hasCode && !run(q.code, FunctionPurpose::QuadrantColour, words, branch.seed, slots))
        return false;
    // One seed runs through the code and these functions in turn, so their order can change the
    // results as well as what the children inherit.
    for (const FxSlotFunction& f : q.functions) {
        std::array<uint32_t, FxSlot::count> lanes{};
        if (!run(f.function, f.purpose, words, branch.seed, lanes))
            return false;
        for (uint32_t lane = 0; lane < f.lanes && f.firstSlot + lane < FxSlot::count; ++lane)
            slots[f.firstSlot + lane] = lanes[lane];
    }

    // Added before the pattern is placed, so the offset moves this quadrant's own pattern and
    // everything below it. The frame offset further down moves the pattern alone: cell centre
    // 0.25, branch 0.1 and frame 0.05 put it at 0.40, and the children inherit only the 0.1.
    branch.branchX += slotFloat(slots, FxSlot::branchOffset);
    branch.branchY += slotFloat(slots, FxSlot::branchOffset + 1);

    if (q.patternClass != FxPatternClass::None) {
        FxPatternInstance instance;
        const double width = cellWidth(state.depth), height = cellHeight(state.depth);
        const double centreX = words.posX + branch.branchX + slotFloat(slots, FxSlot::frameOffset);
        const double centreY = words.posY + branch.branchY + slotFloat(slots, FxSlot::frameOffset + 1);
        const std::array<float, 4>& roi = settings_.tilingRegion;
        // Only the centre is tested, edges included, so with culling on a large pattern centred
        // just outside is dropped even where it would reach in. A NaN centre fails every
        // comparison and counts as outside. The children are still walked.
        const bool inside = centreX >= roi[0] && centreX <= roi[1] && centreY >= roi[2] && centreY <= roi[3];
        bool drawn = !settings_.culling || inside;
        instance.centreX = float(centreX);
        instance.centreY = float(centreY);
        // Half extents: at depth 1 of a region one unit wide, size 1 gives 0.5 x 0.5 x 1 = 0.25.
        instance.halfX = float(0.5 * width * slotFloat(slots, FxSlot::size));
        instance.halfY = float(0.5 * height * slotFloat(slots, FxSlot::size + 1));
        instance.rotation = slotFloat(slots, FxSlot::rotation);
        instance.variation = slotFloat(slots, FxSlot::variation);
        const float scale = scale_[state.depth];
        if (settings_.color) {
            // Alpha Blend lays the colour over by its coverage: the opacities scale the
            // coverage (the alpha) alone, else a half-opaque colour would be darkened as well.
            const bool alphaBlend = q.blend == FxBlend::Alpha;
            for (uint32_t c = 0; c < 4; ++c)
                instance.colour[c] = slotFloat(slots, FxSlot::colour + c) * (alphaBlend && c < 3 ? 1.0f : scale);
        } else {
            // A gray canvas takes its single value from the fourth colour slot.
            instance.colour[0] = slotFloat(slots, FxSlot::colour + 3) * scale;
        }
        instance.blend = q.blend;
        if (q.patternClass == FxPatternClass::Image) {
            const int64_t fromSlot = indexOf(slots[FxSlot::imageIndex]);
            // Index 0 in the slot means the pattern byte chooses the image. An invalid index is
            // -1, not 0, so it does not fall back but fails the range test below, and the wrapped
            // value stored in shapeOrImage is never pushed.
            const int64_t index = fromSlot != 0 ? fromSlot : int64_t(q.patternByte);
            drawn = drawn && index >= 0 && index < int64_t(settings_.imageCount);
            instance.image = true;
            instance.shapeOrImage = uint32_t(index);
            instance.imagePremultiplied = q.imagePremultiplied;
            instance.imageFiltering = q.imageFiltering;
        } else {
            instance.shapeOrImage = q.patternByte;
        }
        if (drawn) {
            // Tested before the push, so the list never grows past the limit; patterns that are
            // not drawn do not use it up.
            if (instances_.size() >= settings_.maxInstances) {
                error_ = engineError(QuelmStatus_OutOfMemory,
                                     formatText("the FX-map draws more than %u patterns", settings_.maxInstances));
                return false;
            }
            instances_.push_back(instance);
        }
    }

    if (q.childCount == 0)
        return true;
    // The per-level tables end at maxNesting, so a child one level deeper would index past them. A
    // quadrant without children has already returned and may sit at the last level.
    if (state.depth >= FxMapTree::maxNesting) {
        error_ = engineError(QuelmStatus_InvalidLinkedBuffer,
                             formatText("the FX-map tree nests more than %u nodes deep", FxMapTree::maxNesting));
        return false;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const int32_t child = q.childCount == 1 ? q.children[0] : q.children[i];
        if (child < 0)
            continue;
        // Copied from branch, not state, to carry the new offsets and seed. All four children
        // start from the same seed; a single repeated child differs only by its cell.
        WalkState sub = branch;
        sub.depth = state.depth + 1;
        // Child i is row i / 2, column i % 2 within the parent. Under row 1, column 0 at depth 1,
        // child 2 becomes row 3, column 0 at depth 2, and its number is 3 x 4 + 0 = 12.
        sub.row = 2.0 * state.row + double(i / 2);
        sub.column = 2.0 * state.column + double(i % 2);
        sub.number = sub.row * cells_[sub.depth] + sub.column;
        if (!visit(child, sub))
            return false;
    }
    return true;
}

bool Walker::visit(int32_t index, const WalkState& state)
{
    if (index < 0)
        return true;
    if (!count())
        return false;
    const FxTreeNode& node = tree_.nodes[std::size_t(index)];
    switch (node.kind) {
    case FxTreeNode::Kind::Quadrant:
        return quadrant(node.quadrant, state);
    case FxTreeNode::Kind::Switch: {
        const FxSwitch& s = node.select;
        // A switch keeps the cell and depth; only the seed can change, as the selector leaves it
        // for the chosen child.
        WalkState below = state;
        float selector = 0.0f;
        if (!lane0(s.selector, s.twoWay ? FunctionPurpose::TwoWaySelector : FunctionPurpose::NWaySelector, below,
                   selector))
            return false;
        int64_t pick = -1;
        // A NaN selector differs from 0 and so picks child 1 here, whereas the n-way case rounds
        // finite values (1.4 gives 1) and leaves the others at -1.
        if (s.twoWay)
            pick = selector != 0.0f ? 1 : 0;
        else if (std::isfinite(selector))
            pick = int64_t(std::floor(double(selector) + 0.5));
        // A pick outside the children draws nothing and is no error.
        if (pick < 0 || pick >= int64_t(s.children.size()))
            return true;
        return visit(s.children[std::size_t(pick)], below);
    }
    case FxTreeNode::Kind::Iteration: {
        const FxIteration& it = node.iteration;
        WalkState below = state;
        uint32_t n = it.count;
        if (it.countIsFunction) {
            float value = 0.0f;
            if (!lane0(it.countFunction, FunctionPurpose::IterationCount, below, value))
                return false;
            // Clamped while still a double, because converting an out-of-range value to uint32_t
            // is undefined. 2.5 gives 3 rounds, 0.4 gives none, and negative or non-finite values
            // give none.
            n = std::isfinite(value) && value > 0.0f
                    ? uint32_t(std::min(std::floor(double(value) + 0.5), maxIterationCount))
                    : 0;
        }
        // Without a first child the loop is skipped outright: visit returns before counting a
        // missing node, so empty rounds would meet neither the visit limit nor the stop check.
        for (uint32_t i = 0; i < n && it.first >= 0; ++i) {
            WalkState instance = below;
            instance.number = double(i);
            // Hashed from the iteration's seed and i alone, so no instance depends on what earlier
            // ones did with theirs.
            instance.seed = fxIterationSeed(below.seed, i);
            if (!visit(it.first, instance))
                return false;
        }
        // The second child keeps the number the iteration itself was given, and its patterns
        // follow all the instances in the list.
        return visit(it.second, below);
    }
    }
    return true;
}

} // namespace

uint32_t fxIterationSeed(uint32_t seed, uint32_t instance)
{
    // Relies on unsigned wraparound. Seed 0 with instance 1 runs through 1, 1025, 1041, 9369 and
    // 9373 to 307143837; seed 0 with instance 0 stays 0.
    uint32_t h = seed;
    h += h << 10;
    h ^= h >> 6;
    h += instance;
    h += h << 10;
    h ^= h >> 6;
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

EngineError evaluateFxMap(const FxMapTree& tree, const FxMapEvaluationSettings& settings, FxMapFunctions& functions,
                          std::vector<FxPatternInstance>& instances)
{
    // Cleared even when there is no root. After an error the list still holds the patterns
    // gathered up to that point, so the result must be checked before it is used.
    instances.clear();
    if (tree.root < 0)
        return {};
    Walker walker(tree, settings, functions, instances);
    WalkState root;
    root.seed = settings.seed;
    if (!walker.visit(tree.root, root))
        return walker.error();
    return {};
}

} // namespace Vornik::QuelmCpu

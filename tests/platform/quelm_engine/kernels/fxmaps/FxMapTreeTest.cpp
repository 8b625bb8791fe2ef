/*
 * Checks how a tree of quadrant, switch and iteration nodes is turned into a flat list of pattern
 * instances. Generated trees go through evaluateFxMap and a reference walk, and the two lists are
 * compared entry by entry, so the order of drawing counts as well as the values. Both walks take
 * their node functions from one table keyed by offset, which leaves the walk itself as the thing
 * under test. Hand-built trees then pin exact positions, numbers and seeds, and the last tests
 * cover the trees that check() refuses and the limits that end an evaluation early.
 */
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapEvaluation.h"
#include "tests/platform/quelm_engine/reference/FxMapReference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <random>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;
using QuelmReference::FxReferenceFunction;

uint32_t bits(float value)
{
    // Slots and function outputs are 32-bit words, so a float travels as its bit pattern: 1.0f
    // becomes 0x3F800000. A numeric cast would store 1 instead. The image index is the exception
    // and is stored as a plain integer.
    return std::bit_cast<uint32_t>(value);
}

// Functions by offset, for the kernel (through FxMapFunctions) and the reference alike.
class FakeFunctions final : public FxMapFunctions {
public:
    // Filled before a walk starts. The functions hold no state of their own, so running the engine
    // first cannot change what the reference gets later.
    std::map<uint32_t, FxReferenceFunction> table;

    EngineError run(FunctionRef function, FunctionPurpose, const FxMapClassWords& words, uint32_t& seed,
                    std::array<uint32_t, FxSlot::count>& outputs) override
    {
        // at() throws for an offset that was not registered, where operator[] would insert an
        // empty function. The seed is passed on by reference, so a function that moves it on
        // changes the caller's seed.
        outputs = table.at(function.offset)(words, seed);
        return {};
    }
    std::function<FxReferenceFunction(uint32_t)> lookup() const
    {
        // The returned callable keeps a pointer to this object, which must therefore stay alive
        // and in place while a reference walk uses it.
        return [this](uint32_t offset) { return table.at(offset); };
    }
};

::testing::AssertionResult sameInstances(const std::vector<FxPatternInstance>& actual,
                                         const std::vector<FxPatternInstance>& expected)
{
    // The sizes must agree before the loop below indexes both lists with one counter.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " instances, the reference " << expected.size();
    // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 0.5
    // allows 1e-6, an expected 4 allows 4e-6. A NaN on either side compares false and so counts as
    // a difference.
    auto close = [](float a, float b) { return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(b)); };
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const FxPatternInstance& a = actual[i];
        const FxPatternInstance& e = expected[i];
        // Numbers may differ by rounding, but flags, blend mode, filtering and pattern index are
        // choices and must match exactly.
        bool same = close(a.centreX, e.centreX) && close(a.centreY, e.centreY) && close(a.halfX, e.halfX) &&
                    close(a.halfY, e.halfY) && close(a.rotation, e.rotation) && close(a.variation, e.variation) &&
                    a.image == e.image && a.blend == e.blend && a.shapeOrImage == e.shapeOrImage &&
                    a.imagePremultiplied == e.imagePremultiplied && a.imageFiltering == e.imageFiltering;
        for (uint32_t c = 0; c < 4; ++c)
            same = same && close(a.colour[c], e.colour[c]);
        // The message leaves out rotation, variation, blend mode and the image flags. If all
        // printed values agree, the difference is in one of those or in a later colour channel.
        if (!same)
            return ::testing::AssertionFailure()
                   << "instance " << i << ": centre (" << a.centreX << ", " << a.centreY << ") against ("
                   << e.centreX << ", " << e.centreY << "), half (" << a.halfX << ", " << a.halfY << ") against ("
                   << e.halfX << ", " << e.halfY << "), colour " << a.colour[0] << " against " << e.colour[0]
                   << ", pattern " << a.shapeOrImage << " against " << e.shapeOrImage;
    }
    return ::testing::AssertionSuccess();
}

// A function whose outputs depend on every class-0 word and the seed, and which moves the
// seed on, so that any difference in what a node sees shows in what it draws.
FxReferenceFunction probe(uint32_t offset, float low, float high)
{
    // Captured by value because the lambda is stored in a table and outlives this call.
    return [=](const FxMapClassWords& w, uint32_t& seed) {
        // The result depends on nothing but the words, the incoming seed and the offset, so equal
        // inputs give equal outputs in both walks. With offset 16, all words zero and seed 0, mix
        // is 16 * 0.013 = 0.208.
        std::array<uint32_t, 16> out{};
        const double mix = w.depth * 0.37 + w.depthPow2 * 0.011 + w.number * 0.0173 + w.posX * 0.71 + w.posY * 0.29
                           + (seed % 1009) * 0.001 + offset * 0.013;
        for (uint32_t i = 0; i < 16; ++i) {
            // Taking the fractional part keeps each output between low and high, even for a
            // negative mix. For mix 0.208 and i = 0, t is 0.3365, which in the range 0.1 to 0.9
            // gives about 0.369.
            const double t = mix * (i + 1) * 1.618;
            out[i] = bits(float(low + (high - low) * (t - std::floor(t))));
        }
        // Overwrites the float pattern written by the loop, since this slot holds an integer. The
        // values run from 0 to 2, and WalkMatchesReference sets an image count of 2, so index 2
        // names no image.
        out[FxSlot::imageIndex] = uint32_t(mix * 7.0) % 3;
        // Done after the outputs are computed, so they show the seed as it came in. Unsigned
        // arithmetic wraps. A function called twice, skipped or run out of order leaves another
        // seed for whatever uses it next.
        seed = seed * 31u + offset;
        return out;
    };
}

// The two belong together: the offsets stored in the tree have a meaning only in this table.
struct RandomTree {
    FxMapTree tree;
    FakeFunctions functions;
};

// Nodes whose children have larger indices (a DAG with shared subtrees), root 0.
RandomTree randomTree(uint32_t seed)
{
    std::mt19937 random(seed);
    // n must be at least 1, as n - 1 would wrap for 0. The distributions are not fixed by the
    // standard, so one seed may build different trees with different standard libraries.
    auto pick = [&random](uint32_t n) { return uint32_t(std::uniform_int_distribution<uint32_t>(0, n - 1)(random)); };
    auto uniform = [&random](double low, double high) {
        return float(std::uniform_real_distribution<double>(low, high)(random));
    };
    RandomTree t;
    const uint32_t count = 14;
    t.tree.nodes.resize(count);
    t.tree.root = 0;
    uint32_t nextFunction = 16;
    // Each call takes a fresh offset, 16, 32, 48 and so on. As the offset also enters the probe's
    // result, calling the wrong function shows in the instances.
    auto function = [&](float low, float high) {
        const uint32_t offset = nextFunction;
        nextFunction += 16;
        t.functions.table[offset] = probe(offset, low, high);
        return FunctionRef{offset};
    };
    // Returns -1 for no child, otherwise one of the next three nodes, cut off at the end of the
    // list: node 11 of 14 can get 12 or 13, node 12 only 13. The test for the last node must come
    // first, because pick() cannot take 0.
    auto childAfter = [&](uint32_t i) {
        if (i + 1 >= count || pick(5) == 0)
            return int32_t(-1);
        return int32_t(i + 1 + pick(std::min<uint32_t>(3, count - i - 1)));
    };
    for (uint32_t i = 0; i < count; ++i) {
        FxTreeNode& node = t.tree.nodes[i];
        // The root is always a quadrant. Of the other nodes about four in six are quadrants, one
        // in six a switch and one in six an iteration.
        const uint32_t kind = i == 0 ? 0 : pick(6);
        if (kind == 4) {
            node.kind = FxTreeNode::Kind::Switch;
            node.select.twoWay = pick(2) == 0;
            // The range reaches below zero and past the largest child index, 2, so that selections
            // outside the list are compared too.
            node.select.selector = function(-1.2f, 3.4f);
            node.select.children.resize(node.select.twoWay ? 2 : 1 + pick(3));
            for (int32_t& c : node.select.children)
                c = childAfter(i);
        } else if (kind == 5) {
            node.kind = FxTreeNode::Kind::Iteration;
            node.iteration.countIsFunction = pick(2) == 0;
            node.iteration.count = pick(3);
            // Registered even when the fixed count is used. Its range includes negative counts,
            // and the fixed count can be 0.
            node.iteration.countFunction = function(-0.6f, 3.4f);
            node.iteration.first = childAfter(i);
            node.iteration.second = childAfter(i);
        } else {
            FxQuadrant& q = node.quadrant;
            q.slots = fxDefaultSlots();
            for (uint32_t c = 0; c < 4; ++c)
                q.slots[c] = bits(uniform(-0.5, 1.0));
            q.slots[FxSlot::frameOffset] = bits(uniform(-0.2, 0.2));
            q.slots[FxSlot::branchOffset + 1] = bits(uniform(-0.1, 0.1));
            q.slots[FxSlot::size] = bits(uniform(0.2, 1.5));
            q.slots[FxSlot::rotation] = bits(uniform(0.0, 1.0));
            q.slots[FxSlot::imageIndex] = pick(2);
            // Form 0 leaves the constant slots alone, form 1 gives the node one piece of code, and
            // form 2 gives it separate functions for colour, branch offset and size.
            const uint32_t form = pick(3);
            if (form == 1) {
                q.hasCode = true;
                q.code = function(-0.3f, 1.2f);
            } else if (form == 2) {
                q.functions.push_back({function(0.0f, 1.0f), FunctionPurpose::QuadrantColour, 0, 4});
                q.functions.push_back({function(-0.1f, 0.1f), FunctionPurpose::QuadrantBranchOffset, 12, 2});
                q.functions.push_back({function(0.5f, 1.0f), FunctionPurpose::QuadrantPatternSize, 8, 2});
            }
            q.patternClass = FxPatternClass(pick(3));
            q.patternByte = uint8_t(q.patternClass == FxPatternClass::Image ? pick(3) : pick(17));
            q.blend = FxBlend(pick(3));
            q.imagePremultiplied = pick(2) == 0;
            q.imageFiltering = FxImageFiltering(pick(3));
            const uint32_t children = pick(3);
            // Children number none, one or four; one child stands for the same child in all four
            // sub-quadrants.
            q.childCount = uint8_t(children == 0 ? 0 : children == 1 ? 1 : 4);
            for (uint32_t c = 0; c < q.childCount; ++c)
                q.children[c] = childAfter(i);
        }
    }
    return t;
}

TEST(FxMapTree, WalkMatchesReference)
{
    // Guards against a comparison that passes because both lists are empty.
    std::size_t drawn = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("tree " + std::to_string(seed));
        RandomTree t = randomTree(seed);
        std::string error;
        ASSERT_TRUE(t.tree.check(error)) << error;
        FxMapEvaluationSettings settings;
        // The settings change with different periods in the seed, so 40 trees meet many
        // combinations. Culling falls on seeds 1, 5, 9 and so on, which are all odd and therefore
        // run with colour off.
        settings.color = seed % 2 == 0;
        settings.hurst = 0.5f + 0.1f * float(seed % 7);
        settings.opacityMultiplier = 0.8f;
        settings.tilingRegion = seed % 3 == 0 ? std::array<float, 4>{0.1f, 0.7f, 0.2f, 0.9f}
                                              : std::array<float, 4>{0.0f, 1.0f, 0.0f, 1.0f};
        settings.culling = seed % 4 == 1;
        settings.imageCount = 2;
        settings.seed = seed * 977u;
        std::vector<FxPatternInstance> instances;
        ASSERT_TRUE(evaluateFxMap(t.tree, settings, t.functions, instances).ok());
        EXPECT_TRUE(
            sameInstances(instances, QuelmReference::referenceFxMapWalk(t.tree, settings, t.functions.lookup())));
        drawn += instances.size();
    }
    // The trees are not trivial: together they draw many patterns.
    EXPECT_GT(drawn, 400u);
}

// One quadrant drawing a shape from its code, its children below it.
FxTreeNode codeQuadrant(uint32_t code, uint8_t childCount, std::array<int32_t, 4> children)
{
    FxTreeNode node;
    node.quadrant.slots = fxDefaultSlots();
    node.quadrant.hasCode = true;
    node.quadrant.code = FunctionRef{code};
    node.quadrant.patternClass = FxPatternClass::Shape;
    // A leaf passes {} and gets child entries of 0, which would name the root. Its child count of
    // 0 is what keeps them from being followed.
    node.quadrant.childCount = childCount;
    node.quadrant.children = children;
    return node;
}

TEST(FxMapTree, SingleChildIsRepeatedIntoTheFourSubQuadrants)
{
    FakeFunctions functions;
    functions.table[16] = probe(16, 0.1f, 0.9f);
    functions.table[32] = probe(32, 0.2f, 0.8f);
    FxMapTree single;
    single.nodes = {codeQuadrant(16, 1, {1, -1, -1, -1}), codeQuadrant(32, 0, {})};
    single.root = 0;
    FxMapTree four = single;
    four.nodes[0].quadrant.childCount = 4;
    four.nodes[0].quadrant.children = {1, 1, 1, 1};
    std::vector<FxPatternInstance> a, b;
    ASSERT_TRUE(evaluateFxMap(single, {}, functions, a).ok());
    ASSERT_TRUE(evaluateFxMap(four, {}, functions, b).ok());
    // One pattern for the root and one for each of its four sub-quadrants.
    ASSERT_EQ(a.size(), 5u);
    EXPECT_TRUE(sameInstances(a, b));
    // The children sit in the four sub-quadrants, top-left first, row by row.
    FakeFunctions plain;
    // The first two colour channels carry the number and depth out of the walk, and the seed is
    // left alone.
    plain.table[16] = plain.table[32] = [](const FxMapClassWords& w, uint32_t&) {
        std::array<uint32_t, 16> out = fxDefaultSlots();
        out[0] = bits(w.number);
        out[1] = bits(w.depth);
        return out;
    };
    // The list still holds the five instances from above; the checks below rely on the evaluation
    // replacing them.
    ASSERT_TRUE(evaluateFxMap(single, {}, plain, a).ok());
    // Columns are centre x, centre y, number and depth. The root sits at 0.5 and its children a
    // quarter to either side. These values are exact in binary, so they are compared without a
    // tolerance.
    const float expected[5][4] = {{0.5f, 0.5f, 0.0f, 0.0f},
                                  {0.25f, 0.25f, 0.0f, 1.0f},
                                  {0.75f, 0.25f, 1.0f, 1.0f},
                                  {0.25f, 0.75f, 2.0f, 1.0f},
                                  {0.75f, 0.75f, 3.0f, 1.0f}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a[i].centreX, expected[i][0]) << i;
        EXPECT_EQ(a[i].centreY, expected[i][1]) << i;
        EXPECT_EQ(a[i].colour[0], expected[i][2]) << i << ": $number";
        EXPECT_EQ(a[i].colour[1], expected[i][3]) << i << ": $depth";
    }
}

TEST(FxMapTree, IterationInstancesGetTheirNumberAndHashedSeed)
{
    // An iteration of three over a quadrant that shows $number and the seed it inherits
    // (in 16-bit halves, exact in floats); then the second child once with the plain seed.
    FakeFunctions functions;
    // A float holds 24 significant bits, too few for a whole seed. 0x12345678 is carried as 0x1234
    // and 0x5678 and joined again in the check.
    functions.table[16] = [](const FxMapClassWords& w, uint32_t& seed) {
        std::array<uint32_t, 16> out = fxDefaultSlots();
        out[0] = bits(w.number);
        out[1] = bits(float(seed >> 16));
        out[2] = bits(float(seed & 0xFFFF));
        return out;
    };
    FxMapTree tree;
    tree.nodes.resize(2);
    tree.nodes[0].kind = FxTreeNode::Kind::Iteration;
    tree.nodes[0].iteration.count = 3;
    // Both branches lead to the same node, so differences between the four instances come from the
    // iteration alone.
    tree.nodes[0].iteration.first = 1;
    tree.nodes[0].iteration.second = 1;
    tree.nodes[1] = codeQuadrant(16, 0, {});
    tree.root = 0;
    FxMapEvaluationSettings settings;
    settings.seed = 0x12345678u;
    std::vector<FxPatternInstance> instances;
    ASSERT_TRUE(evaluateFxMap(tree, settings, functions, instances).ok());
    // The last entry is the second child: its seed is the one from the settings and its number is
    // 0 again, so nothing from the three repetitions carries over.
    const uint32_t seeds[4] = {0x3a53f18bu, 0x2c485574u, 0xe4e546afu, 0x12345678u};
    const float numbers[4] = {0.0f, 1.0f, 2.0f, 0.0f};
    ASSERT_EQ(instances.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(instances[i].colour[0], numbers[i]) << i;
        EXPECT_EQ(uint32_t(instances[i].colour[1]) << 16 | uint32_t(instances[i].colour[2]), seeds[i]) << i;
    }
    EXPECT_EQ(fxIterationSeed(0, 0), 0u);
    EXPECT_EQ(fxIterationSeed(0, 1), 0x124ea49du);
}

TEST(FxMapTree, DamagedTreesAreRefused)
{
    auto quadrant = [](std::array<int32_t, 4> children) {
        FxTreeNode node;
        node.quadrant.childCount = 4;
        node.quadrant.children = children;
        return node;
    };
    // Each node has the next one as its first child and the last has none, so the nesting depth
    // equals the length.
    auto chain = [&](uint32_t length) {
        FxMapTree tree;
        for (uint32_t i = 0; i < length; ++i)
            tree.nodes.push_back(quadrant({i + 1 < length ? int32_t(i + 1) : -1, -1, -1, -1}));
        tree.root = 0;
        return tree;
    };
    // Node 3 is reached once through node 1 and twice through node 2. Meeting a node again is fine
    // as long as it is not its own ancestor. The damaged trees below each change one detail of
    // this one.
    FxMapTree diamond;
    diamond.nodes = {quadrant({1, 2, -1, -1}), quadrant({3, -1, -1, -1}), quadrant({3, 3, -1, -1}),
                     quadrant({-1, -1, -1, -1})};
    diamond.root = 0;
    FxMapTree selfCycle = diamond;
    selfCycle.nodes[3].quadrant.children[0] = 3;
    FxMapTree longCycle = diamond;
    longCycle.nodes[3].quadrant.children[2] = 0;
    FxMapTree outside = diamond;
    // The list has four nodes, so 4 is the first index outside it.
    outside.nodes[2].quadrant.children[1] = 4;
    FxMapTree badRoot = diamond;
    badRoot.root = 7;
    FxMapTree switchCycle = diamond;
    switchCycle.nodes[3].kind = FxTreeNode::Kind::Switch;
    // Closes the loop 1, 3, 1 through the switch's own child list, which check() has to follow as
    // it does a quadrant's children.
    switchCycle.nodes[3].select.children = {-1, 1};
    FxMapTree iterationCycle = diamond;
    iterationCycle.nodes[3].kind = FxTreeNode::Kind::Iteration;
    iterationCycle.nodes[3].iteration.second = 2;
    const struct {
        const char* name;
        FxMapTree tree;
        bool accepted;
    } cases[] = {
        {"shared subtree", diamond, true},
        {"deepest nesting", chain(FxMapTree::maxNesting), true},
        {"empty", FxMapTree{}, true},
        {"node is its own child", selfCycle, false},
        {"cycle through the root", longCycle, false},
        {"cycle through a switch", switchCycle, false},
        {"cycle through an iteration", iterationCycle, false},
        {"child outside the list", outside, false},
        {"root outside the list", badRoot, false},
        {"nesting one too deep", chain(FxMapTree::maxNesting + 1), false},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(c.tree.check(error), c.accepted) << c.name << ": " << error;
        // An error text must be present exactly when the tree is refused. The string is new for
        // each case, so no earlier message can remain in it.
        EXPECT_EQ(error.empty(), c.accepted) << c.name;
    }
}

TEST(FxMapTree, ExpansionBeyondTheLimitsIsRefused)
{
    // A chain of single-child quadrants draws 4^depth patterns; the walk stops at the limit
    // with an error instead of running away.
    FakeFunctions functions;
    // The table stays empty because these quadrants have constant slots and no function to call.
    FxMapTree tree;
    for (int32_t i = 0; i < 12; ++i) {
        FxTreeNode node;
        node.quadrant.slots = fxDefaultSlots();
        node.quadrant.patternClass = FxPatternClass::Shape;
        // The twelfth node ends the chain. Drawn in full, it would give 1 + 4 + 16 + ... + 4^11 =
        // 5,592,405 patterns, far above both limits below.
        node.quadrant.childCount = i + 1 < 12 ? 1 : 0;
        node.quadrant.children[0] = i + 1 < 12 ? i + 1 : -1;
        tree.nodes.push_back(node);
    }
    tree.root = 0;
    std::vector<FxPatternInstance> instances;
    FxMapEvaluationSettings few;
    few.maxInstances = 1000;
    EXPECT_EQ(evaluateFxMap(tree, few, functions, instances).status, QuelmStatus_OutOfMemory);
    FxMapEvaluationSettings shallow;
    // Limits the nodes visited instead of the patterns drawn, with the instance limit left at its
    // default; both report the same status.
    shallow.maxVisits = 5000;
    EXPECT_EQ(evaluateFxMap(tree, shallow, functions, instances).status, QuelmStatus_OutOfMemory);
    // A requested stop has its own status, so a caller can tell it from a tree that grew too
    // large.
    FxMapEvaluationSettings stopped;
    stopped.stopRequested = [] { return true; };
    EXPECT_EQ(evaluateFxMap(tree, stopped, functions, instances).status, QuelmStatus_Stopped);
}

} // namespace
} // namespace QuelmEngineTest

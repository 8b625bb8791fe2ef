// The values a distilled material's bakes share over a band: what one bake stores of a block
// reads back bit for bit (float values, as the evaluator holds them) in the shape it was stored
// in, over whatever the values read into held, nothing else reads back, and a band other than
// the current one starts empty.

#include "platform/mdl_runtime/src/evaluation/SharedTexels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using mdlrt::EvalValue;
using mdlrt::SharedTexels;

EvalValue floats(std::vector<double> components, EvalValue::Kind kind = EvalValue::Color)
{
    EvalValue v;
    v.kind = components.size() == 1 ? EvalValue::Float : kind;
    v.size = static_cast<std::uint8_t>(components.size());
    for (std::size_t c = 0; c < components.size(); ++c)
        v.n[c] = components[c];
    return v;
}

// A texture_return: a colour and a float.
EvalValue textureReturn(std::vector<double> tint, double mono)
{
    EvalValue v;
    v.kind = EvalValue::Struct;
    v.parts = {floats(std::move(tint)), floats({mono})};
    return v;
}

bool sameBits(const EvalValue& a, const EvalValue& b)
{
    if (a.kind != b.kind || a.size != b.size || a.parts.size() != b.parts.size())
        return false;
    for (std::size_t i = 0; i < a.parts.size(); ++i)
        if (!sameBits(a.parts[i], b.parts[i]))
            return false;
    return std::memcmp(a.n.data(), b.n.data(), sizeof(double) * static_cast<std::size_t>(a.count())) == 0;
}

TEST(SharedTexels, AStoredBlockReadsBackBitForBitAndNothingElseDoes)
{
    SharedTexels shared;
    const SharedTexels::Band band{64, 2, 5, 128, 3};
    const auto values = shared.of(band, 4);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->blocksPerRow(), 4u); // 15 samples a row in blocks of 4
    const EvalValue shape = textureReturn({0, 0, 0}, 0);
    const std::size_t leaves = SharedTexels::floatLeaves(shape);
    EXPECT_EQ(leaves, 4u);
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<EvalValue> block = {textureReturn({-0.0, 0.25, static_cast<double>(1e30f)}, tiny),
                                          textureReturn({std::numeric_limits<double>::infinity(), 1, 2}, -3),
                                          textureReturn({0.5, std::nan(""), 0.125}, 7)};
    values->write(2, 5, block.size(), leaves, block.data());
    std::vector<EvalValue> read(block.size());
    ASSERT_TRUE(values->read(2, 5, block.size(), shape, leaves, read.data()));
    for (std::size_t s = 0; s < block.size(); ++s)
        EXPECT_TRUE(sameBits(read[s], block[s])) << s;
    // Another block, another temporary, another shape of value: not stored.
    EXPECT_FALSE(values->read(2, 4, block.size(), shape, leaves, read.data()));
    EXPECT_FALSE(values->read(3, 5, block.size(), shape, leaves, read.data()));
    EXPECT_FALSE(values->read(2, 5, block.size(), floats({0, 0, 0}), 3, read.data()));
    EXPECT_FALSE(values->read(2, values->blocksPerRow() * band.rows, 1, shape, leaves, read.data()));

    // The same band gives the same values; another gives new ones, which the first bake keeps.
    EXPECT_EQ(shared.of(band, 4), values);
    const auto next = shared.of({66, 2, 5, 128, 3}, 4);
    ASSERT_TRUE(next);
    EXPECT_NE(next, values);
    EXPECT_FALSE(next->read(2, 5, block.size(), shape, leaves, read.data()));
    EXPECT_TRUE(values->read(2, 5, block.size(), shape, leaves, read.data()));
    // A band of more samples than kept is not shared.
    EXPECT_FALSE(shared.of({0, 1024, 1025, 1024, 1}, 64));
}

// A read gives the stored values whatever the values it reads into held before: one of the
// shape's layout (written leaf by leaf) or of another.
TEST(SharedTexels, AReadReplacesWhatItsValuesHeld)
{
    SharedTexels shared;
    const auto values = shared.of({0, 1, 4, 4, 1}, 4);
    ASSERT_TRUE(values);
    const EvalValue shape = textureReturn({0, 0, 0}, 0);
    const std::vector<EvalValue> block = {textureReturn({0.5, 0.25, 0.125}, 1), textureReturn({1, 2, 3}, 4),
                                          textureReturn({-1, -2, -3}, -4), textureReturn({8, 16, 32}, 64)};
    values->write(0, 0, block.size(), 4, block.data());
    EvalValue vectorTint = textureReturn({9, 9, 9}, 9);
    vectorTint.parts[0].kind = EvalValue::Vector;
    EvalValue threeParts = textureReturn({9, 9, 9}, 9);
    threeParts.parts.push_back(floats({9}));
    std::vector<EvalValue> read = {textureReturn({7, 7, 7}, 7), floats({7, 7, 7}), vectorTint, threeParts};
    ASSERT_TRUE(values->read(0, 0, block.size(), shape, 4, read.data()));
    for (std::size_t s = 0; s < block.size(); ++s)
        EXPECT_TRUE(sameBits(read[s], block[s])) << s;
}

TEST(SharedTexels, OnlyValuesOfFloatLeavesAreKept)
{
    EvalValue integer;
    integer.kind = EvalValue::Int;
    EvalValue withInteger = textureReturn({0, 0, 0}, 0);
    withInteger.parts.push_back(integer);
    EvalValue doubles = floats({0, 0}, EvalValue::Vector);
    doubles.element = EvalValue::Double;
    for (const EvalValue& v : {integer, withInteger, doubles})
        EXPECT_EQ(SharedTexels::floatLeaves(v), 0u);
    EvalValue matrix;
    matrix.kind = EvalValue::Matrix;
    matrix.size = 4;
    matrix.rows = 4;
    EXPECT_EQ(SharedTexels::floatLeaves(matrix), 16u);

    // A value that does not match the leaves it is stored as is not kept.
    SharedTexels shared;
    const auto values = shared.of({0, 1, 4, 4, 1}, 4);
    const EvalValue wrong = floats({1, 2});
    values->write(0, 0, 1, 3, &wrong);
    EvalValue read;
    EXPECT_FALSE(values->read(0, 0, 1, floats({0, 0, 0}), 3, &read));

    // Nor are the values of a temporary past the band's bytes: 2^20 samples of 16 floats are
    // all of them, and then a colour's are no more.
    const auto whole = shared.of({0, 1024, 1024, 1024, 1}, 64);
    ASSERT_TRUE(whole);
    const std::vector<EvalValue> block(64, matrix);
    whole->write(0, 7, block.size(), 16, block.data());
    std::vector<EvalValue> back(64);
    EXPECT_TRUE(whole->read(0, 7, back.size(), matrix, 16, back.data()));
    const std::vector<EvalValue> colours(64, floats({0.5, 0.25, 1}));
    whole->write(1, 7, colours.size(), 3, colours.data());
    EXPECT_FALSE(whole->read(1, 7, back.size(), floats({0, 0, 0}), 3, back.data()));
}

} // namespace

#pragma once

// The node kinds and value types the linker's tests write function blocks with, and the
// loop blocks the tests of more than one backend compile.

#include "tests/linker/support/FunctionBlockBuilder.h"

#include <cstdint>

namespace LinkerTest::FunctionBlocks {

constexpr uint16_t none = FunctionBlockBuilder::none;
constexpr uint32_t Bool = 1, Int = 2, Float = 4, Float2 = 5, Float3 = 6, Float4 = 7;
constexpr uint32_t KConst = 0, KInput = 1, KParameter = 2, KRead1 = 3, KRead2 = 4, KRead3 = 5, KWrite1 = 6,
                   KWrite2 = 7, KWrite3 = 8, KIfElse = 9, KLoop = 11, KSequence = 12, KSwizzle = 16, KConvert = 17,
                   KAdd = 18, KSub = 19, KMul = 20, KDiv = 21, KMod = 22, KNegate = 23, KCross = 25, KAnd = 26,
                   KOr = 27, KNot = 28, KEqual = 29, KGreater = 31, KGreaterEqual = 32, KLess = 33,
                   KLessEqual = 34, KAbs = 35, KFloor = 36, KCeil = 37, KCos = 38, KSin = 39, KSqrt = 40, KLn = 41,
                   KExp = 42, KExp2 = 43, KTan = 44, KAtan2 = 45, KCartesian = 46, KLerp = 47, KMin = 48,
                   KRandom = 50, KSample1 = 51, KSample4 = 52, KLog2 = 53, KPow = 54;
constexpr uint32_t purposePixel = 1;

// A loop that adds 1 to a class-3 variable until it reaches 10 (its exit condition) or its
// limit runs out; limit 0 means the cap.
inline FunctionBlockBuilder countingLoop(uint32_t limit)
{
    FunctionBlockBuilder b;
    b.floatConstant(0.0f)                      // 0
        .row(KWrite3, Float, {0, 0})           // 1: v = 0
        .row(KRead3, Float, {0})               // 2: body
        .floatConstant(1.0f)                   // 3
        .row(KAdd, Float, {2, 3})              // 4
        .row(KWrite3, Float, {4, 0})           // 5: v = v + 1
        .floatConstant(10.0f)                  // 6
        .row(KGreaterEqual, Bool, {5, 6})      // 7: exit when v >= 10
        .row(KLoop, Float, {1, 7, 5}, {limit}); // 8
    return b;
}

// Two loops that add 1 to a class-3 variable: the inner one 4 times, starting its count anew
// in each of the outer one's 3 iterations (12 additions).
inline FunctionBlockBuilder nestedLoops()
{
    FunctionBlockBuilder b;
    b.floatConstant(0.0f)                         // 0
        .row(KWrite3, Float, {0, 0})              // 1: v = 0
        .row(KRead3, Float, {0})                  // 2
        .floatConstant(1.0f)                      // 3
        .row(KAdd, Float, {2, 3})                 // 4
        .row(KWrite3, Float, {4, 0})              // 5: v = v + 1
        .row(KLoop, Float, {none, none, 5}, {4})  // 6: inner, 4 times
        .row(KLoop, Float, {1, none, 6}, {3});    // 7: outer, 3 times
    return b;
}

// A loop that adds parameter 0x42 to a class-3 variable until it reaches bound, at most
// limit times.
inline FunctionBlockBuilder accumulatingLoop(float bound, uint32_t limit)
{
    FunctionBlockBuilder b;
    b.floatConstant(0.0f)
        .row(KWrite3, Float, {0, 0})
        .row(KRead3, Float, {0})
        .row(KParameter, Float, {}, {0x42})
        .row(KAdd, Float, {2, 3})
        .row(KWrite3, Float, {4, 0})
        .floatConstant(bound)
        .row(KGreaterEqual, Bool, {5, 6})
        .row(KLoop, Float, {1, 7, 5}, {limit});
    return b;
}

} // namespace LinkerTest::FunctionBlocks

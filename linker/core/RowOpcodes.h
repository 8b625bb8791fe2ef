#pragma once
// The opcodes of packed function rows, as the cooker writes them.

#include <cstdint>

namespace Dyx::Linker::Detail {

// Opcodes of function rows (bits 0-5 of a packed row's descriptor), as the cooker writes
// them. 10 and 55 to 63 are never written.
namespace RowOp {
enum : uint32_t {
    Constant = 0,
    FunctionInput = 1,
    GraphInput = 2,
    LoadClass1 = 3,
    LoadClass2 = 4,
    LoadClass3 = 5,
    StoreClass1 = 6,
    StoreClass2 = 7,
    StoreClass3 = 8,
    Select = 9,
    Unused10 = 10,
    Loop = 11,
    Sequence = 12,
    Construct2 = 13,
    Construct3 = 14,
    Construct4 = 15,
    Swizzle = 16,
    Convert = 17,
    Add = 18,
    Subtract = 19,
    Multiply = 20,
    Divide = 21,
    Modulo = 22,
    Negate = 23,
    Dot = 24,
    Cross = 25,
    And = 26,
    Or = 27,
    Not = 28,
    Equal = 29,
    NotEqual = 30,
    Greater = 31,
    GreaterEqual = 32,
    Less = 33,
    LessEqual = 34,
    Abs = 35,
    Floor = 36,
    Ceil = 37,
    Cos = 38,
    Sin = 39,
    Sqrt = 40,
    Ln = 41,
    Exp = 42,
    Exp2 = 43,
    Tan = 44,
    Atan2 = 45,
    Cartesian = 46,
    Lerp = 47,
    Min = 48,
    Max = 49,
    Random = 50,
    SampleGray = 51,
    SampleColor = 52,
    Log2 = 53,
    Pow = 54,
};
} // namespace RowOp

} // namespace Dyx::Linker::Detail

#pragma once
// The semantic codes of definitions: constructors, operators and the runtime's intrinsics.

#include "mi/MdlElements.h"

// One table for the front end that gives definitions their codes, the evaluator that runs
// them and the printer that writes operators back. The codes the interface names are taken
// from it; the operators' are ours, each operator one code.
namespace mdlrt::Semantic {
using Interface = mi::neuraylib::IFunction_definition;

enum : int {
    Unknown = Interface::DS_UNKNOWN, // user functions and materials
    ConversionConstructor = Interface::DS_CONV_CONSTRUCTOR,
    ElementalConstructor = Interface::DS_ELEM_CONSTRUCTOR,
    CopyConstructor = Interface::DS_COPY_CONSTRUCTOR,
    DefaultConstructor = 0x010,
    ResourceConstructor = 0x011,
    MatrixDiagonalConstructor = 0x012,

    // Unary operators.
    BitwiseNot = 0x200,
    LogicalNot = 0x201,
    Plus = 0x202,
    Minus = 0x203,

    Cast = Interface::DS_CAST,
    ArrayIndex = Interface::DS_ARRAY_INDEX,

    // Binary operators, in this order: the ranges below depend on it.
    Multiply = 0x20B,
    Divide = 0x20C,
    Modulo = 0x20D,
    Add = 0x20E,
    Subtract = 0x20F,
    ShiftLeft = 0x210,
    ShiftRight = 0x211,
    UnsignedShiftRight = 0x212,
    Less = 0x213,
    LessOrEqual = 0x214,
    GreaterOrEqual = 0x215,
    Greater = 0x216,
    Equal = 0x217,
    NotEqual = 0x218,
    BitwiseAnd = 0x219,
    BitwiseXor = 0x21A,
    BitwiseOr = 0x21B,
    LogicalAnd = 0x21C,
    LogicalOr = 0x21D,

    Ternary = Interface::DS_TERNARY,
    // ::df's distribution functions take the codes from here on, in their module's order.
    FirstDistribution = Interface::DS_INTRINSIC_DF_DIFFUSE_REFLECTION_BSDF,
    FieldAccess = Interface::DS_INTRINSIC_DAG_FIELD_ACCESS,
    ArrayConstructor = Interface::DS_INTRINSIC_DAG_ARRAY_CONSTRUCTOR,
    ArrayLength = Interface::DS_INTRINSIC_DAG_ARRAY_LENGTH,
    Native = 0xB00, // other native functions of the built-in modules

    FirstBinaryOperator = Multiply,
    LastBinaryOperator = LogicalOr,
};

// The comparisons, Less to NotEqual.
constexpr bool isComparison(int semantic) { return semantic >= Less && semantic <= NotEqual; }

constexpr bool isBinaryOperator(int semantic)
{
    return semantic >= FirstBinaryOperator && semantic <= LastBinaryOperator;
}

// The MDL token of a binary operator; null for every other code.
constexpr const char* binaryOperatorToken(int semantic)
{
    switch (semantic) {
    case Multiply: return "*";
    case Divide: return "/";
    case Modulo: return "%";
    case Add: return "+";
    case Subtract: return "-";
    case ShiftLeft: return "<<";
    case ShiftRight: return ">>";
    case UnsignedShiftRight: return ">>>";
    case Less: return "<";
    case LessOrEqual: return "<=";
    case GreaterOrEqual: return ">=";
    case Greater: return ">";
    case Equal: return "==";
    case NotEqual: return "!=";
    case BitwiseAnd: return "&";
    case BitwiseXor: return "^";
    case BitwiseOr: return "|";
    case LogicalAnd: return "&&";
    case LogicalOr: return "||";
    default: return nullptr;
    }
}

// The MDL token of a unary operator; null for every other code.
constexpr const char* unaryOperatorToken(int semantic)
{
    switch (semantic) {
    case BitwiseNot: return "~";
    case LogicalNot: return "!";
    case Plus: return "+";
    case Minus: return "-";
    default: return nullptr;
    }
}

static_assert(Cast > Minus && Cast < Multiply && ArrayIndex > Cast && ArrayIndex < Multiply && Ternary > LogicalOr,
              "no code the interface fixes lies among the binary operators");
} // namespace mdlrt::Semantic

#include "platform/mdl_runtime/lang/Ast.h"

namespace mdlrt::lang::ast {

std::string QualifiedName::text() const
{
    std::string out = absolute ? "::" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += "::";
        out += parts[i];
    }
    return out;
}

const char* opSpelling(Op op)
{
    switch (op) {
    case Op::Neg: return "-";
    case Op::Pos: return "+";
    case Op::BitNot: return "~";
    case Op::LogicalNot: return "!";
    case Op::PreInc:
    case Op::PostInc: return "++";
    case Op::PreDec:
    case Op::PostDec: return "--";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Mod: return "%";
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Shl: return "<<";
    case Op::Shr: return ">>";
    case Op::Ushr: return ">>>";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
    case Op::Eq: return "==";
    case Op::Ne: return "!=";
    case Op::BitAnd: return "&";
    case Op::BitXor: return "^";
    case Op::BitOr: return "|";
    case Op::LogicalAnd: return "&&";
    case Op::LogicalOr: return "||";
    case Op::Comma: return ",";
    case Op::Assign: return "=";
    case Op::MulAssign: return "*=";
    case Op::DivAssign: return "/=";
    case Op::ModAssign: return "%=";
    case Op::AddAssign: return "+=";
    case Op::SubAssign: return "-=";
    case Op::ShlAssign: return "<<=";
    case Op::ShrAssign: return ">>=";
    case Op::UshrAssign: return ">>>=";
    case Op::AndAssign: return "&=";
    case Op::XorAssign: return "^=";
    case Op::OrAssign: return "|=";
    }
    return "?";
}

bool isAssignment(Op op)
{
    return op >= Op::Assign;
}

} // namespace mdlrt::lang::ast

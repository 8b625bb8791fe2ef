/*
 * Answers small questions about syntax tree nodes: how tall an expression's operands are, how a
 * qualified name or an operator is written, and whether an operator assigns. The height code reads
 * the heights already stored on direct children, so those must be set before the parent's is
 * worked out. Nothing here changes the tree or keeps state between calls.
 */
#include "platform/mdl_runtime/lang/Ast.h"

#include <algorithm>

namespace mdlrt::lang::ast {

namespace {

// A null pointer counts as 0, so optional children such as the size of T[] need no check by the
// caller.
std::uint32_t heightOf(const ExprPtr& e)
{
    return e ? e->height : 0;
}

std::uint32_t heightOf(const std::vector<Argument>& args)
{
    std::uint32_t h = 0;
    for (const Argument& a : args)
        h = std::max(h, heightOf(a.value));
    return h;
}

} // namespace

// The result leaves out `e` itself: for a + b * c the operands have heights 1 and 2, so this
// returns 2 and the sum's own height is 3. The casts rely on `kind` matching the node's real type.
std::uint32_t operandHeight(const Expr& e)
{
    switch (e.kind) {
    case ExprKind::Literal:
    case ExprKind::Name:
        return 0;
    case ExprKind::Unary:
        return heightOf(static_cast<const UnaryExpr&>(e).operand);
    case ExprKind::Binary: {
        const auto& b = static_cast<const BinaryExpr&>(e);
        return std::max(heightOf(b.lhs), heightOf(b.rhs));
    }
    case ExprKind::Conditional: {
        const auto& c = static_cast<const ConditionalExpr&>(e);
        return std::max({heightOf(c.cond), heightOf(c.thenExpr), heightOf(c.elseExpr)});
    }
    case ExprKind::Call: {
        const auto& c = static_cast<const CallExpr&>(e);
        return std::max(heightOf(c.callee), heightOf(c.args));
    }
    case ExprKind::Member:
        return heightOf(static_cast<const MemberExpr&>(e).object);
    case ExprKind::Index: {
        const auto& i = static_cast<const IndexExpr&>(e);
        return std::max(heightOf(i.object), heightOf(i.index));
    }
    case ExprKind::Cast: {
        const auto& c = static_cast<const CastExpr&>(e);
        return std::max(heightOf(c.target.arraySize), heightOf(c.operand));
    }
    // Initializers count as well as the body, in both the "= expr" and the "name(args)" form; a
    // declaration that is not a VarDecl adds nothing.
    case ExprKind::Let: {
        const auto& l = static_cast<const LetExpr&>(e);
        std::uint32_t h = heightOf(l.body);
        for (const DeclPtr& d : l.decls)
            if (const auto* v = dynamic_cast<const VarDecl*>(d.get()))
                for (const Declarator& var : v->vars)
                    h = std::max({h, heightOf(var.init), heightOf(var.ctorArgs)});
        return h;
    }
    case ExprKind::ArrayCtor: {
        const auto& a = static_cast<const ArrayCtorExpr&>(e);
        return std::max(heightOf(a.size), heightOf(a.args));
    }
    }
    return 0;
}

// Parts a and b give "a::b", or "::a::b" when absolute; no parts give "" or "::".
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

// The spelling alone does not identify the operator: Neg and Sub share "-", and prefix and postfix
// forms look alike. The strings are literals, so callers must not free them.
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

// Depends on the order of Op: Assign must stay first among the assignments, with no other operator
// after it. PreInc and the other increments and decrements give false.
bool isAssignment(Op op)
{
    return op >= Op::Assign;
}

} // namespace mdlrt::lang::ast

#include "platform/mdl_runtime/lang/checker/Checker.h"

// Uniform and varying values: where they come from, how calls and bodies pass them on, and
// where MDL requires a uniform one.
namespace mdlrt::lang {

// The first pass notes what each store reads and settles what it learnt over those reads; the
// second finds nothing to raise and keeps its statements and messages. Nothing falls back, so
// reads a pass could not note (none are known) only cost passes.
void Checker::checkSettledStatements(const std::vector<ast::StmtPtr>& body, Context& ctx, std::vector<Statement>& out)
{
    const Context start = ctx;
    const std::size_t messages = m_diags.all().size();
    const int errors = m_errors;
    for (;;) {
        ctx = start;
        out.clear();
        ctx.out = &out;
        ctx.flow->startPass();
        m_varyingCallee = nullptr;
        for (const ast::StmtPtr& s : body)
            checkStmt(*s, ctx);
        ctx.out = nullptr;
        if (!ctx.flow->changed())
            return;
        ctx.flow->settle();
        // A pass that learnt something read some variables as less varying than they are:
        // its messages go, the next pass reads them as they are.
        m_diags.truncate(messages);
        m_errors = errors;
    }
}

void Checker::checkUniformResult(const SemanticDefinition& def, const ast::FunctionDecl& d, Uniformity returned)
{
    // A uniform function's auto-typed result follows its arguments; only what varies
    // whatever the arguments is refused.
    const bool refused = def.uniformResult ? !isUniform(returned) : def.uniformFunction && returned == Uniformity::Varying;
    if (refused)
        requireUniform(returned, d.returnType.pos, "uniform function '" + def.simpleName + "' returns a varying value",
                       "return value of uniform function '" + def.simpleName + "'");
    // It calls no varying function, whether or not the result uses it.
    else if (def.uniformFunction && m_varyingCallee)
        error(d.namePos, "uniform function '" + def.simpleName + "' calls the varying function '" + std::string(m_varyingCallee->mdlName()) + "'");
}

void Checker::requireUniform(Uniformity u, SourcePos pos, const std::string& whenVarying, const std::string& whenAutoTyped)
{
    if (u == Uniformity::Varying)
        error(pos, whenVarying);
    else if (u == Uniformity::AutoTyped)
        error(pos, whenAutoTyped + " depends on auto-typed parameters");
}

Uniformity Checker::parameterUniformity(const ParameterInfo& p)
{
    return p.uniform ? Uniformity::Uniform : p.varying ? Uniformity::Varying : Uniformity::AutoTyped;
}

// A uniform variable reads as uniform: stores of anything else are refused where they are.
Uniformity Checker::localUniformity(const Local& local, Context& ctx)
{
    if (local.uniform)
        return Uniformity::Uniform;
    return local.slot >= 0 && ctx.flow ? ctx.flow->read(local.slot) : local.uniformity;
}

Uniformity Checker::storedUniformity(const Typed& target, const Typed& value, std::size_t reads, Context& ctx, bool counting)
{
    // The target's own uniformity carries the indices it is selected by; that of a variable
    // is in its slot already.
    const Uniformity stored = join(value.uniformity, target.uniformity);
    return target.slot >= 0 && ctx.flow ? ctx.flow->store(target.slot, stored, reads, counting && target.path.empty()) : stored;
}

// "v = 1", "v += 1", "v = v - 1", "v = 1 + v": every shading point still in a loop stores the same.
bool Checker::countingStore(const ast::BinaryExpr& assignment, const Typed& target, const Typed& value)
{
    const auto isConstant = [](const Typed& v) { return v.dag && v.dag->kind == ExpressionKind::Constant; };
    const auto isLiteral = [](const ast::ExprPtr& e) { return e->kind == ast::ExprKind::Literal; };
    const auto isTarget = [&](const ast::ExprPtr& e) {
        return e->kind == ast::ExprKind::Name && assignment.lhs->kind == ast::ExprKind::Name &&
               static_cast<const ast::NameExpr&>(*e).name.text() == static_cast<const ast::NameExpr&>(*assignment.lhs).name.text();
    };
    if (!target.path.empty())
        return false;
    if (assignment.op == ast::Op::Assign && isConstant(value))
        return true;
    if (assignment.op == ast::Op::AddAssign || assignment.op == ast::Op::SubAssign)
        return isLiteral(assignment.rhs);
    if (assignment.op != ast::Op::Assign || assignment.rhs->kind != ast::ExprKind::Binary)
        return false;
    const auto& sum = static_cast<const ast::BinaryExpr&>(*assignment.rhs);
    return (sum.op == ast::Op::Add && ((isTarget(sum.lhs) && isLiteral(sum.rhs)) || (isLiteral(sum.lhs) && isTarget(sum.rhs)))) ||
           (sum.op == ast::Op::Sub && isTarget(sum.lhs) && isLiteral(sum.rhs));
}

std::size_t Checker::readMark(const Context& ctx)
{
    return ctx.flow ? ctx.flow->mark() : 0;
}

void Checker::forgetReads(Context& ctx, std::size_t from, std::size_t to)
{
    if (ctx.flow)
        ctx.flow->forget(from, to);
}

Uniformity Checker::defaultUniformity(const ExpressionPtr& e, const std::vector<Uniformity>& arguments) const
{
    if (e->kind == ExpressionKind::Parameter) {
        const auto i = static_cast<std::size_t>(e->parameterIndex);
        return i < arguments.size() ? arguments[i] : Uniformity::AutoTyped;
    }
    if (e->kind != ExpressionKind::Call)
        return Uniformity::Uniform;
    const TreeFacts& facts = treeFacts(e);
    if (!facts.parameters || facts.varying)
        return facts.varying ? Uniformity::Varying : Uniformity::Uniform;
    Uniformity u = Uniformity::Uniform;
    for (const ExpressionPtr& a : e->args)
        if (a && u != Uniformity::Varying)
            u = join(u, defaultUniformity(a, arguments));
    return u;
}

// MDL's rule for a call's result: a declared modifier decides; else the result varies with
// the arguments, and always when the callee is a varying function, its body calls something
// varying or it has a parameter declared varying.
// A call or a variant may come between a function's prototype and its definition: the body is
// checked then, so that what the call gives varies as the body does (12.2, 12.7). Its messages
// wait for the definition's place, where they would stand otherwise, and no later pass of the
// caller's statements drops them.
void Checker::checkBodyFirst(const SemanticDefinition& callee)
{
    if (callee.module != &m_module || m_module.builtin || callee.kind != DefinitionKind::Function || !callee.decl ||
        callee.decl->bodyKind == ast::BodyKind::None || !m_bodiesChecked.insert(&callee).second)
        return;
    auto& def = const_cast<SemanticDefinition&>(callee); // one of this module's definitions
    const SourcePos at = m_at;
    const SemanticDefinition* checking = m_checking;
    const SemanticDefinition* varyingCallee = m_varyingCallee;
    const std::size_t messages = m_diags.all().size();
    m_at = def.decl->namePos;
    m_checking = &def;
    checkFunctionDetails(def);
    auto& early = m_earlyMessages[&def];
    early.assign(m_diags.all().begin() + static_cast<std::ptrdiff_t>(messages), m_diags.all().end());
    m_diags.truncate(messages);
    m_at = at;
    m_checking = checking;
    m_varyingCallee = varyingCallee;
}

Uniformity Checker::callUniformity(const SemanticDefinition& def, const std::vector<Uniformity>& arguments, bool varyingParameter)
{
    if (def.uniformResult)
        return Uniformity::Uniform;
    if (def.varyingResult || def.varyingFunction || varyingParameter || def.bodyVarying)
        return Uniformity::Varying;
    Uniformity u = Uniformity::Uniform;
    for (Uniformity a : arguments)
        u = join(u, a);
    return u;
}

} // namespace mdlrt::lang

// Statements of function bodies: their checks in nesting order, switches and loops, and the
// statements the evaluator runs, kept as they are checked.
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include <algorithm>

namespace mdlrt::lang {

using namespace ast;

// Records a store in the current statement list. A target without a slot or a value without an
// expression reports no error here; it only clears ctx.lowerable, and checking goes on.
void Checker::lowerAssignment(const Typed& target, const Typed& value, Context& ctx)
{
    if (!ctx.out)
        return;
    if (target.slot < 0 || !value.dag) {
        ctx.lowerable = false;
        return;
    }
    // One index without an expression makes the whole path unusable, since the element to store to
    // is then unknown.
    for (const ExpressionPtr& index : target.path)
        if (!index) {
            ctx.lowerable = false;
            return;
        }
    Statement s;
    s.kind = Statement::Kind::Assign;
    s.slot = static_cast<std::size_t>(target.slot);
    s.path = target.path;
    s.value = value.dag;
    ctx.out->push_back(std::move(s));
}

void Checker::emitStatement(Context& ctx, Statement statement)
{
    if (ctx.out)
        ctx.out->push_back(std::move(statement));
}

// Runs check with ctx.out pointing at list, then puts the former list back. Nested calls thus
// build the tree of statements: what a block's children emit lands in the block, and the block
// itself in its parent.
template <class Check>
void Checker::checkInto(Context& ctx, std::vector<Statement>& list, const Check& check)
{
    std::vector<Statement>* const out = ctx.out;
    // A null ctx.out stays null, so nothing inside a body that is not being recorded is collected
    // either.
    ctx.out = out ? &list : nullptr;
    check();
    ctx.out = out;
}

// Also serves return values: a missing expression matters only while statements are recorded, and
// then it makes the body not lowerable.
ExpressionPtr Checker::conditionValue(Context& ctx, const Typed& t)
{
    if (ctx.out && !t.dag)
        ctx.lowerable = false;
    return t.dag;
}

// Checks one statement and, through checkInto, those nested in it. A statement with parts is
// filled in a local first and emitted last, so it reaches the parent list complete and in source
// order.
void Checker::checkStmt(const Stmt& s, Context& ctx)
{
    switch (s.kind) {
    case StmtKind::Compound: {
        Statement block;
        ctx.scopes.emplace_back();
        checkInto(ctx, block.body, [&] {
            for (const StmtPtr& c : static_cast<const CompoundStmt&>(s).body)
                checkStmt(*c, ctx);
        });
        ctx.scopes.pop_back();
        emitStatement(ctx, std::move(block));
        break;
    }
    case StmtKind::Decl: {
        const Decl& d = *static_cast<const DeclStmt&>(s).decl;
        if (d.kind == DeclKind::Typedef)
            declareLocalTypedef(static_cast<const TypedefDecl&>(d), ctx);
        else if (d.kind == DeclKind::Struct || d.kind == DeclKind::Enum)
            declareLocalType(d, ctx);
        else
            declareLocals(static_cast<const VarDecl&>(d), ctx);
        break;
    }
    // Nothing is emitted here: stores made by the expression have to reach ctx.out while checkExpr
    // runs, as for the step in checkLoop.
    case StmtKind::Expression:
        checkExpr(*static_cast<const ExprStmt&>(s).expr, ctx);
        break;
    case StmtKind::If: {
        const auto& i = static_cast<const IfStmt&>(s);
        Statement branch;
        branch.kind = Statement::Kind::If;
        // Taken before the condition is checked, so that the mark lies ahead of the condition's
        // own reads.
        const std::size_t reads = readMark(ctx);
        const Typed cond = convert(checkExpr(*i.cond, ctx), m_types.boolType(), i.cond->pos);
        branch.value = conditionValue(ctx, cond);
        if (ctx.flow)
            ctx.flow->enterCondition(cond.uniformity, reads);
        // Lives to the end of the case, so both branches are checked under the condition.
        const UniformFlow::Scope governed(ctx.flow, &UniformFlow::leaveCondition);
        // Each branch has its own scope even without braces, so a lone declaration does not
        // outlive it or reach the else branch.
        ctx.scopes.emplace_back();
        checkInto(ctx, branch.body, [&] { checkStmt(*i.thenStmt, ctx); });
        ctx.scopes.pop_back();
        if (i.elseStmt) {
            ctx.scopes.emplace_back();
            checkInto(ctx, branch.otherwise, [&] { checkStmt(*i.elseStmt, ctx); });
            ctx.scopes.pop_back();
        }
        emitStatement(ctx, std::move(branch));
        break;
    }
    case StmtKind::Switch:
        checkSwitch(static_cast<const SwitchStmt&>(s), ctx);
        break;
    case StmtKind::While:
    case StmtKind::DoWhile:
    case StmtKind::For:
        checkLoop(static_cast<const LoopStmt&>(s), ctx);
        break;
    case StmtKind::Break:
        if (ctx.loops == 0 && ctx.switches == 0)
            error(s.pos, "'break' outside a loop or switch");
        if (ctx.flow)
            ctx.flow->breakOut();
        {
            Statement jump;
            jump.kind = Statement::Kind::Break;
            emitStatement(ctx, std::move(jump));
        }
        break;
    case StmtKind::Continue:
        // A switch alone does not accept 'continue', but one inside a loop does, because ctx.loops
        // still counts that loop.
        if (ctx.loops == 0)
            error(s.pos, "'continue' outside a loop");
        if (ctx.flow)
            ctx.flow->continueLoop();
        {
            Statement jump;
            jump.kind = Statement::Kind::Continue;
            emitStatement(ctx, std::move(jump));
        }
        break;
    case StmtKind::Return: {
        const auto& r = static_cast<const ReturnStmt&>(s);
        if (!r.value) {
            error(s.pos, "a function must return a value");
            break;
        }
        Typed v = checkExpr(*r.value, ctx);
        // Must come before the deduction and the conversion below; on false the return is neither
        // converted nor emitted.
        if (!sameDeducedType(v, r.value->pos, ctx))
            break;
        if (v && !ctx.returnType && ctx.deducedReturn) {
            ctx.returnType = v.type; // the first return of an 'auto' function gives its type
            // Replaces the int that declareResult put in for 'auto'. Later returns find
            // ctx.returnType set and are converted to it.
            ctx.deducedReturn->returnType = v.type;
        }
        if (v)
            v = convert(v, ctx.returnType, r.value->pos);
        // Tested again because the conversion may have failed.
        if (v && ctx.flow)
            ctx.flow->returnValue(v.uniformity);
        Statement ret;
        ret.kind = Statement::Kind::Return;
        ret.value = conditionValue(ctx, v);
        emitStatement(ctx, std::move(ret));
        break;
    }
    case StmtKind::Empty:
        break;
    }
}

// Lays the statements of the cases end to end in one body and keeps for each label the index where
// its case starts, so falling through is just running on. If case 1 adds two statements, case 2
// one, and default follows, the cases are (1, 0) and (2, 2) and defaultCase is 3.
void Checker::checkSwitch(const SwitchStmt& sw, Context& ctx)
{
    const std::size_t reads = readMark(ctx);
    Typed cond = checkExpr(*sw.cond, ctx);
    // A bool converts implicitly to int, as conforming compilers read the condition.
    if (cond && cond.type->skipAlias()->kind == TypeKind::Bool)
        cond = convert(cond, m_types.intType(), sw.cond->pos);
    if (cond && cond.type->skipAlias()->kind != TypeKind::Int && cond.type->skipAlias()->kind != TypeKind::Enum)
        error(sw.cond->pos, "switch condition must be an integer or enum");
    Statement choice;
    choice.kind = Statement::Kind::Switch;
    choice.value = conditionValue(ctx, cond);
    // Holds label values after bools became int, so 'case 1' after 'case true' finds 1 taken. At
    // the end it also tells whether an enum switch names each enumerator: codes 0, 1 and 2 need
    // all three here.
    std::set<std::int64_t> labels;
    bool hasDefault = false;
    if (ctx.flow)
        ctx.flow->enterSwitch(cond.uniformity, reads);
    const UniformFlow::Scope governed(ctx.flow, &UniformFlow::leaveSwitch);
    ++ctx.switches;
    // One scope spans the cases, so a name declared in one is visible in those after it.
    ctx.scopes.emplace_back();
    for (const SwitchCase& c : sw.cases) {
        // A refused label skips its whole case: the body is not checked and adds no statements.
        if (c.label && refuseNotConstant(*c.label, "a case label"))
            continue;
        if (c.label) {
            Typed l = checkExpr(*c.label, ctx);
            if (l && l.type->skipAlias()->kind == TypeKind::Bool)
                l = convert(l, m_types.intType(), c.label->pos); // case true: is case 1:
            // A label is an integral constant: an int, or an enumerator in a switch on its enum.
            const TypeKind labelKind = l ? l.type->skipAlias()->kind : TypeKind::Int;
            // A label that failed to check counts as Int and then fails each test that needs l, so
            // it gets no second error. The constant test has to precede the insertion, which reads
            // the constant's value.
            if (labelKind != TypeKind::Int && labelKind != TypeKind::Enum)
                error(c.label->pos, "case label of type '" + typeSignatureName(l.type) + "' is not an integral constant");
            else if (l && cond && (labelKind == TypeKind::Enum) != (cond.type->skipAlias()->kind == TypeKind::Enum))
                error(c.label->pos, "case label of type '" + typeSignatureName(l.type) + "' in a switch on '" +
                                        typeSignatureName(cond.type) + "'");
            else if (l && (!l.dag || l.dag->kind != ExpressionKind::Constant))
                error(c.label->pos, "case label must be a constant");
            else if (l && !labels.insert(l.dag->value.integer).second)
                error(c.label->pos, "duplicate case label");
            else if (l)
                choice.cases.emplace_back(static_cast<std::int32_t>(l.dag->value.integer), choice.body.size());
        } else if (hasDefault) {
            // The first default keeps its position; the body of this one is still checked and
            // appended.
            error(c.pos, "more than one default label");
        } else {
            hasDefault = true;
            choice.defaultCase = choice.body.size();
        }
        // Appending comes after the label is recorded, since choice.body.size() must still be the
        // start of this case.
        checkInto(ctx, choice.body, [&] {
            for (const StmtPtr& b : c.body)
                checkStmt(*b, ctx);
        });
    }
    ctx.scopes.pop_back();
    --ctx.switches;
    // Cases naming every enumerator leave no value unhandled, as a default would.
    if (const SemanticType* ct = cond ? cond.type->skipAlias() : nullptr; !hasDefault && ct && ct->kind == TypeKind::Enum &&
        std::all_of(ct->enumValues.begin(), ct->enumValues.end(),
                    [&](const EnumerationValue& v) { return labels.count(v.code) > 0; }))
        m_coveringSwitches.insert(&sw);
    emitStatement(ctx, std::move(choice));
}

// Brings the three loop forms to one shape: a block holding the init statements and then a Loop.
// For 'for (int i = 0; i < 3; ++i)' the loop's value is the test, its otherwise list the step and
// its body the loop body.
void Checker::checkLoop(const LoopStmt& l, Context& ctx)
{
    Statement block;
    Statement loop;
    loop.kind = Statement::Kind::Loop;
    loop.testFirst = l.kind != StmtKind::DoWhile;
    // Opened before the init, so its variable is visible to the condition, step and body and ends
    // with the loop.
    ctx.scopes.emplace_back();
    // The init runs once, so it is checked before the flow enters the loop; the condition, step
    // and body come after.
    if (l.init)
        checkInto(ctx, block.body, [&] { checkStmt(*l.init, ctx); });
    if (ctx.flow)
        ctx.flow->enterLoop(&l);
    const UniformFlow::Scope governed(ctx.flow, &UniformFlow::leaveLoop);
    // Without a condition, as in 'for (;;)', loop.value is left unset.
    if (l.cond) {
        const std::size_t reads = readMark(ctx);
        const Typed cond = convert(checkExpr(*l.cond, ctx), m_types.boolType(), l.cond->pos);
        if (ctx.flow)
            ctx.flow->loopCondition(cond.uniformity, reads);
        loop.value = conditionValue(ctx, cond);
    }
    if (l.step)
        checkInto(ctx, loop.otherwise, [&] { checkExpr(*l.step, ctx); });
    // Raised for the body alone. A count rather than a flag lets 'break' and 'continue' stay valid
    // in an outer loop after an inner one ends.
    ++ctx.loops;
    checkInto(ctx, loop.body, [&] { checkStmt(*l.body, ctx); });
    --ctx.loops;
    ctx.scopes.pop_back();
    // Added only now, so that it follows the init statements already in the block.
    block.body.push_back(std::move(loop));
    emitStatement(ctx, std::move(block));
}

} // namespace mdlrt::lang

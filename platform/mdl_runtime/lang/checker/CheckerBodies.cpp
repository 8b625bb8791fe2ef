// Bodies, in declaration order: constants, parameters and their defaults, function bodies
// (which must not end without a return), material bodies and variants.
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include <algorithm>

namespace mdlrt::lang {

using namespace ast;

namespace {

// Whether control can reach the end of the statement (a function must not end that way).
// `covering` holds the switches whose cases name every enumerator of their enum.
bool canComplete(const Stmt& s, const std::set<const Stmt*>& covering);

bool canCompleteList(const std::vector<StmtPtr>& list, const std::set<const Stmt*>& covering)
{
    for (const StmtPtr& s : list)
        if (!canComplete(*s, covering))
            return false;
    return true;
}

// A loop condition that is the literal `true` (absent in `for (;;)`).
bool alwaysTrue(const Expr* cond)
{
    return !cond || (cond->kind == ExprKind::Literal && static_cast<const LiteralExpr&>(*cond).literal == LiteralKind::Bool &&
                     static_cast<const LiteralExpr&>(*cond).boolValue);
}

// Whether a `break` (or a `continue`) inside `s` leaves the enclosing loop or switch (the
// enclosing loop), not a nested one. With `reachedOnly`, a jump after a return in its block
// does not count.
bool jumpsOut(const Stmt& s, StmtKind jump, bool reachedOnly = false)
{
    switch (s.kind) {
    case StmtKind::Break:
    case StmtKind::Continue: return s.kind == jump;
    case StmtKind::Compound: {
        for (const StmtPtr& c : static_cast<const CompoundStmt&>(s).body) {
            if (jumpsOut(*c, jump, reachedOnly))
                return true;
            if (reachedOnly && c->kind == StmtKind::Return)
                return false;
        }
        return false;
    }
    case StmtKind::If: {
        const auto& i = static_cast<const IfStmt&>(s);
        return jumpsOut(*i.thenStmt, jump, reachedOnly) || (i.elseStmt && jumpsOut(*i.elseStmt, jump, reachedOnly));
    }
    case StmtKind::Switch: {
        // A switch owns the breaks inside it, not the continues.
        if (jump == StmtKind::Break)
            return false;
        for (const SwitchCase& c : static_cast<const SwitchStmt&>(s).cases)
            for (const StmtPtr& b : c.body)
                if (jumpsOut(*b, jump))
                    return true;
        return false;
    }
    default: return false; // loops own the jumps inside them
    }
}

bool breaksOut(const Stmt& s)
{
    return jumpsOut(s, StmtKind::Break);
}

bool canComplete(const Stmt& s, const std::set<const Stmt*>& covering)
{
    switch (s.kind) {
    case StmtKind::Return: return false;
    case StmtKind::Compound: return canCompleteList(static_cast<const CompoundStmt&>(s).body, covering);
    case StmtKind::If: {
        const auto& i = static_cast<const IfStmt&>(s);
        return !i.elseStmt || canComplete(*i.thenStmt, covering) || canComplete(*i.elseStmt, covering);
    }
    case StmtKind::While:
    case StmtKind::For:
    case StmtKind::DoWhile: {
        const auto& l = static_cast<const LoopStmt&>(s);
        // The body of a do-while runs once, in order, so a jump after its return is never
        // reached (the conforming compiler reads the bodies of other loops by their jumps alone).
        const bool once = s.kind == StmtKind::DoWhile;
        if (jumpsOut(*l.body, StmtKind::Break, once))
            return true;
        if (alwaysTrue(l.cond.get()))
            return false;
        // The loop ends only where the body of a do-while can reach the condition.
        return !once || canComplete(*l.body, covering) || jumpsOut(*l.body, StmtKind::Continue, once);
    }
    case StmtKind::Switch: {
        const auto& sw = static_cast<const SwitchStmt&>(s);
        bool hasDefault = covering.count(&s) > 0;
        for (const SwitchCase& c : sw.cases) {
            hasDefault = hasDefault || !c.label;
            for (const StmtPtr& b : c.body)
                if (breaksOut(*b))
                    return true;
        }
        return !hasDefault || sw.cases.empty() || canCompleteList(sw.cases.back().body, covering);
    }
    default: return true;
    }
}

} // namespace

namespace {

// What the check read of a function's declaration once its definitions are made: they hold
// their own checked parameters, annotations and body, and later declarations read only its
// kind of body. A generated module of many materials otherwise held every material's tree
// until the end of the check beside its definition.
void releaseCheckedTree(FunctionDecl& d)
{
    d.params = std::vector<FormalParameter>();
    d.annotations = AnnotationBlock();
    d.returnAnnotations = AnnotationBlock();
    d.body.reset();
    d.bodyExpr.reset();
}

} // namespace

void Checker::checkBodies()
{
    std::map<const Decl*, std::vector<SemanticDefinition*>> defsByDecl;
    for (const auto& [decl, def] : m_pending)
        defsByDecl[decl].push_back(def);
    for (const DeclPtr& dp : m_module.ast->decls) {
        m_at = dp->kind == DeclKind::Function ? static_cast<const FunctionDecl&>(*dp).namePos : dp->pos;
        switch (dp->kind) {
        case DeclKind::ModuleAnnotation: {
            if (versionBefore(103)) {
                error(dp->pos, "module annotations need MDL 1.3 or later");
                break;
            }
            Context ctx;
            auto annos = checkAnnotations(static_cast<const ModuleAnnotationDecl&>(*dp).annotations, ctx);
            m_module.annotations.insert(m_module.annotations.end(), annos.begin(), annos.end());
            break;
        }
        case DeclKind::Annotation:
            for (SemanticDefinition* def : defsByDecl[dp.get()])
                checkAnnotationDetails(*def, static_cast<const AnnotationDecl&>(*dp));
            break;
        case DeclKind::Struct: checkLaterFieldDefaults(static_cast<const StructDecl&>(*dp)); break;
        case DeclKind::Function:
            for (SemanticDefinition* def : defsByDecl[dp.get()]) {
                const auto& d = static_cast<const FunctionDecl&>(*dp);
                if (d.bodyKind == BodyKind::None) {
                    checkParameters(*def, d.params);
                    continue;
                }
                if (m_bodiesChecked.insert(def).second) {
                    m_checking = def;
                    checkFunctionDetails(*def);
                    m_checking = nullptr;
                } else if (const auto early = m_earlyMessages.find(def); early != m_earlyMessages.end()) {
                    for (const Diagnostic& message : early->second)
                        m_diags.add(message);
                }
                if (m_onChecked)
                    m_onChecked(*def);
            }
            // The embedded modules keep their declarations as written.
            if (!m_module.builtin)
                releaseCheckedTree(static_cast<FunctionDecl&>(*dp));
            break;
        default:
            break;
        }
    }
}

void Checker::checkConstant(const VarDecl& d)
{
    if (!constantTypeUnqualified(d))
        return;
    // A 'const auto' takes the type of each initializer.
    const bool autoType = isAutoType(d.type);
    if (autoType && versionBefore(107)) {
        error(d.type.pos, "the 'auto' type needs MDL 1.7 or later");
        return;
    }
    const SemanticType* t = autoType ? nullptr : resolveType(d.type, nullptr, true);
    if ((!t && !autoType) || (t && !constantTypeAllowed(t, d.type.pos)))
        return;
    for (const Declarator& v : d.vars) {
        Context ctx;
        m_at = v.pos; // an initializer may name the constants declared before it
        if (!declareGlobalName(v.name, v.pos))
            continue;
        if (!v.init && !v.hasCtorArgs) {
            error(v.pos, "constant '" + v.name + "' needs an initializer");
            continue;
        }
        if (v.init && refuseNotConstant(*v.init, "the constant expression of '" + v.name + "'"))
            continue;
        if (const Expr* call = versionBefore(103) && !m_module.builtin && v.init ? findFunctionCall(*v.init) : nullptr) {
            error(call->pos, "the constant expression of '" + v.name + "' calls a function, which needs MDL 1.3 or later");
            continue;
        }
        // Constants are checked before the functions are declared, which no constant may call (6.6).
        const auto moduleFunction = [this](const Expr& x) {
            const auto* call = x.kind == ExprKind::Call ? static_cast<const CallExpr*>(&x) : nullptr;
            if (!call || call->callee->kind != ExprKind::Name || lookup(static_cast<const NameExpr&>(*call->callee).name))
                return false;
            const QualifiedName& name = static_cast<const NameExpr&>(*call->callee).name;
            return !name.absolute && name.parts.size() == 1 &&
                   std::any_of(m_module.ast->decls.begin(), m_module.ast->decls.end(), [&](const DeclPtr& dp) {
                       return dp->kind == DeclKind::Function && static_cast<const FunctionDecl&>(*dp).name == name.parts[0];
                   });
        };
        if (const Expr* call = v.init ? findExpr(*v.init, moduleFunction) : nullptr) {
            error(call->pos, "the constant expression of '" + v.name + "' calls '" +
                                 static_cast<const NameExpr&>(*static_cast<const CallExpr&>(*call).callee).name.text() +
                                 "', a function of this module: constant expressions call standard math functions only");
            continue;
        }
        if (autoType && !v.init) {
            error(v.pos, "'auto' constant '" + v.name + "' needs an initializer");
            continue;
        }
        const Typed value = autoType ? checkExpr(*v.init, ctx) : initialValue(v, t, ctx);
        if (!value || (autoType && !constantTypeAllowed(value.type, v.pos)))
            continue;
        if (!value.dag || value.dag->kind != ExpressionKind::Constant) {
            error(v.init ? v.init->pos : v.pos, "initializer of constant '" + v.name + "' is not constant");
            continue;
        }
        // Importers of the constant need its type.
        if (d.exported && !exportedType(value.type))
            error(v.pos, "exported constant '" + v.name + "' has the type '" + typeSignatureName(value.type) + "' that is not exported");
        Symbol sym;
        sym.kind = Symbol::Kind::Constant;
        sym.type = value.type;
        sym.value = value.dag->value;
        // A standard constant named "NAME$x.y" exists up to MDL x.y.
        const std::size_t dollar = v.name.find('$');
        const std::string name = v.name.substr(0, dollar);
        if (dollar != std::string::npos)
            sym.until = versionNumber(v.name.substr(dollar + 1));
        define(name, sym, d.exported, v.pos);
        m_module.constants.emplace_back(name, value.dag->value);
        if (d.exported)
            m_module.exportedConstants.push_back(name);
    }
}

void Checker::checkParameters(SemanticDefinition& def, const std::vector<ast::FormalParameter>& params)
{
    Context ctx;
    ctx.params = &def.params;
    ctx.parameterDefaults = def.kind != DefinitionKind::Annotation;
    for (std::size_t i = 0; i < params.size() && i < def.params.size(); ++i) {
        ParameterInfo& info = def.params[i];
        ctx.visibleParams = i; // defaults may use the parameters before them
        if (params[i].defaultValue && def.kind == DefinitionKind::Annotation &&
            refuseNotConstant(*params[i].defaultValue, "the default of annotation parameter '" + info.name + "'"))
            continue;
        if (params[i].defaultValue && !m_module.builtin && refuseNamingItself(info.name, *params[i].defaultValue))
            continue;
        if (params[i].defaultValue) {
            Typed v = initialize(checkExpr(*params[i].defaultValue, ctx), info.type, params[i].defaultValue->pos);
            if (v && !v.dag)
                error(params[i].defaultValue->pos, "invalid default for parameter '" + info.name + "'");
            // A default over parameters without a modifier is judged at each call that takes it.
            else if (v && info.uniform && v.uniformity == Uniformity::Varying)
                requireUniform(v.uniformity, params[i].defaultValue->pos, "varying default for uniform parameter '" + info.name + "'",
                               "default of uniform parameter '" + info.name + "'");
            else if (v && def.kind == DefinitionKind::Annotation && v.dag->kind != ExpressionKind::Constant)
                error(params[i].defaultValue->pos, "default of annotation parameter '" + info.name + "' is not constant");
            else if (v)
                info.defaultValue = v.dag;
            if (v && v.dag && def.exported)
                refuseUnexportedDefault(*params[i].defaultValue, v.dag,
                                        [&] { return "parameter '" + info.name + "' of exported '" + def.simpleName + "'"; });
        }
        ctx.visibleParams = def.params.size();
        // A definition without them keeps what its prototype gave.
        if (!params[i].annotations.empty() || info.annotations.empty())
            info.annotations = checkAnnotations(params[i].annotations, ctx, info.type);
    }
}

void Checker::checkAnnotationDetails(SemanticDefinition& def, const AnnotationDecl& d)
{
    checkParameters(def, d.params);
    Context ctx;
    def.annotations = checkAnnotations(d.annotations, ctx);
}

void Checker::checkFunctionDetails(SemanticDefinition& def)
{
    const FunctionDecl& d = *def.decl;
    if (d.variant) {
        checkVariant(def, d);
        return;
    }
    checkParameters(def, d.params);
    Context ctx;
    ctx.params = &def.params;
    ctx.visibleParams = def.params.size();
    def.annotations = checkAnnotations(d.annotations, ctx);
    if (AnnotationList returnAnnotations = checkAnnotations(d.returnAnnotations, ctx); !returnAnnotations.empty())
        def.ownExtras().returnAnnotations = std::move(returnAnnotations);
    if (def.kind == DefinitionKind::Material) {
        checkMaterialBody(def, d);
        return;
    }
    ctx.parametersMayVary = true;
    const bool autoReturn = isAutoType(d.returnType);
    ctx.returnType = autoReturn ? nullptr : def.returnType;
    ctx.deducedReturn = autoReturn ? &def : nullptr;
    declareSizeLocals(def, ctx);
    // An auto-typed result is varying when the body calls a varying function, whether or not
    // that call reaches the result.
    m_varyingCallee = nullptr;
    UniformFlow flow;
    ctx.flow = &flow;
    if (d.bodyKind == BodyKind::Compound) {
        const int errorsBefore = m_diags.errorCount();
        std::vector<Statement> statements;
        checkSettledStatements(d.body->body, ctx, statements);
        if (!m_module.builtin && canCompleteList(d.body->body, m_coveringSwitches))
            error(d.namePos, "function '" + def.simpleName + "' can end without returning a value");
        if (ctx.lowerable && m_diags.errorCount() == errorsBefore) {
            def.ownExtras().statements = std::move(statements);
            def.variableCount = static_cast<std::uint32_t>(ctx.variables);
        }
        // "{ return e; }" is kept as the expression body e (for printing and evaluation).
        const auto* only = d.body->body.size() == 1 && d.body->body[0]->kind == StmtKind::Return
                               ? static_cast<const ReturnStmt*>(d.body->body[0].get())
                               : nullptr;
        if (only && only->value && m_diags.errorCount() == errorsBefore) {
            Typed v = checkExpr(*only->value, ctx);
            if (v)
                v = convert(v, def.returnType, only->value->pos);
            if (v)
                def.body = v.dag;
            // The statements go, and with them extras that hold nothing else.
            if (def.body && def.extras) {
                if (def.extras->returnAnnotations.empty())
                    def.extras.reset();
                else
                    def.extras->statements = {};
            }
        }
    } else if (d.bodyKind == BodyKind::Expression) {
        ctx.letExpressions = true;
        Typed v = checkExpr(*d.bodyExpr, ctx);
        if (v && autoReturn)
            def.returnType = v.type;
        if (v)
            v = convert(v, def.returnType, d.bodyExpr->pos);
        if (v)
            flow.returnValue(v.uniformity);
        if (v)
            def.body = v.dag; // kept for printing and evaluation
    }
    if (autoReturn && d.exported && !exportedType(def.returnType))
        error(d.returnType.pos, "exported '" + d.name + "' returns the type '" + typeSignatureName(def.returnType) + "' that is not exported");
    checkUniformResult(def, d, flow.returned());
    def.bodyVarying = m_varyingCallee && !def.uniformResult && !def.uniformFunction;
}

// The size names of the parameters' deferred arrays are readable in the body (of a function or
// a material: 12.5, 13.5) as the arrays' lengths, in a scope of their own.
void Checker::declareSizeLocals(const SemanticDefinition& def, Context& ctx)
{
    ctx.scopes.emplace_back();
    for (std::size_t i = 0; i < def.params.size(); ++i) {
        const SemanticType* pt = def.params[i].type->skipAlias();
        if (pt->kind != TypeKind::Array || !pt->deferred || pt->deferredSymbol.empty() ||
            ctx.scopes.back().count(pt->deferredSymbol))
            continue;
        auto ref = std::make_shared<Expression>();
        ref->kind = ExpressionKind::Parameter;
        ref->type = def.params[i].type;
        ref->parameterIndex = static_cast<int>(i);
        Local size;
        size.type = m_types.intType();
        size.constant = true;
        size.arraySize = Local::ArraySize::SizeName;
        size.dag = templateCall(m_handles.arrayLength, m_types.intType(), {ref}, Uniformity::Uniform).dag;
        ctx.scopes.back()[pt->deferredSymbol] = size;
    }
}

void Checker::checkMaterialBody(SemanticDefinition& def, const FunctionDecl& d)
{
    if (d.bodyKind != BodyKind::Expression) {
        if (d.bodyKind == BodyKind::Compound)
            error(d.pos, "the body of material '" + def.simpleName + "' must be an expression");
        return;
    }
    Context ctx;
    ctx.params = &def.params;
    ctx.visibleParams = def.params.size();
    ctx.letExpressions = true;
    declareSizeLocals(def, ctx);
    Typed v = checkExpr(*d.bodyExpr, ctx);
    if (!v)
        return;
    if (!isMaterialType(v.type)) {
        error(d.bodyExpr->pos, "the body of material '" + def.simpleName + "' must be of type 'material', not '" +
                                   typeSignatureName(v.type) + "'");
        return;
    }
    def.body = v.dag;
}

// A variant is defined by a call of a material or function of the same kind, possibly inside
// a let-expression whose values its arguments share: it takes the callee's parameters, with
// the arguments as their defaults.
void Checker::checkVariant(SemanticDefinition& def, const FunctionDecl& d)
{
    Context ctx;
    ctx.letExpressions = true;
    ctx.scopes.emplace_back();
    const Expr* body = d.bodyExpr.get();
    if (body->kind == ExprKind::Let) {
        if (versionBefore(103)) {
            error(body->pos, "a variant defined by a let-expression needs MDL 1.3 or later");
            return;
        }
        const auto& let = static_cast<const LetExpr&>(*body);
        for (const DeclPtr& decl : let.decls)
            declareLocals(static_cast<const VarDecl&>(*decl), ctx);
        body = let.body.get();
    }
    const auto* call = body->kind == ExprKind::Call ? static_cast<const CallExpr*>(body) : nullptr;
    const Symbol* sym = call && call->callee->kind == ExprKind::Name
                            ? lookup(static_cast<const NameExpr&>(*call->callee).name)
                            : nullptr;
    std::vector<const SemanticDefinition*> candidates;
    if (sym)
        for (const SemanticDefinition* cand : sym->definitions)
            if (cand->kind == def.kind && cand != &def && declaredYet(*cand)) // as a call, what is declared before it
                candidates.push_back(cand);
    const bool material = def.kind == DefinitionKind::Material;
    if (candidates.empty()) {
        error(body->pos, material ? "a variant must be a call of a material" : "a function variant must be a call of a function");
        return;
    }
    std::vector<Arg> args;
    if (!checkArgs(call->args, ctx, args))
        return;
    std::vector<int> binding;
    const SemanticDefinition* base = resolveOverload(candidates, args, static_cast<const NameExpr&>(*call->callee).name.text(),
                                                     call->pos, binding, CallForm::Variant);
    if (!base)
        return;
    // An 'auto' variant returns what the function it varies returns, its modifier included.
    if (!material && isAutoType(d.returnType)) {
        def.returnType = base->returnType;
        def.uniformResult = base->uniformResult;
        def.varyingResult = base->varyingResult;
    }
    // The same return type, its modifier included.
    const auto modifier = [](const SemanticDefinition& f) { return f.uniformResult ? "uniform " : f.varyingResult ? "varying " : ""; };
    if (!material && (base->returnType->skipAlias() != def.returnType->skipAlias() || modifier(*base) != std::string(modifier(def)))) {
        error(d.returnType.pos, "function variant '" + def.simpleName + "' returns '" + modifier(def) + typeSignatureName(def.returnType) +
                                    "', but '" + base->simpleName + "' returns '" + modifier(*base) + typeSignatureName(base->returnType) + "'");
        return;
    }
    // Importers of the variant reach its parameters through the definition it varies.
    if (def.exported && base->module == &m_module && !base->exported)
        error(d.namePos, "exported variant '" + def.simpleName + "' varies '" + base->simpleName + "' that is not exported");
    def.params = base->params;
    def.variantOf = base;
    // Its body calls the function it varies (the function definition it stands for): a varying
    // function, or one whose body calls something varying, makes an auto-typed result varying.
    checkBodyFirst(*base);
    def.bodyVarying = !def.uniformResult && (base->varyingFunction || base->bodyVarying);
    m_used.insert(base);
    for (std::size_t i = 0; i < def.params.size(); ++i) {
        if (binding[i] < 0)
            continue;
        ParameterInfo& p = def.params[i];
        const Arg& a = args[static_cast<std::size_t>(binding[i])];
        const Typed v = convert(a.value, p.type, a.pos);
        if (v && p.uniform)
            requireUniform(v.uniformity, a.pos, "varying default for uniform parameter '" + p.name + "'",
                           "default of uniform parameter '" + p.name + "'");
        if (v && v.dag && def.exported)
            refuseUnexportedDefault(*call->args[static_cast<std::size_t>(binding[i])].value, v.dag,
                                    [&] { return "parameter '" + p.name + "' of exported '" + def.simpleName + "'"; });
        if (v && v.dag)
            p.defaultValue = v.dag;
    }
    // Parameters with a default follow those without, in a function variant's signature too.
    bool defaulted = false;
    for (std::size_t i = 0; i < def.params.size() && !material; ++i) {
        if (def.params[i].defaultValue)
            defaulted = true;
        else if (defaulted) {
            error(d.namePos, "parameter '" + def.params[i].name + "' of function variant '" + def.simpleName +
                                 "' has no default but follows one with a default");
            break;
        }
    }
    // A function variant's name carries the parameter types it takes over; it has no overloads.
    if (!material) {
        assignNames(def);
        if (const Symbol* own = lookupIn(m_module.locals, def.simpleName); own && own->definitions.size() > 1)
            error(d.namePos, "function variant '" + def.simpleName + "' cannot be overloaded");
    }
    ctx.letExpressions = false; // the annotations are no part of the variant's call
    def.annotations = checkAnnotations(d.annotations, ctx);
    auto result = std::make_shared<Expression>();
    result->kind = ExpressionKind::Call;
    result->type = base->returnType;
    result->callee = base;
    for (std::size_t i = 0; i < def.params.size(); ++i) {
        auto p = std::make_shared<Expression>();
        p->kind = ExpressionKind::Parameter;
        p->type = def.params[i].type;
        p->parameterIndex = static_cast<int>(i);
        result->args.push_back(p);
    }
    result->height = callHeight(result->args);
    def.body = result;
}

} // namespace mdlrt::lang

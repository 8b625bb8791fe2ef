/*
 * Gives an expression tree its types: each check returns a Typed that holds a type, a uniformity
 * and, where the expression has one, a value node (dag). checkExpr dispatches on the node's kind,
 * and the checks call it again for their operands, so control runs down the tree and results come
 * back up. An empty Typed stops the checks above it, which return empty in turn without a further
 * message. Operators end in callOperator, calls in resolveOverload and buildCall, and member,
 * index, cast and '?:' in templateCall. The Context carries scopes, parameters and recorded reads;
 * readMark has to be taken before the operands are checked, because forgetReads later drops the
 * reads between two marks.
 */
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include "platform/mdl_runtime/lang/Fold.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"
#include "platform/mdl_runtime/lang/NativeSemantics.h"
#include "platform/mdl_runtime/lang/ResourcePaths.h"
#include "platform/mdl_runtime/src/resources/ResourceSets.h"

#include <algorithm>
#include <climits>

// Typing of expressions.
namespace mdlrt::lang {

using namespace ast;

namespace {

// Operators for which checkBinary applies extra operand rules before the overload lookup.
bool isComparison(Op op)
{
    return op == Op::Eq || op == Op::Ne || op == Op::Lt || op == Op::Le || op == Op::Gt || op == Op::Ge;
}

// Compound assignments share the name of their plain operator: for a += b checkBinary looks up
// operator+ and then stores the result. Negation and subtraction share "operator-" too and differ
// in the number of arguments passed. Assign and Comma have no name here and give null, so
// checkBinary must deal with both before it asks for one.
const char* operatorName(Op op)
{
    switch (op) {
    case Op::Neg: return "operator-";
    case Op::Pos: return "operator+";
    case Op::BitNot: return "operator~";
    case Op::LogicalNot: return "operator!";
    case Op::Mul:
    case Op::MulAssign: return "operator*";
    case Op::Div:
    case Op::DivAssign: return "operator/";
    case Op::Mod:
    case Op::ModAssign: return "operator%";
    case Op::Add:
    case Op::AddAssign:
    case Op::PreInc:
    case Op::PostInc: return "operator+";
    case Op::Sub:
    case Op::SubAssign:
    case Op::PreDec:
    case Op::PostDec: return "operator-";
    case Op::Shl:
    case Op::ShlAssign: return "operator<<";
    case Op::Shr:
    case Op::ShrAssign: return "operator>>";
    case Op::Ushr:
    case Op::UshrAssign: return "operator>>>";
    case Op::Lt: return "operator<";
    case Op::Le: return "operator<=";
    case Op::Gt: return "operator>";
    case Op::Ge: return "operator>=";
    case Op::Eq: return "operator==";
    case Op::Ne: return "operator!=";
    case Op::BitAnd:
    case Op::AndAssign: return "operator&";
    case Op::BitXor:
    case Op::XorAssign: return "operator^";
    case Op::BitOr:
    case Op::OrAssign: return "operator|";
    case Op::LogicalAnd: return "operator&&";
    case Op::LogicalOr: return "operator||";
    default: return nullptr;
    }
}

// Accepts exactly one letter, so a longer member such as 'xy' gives -1. The vector's size is not
// known here: 'z' gives 2 even for a vector of two, and checkMember must compare the index with
// the size.
int componentIndex(const std::string& member)
{
    if (member.size() != 1)
        return -1;
    switch (member[0]) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    default: return -1;
    }
}

} // namespace

// The casts are unchecked, so a node's kind must match its class. A new expression kind needs a
// case here; without one it falls through to the empty result at the end.
Checker::Typed Checker::checkExpr(const Expr& e, Context& ctx)
{
    switch (e.kind) {
    case ExprKind::Literal: return checkLiteral(static_cast<const LiteralExpr&>(e));
    case ExprKind::Name: return checkName(static_cast<const NameExpr&>(e), ctx);
    case ExprKind::Unary: return checkUnary(static_cast<const UnaryExpr&>(e), ctx);
    case ExprKind::Binary: return checkBinary(static_cast<const BinaryExpr&>(e), ctx);
    case ExprKind::Conditional: return checkConditional(static_cast<const ConditionalExpr&>(e), ctx);
    case ExprKind::Call: return checkCall(static_cast<const CallExpr&>(e), ctx);
    case ExprKind::ArrayCtor: return checkArrayCtor(static_cast<const ArrayCtorExpr&>(e), ctx);
    case ExprKind::Member: return checkMember(static_cast<const MemberExpr&>(e), ctx);
    case ExprKind::Index: return checkIndex(static_cast<const IndexExpr&>(e), ctx);
    case ExprKind::Cast: return checkCast(static_cast<const CastExpr&>(e), ctx);
    case ExprKind::Let: return checkLet(static_cast<const LetExpr&>(e), ctx);
    }
    return {};
}

Checker::Typed Checker::checkLiteral(const LiteralExpr& e)
{
    switch (e.literal) {
    case LiteralKind::Bool: return constant(makeScalar(m_types.boolType(), e.boolValue ? 1.0 : 0.0));
    // For example 0xFFFFFFFF becomes 4294967295 as unsigned, then -1 as a signed 32-bit value. A
    // double holds every 32-bit integer exactly, so the last cast loses nothing.
    case LiteralKind::Int:
        // Literals are at most 32 bits (the lexer wraps larger ones); those above INT_MAX
        // (hexadecimal and octal ones using the sign bit) read as two's complement.
        return constant(makeScalar(m_types.intType(),
                                   static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(e.intValue)))));
    case LiteralKind::Float: return constant(makeScalar(m_types.floatType(), e.floatValue));
    case LiteralKind::Double: return constant(makeScalar(m_types.doubleType(), e.floatValue));
    case LiteralKind::String: {
        Typed t = constant(makeString(m_types.stringType(), e.stringValue));
        // Marks the value as written literally in place. A named string constant reaches checkName
        // instead and comes back without this mark, which is how checkResourceName and the scene
        // lookup in checkCall tell the two apart.
        t.stringLiteral = true;
        return t;
    }
    }
    return {};
}

// Looks a simple name up in the local scopes, then among the parameters, then among the module's
// symbols, and the first match wins. A qualified or absolute name can mean neither a local nor a
// parameter, so it goes straight to the symbols.
Checker::Typed Checker::checkName(const NameExpr& e, Context& ctx)
{
    if (e.name.parts.size() == 1 && !e.name.absolute) {
        const std::string& n = e.name.parts[0];
        // Scopes are pushed at the back, so walking from the end finds the innermost declaration
        // first.
        for (auto it = ctx.scopes.rbegin(); it != ctx.scopes.rend(); ++it) {
            const auto found = it->find(n);
            // A local typedef ends the search with an error: it hides a variable of the same name
            // further out instead of letting it be found.
            if (found != it->end() && found->second.typedefSymbol) {
                error(e.pos, "'" + n + "' is not a value");
                return {};
            }
            if (found != it->end()) {
                Typed t;
                t.type = found->second.type;
                t.uniformity = localUniformity(found->second, ctx);
                t.dag = found->second.dag;
                // Let variables are turned read-only by checkLet once they are declared, so an
                // assignment to one in the let's body fails on this flag.
                t.lvalue = !found->second.constant && !found->second.readOnly;
                t.uniformTarget = found->second.uniform;
                t.slot = found->second.slot;
                return t;
            }
        }
        if (ctx.params) {
            for (std::size_t i = 0; i < ctx.params->size(); ++i) {
                const ParameterInfo& p = (*ctx.params)[i];
                if (p.name != n)
                    continue;
                // Only the first visibleParams parameters may be named here. With a value of 2,
                // the parameter at index 2 is refused, and the search does not go on to a module
                // symbol of the same name.
                if (i >= ctx.visibleParams) {
                    error(e.pos, "parameter '" + n + "' cannot be used here");
                    return {};
                }
                Typed t;
                t.type = p.type;
                // Starts from the uniformity the declaration gives. Where parameters may vary,
                // what the flow has recorded for the parameter is joined in below; a parameter
                // declared uniform skips that step.
                t.uniformity = parameterUniformity(p);
                if (ctx.parametersMayVary && ctx.flow && !p.uniform)
                    t.uniformity = join(t.uniformity, ctx.flow->read(static_cast<int>(i)));
                auto ref = std::make_shared<Expression>();
                ref->kind = ExpressionKind::Parameter;
                ref->type = p.type;
                ref->parameterIndex = static_cast<int>(i);
                ref->varying = p.varying;
                t.dag = ref;
                t.lvalue = ctx.parametersMayVary || ctx.parameterDefaults; // function parameters are local copies
                t.uniformTarget = p.uniform;
                // The parameter's index doubles as its slot, and it is the same number that is
                // passed to the flow above. Outside function bodies there is no slot, shown by -1.
                t.slot = ctx.parametersMayVary ? static_cast<int>(i) : -1;
                return t;
            }
        }
    }
    const Symbol* sym = lookup(e.name);
    // 'until' is the last version that has the symbol, and 0 means no limit. With until = 106 a
    // 1.6 module still finds it, while for a 1.7 module versionBefore(107) is false and the name
    // is reported as unknown. The built-in module sees such symbols at any version.
    if (!sym || (sym->until && !m_module.builtin && !versionBefore(sym->until + 1))) {
        error(e.name.partPos(0), unknownName(e.name, "identifier"));
        return {};
    }
    if (sym->kind == Symbol::Kind::Constant || sym->kind == Symbol::Kind::EnumValue) {
        SemanticValue v = sym->value;
        return constant(std::move(v));
    }
    error(e.pos, "'" + e.name.text() + "' is not a value");
    return {};
}

// Finds what the name stands for, checks the arguments, picks one definition and applies the rules
// that depend on that definition, then builds the call. The rules come after overload resolution
// because they need the chosen definition and its binding of arguments to parameters.
Checker::Typed Checker::checkCall(const CallExpr& e, Context& ctx)
{
    if (e.callee->kind != ExprKind::Name) {
        error(e.pos, "expression is not callable");
        return {};
    }
    const QualifiedName& name = static_cast<const NameExpr&>(*e.callee).name;
    // A value that hides a function makes the call an error; the lookup does not go past it to a
    // function further out.
    if (const char* value = calledValue(name, ctx)) {
        error(e.pos, "'" + name.text() + "' names a " + value + ", not a function");
        return {};
    }
    const Symbol* local = localTypedef(name, &ctx);
    const Symbol* sym = local ? local : lookup(name);
    std::vector<Arg> args;
    // The mark comes before the arguments so that their reads can be dropped again at the end. The
    // arguments are checked before an unknown callee is reported, so mistakes inside them are
    // reported as well.
    const std::size_t reads = readMark(ctx);
    const bool argsOk = checkArgs(e.args, ctx, args);
    if (!sym) {
        error(name.partPos(0), unknownName(name, "identifier"));
        return {};
    }
    if (!argsOk)
        return {};
    std::vector<const SemanticDefinition*> candidates;
    // Annotations share the symbol table with functions but cannot be called, and a definition
    // that is not declared yet at this point is no candidate.
    for (const SemanticDefinition* d : sym->definitions)
        if (d->kind != DefinitionKind::Annotation && declaredYet(*d))
            candidates.push_back(d);
    if (candidates.empty() && sym->kind == Symbol::Kind::Type && sym->type)
        candidates = constructorsOf(sym->type); // a typedef name constructs its type
    if (candidates.empty()) {
        error(e.pos, "'" + name.text() + "' is not a function");
        return {};
    }
    // The copy constructor of a struct or a distribution function type (6.1) gives the value
    // itself; the built-in types name its parameter 'value'.
    const SemanticType* constructed = sym->kind == Symbol::Kind::Type && sym->type ? sym->type->skipAlias() : nullptr;
    // True for distribution function types and for structs with a predefined id; only these accept
    // the argument name 'value' below.
    const bool builtinType = constructed && (constructed->isDf() || constructed->predefinedId >= 0);
    // Needs one argument whose type is the same once aliases are skipped; anything else goes on to
    // overload resolution. The copy keeps the type as the caller named it, alias included, and
    // takes over uniformity and value but not the slot or path of the variable it came from.
    if (constructed && (constructed->kind == TypeKind::Struct || constructed->isDf()) && args.size() == 1 &&
        args[0].value.type->skipAlias() == constructed &&
        (args[0].name.empty() || (builtinType && args[0].name == "value"))) {
        Typed copy;
        copy.type = sym->type;
        copy.uniformity = args[0].value.uniformity;
        copy.dag = args[0].value.dag;
        return copy;
    }
    std::vector<int> binding;
    // On success binding[i] is the index in args of the argument for parameter i, or negative if
    // the call passes none. Every use below tests the sign before it indexes args.
    const SemanticDefinition* def = resolveOverload(candidates, args, name.text(), e.pos, binding);
    if (!def)
        return {};
    // Function bodies compute values; materials and distribution functions belong to materials,
    // and the material structs to the declarative bodies (of materials, and of functions defined
    // by an expression), not to statements.
    const SemanticType* result = def->returnType ? def->returnType->skipAlias() : nullptr;
    // A predefined id of 0 or more marks the structs that belong to the material model; a struct
    // declared by a module is not held to this rule.
    const bool materialStruct = result && result->kind == TypeKind::Struct && result->predefinedId >= 0;
    // The error does not end the check: the call is still built, so the expressions around it get
    // a type and can be checked further.
    if (ctx.parametersMayVary && !m_module.builtin &&
        (def->kind == DefinitionKind::Material || (result && result->isDf()) ||
         (materialStruct && !ctx.letExpressions)))
        error(e.pos, "'" + name.text() + "' cannot be used in a function body");
    if (def->semantic == Semantic::ResourceConstructor && !def->params.empty() && binding[0] >= 0)
        checkResourceName(args[static_cast<std::size_t>(binding[0])]);
    // A scene data lookup names its data by a literal string (20.4).
    if (!m_module.builtin && def->module && def->module->mdlName == "::scene" && !def->params.empty() && def->params[0].name == "name" &&
        binding[0] >= 0 && !args[static_cast<std::size_t>(binding[0])].value.stringLiteral)
        error(args[static_cast<std::size_t>(binding[0])].pos, "the name argument of '" + name.text() + "' must be a literal string");
    // The key for the version lookup is the bare name for built-in definitions and the module's
    // name plus the simple name for others, such as "::scene::f" for f of ::scene.
    const std::string qualified = def->module == m_loader.builtins() ? def->simpleName : def->module->mdlName + "::" + def->simpleName;
    // Only parameters the call passes are tested: one left to its default has since = 0 and is
    // accepted at any version. If a parameter came with 107, passing it in a 1.6 module is an
    // error.
    for (std::size_t i = 0; i < def->params.size() && !m_module.builtin; ++i) {
        const int since = binding[i] >= 0 ? parameterSince(qualified, def->params[i].name) : 0;
        if (since > 0 && versionBefore(since))
            error(args[static_cast<std::size_t>(binding[i])].pos, "argument '" + def->params[i].name + "' of '" + name.text() +
                                                                     "' needs MDL " + versionText(since) + " or later");
    }
    Typed out = buildCall(*def, args, binding, e.pos);
    // A declared uniform result reads none of the arguments.
    if (def->uniformResult)
        forgetReads(ctx, reads, readMark(ctx));
    return out;
}

// A resource is named by a string literal (6.13.1, 6.14, 6.15: "given as literal argument").
void Checker::checkResourceName(const Arg& arg)
{
    // The built-in module may pass on a name that is no literal, such as its own parameter;
    // checkResourcePath then returns early because the value is no constant.
    if (m_module.builtin || arg.value.stringLiteral)
        checkResourcePath(arg);
    else
        error(arg.pos, "the name of a resource must be a string literal");
}

// A resource path is a file path (2.2) that names a file that is there, and a strictly relative
// one ("./x", "../x") does not climb above the search root the module lies in.
void Checker::checkResourcePath(const Arg& arg)
{
    const ExpressionPtr& e = arg.value.dag;
    // Without a constant string there is no path to look at yet, so nothing is reported.
    if (!e || e->kind != ExpressionKind::Constant || e->value.type != m_types.stringType())
        return;
    const std::string& path = e->value.text;
    if (const ResourcePathProblem problem = resourcePathProblem(path); !problem.reason.empty()) {
        // Modules of MDL 1.3 and older named directories by the rules before file paths.
        if (!problem.character && versionBefore(104))
            m_diags.warning(m_file, arg.pos, "the resource path holds " + problem.reason);
        else
            error(arg.pos, "the resource path holds " + problem.reason);
        // A malformed path gets this one message and is not looked up as a file, even if it was
        // only a warning.
        return;
    }
    // A module built from descriptions names its resources' elements, not files.
    if (climbsAboveRoot(path, arg.pos) || m_module.fileName.empty()
        || m_loader.missingResources() == ModuleLoader::MissingResources::Unchecked || m_loader.resourceExists(path, m_module))
        return;
    // The tile marker is tested first, so a path that has both markers is reported as missing a
    // tile.
    const std::string message = hasTileMarker(path)       ? "no tile of resource '" + path + "' found"
                                : hasSequenceMarker(path) ? "no frame of resource '" + path + "' found"
                                                          : "resource file '" + path + "' not found";
    // Modules of MDL 1.3 and older name files by the rules before strict paths: a warning too.
    if (m_loader.missingResources() == ModuleLoader::MissingResources::Warning || versionBefore(104))
        m_diags.add(Diagnostic{Severity::Warning, MessageKind::ImportExport, m_file, arg.pos, message});
    else
        error(arg.pos, message, MessageKind::ImportExport);
}

// Reports a strictly relative path that climbs above the module's search root.
bool Checker::climbsAboveRoot(const std::string& path, SourcePos pos)
{
    // Only a path that begins with "./" or "../" is measured; for others the answer is false.
    if (path.rfind("./", 0) != 0 && path.rfind("../", 0) != 0)
        return false;
    // The last component of the module's name is the module itself, so the rest count its
    // directories: three components give a depth of 2. Then "../../x" goes 1, 0, 1 and passes,
    // while "../../../x" reaches -1 and is reported. The type is signed because the count must be
    // able to fall below zero.
    auto depth = static_cast<std::ptrdiff_t>(ModuleLoader::nameComponents(m_module.mdlName).size()) - 1;
    for (std::size_t begin = 0; begin <= path.size();) {
        // Without a further slash find gives npos and min turns it into the path's length. The
        // next begin is then length + 1, which ends the loop after the last part.
        const std::size_t end = std::min(path.find('/', begin), path.size());
        const std::string_view part(path.data() + begin, end - begin);
        if (part == "..")
            --depth;
        else if (!part.empty() && part != ".")
            ++depth;
        // Tested after each part, not once at the end, so a path that leaves the root and comes
        // back into it is reported too.
        if (depth < 0) {
            // Modules of MDL 1.3 and older resolved such paths before the rule was made.
            const std::string message = "resource path '" + path + "' leaves the search root";
            if (versionBefore(104))
                m_diags.warning(m_file, pos, message);
            else
                error(pos, message);
            // True after a warning as well, so the caller does not also report the file as
            // missing.
            return true;
        }
        begin = end + 1;
    }
    return false;
}

// The length comes from one of three places: the name of a size-deferred parameter's size, a
// constant expression, or the number of arguments if no size is written.
Checker::Typed Checker::checkArrayCtor(const ArrayCtorExpr& e, Context& ctx)
{
    const SemanticType* elem = resolveType(e.element, &ctx);
    std::vector<Arg> args;
    // The arguments are checked even if the element type did not resolve, so that both kinds of
    // mistake show up in one run.
    if (!checkArgs(e.args, ctx, args) || !elem)
        return {};
    // A size given by name has no number here, so this case must leave before the constant
    // handling below, which would refuse it.
    if (const std::string name = e.size ? sizeName(*e.size) : std::string(); !name.empty())
        return sizeBound(name, e.size->pos, &ctx) ? constructDeferredArray(m_types.deferredArray(elem, name), args, e.pos) : Typed{};
    // The length if none is written: three arguments give an array of 3. A written size replaces
    // it below.
    int size = static_cast<int>(args.size());
    if (e.size && refuseNotConstant(*e.size, "an array size"))
        return {};
    if (e.size) {
        Typed s = checkExpr(*e.size, ctx);
        s = convert(s, m_types.intType(), e.size->pos);
        if (!s)
            return {};
        // Conversion to int has to leave a constant, since its integer is read directly on the way
        // to the array type.
        if (!s.dag || s.dag->kind != ExpressionKind::Constant) {
            error(e.size->pos, "array size must be a constant");
            return {};
        }
        size = static_cast<int>(s.dag->value.integer);
    }
    // Zero is a valid length; negative values and those above MaxArraySize are refused before the
    // type is made.
    if (size < 0 || size > MaxArraySize) {
        error(e.pos, "invalid array size");
        return {};
    }
    return constructArray(m_types.immediateArray(elem, size), args, e.pos);
}

// T[n]() and T[n](value) with n the size of a parameter's T[<n>]. The default constructor's
// length is known only when the function runs: it has no value here, and the body that holds
// it is not lowered.
Checker::Typed Checker::constructDeferredArray(const SemanticType* arrayType, const std::vector<Arg>& args, SourcePos pos)
{
    // One unnamed value is a copy, and convert decides whether its type fits. A named argument, or
    // more than one, falls to the error below.
    if (args.size() == 1 && args[0].name.empty())
        return convert(args[0].value, arrayType, args[0].pos);
    if (!args.empty()) {
        error(pos, "the size-deferred array '" + typeSignatureName(arrayType) + "' is constructed from no value or from one array");
        return {};
    }
    Typed out;
    out.type = arrayType;
    out.uniformity = Uniformity::Uniform;
    return out;
}

// Handles the four step operators itself, because they store into their operand, and passes the
// others to overload lookup as a call with one argument.
Checker::Typed Checker::checkUnary(const UnaryExpr& e, Context& ctx)
{
    const std::size_t reads = readMark(ctx);
    Typed v = checkExpr(*e.operand, ctx);
    if (!v)
        return {};
    const bool step = e.op == Op::PreInc || e.op == Op::PreDec || e.op == Op::PostInc || e.op == Op::PostDec;
    if (step) {
        if (!v.lvalue) {
            error(e.pos, std::string("operand of '") + opSpelling(e.op) + "' must be a variable");
            return {};
        }
        const SemanticType* t = v.type->skipAlias();
        // A step works on a number or on each component of a vector of numbers; matrices and
        // structs are refused here, before a constant 1 is made for them.
        if (!(t->isNumericScalar() || (t->kind == TypeKind::Vector && t->element->isNumericScalar()))) {
            error(e.pos, std::string("no operator '") + opSpelling(e.op) + "' for operand type (" + typeSignatureName(v.type) + ")");
            return {};
        }
        // In function bodies: v = v + 1 (or - 1); the expression itself has no value here.
        const Uniformity stored = storedUniformity(v, v, reads, ctx, true);
        // The rule for uniform variables applies to a step just as to an assignment: what is
        // stored must itself be uniform.
        if (v.uniformTarget)
            requireUniform(stored, e.pos, "varying value assigned to a uniform variable", "value assigned to a uniform variable");
        // The 1 takes the operand's element type, so a float3 is stepped by a float 1 and not by
        // an int. The result is converted back to the variable's own type before it is stored.
        const SemanticType* scalar = t->kind == TypeKind::Vector ? t->element : t;
        std::vector<Arg> stepArgs(2);
        stepArgs[0].value = v;
        stepArgs[0].pos = e.operand->pos;
        stepArgs[1].value = constant(makeScalar(scalar, 1.0));
        stepArgs[1].pos = e.pos;
        // Only a context with an output takes the store; elsewhere the step is typed and checked
        // but nothing is lowered.
        if (ctx.out) {
            Typed next = callOperator(e.op == Op::PreInc || e.op == Op::PostInc ? "operator+" : "operator-",
                                      std::move(stepArgs), e.pos);
            lowerAssignment(v, next ? convert(next, v.type, e.pos) : next, ctx);
        }
        // The result is a plain value: it has no dag and does not pass on the variable's slot, so
        // it cannot serve as the target of another store.
        Typed out;
        out.type = v.type;
        out.uniformity = v.uniformity;
        return out;
    }
    // -2147483648 is written as the negation of a literal.
    if (e.op == Op::Neg && e.operand->kind == ExprKind::Literal) {
        const auto& lit = static_cast<const LiteralExpr&>(*e.operand);
        // checkLiteral has already read 2147483648 as INT_MIN, whose negation does not fit in 32
        // bits. The constant is therefore given directly instead of by negating the operand.
        if (lit.literal == LiteralKind::Int && lit.intValue == 0x80000000ull)
            return constant(makeScalar(m_types.intType(), static_cast<double>(INT_MIN)));
    }
    std::vector<Arg> args(1);
    args[0].value = v;
    args[0].pos = e.operand->pos;
    return callOperator(operatorName(e.op), std::move(args), e.pos);
}

// Comma and the assignments are settled first, as neither is a plain operator call. Comparisons
// then get their extra rules and join the remaining operators in callOperator.
Checker::Typed Checker::checkBinary(const BinaryExpr& e, Context& ctx)
{
    const std::size_t reads = readMark(ctx);
    Typed lhs = checkExpr(*e.lhs, ctx);
    // A second mark between the operands separates their reads: those from 'reads' to 'rhsReads'
    // belong to the left side and can be dropped without touching the right side's.
    const std::size_t rhsReads = readMark(ctx);
    Typed rhs = checkExpr(*e.rhs, ctx);
    if (!lhs || !rhs)
        return {};
    if (e.op == Op::Comma) {
        // A sequence has the value of its right operand; effects on the left are statements of
        // their own in a function body, and leave no value to compute.
        Typed out = rhs;
        const bool leftActs = (e.lhs->kind == ExprKind::Binary && isAssignment(static_cast<const BinaryExpr&>(*e.lhs).op)) ||
                              e.lhs->kind == ExprKind::Unary;
        if (leftActs)
            out.dag = nullptr;
        // The copy of the right operand may be a variable; without this line (a, b) = c would be
        // accepted as a store into b.
        out.lvalue = false;
        forgetReads(ctx, reads, rhsReads);
        return out;
    }
    if (isAssignment(e.op)) {
        // Tested before the compound operator is resolved, so a target that cannot be assigned
        // gives this message and not one about overloads.
        if (!lhs.lvalue) {
            error(e.opPos, std::string("left side of '") + opSpelling(e.op) + "' is not assignable");
            return {};
        }
        // For x += y the value becomes operator+(x, y); for a plain assignment it stays the right
        // operand.
        Typed value = rhs;
        if (e.op != Op::Assign) {
            std::vector<Arg> args(2);
            args[0].value = lhs;
            args[0].pos = e.lhs->pos;
            args[1].value = rhs;
            args[1].pos = e.rhs->pos;
            value = callOperator(operatorName(e.op), std::move(args), e.opPos);
            if (!value)
                return {};
        }
        // A scalar stored into a vector is promoted to it, as by the vector's other operators.
        const bool promoted = e.op == Op::Assign && lhs.type->skipAlias()->kind == TypeKind::Vector &&
                              (value.type->skipAlias()->isScalar() || value.type->skipAlias()->kind == TypeKind::Enum);
        // Whichever way is taken, the value has the target's type from here on. With a float3 v, v
        // = 1.0f is promoted to a vector, while the result of v += 1.0f is already an operator's
        // result and is converted.
        value = promoted ? promoteScalar(value, lhs.type, e.rhs->pos) : convert(value, lhs.type, e.rhs->pos);
        if (!value)
            return {};
        // Worked out while the left side's reads are still recorded. They are dropped below for a
        // plain assignment only, since a compound one really reads the old value of its target.
        const Uniformity stored = storedUniformity(lhs, value, reads, ctx, countingStore(e, lhs, value));
        if (lhs.uniformTarget)
            requireUniform(stored, e.rhs->pos, "varying value assigned to a uniform variable", "value assigned to a uniform variable");
        lowerAssignment(lhs, value, ctx);
        // The assignment's value is what was stored, not the variable stored into.
        if (e.op == Op::Assign)
            forgetReads(ctx, reads, rhsReads);
        Typed out;
        out.type = lhs.type;
        out.uniformity = value.uniformity;
        // In parameter defaults the assignment passes on the stored value; in other contexts the
        // result has a type and uniformity but no dag.
        if (ctx.parameterDefaults)
            out.dag = value.dag;
        return out;
    }
    if (isComparison(e.op)) {
        const SemanticType* l = lhs.type->skipAlias();
        const SemanticType* r = rhs.type->skipAlias();
        // An enum is compared with an enum only. Two enums, or two operands that are not enums, go
        // on to the overload lookup.
        if ((l->kind == TypeKind::Enum) != (r->kind == TypeKind::Enum)) {
            error(e.opPos, "cannot compare '" + typeSignatureName(lhs.type) + "' with '" + typeSignatureName(rhs.type) + "'");
            return {};
        }
        if ((l->isResource() || r->isResource()) && !m_module.builtin && versionBefore(107)) {
            error(e.opPos, std::string("operator '") + opSpelling(e.op) + "' on '" + typeSignatureName(lhs.type) +
                               "' needs MDL 1.7 or later");
            return {};
        }
        // A matrix equals a scalar as the matrix of that scalar's constructor (the scalar on the
        // diagonal).
        if ((e.op == Op::Eq || e.op == Op::Ne) && (l->kind == TypeKind::Matrix) != (r->kind == TypeKind::Matrix)) {
            // A reference to whichever side is not the matrix, so that the promoted value replaces
            // the operand and reaches the argument list below. For m == 2.0 the right side becomes
            // a matrix with 2.0 on its diagonal. An operand that is no numeric scalar is left as
            // it is for the overload lookup.
            Typed& scalar = l->kind == TypeKind::Matrix ? rhs : lhs;
            if (scalar.type->skipAlias()->isNumericScalar()) {
                scalar = promoteScalar(scalar, (l->kind == TypeKind::Matrix ? lhs : rhs).type, e.opPos);
                if (!scalar)
                    return {};
            }
        }
    }
    std::vector<Arg> args(2);
    args[0].value = lhs;
    args[0].pos = e.lhs->pos;
    args[1].value = rhs;
    args[1].pos = e.rhs->pos;
    return callOperator(operatorName(e.op), std::move(args), e.opPos);
}

// Condition and both branches are checked before any of them can end the check, so mistakes in all
// three are reported.
Checker::Typed Checker::checkConditional(const ConditionalExpr& e, Context& ctx)
{
    Typed cond = convert(checkExpr(*e.cond, ctx), m_types.boolType(), e.cond->pos);
    Typed a = checkExpr(*e.thenExpr, ctx);
    Typed b = checkExpr(*e.elseExpr, ctx);
    if (!cond || !a || !b)
        return {};
    // The common type is the shared one if both agree, else that of the first branch if the second
    // converts to it, else the reverse. With an int and a float branch the int is converted,
    // whichever side it stands on.
    const SemanticType* type = nullptr;
    if (a.type->skipAlias() == b.type->skipAlias())
        type = a.type->skipAlias();
    else if (conversionRank(b.type, a.type) > 0)
        type = a.type->skipAlias();
    else if (conversionRank(a.type, b.type) > 0)
        type = b.type->skipAlias();
    else {
        error(e.pos, "operands of '?:' have different types '" + typeSignatureName(a.type) + "' and '" +
                         typeSignatureName(b.type) + "'");
        return {};
    }
    a = convert(a, type, e.thenExpr->pos);
    b = convert(b, type, e.elseExpr->pos);
    // For distribution functions and the predefined structs the choice itself must be uniform,
    // whatever the branches are.
    if (type->isDf() || (type->kind == TypeKind::Struct && type->predefinedId >= 0))
        requireUniform(cond.uniformity, e.cond->pos, "varying condition of '?:' on '" + typeSignatureName(type) + "'",
                       "condition of '?:' on '" + typeSignatureName(type) + "'");
    // The condition counts in the join along with the branches: a varying condition between two
    // uniform values still gives a varying result.
    return templateCall(m_handles.ternary, type, {cond.dag, a.dag, b.dag}, join(cond.uniformity, join(a.uniformity, b.uniformity)));
}

// Reads a struct's field or a vector's component, and keeps the link to the variable so that the
// same result can be assigned to.
Checker::Typed Checker::checkMember(const MemberExpr& e, Context& ctx)
{
    const std::size_t reads = readMark(ctx);
    Typed obj = checkExpr(*e.object, ctx);
    if (!obj)
        return {};
    const SemanticType* t = obj.type->skipAlias();
    // A value can reach a module through a function's result without its struct type being
    // imported; its fields then stay closed.
    if (t->kind == TypeKind::Struct && !m_module.builtin && !typeVisible(t)) {
        error(e.pos, "selecting '" + e.member + "' of '" + typeSignatureName(t) + "' needs its type imported");
        return {};
    }
    // A field or component of an lvalue is an lvalue in the same slot, one index further in.
    const auto partOf = [&](Typed out, int index) {
        out.lvalue = obj.lvalue;
        out.uniformTarget = obj.uniformTarget;
        out.slot = obj.slot;
        // The path grows by one index for each step in: if v is field 2 of s, then s.v.y has the
        // path 2, 1. It extends the object's path, so the outermost index stays first.
        out.path = obj.path;
        out.path.push_back(makeConstant(makeScalar(m_types.intType(), index)));
        return out;
    };
    if (t->kind == TypeKind::Struct) {
        const int index = t->findMember(e.member);
        if (index < 0) {
            error(e.pos, "'" + typeSignatureName(t) + "' has no member '" + e.member + "'");
            return {};
        }
        const SemanticDefinition* getter = fieldGetter(t, static_cast<std::size_t>(index));
        Typed out;
        // A uniform field is uniform whatever the struct value it is read from.
        const bool uniformField = t->members[static_cast<std::size_t>(index)].uniform;
        const Uniformity u = uniformField ? Uniformity::Uniform : obj.uniformity;
        // The object's reads do not affect a uniform field, so those recorded since the start of
        // this check are dropped.
        if (uniformField)
            forgetReads(ctx, reads, readMark(ctx));
        // Without a getter there is no call that could give the value. The field still has its
        // type, uniformity and path, so it can be checked and assigned to.
        if (getter) {
            out = templateCall(getter, t->members[static_cast<std::size_t>(index)].type, {obj.dag}, u);
        } else {
            out.type = t->members[static_cast<std::size_t>(index)].type;
            out.uniformity = u;
        }
        return partOf(std::move(out), index);
    }
    if (t->kind == TypeKind::Vector) {
        const int index = componentIndex(e.member);
        // componentIndex knows only the letters, so the size is tested here: on a float2, 'z'
        // gives 2, which is not below 2, and is refused.
        if (index < 0 || index >= t->size) {
            error(e.pos, "'" + typeSignatureName(t) + "' has no component '" + e.member + "'");
            return {};
        }
        // A component is read by the same indexing call that checkIndex builds, so v.y and v[1]
        // are represented alike.
        return partOf(templateCall(m_handles.arrayIndex, t->element,
                                   {obj.dag, makeConstant(makeScalar(m_types.intType(), index))}, obj.uniformity),
                      index);
    }
    error(e.pos, "'" + typeSignatureName(t) + "' has no member '" + e.member + "'");
    return {};
}

Checker::Typed Checker::checkIndex(const IndexExpr& e, Context& ctx)
{
    Typed obj = checkExpr(*e.object, ctx);
    Typed index = checkExpr(*e.index, ctx);
    // A bool would convert to int, but an index is a number, never a truth value.
    if (index && index.type->skipAlias()->kind == TypeKind::Bool) {
        error(e.index->pos, "index of type 'bool' is not an integer");
        return {};
    }
    index = convert(index, m_types.intType(), e.index->pos);
    if (!obj || !index)
        return {};
    const SemanticType* t = obj.type->skipAlias();
    const SemanticType* elem = nullptr;
    // -1 means that the length is unknown, as for a size-deferred array, and switches the bounds
    // check off.
    int size = -1;
    if (t->kind == TypeKind::Array) {
        elem = t->element;
        size = t->deferred ? -1 : t->size;
    } else if (t->kind == TypeKind::Vector || t->kind == TypeKind::Matrix) {
        elem = t->element;
        size = t->size;
    } else {
        error(e.pos, "'" + typeSignatureName(t) + "' cannot be indexed");
        return {};
    }
    // Only a constant index can be judged here. Index 3 on a float3 is outside 0 to 2 and gives a
    // warning, not an error, and the expression is built all the same.
    if (size >= 0 && index.dag && index.dag->kind == ExpressionKind::Constant &&
        (index.dag->value.integer < 0 || index.dag->value.integer >= size)) {
        m_diags.warning(m_file, e.index->pos, "index " + std::to_string(index.dag->value.integer) + " is out of bounds of '" +
                                                  typeSignatureName(t) + "'; reading it is undefined");
    }
    // A varying index picks different elements, so it makes the result varying even if the array
    // is uniform.
    Typed out = templateCall(m_handles.arrayIndex, elem, {obj.dag, index.dag}, join(obj.uniformity, index.uniformity));
    out.lvalue = obj.lvalue;
    out.uniformTarget = obj.uniformTarget;
    out.slot = obj.slot; // an unrepresentable index makes the store unlowerable, not untracked
    out.path = obj.path;
    out.path.push_back(index.dag);
    return out;
}

// Enums with the same set of values, structs whose fields cast in order, arrays of the same
// size kind and length whose elements cast.
bool Checker::castCompatible(const SemanticType* from, const SemanticType* to)
{
    // Aliases are skipped on both sides first, so the pointer comparison below means the same type
    // and not the same name. The recursive calls repeat this for fields and elements.
    from = from->skipAlias();
    to = to->skipAlias();
    if (from == to)
        return true;
    if (from->kind != to->kind)
        return false;
    switch (from->kind) {
    case TypeKind::Enum: {
        // Sets make the order of the values and repeated codes irrelevant: codes 0, 1, 1 match 1,
        // 0. The names of the values play no part.
        std::set<int> a, b;
        for (const EnumerationValue& v : from->enumValues)
            a.insert(v.code);
        for (const EnumerationValue& v : to->enumValues)
            b.insert(v.code);
        return a == b;
    }
    case TypeKind::Struct:
        // The counts must agree before the loop, which uses one index for both lists. Fields are
        // matched by position and type, not by name.
        if (from->members.size() != to->members.size())
            return false;
        for (std::size_t i = 0; i < from->members.size(); ++i)
            if (!castCompatible(from->members[i].type, to->members[i].type))
                return false;
        return true;
    case TypeKind::Array:
        // Two deferred arrays match whatever their size names are, since their lengths are not
        // known here; a deferred array never matches one of fixed length.
        return from->deferred == to->deferred && (from->deferred || from->size == to->size) &&
               castCompatible(from->element, to->element);
    // Scalars, vectors and the other kinds cast only to themselves, which the comparison at the
    // top has already accepted, so an int does not cast to a float.
    default: return false;
    }
}

Checker::Typed Checker::checkCast(const CastExpr& e, Context& ctx)
{
    if (!m_module.builtin && versionBefore(105)) {
        error(e.pos, "'cast' needs MDL 1.5 or later");
        return {};
    }
    Typed v = checkExpr(*e.operand, ctx);
    const SemanticType* target = resolveType(e.target, &ctx);
    if (!v || !target)
        return {};
    const SemanticType* from = v.type->skipAlias();
    const SemanticType* to = target->skipAlias();
    // Compatibility is judged without aliases, but the result below has the target type as
    // written, and the operand's uniformity is kept.
    if (!castCompatible(from, to)) {
        error(e.pos, "cannot cast '" + typeSignatureName(v.type) + "' to '" + typeSignatureName(target) + "'");
        return {};
    }
    return templateCall(m_handles.cast, target, {v.dag}, v.uniformity);
}

Checker::Typed Checker::checkLet(const LetExpr& e, Context& ctx)
{
    // Refused before a scope is opened or a declaration is read, so a misplaced let gives this one
    // error and none from its inside.
    if (!letAllowed(e, ctx))
        return {};
    // The scope must be popped again below, and no return may come in between, or the let's names
    // would stay visible to the code that follows.
    ctx.scopes.emplace_back();
    const std::size_t reads = readMark(ctx);
    for (const DeclPtr& d : e.decls)
        declareLocals(static_cast<const VarDecl&>(*d), ctx);
    // Let variables are read-only (12.9, 13.8), in a function's body as well.
    for (auto& [name, local] : ctx.scopes.back())
        local.readOnly = true;
    // Drops what the initializers read, so that only the reads of the body remain after this
    // point. The mark was taken before the first declaration for this purpose.
    forgetReads(ctx, reads, readMark(ctx));
    Typed body = checkExpr(*e.body, ctx);
    ctx.scopes.pop_back();
    body.stringLiteral = false; // a let's value is no literal, whatever its body is
    return body;
}

} // namespace mdlrt::lang

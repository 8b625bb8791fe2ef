// Conversions and calls: MDL's implicit conversions, overload resolution, the call graph a
// call builds with its defaults, and the folding of its constant parts.
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include "platform/mdl_runtime/lang/Fold.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"
#include "platform/mdl_runtime/src/types/NameSlots.h"

#include <algorithm>
#include <string_view>

namespace mdlrt::lang {

using namespace ast;

// Ranks implicit conversions, uses those ranks to choose one overload, and builds the resulting
// call expression with its arguments converted and its defaults filled in. Checked arguments go to
// resolveOverload, which returns a definition together with a binding from parameter to argument
// index, and buildCall must be given that same pair. New calls pass through fold, which replaces
// them by a constant where it can. An empty Typed stands for failure and passes quietly through
// further conversions, while a Typed with a type but no dag still carries its type and uniformity.
// Operator resolutions and facts about expression trees are cached in the checker.
int Checker::conversionRank(const SemanticType* from, const SemanticType* to)
{
    // The result is 0 when the value fits as it is, 1 when it must be widened and -1 when no
    // implicit conversion exists. Types are compared by pointer, so aliases are stripped first.
    from = from->skipAlias();
    to = to->skipAlias();
    if (from == to)
        return 0;
    // Array elements are not converted: int[3] to float[] is -1, and so is int[3] to int[4], since
    // only a deferred size accepts another array type.
    if (from->kind == TypeKind::Array && to->kind == TypeKind::Array) {
        if (from->element->skipAlias() != to->element->skipAlias())
            return -1;
        if (to->deferred)
            return 0; // binds the deferred size
        return -1;
    }
    auto scalarRank = [](TypeKind f, TypeKind t) {
        // bool -> int -> float -> double, each step widening
        auto order = [](TypeKind k) {
            // The numbers only order the kinds. Int to double compares 1 < 3 and is allowed, float
            // to int compares 2 < 1 and is not, and a kind off this ladder gets -1.
            switch (k) {
            case TypeKind::Bool: return 0;
            case TypeKind::Int: return 1;
            case TypeKind::Float: return 2;
            case TypeKind::Double: return 3;
            default: return -1;
            }
        };
        const int a = order(f);
        const int b = order(t);
        // Widening ranks 1 however far it goes, so int to float and int to double tie here;
        // resolveOverload separates them by comparing the parameter types with each other.
        return a >= 0 && b >= 0 && a < b ? 1 : -1;
    };
    // An enum converts to int, and on as an int does.
    if (from->kind == TypeKind::Enum)
        return to->kind == TypeKind::Int || (to->isScalar() && scalarRank(TypeKind::Int, to->kind) > 0) ? 1 : -1;
    if (from->isScalar() && to->isScalar())
        return scalarRank(from->kind, to->kind);
    // Vectors convert element by element at equal size: int2 to float2 is 1, float2 to float3 is
    // -1. A scalar has no implicit conversion to a vector; promoteScalar goes through a
    // constructor instead.
    if (from->kind == TypeKind::Vector && to->kind == TypeKind::Vector && from->size == to->size)
        return scalarRank(from->element->kind, to->element->kind);
    // A matrix has vectors as elements, so both dimensions are compared and the scalar kind sits
    // two levels down.
    if (from->kind == TypeKind::Matrix && to->kind == TypeKind::Matrix && from->size == to->size &&
        from->element->size == to->element->size)
        return scalarRank(from->element->element->kind, to->element->element->kind);
    return -1;
}

Checker::Typed Checker::constant(SemanticValue v)
{
    Typed t;
    // The type has to be read before v is moved from.
    t.type = v.type;
    t.dag = makeConstant(std::move(v));
    return t;
}

Checker::Typed Checker::convert(Typed v, const SemanticType* to, SourcePos pos)
{
    // An empty value comes from an earlier failure, so it is handed back without a second message.
    // This lets callers nest conversions without testing each step.
    if (!v)
        return v;
    const int rank = conversionRank(v.type, to);
    if (rank < 0) {
        error(pos, "cannot convert '" + typeSignatureName(v.type) + "' to '" + typeSignatureName(to) + "'");
        return {};
    }
    // Nothing is computed at rank 0. The value just takes the requested type, which may be an
    // alias of its own, and stays an lvalue if it was one.
    if (rank == 0) {
        if (v.type->skipAlias()->kind == TypeKind::Array && to->skipAlias()->deferred)
            return v; // an array keeps its own size
        v.type = to;
        return v;
    }
    // An enum reaches float or double in two steps, first to int and then widened as an int. The
    // outer call sees an int, so the recursion ends there.
    if (v.type->skipAlias()->kind == TypeKind::Enum && to->skipAlias()->kind != TypeKind::Int)
        return convert(convert(v, m_types.intType(), pos), to, pos);
    // Constants are converted on the spot, which keeps them constant and lets an enclosing call
    // still fold.
    if (v.dag && v.dag->kind == ExpressionKind::Constant) {
        if (auto c = convertValue(v.dag->value, to)) {
            v.dag = makeConstant(std::move(*c));
            v.type = to;
            return v;
        }
        // Enums bound for anything but int were sent off above, so the target here is int and the
        // stored integer is taken over.
        if (v.type->skipAlias()->kind == TypeKind::Enum) {
            v.dag = makeConstant(makeScalar(to, static_cast<double>(v.dag->value.integer)));
            v.type = to;
            return v;
        }
    }
    if (v.dag) {
        // Implicit conversions are calls of the target type's conversion constructor.
        const Symbol* ctor = lookupIn(m_loader.builtins()->exports, typeSignatureName(to));
        // The constructor's parameter must be exactly the source type. One that would itself need
        // a conversion of its argument is passed over.
        const SemanticDefinition* conv = nullptr;
        if (ctor)
            for (const SemanticDefinition* d : ctor->definitions)
                if (d->params.size() == 1 && d->params[0].type == v.type->skipAlias())
                    conv = d;
        if (conv) {
            auto call = std::make_shared<Expression>();
            call->kind = ExpressionKind::Call;
            call->type = to;
            call->callee = conv;
            call->varying = v.uniformity == Uniformity::Varying;
            call->args.push_back(v.dag);
            call->height = callHeight(call->args);
            v.dag = call;
        } else {
            // The node may be shared with other expressions, so a copy is retyped and the others
            // keep the enum type.
            auto copy = std::make_shared<Expression>(*v.dag); // enum to int: same value, new type
            copy->type = to;
            v.dag = copy;
        }
    }
    // This also runs when there is no dag, so the type is right even for a value without an
    // expression. The converted value is a new one and can no longer be assigned to.
    v.type = to;
    v.lvalue = false;
    return v;
}

// Initialisers construct: "T v = e" means "T v(e)", so besides the implicit conversions the
// explicit constructors of T apply (a call argument still converts implicitly only).
Checker::Typed Checker::initialize(Typed v, const SemanticType* to, SourcePos pos)
{
    // An implicit conversion is preferred whenever there is one, so constructors are searched only
    // at rank -1, as for an int initialised from a float. An empty v also leaves here, because
    // convert returns it unchanged.
    if (!v || conversionRank(v.type, to) >= 0)
        return convert(v, to, pos);
    std::vector<const SemanticDefinition*> candidates;
    for (const SemanticDefinition* d : constructorsOf(to)) {
        // A constructor fits if its first parameter takes the value and all the others have
        // defaults. The emptiness test must come first, since the range below starts one past the
        // first parameter.
        const bool fits = !d->params.empty() && d->params[0].type && conversionRank(v.type, d->params[0].type) >= 0 &&
                          std::all_of(d->params.begin() + 1, d->params.end(),
                                      [](const ParameterInfo& p) { return p.defaultValue != nullptr; });
        if (fits)
            candidates.push_back(d);
    }
    if (candidates.empty())
        return convert(v, to, pos); // reports the missing conversion
    // The value is passed as a single unnamed argument, so it binds to the first parameter.
    const std::vector<Arg> args{{v, {}, pos, pos}};
    std::vector<int> binding;
    const SemanticDefinition* def = resolveOverload(candidates, args, typeSignatureName(to), pos, binding);
    if (def && def->semantic == Semantic::ResourceConstructor)
        checkResourceName(args[0]);
    // A null definition means resolveOverload has already reported the error.
    return def ? buildCall(*def, args, binding, pos) : Typed{};
}

// Works in two steps: an int promoted to float3 first becomes a float, then initialize finds the
// float3 constructor that takes it. The target must be a type with elements, and a failed first
// step passes through initialize as an empty value.
Checker::Typed Checker::promoteScalar(Typed v, const SemanticType* to, SourcePos pos)
{
    const SemanticType* t = to->skipAlias();
    return initialize(convert(v, t->kind == TypeKind::Matrix ? t->element->element : t->element, pos), to, pos);
}

// The value of a declarator "v = e" or "v(args)"; an empty result after a reported error. An
// array declared "T[]" takes its type from its initialiser.
Checker::Typed Checker::initialValue(const Declarator& v, const SemanticType* t, Context& ctx)
{
    const SemanticType* st = t->skipAlias();
    // An empty deferredSymbol marks "T[]", as opposed to an array whose size has a name.
    if (st->kind == TypeKind::Array && st->deferred && st->deferredSymbol.empty()) {
        if (!v.init) {
            error(v.pos, "array '" + v.name + "' of type '" + typeSignatureName(t) + "' needs an initializer");
            return {};
        }
        Typed init = checkExpr(*v.init, ctx);
        const SemanticType* it = init ? init.type->skipAlias() : nullptr;
        // The initializer must be an array of known size with the very same element type, as no
        // element is converted here: an int[3] cannot initialise a float[].
        if (init && (it->kind != TypeKind::Array || it->deferred || it->element != st->element)) {
            error(v.init->pos, "cannot convert '" + typeSignatureName(init.type) + "' to '" + typeSignatureName(t) + "'");
            return {};
        }
        // Returned unconverted, so the caller finds the size in the result's type: int[]
        // initialised by an int[3] yields int[3].
        return init;
    }
    if (v.init)
        return initialize(checkExpr(*v.init, ctx), t, v.init->pos);
    // A declarator with neither an initializer nor arguments also comes this way, with an empty
    // list, and so resolves to the default constructor.
    std::vector<Arg> args;
    if (!checkArgs(v.ctorArgs, ctx, args))
        return {};
    // Sized arrays are built directly, without looking up any constructor definitions.
    if (st->kind == TypeKind::Array && !st->deferred)
        return constructArray(t, args, v.pos);
    std::vector<int> binding;
    const SemanticDefinition* def = resolveOverload(constructorsOf(t), args, typeSignatureName(t), v.pos, binding);
    return def ? buildCall(*def, args, binding, v.pos) : Typed{};
}

// The constructors of an immediate-size array: default, copy, or one argument per element.
Checker::Typed Checker::constructArray(const SemanticType* arrayType, const std::vector<Arg>& args, SourcePos pos)
{
    const SemanticType* at = arrayType->skipAlias();
    for (const Arg& a : args) {
        if (!a.name.empty()) {
            error(a.pos, "array elements cannot be named");
            return {};
        }
    }
    // A lone argument is a copy only if it already has this array type. For an array of size 1, an
    // element value ranks -1 here and goes on to the element path.
    if (args.size() == 1 && conversionRank(args[0].value.type, arrayType) == 0)
        return convert(args[0].value, arrayType, args[0].pos);
    // An array of size 3 therefore accepts no arguments, three elements, or one array of its own
    // type.
    if (!args.empty() && args.size() != static_cast<std::size_t>(at->size)) {
        error(pos, "array of size " + std::to_string(at->size) + " constructed from " + std::to_string(args.size()) +
                       " elements");
        return {};
    }
    std::vector<ExpressionPtr> elems;
    Uniformity uniformity = Uniformity::Uniform;
    for (const Arg& a : args) {
        Typed v = convert(a.value, at->element, a.pos);
        if (!v)
            return {};
        // The array is only as uniform as its elements taken together.
        uniformity = join(uniformity, v.uniformity);
        elems.push_back(v.dag);
    }
    if (args.empty()) {
        // All elements share one default expression: an int[3] without arguments holds three
        // references to the same node.
        const ExpressionPtr d = implicitDefault(at->element);
        for (int i = 0; i < at->size && d; ++i)
            elems.push_back(d);
    }
    return templateCall(m_handles.arrayConstructor, arrayType, std::move(elems), uniformity);
}

// Checks every argument even after one has failed, so that all their errors are reported at once.
// The output then still holds the failed entries, so callers use it only when the result is true.
bool Checker::checkArgs(const std::vector<Argument>& in, Context& ctx, std::vector<Arg>& out)
{
    bool ok = true;
    for (const Argument& a : in) {
        Arg arg;
        arg.name = a.name;
        arg.pos = a.value->pos;
        // Uniformity errors are placed at namePos; a positional argument has no name, so its
        // value's position stands in.
        arg.namePos = a.name.empty() ? a.value->pos : a.namePos;
        arg.value = checkExpr(*a.value, ctx);
        ok = ok && static_cast<bool>(arg.value);
        out.push_back(std::move(arg));
    }
    return ok;
}

bool Checker::versionVisible(const SemanticDefinition& d) const
{
    // Versions are encoded as major * 100 + minor, so 1.7 is 107 and compares as a plain number
    // with since and version.
    const int own = m_module.versionMajor * 100 + m_module.versionMinor;
    // Builtin modules see every overload, whatever its version range.
    if (m_module.builtin)
        return true;
    if (own < d.since)
        return false;
    // The upper bound is inclusive and 0 means none: a definition with version 105 is visible to a
    // 1.5 module and hidden from a 1.6 one.
    return !d.version || own <= d.version;
}

// Collects the candidates that accept the arguments, drops those beaten by a more specific one,
// then breaks ties by conversion count, version and database name. Unless exactly one remains, it
// reports an error, returns null and leaves binding untouched.
const SemanticDefinition* Checker::resolveOverload(const std::vector<const SemanticDefinition*>& candidates,
                                                   const std::vector<Arg>& args, const std::string& name,
                                                   SourcePos pos, std::vector<int>& binding, CallForm form)
{
    struct Viable {
        const SemanticDefinition* def;
        std::vector<int> binding; // parameter -> argument index or -1
        int conversions;
    };
    std::vector<Viable> viable;
    for (const SemanticDefinition* d : candidates) {
        // Templated definitions are not matched by parameter types; their calls are built with
        // templateCall.
        if (!versionVisible(*d) || d->templated)
            continue;
        if (args.size() > d->params.size())
            continue;
        // -1 marks a parameter that no argument has reached, which buildCall later fills from its
        // default.
        std::vector<int> bind(d->params.size(), -1);
        bool ok = true;
        int conversions = 0;
        // A long call finds its named arguments through an index of the parameters' names (the
        // first of a name, as parameterIndex): a scan for each would take quadratic time (a
        // constructor of 100,000 fields, each named).
        const auto nameOf = [d](std::size_t p) { return std::string_view(d->params[p].name); };
        NameSlots byName;
        if (args.size() >= NameSlots::IndexedFrom && d->params.size() >= NameSlots::IndexedFrom)
            byName.assignAll(d->params.size(), nameOf);
        const auto parameterNamed = [&](const std::string& name) {
            return byName.empty() ? d->parameterIndex(name) : int(byName.find(name, nameOf));
        };
        // Argument i goes to parameter i unless it is named. An unknown name or a parameter bound
        // twice rules the candidate out: for f(a, b), the call f(1, a: 2) binds a at index 0 and
        // then fails on the name.
        for (std::size_t i = 0; i < args.size() && ok; ++i) {
            int p = static_cast<int>(i);
            if (!args[i].name.empty())
                p = parameterNamed(args[i].name);
            if (p < 0 || bind[static_cast<std::size_t>(p)] >= 0) {
                ok = false;
                break;
            }
            bind[static_cast<std::size_t>(p)] = static_cast<int>(i);
            const int rank = conversionRank(args[i].value.type, d->params[static_cast<std::size_t>(p)].type);
            if (rank < 0)
                ok = false;
            // A rank of -1 may be added here too, but ok is then false and the candidate is
            // dropped with its sum.
            conversions += rank;
        }
        // A struct's fields without initializer need arguments, unless none is given (the
        // default constructor).
        for (std::size_t p = 0; p < bind.size() && ok && form != CallForm::Variant; ++p)
            if (bind[p] < 0 && (!d->params[p].defaultValue || (d->params[p].fieldDefault && !args.empty())))
                ok = false;
        // Arrays bound to one deferred size must agree in length.
        for (std::size_t p = 0; p < bind.size() && ok; ++p) {
            // Parameters declared int[N] a and int[N] b accept two int[3] arguments but not an
            // int[3] and an int[4]. An argument whose own size is still deferred is not compared.
            const SemanticType* pt = d->params[p].type->skipAlias();
            if (bind[p] < 0 || pt->kind != TypeKind::Array || !pt->deferred || pt->deferredSymbol.empty())
                continue;
            for (std::size_t q = p + 1; q < bind.size(); ++q) {
                const SemanticType* qt = d->params[q].type->skipAlias();
                if (bind[q] >= 0 && qt->kind == TypeKind::Array && qt->deferred && qt->deferredSymbol == pt->deferredSymbol) {
                    const SemanticType* a = args[static_cast<std::size_t>(bind[p])].value.type->skipAlias();
                    const SemanticType* b = args[static_cast<std::size_t>(bind[q])].value.type->skipAlias();
                    if (!a->deferred && !b->deferred && a->size != b->size)
                        ok = false;
                }
            }
        }
        // Reaching this point with ok set means every argument is bound to some parameter, which
        // atLeastAsGood relies on.
        if (ok)
            viable.push_back({d, std::move(bind), conversions});
    }
    auto describe = [&] {
        std::vector<const SemanticType*> types;
        for (const Arg& a : args)
            types.push_back(a.value.type);
        return name + "(" + typeListText(types) + ")";
    };
    // The version that introduced the name, when no overload of it is visible to this module.
    auto hiddenSince = [&] {
        int since = 0;
        for (const SemanticDefinition* d : candidates) {
            // One visible overload is enough to make the version message wrong, because the
            // arguments are then what failed to match.
            if (versionVisible(*d))
                return 0;
            since = std::max(since, d->since);
        }
        return since;
    };
    if (viable.empty()) {
        // Operator names start with "operator", whose 8 characters are cut off for the message.
        if (form == CallForm::Operator) {
            std::vector<const SemanticType*> types;
            for (const Arg& a : args)
                types.push_back(a.value.type);
            error(pos, "no operator '" + name.substr(8) + "' for operand types (" + typeListText(types) + ")");
        } else if (const int since = hiddenSince(); since > 0) {
            error(pos, "'" + name + "' needs MDL " + std::to_string(since / 100) + "." + std::to_string(since % 100) +
                           " or later");
        } else {
            error(pos, "no matching overload for '" + describe() + "'");
        }
        return nullptr;
    }
    // f is at least as specific as g when each argument's parameter type of f is the
    // same as, or implicitly converts to, that of g.
    auto atLeastAsGood = [&](const Viable& f, const Viable& g) {
        // Goes by argument rather than by parameter position, because a named argument can sit at
        // different positions in the two candidates. Both searches succeed, since a viable
        // candidate binds every argument.
        for (std::size_t i = 0; i < args.size(); ++i) {
            const auto pf = std::find(f.binding.begin(), f.binding.end(), static_cast<int>(i)) - f.binding.begin();
            const auto pg = std::find(g.binding.begin(), g.binding.end(), static_cast<int>(i)) - g.binding.begin();
            const SemanticType* tf = f.def->params[static_cast<std::size_t>(pf)].type;
            const SemanticType* tg = g.def->params[static_cast<std::size_t>(pg)].type;
            if (conversionRank(tf, tg) < 0)
                return false;
        }
        return true;
    };
    std::vector<const Viable*> best;
    // A candidate falls only to one that is strictly better. For an int argument, f(float) beats
    // f(double), as float converts to double but not back; two equally specific candidates both
    // survive to the tie-breaks.
    for (const Viable& f : viable) {
        bool beaten = false;
        for (const Viable& g : viable)
            if (&f != &g && atLeastAsGood(g, f) && !atLeastAsGood(f, g))
                beaten = true;
        if (!beaten)
            best.push_back(&f);
    }
    if (best.size() > 1) {
        // Among equally specific candidates, fewer conversions win; then a legacy overload
        // the module's version still sees wins over its successor.
        const int fewest = (*std::min_element(best.begin(), best.end(), [](const Viable* a, const Viable* b) {
                               return a->conversions < b->conversions;
                           }))->conversions;
        std::erase_if(best, [&](const Viable* v) { return v->conversions != fewest; });
        // Version decides only if exactly one remaining candidate has an upper version bound.
        if (best.size() > 1) {
            std::vector<const Viable*> versioned;
            for (const Viable* v : best)
                if (v->def->version)
                    versioned.push_back(v);
            if (versioned.size() == 1)
                best = versioned;
        }
        // Candidates with the same dbName count as one definition, and the first of them is kept.
        if (best.size() > 1) {
            std::vector<const Viable*> unique;
            for (const Viable* v : best)
                if (std::none_of(unique.begin(), unique.end(), [&](const Viable* u) { return u->def->dbName == v->def->dbName; }))
                    unique.push_back(v);
            best = unique;
        }
    }
    if (best.size() != 1) {
        error(pos, "ambiguous call to '" + describe() + "'");
        return nullptr;
    }
    binding = best.front()->binding;
    return best.front()->def;
}

// Replaces parameter references in a default by the expressions bound at the call. For f(int a,
// int b = a + 1) called as f(3), the default of b becomes 3 + 1, which can then fold to 4.
ExpressionPtr Checker::substitute(const ExpressionPtr& e, const std::vector<ExpressionPtr>& params)
{
    if (!e)
        return e;
    if (e->kind == ExpressionKind::Parameter) {
        const std::size_t i = static_cast<std::size_t>(e->parameterIndex);
        // A parameter that has no expression yet keeps its reference.
        return i < params.size() && params[i] ? params[i] : e;
    }
    // A default that names no parameter is shared as it is: copied, a chain of defaults that
    // each call the one before would hold every shorter chain again.
    if (e->kind != ExpressionKind::Call || !treeFacts(e).parameters)
        return e;
    std::vector<ExpressionPtr> args;
    args.reserve(e->args.size());
    bool changed = false;
    for (const ExpressionPtr& a : e->args) {
        args.push_back(substitute(a, params));
        changed = changed || args.back() != a;
    }
    // Returning the original node keeps it shared, and the pointer comparison above counts on that
    // to see that nothing changed.
    if (!changed)
        return e;
    // The default belongs to the definition and serves its other calls, so it is copied rather
    // than edited. The height is computed again because the inserted arguments may be deeper than
    // the references they replace.
    auto copy = std::make_shared<Expression>(*e);
    copy->args = std::move(args);
    copy->height = callHeight(copy->args);
    return fold(copy);
}

// Records, once per call node, whether a parameter or a varying call occurs anywhere below it. A
// subtree reached by several paths is walked only the first time. The key is the node's address,
// so a node must not change once its facts are recorded.
Checker::TreeFacts& Checker::treeFacts(const ExpressionPtr& call) const
{
    if (auto known = m_treeFacts.find(call.get()); known != m_treeFacts.end())
        return known->second;
    TreeFacts facts{call};
    facts.varying = call->varying;
    for (const ExpressionPtr& a : call->args) {
        if (a && a->kind == ExpressionKind::Parameter)
            facts.parameters = true;
        if (a && a->kind == ExpressionKind::Call) {
            const TreeFacts& below = treeFacts(a);
            facts.parameters = facts.parameters || below.parameters;
            facts.varying = facts.varying || below.varying;
        }
    }
    return m_treeFacts.emplace(call.get(), std::move(facts)).first->second;
}

// Returns a constant when every argument is constant and the callee may be evaluated here,
// otherwise the call it was given. A call without arguments passes the constant test with an empty
// value list.
ExpressionPtr Checker::fold(ExpressionPtr call)
{
    if (call->kind != ExpressionKind::Call || !call->callee)
        return call;
    std::vector<SemanticValue> values;
    for (const auto& a : call->args) {
        if (!a || a->kind != ExpressionKind::Constant)
            return call;
        values.push_back(a->value);
    }
    const SemanticDefinition& def = *call->callee;
    // Standard math functions on constants are constant expressions, reached directly or through
    // a re-export (::std's, or any module's): the definition they go back to is ::math's.
    const SemanticDefinition& declared = def.origin();
    // Both outcomes return from this branch, so math functions never reach the rules below.
    if (declared.native && declared.module && declared.module->mdlName == "::math") {
        if (auto v = foldMathCall(declared, values, call->type))
            return makeConstant(std::move(*v));
        return call;
    }
    // A call without a type is given the kind Alias, which matches none of the result kinds tested
    // below.
    const TypeKind resultKind = call->type ? call->type->skipAlias()->kind : TypeKind::Alias;
    const bool foldable = def.module == m_loader.builtins() || def.semantic == Semantic::FieldAccess ||
                          (def.semantic == Semantic::ElementalConstructor && resultKind == TypeKind::Struct) ||
                          ((def.semantic == Semantic::DefaultConstructor || def.semantic == Semantic::CopyConstructor) &&
                           resultKind == TypeKind::Enum);
    // Resource constructors and native functions are kept as calls even when they belong to the
    // builtin module.
    if (!foldable || def.semantic == Semantic::ResourceConstructor || def.semantic == Semantic::Native)
        return call;
    // A struct made of large or deeply nested values stays a call of its constructor: folded,
    // each struct holding the one before would hold a copy of the whole chain below it.
    if (def.semantic == Semantic::ElementalConstructor && !withinFoldedSize(values))
        return call;
    if (auto v = foldCall(def, values, call->type))
        return makeConstant(std::move(*v));
    return call;
}

// Turns a resolved overload into an expression. The binding must have one entry per parameter of
// def, as resolveOverload produces it. An argument that cannot be converted empties the whole
// result.
Checker::Typed Checker::buildCall(const SemanticDefinition& def, const std::vector<Arg>& args,
                                  const std::vector<int>& binding, SourcePos pos)
{
    // Comes before the callee's return type and bodyVarying are read below.
    checkBodyFirst(def);
    if (def.module == &m_module)
        m_used.insert(&def);
    // Records an edge of the call graph from the definition being checked to this callee. Calls
    // into other modules, and calls made while no definition is being checked, add none.
    if (m_checking && def.module == &m_module && def.semantic == Semantic::Unknown && def.kind != DefinitionKind::Annotation)
        m_calls[m_checking].push_back(&def);
    Typed out;
    out.type = def.returnType;
    auto call = std::make_shared<Expression>();
    call->kind = ExpressionKind::Call;
    call->callee = &def;
    call->type = def.returnType;
    bool representable = true;
    std::vector<Uniformity> arguments(def.params.size(), Uniformity::Uniform);
    std::vector<ExpressionPtr> bound(def.params.size());
    for (std::size_t p = 0; p < def.params.size(); ++p) {
        if (binding[p] < 0)
            continue;
        const Arg& a = args[static_cast<std::size_t>(binding[p])];
        // Resolution only ranked the conversions; here they are carried out, so that each argument
        // expression has its parameter's type.
        Typed v = convert(a.value, def.params[p].type, a.pos);
        if (!v)
            return {};
        if (def.params[p].uniform)
            requireUniform(v.uniformity, a.namePos,
                           "varying argument for uniform parameter '" + def.params[p].name + "' of '" + def.simpleName + "'",
                           "argument for uniform parameter '" + def.params[p].name + "' of '" + def.simpleName + "'");
        arguments[p] = v.uniformity;
        // One argument without an expression leaves the whole call without one, but the loop goes
        // on so that the remaining arguments are still checked and the uniformity is complete.
        if (!v.dag)
            representable = false;
        bound[p] = v.dag;
    }
    // A default that calls something varying is called with the callee, whatever the arguments.
    bool varyingDefault = false;
    // Defaults are filled in a second pass, in parameter order, so each can refer to any explicit
    // argument and to the defaults before it. In f(a, b = a, c = b), called with a alone, c
    // receives the expression given for a.
    for (std::size_t p = 0; p < def.params.size(); ++p) {
        if (binding[p] >= 0)
            continue;
        bound[p] = substitute(def.params[p].defaultValue, bound);
        if (def.params[p].defaultValue) {
            arguments[p] = defaultUniformity(def.params[p].defaultValue, arguments);
            varyingDefault = varyingDefault || defaultUniformity(def.params[p].defaultValue, {}) == Uniformity::Varying;
        }
        // An omitted argument has no place in the source, so the error is put at the call.
        if (def.params[p].uniform)
            requireUniform(arguments[p], pos, "varying default for uniform parameter '" + def.params[p].name + "' of '" + def.simpleName + "'",
                           "default for uniform parameter '" + def.params[p].name + "' of '" + def.simpleName + "'");
    }
    // A parameter declared varying makes an auto-typed result varying, whatever the argument.
    const bool varyingParameter = !def.uniformResult && std::any_of(def.params.begin(), def.params.end(),
                                                                    [](const ParameterInfo& p) { return p.varying; });
    // Only the first varying callee is kept; later ones do not replace it.
    if (!m_varyingCallee && (def.varyingResult || def.varyingFunction || def.bodyVarying || varyingParameter ||
                             (varyingDefault && !def.uniformResult)))
        m_varyingCallee = &def;
    out.uniformity = callUniformity(def, arguments, varyingParameter);
    if (!representable)
        return out;
    call->args = std::move(bound);
    call->height = callHeight(call->args);
    // The height must be set before this check. A refused call gives an empty result, like a
    // failed conversion.
    if (refuseDeepCall(*call, def, pos))
        return {};
    // Set before folding, because fold may hand back this very node as the result.
    call->varying = out.uniformity == Uniformity::Varying;
    out.dag = fold(call);
    return out;
}

// Builds a call whose result type the caller has already worked out. Nothing is resolved or
// converted, so the arguments must already have their final types. If one has no expression, the
// result keeps only its type and uniformity.
Checker::Typed Checker::templateCall(const SemanticDefinition* def, const SemanticType* type, std::vector<ExpressionPtr> args, Uniformity uniformity)
{
    Typed out;
    out.type = type;
    out.uniformity = uniformity;
    for (const auto& a : args)
        if (!a)
            return out;
    auto call = std::make_shared<Expression>();
    call->kind = ExpressionKind::Call;
    call->callee = def;
    call->type = type;
    call->varying = uniformity == Uniformity::Varying;
    call->args = std::move(args);
    call->height = callHeight(call->args);
    if (refuseDeepCall(*call, *def, m_at))
        return {};
    out.dag = fold(call);
    return out;
}

Checker::Typed Checker::callOperator(const std::string& op, std::vector<Arg> args, SourcePos pos)
{
    // The count of a shift is an int, whether the value shifted is a vector or a scalar.
    const bool shift = op == "operator<<" || op == "operator>>" || op == "operator>>>";
    // Caught before resolution so that the message can name the right-hand side instead of listing
    // both operand types.
    if (shift && args.size() == 2 && args[1].value.type->skipAlias()->kind == TypeKind::Vector) {
        error(pos, "the right-hand side of '" + op.substr(8) + "' must be an int, not '" + typeSignatureName(args[1].value.type) + "'");
        return {};
    }
    // Operators resolve once per operand types.
    std::string key = op;
    // The key joins the operator and the addresses of the operand types. Aliases are stripped, so
    // an alias and its target share one entry.
    for (const Arg& a : args)
        key += "|" + std::to_string(reinterpret_cast<std::uintptr_t>(a.value.type->skipAlias()));
    std::vector<int> binding;
    const SemanticDefinition* def = nullptr;
    const auto cached = m_operatorCache.find(key);
    // Operands are positional, so a cached definition needs only the binding 0, 1 and so on.
    // Failed resolutions are not stored, and so are reported again at each use.
    if (cached != m_operatorCache.end()) {
        def = cached->second;
        for (std::size_t i = 0; i < args.size(); ++i)
            binding.push_back(static_cast<int>(i));
    } else {
        const Symbol* sym = lookupIn(m_loader.builtins()->exports, op);
        if (!sym)
            return {};
        def = resolveOverload(sym->definitions, args, op, pos, binding, CallForm::Operator);
        if (!def)
            return {};
        m_operatorCache[key] = def;
    }

    return buildCall(*def, args, binding, pos);
}

// Finds constructors by looking up the type's simple name and keeping the definitions that return
// exactly this type. The result is empty when the name is not found.
std::vector<const SemanticDefinition*> Checker::constructorsOf(const SemanticType* t)
{
    t = t->skipAlias();
    // Structs and enums are looked up in the module that declares them, other types among the
    // builtins.
    const SemanticModule* owner = t->module && (t->kind == TypeKind::Struct || t->kind == TypeKind::Enum) ? t->module : m_loader.builtins();
    // Keeps what follows the last colon, so "::a::b::T" gives "T"; a symbol without a colon is
    // used whole.
    const std::string name = t->kind == TypeKind::Struct || t->kind == TypeKind::Enum
                                 ? t->symbol.substr(t->symbol.rfind(':') == std::string::npos ? 0 : t->symbol.rfind(':') + 1)
                                 : typeSignatureName(t);
    // The module being checked is searched through its locals, so its types need not be exported;
    // other modules offer only their exports.
    const Symbol* sym = lookupIn(owner == &m_module ? m_module.locals : owner->exports, name);
    std::vector<const SemanticDefinition*> out;
    if (sym)
        for (const SemanticDefinition* d : sym->definitions)
            if (d->returnType == t)
                out.push_back(d);
    return out;
}

// Looks up the getter by the struct's type pointer in its owning module. The result is null when
// the type has no getters or the index is past the last one. Aliases are not stripped here, so the
// caller passes the struct type itself.
const SemanticDefinition* Checker::fieldGetter(const SemanticType* st, std::size_t member)
{
    const SemanticModule* owner = st->module ? st->module : m_loader.builtins();
    const auto it = owner->fieldGetters.find(st);
    return it == owner->fieldGetters.end() || member >= it->second.size() ? nullptr : it->second[member];
}

} // namespace mdlrt::lang

// The local names of a body: its variables, constants and typedefs, declared in the block they
// stand in, and their lookup.
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include "platform/mdl_runtime/lang/Fold.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace mdlrt::lang {

using namespace ast;

// Turns each declarator and typedef of a body into a Local in the innermost scope,
// ctx.scopes.back(), and answers name queries by walking those scopes from the inside out. When
// ctx.parametersMayVary is set, a variable that is not constant gets a numbered slot after the
// parameters and is read through a Variable expression; otherwise the name is bound straight to
// the expression of its initializer. Typedefs live in the same maps as values and differ by their
// typedefSymbol, so either can hide the other in an inner block. A scope has to be open before
// anything is declared.
void Checker::declareLocals(const VarDecl& d, Context& ctx)
{
    if (d.kind == DeclKind::Constant && !constantTypeUnqualified(d))
        return;
    const bool autoType = isAutoType(d.type);
    if (autoType && versionBefore(107)) {
        error(d.type.pos, "the 'auto' type needs MDL 1.7 or later");
        return;
    }
    // An 'auto' variable takes the type of its initializer.
    const SemanticType* t = autoType ? m_types.intType() : resolveType(d.type, &ctx, true);
    // For 'auto', t is only a placeholder int until the initializer is checked. If that check
    // yields nothing, the name is still declared, as an int.
    if (!t)
        return;
    // Unsized arrays pass here; their size comes with the type of the initial value below.
    if (d.type.array == ArrayKind::Deferred) {
        error(d.type.pos, "local arrays need an immediate size");
        return;
    }
    const bool uniform = d.type.frequency == Frequency::Uniform;
    // A variable declared varying is varying whatever it holds.
    const Uniformity declared = d.type.frequency == Frequency::Varying ? Uniformity::Varying : Uniformity::Uniform;
    // Let-bound resources of material bodies are older than resource-typed function variables.
    if (!m_module.builtin && ctx.parametersMayVary && isResourceType(t) && versionBefore(107)) {
        error(d.type.pos, "variables of type '" + typeSignatureName(t) + "' need MDL 1.7 or later");
        return;
    }
    // The material and its parts (material_surface, ...) too: the predefined structs; an 'auto'
    // variable by the type it deduces.
    const auto onlyInMaterials = [&](const SemanticType* type, SourcePos at) {
        // Aliases are stripped from the array and again from its element, so an array of an
        // aliased material type is refused as well.
        const SemanticType* plain = type->skipAlias();
        const SemanticType* element = plain->kind == TypeKind::Array ? plain->element->skipAlias() : plain;
        const bool refused = ctx.parametersMayVary &&
                             (element->isDf() || (element->kind == TypeKind::Struct && element->predefinedId >= 0));
        if (refused)
            error(at, "variables of type '" + typeSignatureName(type) + "' are only allowed in materials");
        return refused;
    };
    // An 'auto' declaration waits for its first initializer, because t says nothing about its type
    // yet.
    if (!autoType && onlyInMaterials(t, d.type.pos))
        return;
    const SemanticType* autoDeduced = nullptr;
    for (const Declarator& v : d.vars) {
        if (autoType && !v.init) {
            error(v.pos, "'auto' variable '" + v.name + "' needs an initializer");
            continue;
        }
        Local local;
        local.type = t;
        local.uniform = uniform;
        local.uniformity = declared;
        local.constant = d.kind == DeclKind::Constant;
        local.arraySize = local.constant ? Local::ArraySize::Value : Local::ArraySize::None;
        if (local.constant && v.init && refuseNotConstant(*v.init, "the constant expression of '" + v.name + "'"))
            continue;
        // The name enters the scope only at the end of this loop, so a lookup from its own
        // initializer would find an outer declaration of the same name instead.
        if (initializerNamesItself(v))
            continue;
        // Taken before the initializer is checked, so that the store recorded further down can be
        // told which reads came earlier.
        const std::size_t reads = readMark(ctx);
        if (v.init || v.hasCtorArgs || d.type.array == ArrayKind::Unsized) {
            const Typed init = autoType ? checkExpr(*v.init, ctx) : initialValue(v, t, ctx);
            // The declarators of one 'auto' declaration share the type the first one deduces.
            if (init && autoType && &v != &d.vars.front() && init.type->skipAlias() != autoDeduced) {
                error(v.init->pos, "'auto' variable '" + v.name + "' has the type '" + typeSignatureName(init.type) +
                                       "', not '" + typeSignatureName(autoDeduced) +
                                       "' as the first of its declaration");
                continue;
            }
            // Leaves the whole declaration, not just this declarator, since the others would share
            // the refused type.
            if (init && autoType && &v == &d.vars.front() && onlyInMaterials(init.type, v.init->pos))
                return;
            // Stored without its alias, so later declarators compare by the underlying type and a
            // mere alias is no mismatch.
            if (init && autoType && &v == &d.vars.front())
                autoDeduced = init.type->skipAlias();
            if (init) {
                // An array keeps the initializer's type, which carries the size an unsized
                // declaration lacks; other explicitly typed variables keep the declared type.
                local.type = autoType || init.type->skipAlias()->kind == TypeKind::Array ? init.type : t;
                local.uniformity = join(init.uniformity, declared);
                local.dag = init.dag;
                const SourcePos at = v.init ? v.init->pos : v.pos;
                if (uniform)
                    requireUniform(init.uniformity, v.pos,
                                   "varying value assigned to uniform variable '" + v.name + "'",
                                   "value of uniform variable '" + v.name + "'");
                // A missing expression counts as not constant. The name is declared all the same,
                // so later uses of it still resolve.
                if (local.constant && (!init.dag || init.dag->kind != ExpressionKind::Constant))
                    error(at, "initializer of constant '" + v.name + "' is not constant");
            }
        } else if (local.constant) {
            error(v.pos, "constant '" + v.name + "' needs an initializer");
        } else if (auto dv = defaultValue(t)) {
            local.dag = makeConstant(std::move(*dv));
        } else if (ctx.parametersMayVary) {
            // Defaults that are not constants (a struct field from the state): the constructor
            // with every default.
            for (const SemanticDefinition* c : constructorsOf(t)) {
                // Also true for a constructor without parameters. The first constructor that
                // qualifies is taken.
                const bool allDefaults = std::all_of(c->params.begin(), c->params.end(),
                                                     [](const ParameterInfo& p) { return p.defaultValue != nullptr; });
                if (!allDefaults)
                    continue;
                local.dag = buildCall(*c, {}, std::vector<int>(c->params.size(), -1), v.pos).dag;
                break;
            }
        }
        // Only the innermost block is searched, so hiding a name of an outer block is allowed.
        // After either error the new declaration still goes into the scope and replaces an earlier
        // one there.
        if (ctx.scopes.back().count(v.name))
            error(v.pos, "redeclaration of '" + v.name + "'");
        else if (redeclaresParameter(v.name, ctx))
            error(v.pos, "redeclaration of parameter '" + v.name + "'");
        // Set only after the checks on constants above, so a let-bound name needs no constant
        // initializer and keeps ArraySize::None.
        if (!ctx.parametersMayVary)
            local.constant = true; // let-bound names are not assignable
        if (ctx.parametersMayVary && !local.constant) {
            // A variable of a function body: its declaration assigns its slot.
            Typed target;
            // Slots count the parameters first: with 2 parameters and 3 earlier variables this is
            // slot 5, while parameterIndex below becomes 3 and ctx.variables then 4. Both must be
            // derived before the counter moves on.
            target.slot = static_cast<int>((ctx.params ? ctx.params->size() : 0) + ctx.variables);
            Typed initial;
            initial.type = local.type;
            initial.dag = local.dag;
            lowerAssignment(target, initial, ctx);
            auto variable = std::make_shared<Expression>();
            variable->kind = ExpressionKind::Variable;
            variable->type = local.type;
            variable->parameterIndex = static_cast<int>(ctx.variables++);
            local.slot = target.slot;
            if (ctx.flow) {
                ctx.flow->declare(local.slot);
                ctx.flow->store(local.slot, join(local.uniformity, declared), reads);
            }
            local.dag = variable; // mutable: read from its slot
        }
        // Entered last, so in "int a = 1, b = a;" the second initializer already sees a.
        ctx.scopes.back()[v.name] = local;
    }
}

// A typedef of a body names its type in the block it is declared in.
void Checker::declareLocalTypedef(const TypedefDecl& d, Context& ctx)
{
    const SemanticType* t = resolveType(d.type, &ctx);
    if (!t)
        return;
    // Unlike a repeated variable, a repeated typedef is dropped and the first declaration stays.
    if (ctx.scopes.back().count(d.name)) {
        error(d.pos, "redeclaration of '" + d.name + "'");
        return;
    }
    // The Local keeps a pointer to this element, so m_localTypedefs must not move its elements as
    // it grows.
    Symbol& sym = m_localTypedefs.emplace_back();
    sym.kind = Symbol::Kind::Type;
    sym.type = t;
    Local local;
    local.type = t;
    local.constant = true;
    local.typedefSymbol = &sym;
    ctx.scopes.back()[d.name] = local;
}

// Absolute or qualified names never mean a local. The result points into a scope's map and must
// not be used after that scope is gone.
const Checker::Local* Checker::localNamed(const QualifiedName& name, const Context* ctx)
{
    if (!ctx || name.absolute || name.parts.size() != 1)
        return nullptr;
    for (auto it = ctx->scopes.rbegin(); it != ctx->scopes.rend(); ++it)
        if (const auto found = it->find(name.parts[0]); found != it->end())
            return &found->second;
    return nullptr;
}

// Null does not prove that no such typedef exists: a variable in an inner block hides an outer
// one.
const Symbol* Checker::localTypedef(const QualifiedName& name, const Context* ctx)
{
    const Local* local = localNamed(name, ctx);
    return local ? local->typedefSymbol : nullptr;
}

// 12.4: the innermost declaration of a called name declares a function, not a value.
const char* Checker::calledValue(const QualifiedName& name, const Context& ctx)
{
    // A local typedef ends the search with null, even if a parameter has the same name, because
    // calling a type is legitimate.
    if (const Local* local = localNamed(name, &ctx))
        return local->typedefSymbol ? nullptr : "variable";
    // Only the first visibleParams parameters count: with 3 parameters and visibleParams at 1,
    // just the first can match.
    if (ctx.params && !name.absolute && name.parts.size() == 1)
        for (std::size_t i = 0; i < ctx.visibleParams && i < ctx.params->size(); ++i)
            if ((*ctx.params)[i].name == name.parts[0])
                return "parameter";
    return nullptr;
}

} // namespace mdlrt::lang

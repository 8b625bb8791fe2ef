// Rules on the form of single declarations: the order of defaults, the types a struct field
// or a constant may have, the places of 'let', the names of a body's outermost variables and
// size identifiers, the one type an 'auto' result deduces.
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include <algorithm>

namespace mdlrt::lang {

// Parameters with a default follow those without, in functions and materials alike.
void Checker::checkDefaultOrder(const std::vector<ast::FormalParameter>& params)
{
    const ast::FormalParameter* defaulted = nullptr;
    for (const ast::FormalParameter& p : params) {
        if (p.defaultValue) {
            defaulted = &p;
        } else if (defaulted) {
            error(p.pos, "parameter '" + p.name + "' has no default but follows '" + defaulted->name + "', which has one");
            return;
        }
    }
}

// A constant's type takes neither 'uniform' nor 'varying' (a constant is uniform).
bool Checker::constantTypeUnqualified(const ast::VarDecl& d)
{
    if (d.type.frequency == ast::Frequency::None)
        return true;
    error(d.type.pos, std::string("a constant cannot be declared '") + (d.type.frequency == ast::Frequency::Uniform ? "uniform" : "varying") + "'");
    return false;
}

// Constant expressions have no resource or distribution function type (6.6), nor arrays of them.
bool Checker::constantTypeAllowed(const SemanticType* t, SourcePos pos)
{
    const SemanticType* plain = t->skipAlias();
    const SemanticType* element = plain->kind == TypeKind::Array ? plain->element->skipAlias() : plain;
    // Nor the material and its parts, which 6.6 does not list either.
    const bool material = element->kind == TypeKind::Struct && element->predefinedId >= 0;
    if (m_module.builtin || !(element->isDf() || element->isResource() || material))
        return true;
    error(pos, "a constant cannot have the type '" + typeSignatureName(t) + "'");
    return false;
}

// A field has a complete type: no size-deferred array, no distribution function and no part of
// a material (a whole material may be a field; the struct is then used as a material is).
void Checker::checkFieldType(const ast::StructField& f, const SemanticType* t)
{
    if (m_module.builtin)
        return;
    const SemanticType* plain = t->skipAlias();
    if (plain->kind == TypeKind::Array && plain->deferred) {
        error(f.type.pos, "struct field '" + f.name + "' cannot have the size-deferred array type '" + typeSignatureName(t) + "'");
        return;
    }
    const SemanticType* element = plain->kind == TypeKind::Array ? plain->element->skipAlias() : plain;
    const bool materialPart = element->kind == TypeKind::Struct && element->predefinedId >= 0 && element->symbol != "material";
    if (element->isDf() || materialPart)
        error(f.type.pos, "struct field '" + f.name + "' cannot have the type '" + typeSignatureName(t) + "'");
}

// A local's or a parameter's name is declared from its declarator on (the compiler's reading;
// 12.4 looks a called name up from the innermost scope out): its initializer can neither read
// nor call the name it hides.
bool Checker::refuseNamingItself(const std::string& name, const ast::Expr& init)
{
    const auto itself = [&](const ast::Expr& x) {
        const ast::Expr* named = x.kind == ast::ExprKind::Call ? static_cast<const ast::CallExpr&>(x).callee.get() : &x;
        if (named->kind != ast::ExprKind::Name)
            return false;
        const ast::QualifiedName& n = static_cast<const ast::NameExpr&>(*named).name;
        return !n.absolute && n.parts.size() == 1 && n.parts[0] == name;
    };
    const ast::Expr* found = findExpr(init, itself);
    if (found)
        error(found->pos, "the initializer of '" + name + "' " + (found->kind == ast::ExprKind::Call ? "calls '" : "reads '") + name +
                              "' itself");
    return found != nullptr;
}

bool Checker::initializerNamesItself(const ast::Declarator& v)
{
    if (v.init && refuseNamingItself(v.name, *v.init))
        return true;
    for (const ast::Argument& a : v.ctorArgs)
        if (refuseNamingItself(v.name, *a.value))
            return true;
    return false;
}

// A size identifier is declared once, in angle brackets, and takes no name of a parameter (7);
// the names go to m_sizeNames.
bool Checker::declareSizeNames(const ast::FunctionDecl& d)
{
    std::set<std::string_view> parameters;
    for (const ast::FormalParameter& p : d.params)
        parameters.insert(p.name);
    for (const ast::FormalParameter& p : d.params) {
        if (p.type.array != ast::ArrayKind::Deferred)
            continue;
        const std::string& size = p.type.deferredSymbol;
        const bool parameterName = parameters.count(size) != 0;
        if (!m_sizeNames.insert(size).second || parameterName) {
            if (m_module.builtin)
                continue;
            error(p.type.pos, parameterName ? "the array size '" + size + "' of parameter '" + p.name + "' has the name of a parameter"
                                            : "the array size '<" + size + ">' of parameter '" + p.name +
                                                  "' is declared before: later uses are written '" + size + "'");
            return false;
        }
    }
    return true;
}

// Materials, variants and functions defined by an expression may share values through 'let'
// (12.9, 13.8); the statements of a function body declare variables instead, and defaults,
// annotations and constant expressions have none.
bool Checker::letAllowed(const ast::LetExpr& e, const Context& ctx)
{
    if (m_module.builtin || ctx.letExpressions || (ctx.parametersMayVary && !ctx.out))
        return true;
    error(e.pos, ctx.parametersMayVary ? "'let' is allowed in materials and in functions defined by an expression, not in statements"
                                       : "'let' is allowed in materials, variants and functions defined by an expression, not in defaults or annotations");
    return false;
}

// The parameters of a function belong to the outermost block of its body: a variable there
// may not take a parameter's name (inner blocks may shadow it).
bool Checker::redeclaresParameter(const std::string& name, const Context& ctx)
{
    if (!ctx.parametersMayVary || !ctx.params || ctx.scopes.size() != 1)
        return false;
    return std::any_of(ctx.params->begin(), ctx.params->end(), [&](const ParameterInfo& p) { return p.name == name; });
}

// Every return of an 'auto' function gives the type the first one deduced, without conversion.
bool Checker::sameDeducedType(const Typed& value, SourcePos pos, const Context& ctx)
{
    if (!value || !ctx.deducedReturn || !ctx.returnType || value.type->skipAlias() == ctx.returnType->skipAlias())
        return true;
    error(pos, "this return gives '" + typeSignatureName(value.type) + "', but an earlier one deduced the 'auto' result as '" +
                   typeSignatureName(ctx.returnType) + "'");
    return false;
}

} // namespace mdlrt::lang

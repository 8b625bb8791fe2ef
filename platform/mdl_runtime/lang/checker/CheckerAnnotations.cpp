// Annotations: their declarations, and their uses on a module's declarations with the
// arguments checked against the overloads.
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include <unordered_set>

namespace mdlrt::lang {

using namespace ast;

void Checker::declareAnnotation(const AnnotationDecl& d)
{
    auto def = std::make_unique<SemanticDefinition>();
    def->kind = DefinitionKind::Annotation;
    def->module = &m_module;
    def->pos = d.pos;
    def->exported = d.exported;
    def->simpleName = d.name;
    std::unordered_set<std::string_view> seen;
    for (const ast::FormalParameter& p : d.params) {
        ParameterInfo info;
        info.name = p.name;
        info.type = resolveType(p.type, nullptr);
        if (!info.type)
            return;
        if (!seen.insert(p.name).second) {
            error(p.pos, "duplicate parameter '" + p.name + "'");
            return;
        }
        // An annotation holds metadata: no material, part, distribution function or resource
        // (the compiler's reading; 14 names no parameter types).
        const SemanticType* plain = info.type->skipAlias();
        const SemanticType* element = plain->kind == TypeKind::Array ? plain->element->skipAlias() : plain;
        if (!m_module.builtin &&
            (element->isDf() || element->isResource() || (element->kind == TypeKind::Struct && element->predefinedId >= 0))) {
            error(p.type.pos, "parameter '" + p.name + "' of an annotation cannot have the type '" + typeSignatureName(plain) + "'");
            return;
        }
        if (d.exported && !exportedType(info.type))
            error(p.type.pos, "parameter '" + p.name + "' of exported annotation '" + d.name + "' has the type '" +
                                  typeSignatureName(info.type) + "' that is not exported");
        def->params.push_back(std::move(info));
    }
    assignNames(*def);
    // Overloads differ by the number or the types of their parameters, not by their names alone.
    if (const Symbol* earlier = lookupIn(m_module.locals, d.name))
        for (const SemanticDefinition* other : earlier->definitions)
            if (other->kind == DefinitionKind::Annotation && other->dbName == def->dbName) {
                error(d.pos, "annotation '" + d.name + "' is declared again with the same parameter types");
                return;
            }
    SemanticDefinition* raw = def.get();
    m_module.definitions.push_back(std::move(def));
    Symbol sym;
    sym.kind = Symbol::Kind::Definitions;
    sym.definitions.push_back(raw);
    define(d.name, sym, d.exported, d.pos);
    m_pending.emplace_back(&d, raw);
}

// A range of a vector's or color's element type (or a float3 on a color) becomes the value's type
// only through an explicit constructor, so it does not bound the value.
static bool rangeNeedsExplicitConversion(const SemanticType* range, const SemanticType* annotated)
{
    range = range->skipAlias();
    annotated = annotated->skipAlias();
    if (annotated->kind == TypeKind::Vector && annotated->element->kind != TypeKind::Bool)
        return range->kind == annotated->element->kind;
    if (annotated->kind == TypeKind::Color)
        return range->kind == TypeKind::Float || (range->kind == TypeKind::Vector && range->element->kind == TypeKind::Float && range->size == 3);
    return false;
}

AnnotationList Checker::checkAnnotations(const AnnotationBlock& block, Context& ctx, const SemanticType* annotated)
{
    AnnotationList out;
    for (const ast::Annotation& a : block) {
        const Symbol* sym = lookup(a.name);
        std::vector<const SemanticDefinition*> candidates;
        if (sym)
            for (const SemanticDefinition* d : sym->definitions)
                if (d->kind == DefinitionKind::Annotation)
                    candidates.push_back(d);
        // An unknown annotation, one newer than the module or one whose arguments fit no
        // overload is a warning, and the annotation is left out.
        if (candidates.empty()) {
            m_diags.warning(m_file, a.pos, "unknown annotation '" + a.name.text() + "'; ignored");
            continue;
        }
        std::vector<Arg> args;
        if (!checkArgs(a.args, ctx, args))
            continue;
        std::vector<int> binding;
        m_errorsAsWarnings = true;
        const SemanticDefinition* def = resolveOverload(candidates, args, a.name.text(), a.pos, binding);
        m_errorsAsWarnings = false;
        if (!def)
            continue;
        const Typed call = buildCall(*def, args, binding, a.pos);
        if (!call.dag)
            continue; // annotations have no result type: the call graph tells success
        const bool range = def->mdlName().rfind("::anno::soft_range(", 0) == 0 || def->mdlName().rfind("::anno::hard_range(", 0) == 0;
        // MDL 1.0 and 1.1 modules keep such ranges.
        if (range && annotated && !versionBefore(102) && rangeNeedsExplicitConversion(def->params[0].type, annotated)) {
            error(a.pos, "range of type '" + typeSignatureName(def->params[0].type) + "' on a value of type '" +
                             typeSignatureName(annotated) + "' needs an explicit conversion");
            continue;
        }
        AnnotationUse use;
        use.definition = def;
        use.name = def->mdlName();
        bool ok = true;
        for (std::size_t i = 0; i < def->params.size(); ++i) {
            const ExpressionPtr& arg = call.dag ? call.dag->args[i] : nullptr;
            // As an argument of the wrong type, a warning, and the annotation is left out.
            if (!arg || arg->kind != ExpressionKind::Constant) {
                const int argIndex = binding[i];
                m_diags.warning(m_file, argIndex >= 0 ? args[static_cast<std::size_t>(argIndex)].pos : a.pos,
                                "argument '" + def->params[i].name + "' of annotation '" + a.name.text() + "' is not constant; ignored");
                ok = false;
                break;
            }
            use.args.emplace_back(def->params[i].name, arg->value);
        }
        if (ok)
            out.push_back(std::move(use));
    }
    return out;
}

} // namespace mdlrt::lang

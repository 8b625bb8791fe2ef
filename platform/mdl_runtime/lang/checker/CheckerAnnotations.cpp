// Annotations: their declarations, and their uses on a module's declarations with the
// arguments checked against the overloads.
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include "platform/mdl_runtime/lang/NativeSemantics.h"
#include "platform/mdl_runtime/lang/ResourcePaths.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include <algorithm>
#include <cctype>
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
    // A standard annotation of some MDL versions only: "version_number$1.2" was there up to
    // 1.2, those the version table names from their version on.
    const std::size_t dollar = d.name.find('$');
    def->simpleName = d.name.substr(0, dollar);
    if (dollar != std::string::npos)
        def->version = versionNumber(d.name.substr(dollar + 1));
    if (m_module.builtin)
        def->since = nativeSince(m_module.mdlName, def->simpleName, "", "");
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
    if (const Symbol* earlier = lookupIn(m_module.locals, def->simpleName))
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
    define(raw->simpleName, sym, d.exported, d.pos);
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

namespace {

// A Semantic Versioning pre-release label against another: negative, 0 or positive as `a` comes
// before, with or after `b`; no label comes after every label.
int comparePrerelease(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return int(a.empty()) - int(b.empty());
    const auto numeric = [](const std::string& part) {
        return !part.empty() && std::all_of(part.begin(), part.end(),
                                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    const auto parts = [](const std::string& label) {
        std::vector<std::string> out(1);
        for (const char c : label) {
            if (c == '.')
                out.emplace_back();
            else
                out.back().push_back(c);
        }
        return out;
    };
    const std::vector<std::string> x = parts(a), y = parts(b);
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (x[i] == y[i])
            continue;
        if (numeric(x[i]) && numeric(y[i]))
            return x[i].size() != y[i].size() ? int(x[i].size()) - int(y[i].size()) : x[i].compare(y[i]);
        if (numeric(x[i]) != numeric(y[i]))
            return numeric(x[i]) ? -1 : 1; // numbers come before words
        return x[i].compare(y[i]);
    }
    return int(x.size()) - int(y.size());
}

const SemanticValue* argument(const AnnotationUse& use, const char* name)
{
    for (const auto& [param, value] : use.args)
        if (param == name)
            return &value;
    return nullptr;
}

} // namespace

// What 18 asks a compiler to warn about in the standard annotations' values: a thumbnail that is
// no JPEG or PNG file path, a dependency on a module this one does not import, on a standard
// module, or one whose version the module found does not satisfy.
void Checker::warnStandardAnnotation(const AnnotationUse& use, SourcePos pos)
{
    if (use.name.rfind("::anno::thumbnail(", 0) == 0) {
        std::string path = argument(use, "name")->text;
        const std::string reason = resourcePathProblem(path).reason;
        std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        static const std::string images[] = {".png", ".jpg", ".jpeg"};
        const bool image = std::any_of(std::begin(images), std::end(images), [&](const std::string& suffix) {
            return path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
        });
        if (!reason.empty() || !image)
            m_diags.warning(m_file, pos,
                            "the thumbnail '" + argument(use, "name")->text + "' is no path of a PNG or JPEG file (" +
                                (reason.empty() ? "it ends in neither .png, .jpg nor .jpeg" : "it holds " + reason) +
                                "); a thumbnail names an image file");
        return;
    }
    if (use.name.rfind("::anno::dependency(", 0) != 0)
        return;
    const std::string& named = argument(use, "module_name")->text;
    const std::string absolute = named.rfind("::", 0) == 0 ? named : "::" + named;
    const std::vector<std::string>& standard = ModuleLoader::standardModuleNames();
    if (std::find(standard.begin(), standard.end(), absolute) != standard.end()) {
        m_diags.warning(m_file, pos,
                        "the dependency on '" + named +
                            "' names a standard module, which the MDL version of the module versions; "
                            "standard modules are listed in no dependency");
        return;
    }
    // The name resolves as an import declaration's does: a relative one from this module's package.
    QualifiedName written;
    written.absolute = named.rfind("::", 0) == 0;
    written.parts = ModuleLoader::nameComponents(written.absolute ? named : "::" + named);
    written.pos = pos;
    m_errorsAsWarnings = true;
    const std::string resolved =
        written.parts.empty() ? std::string() : resolveModulePath(written, written.parts.size(), pos);
    m_errorsAsWarnings = false;
    const auto imported = std::find_if(m_module.imports.begin(), m_module.imports.end(), [&](const SemanticModule* m) {
        return !resolved.empty() && m->mdlName == resolved;
    });
    if (imported == m_module.imports.end()) {
        m_diags.warning(m_file, pos,
                        "the dependency on '" + named +
                            "' names a module this module does not import; "
                            "a dependency names an imported module");
        return;
    }
    const std::int64_t major = argument(use, "major")->integer, minor = argument(use, "minor")->integer,
                       patch = argument(use, "patch")->integer;
    const std::string& prerelease = argument(use, "prerelease")->text;
    const std::string wanted = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) +
                               (prerelease.empty() ? "" : "-" + prerelease);
    for (const AnnotationUse& version : (*imported)->annotations) {
        if (version.name.rfind("::anno::version(", 0) != 0)
            continue;
        const std::int64_t hasMajor = argument(version, "major")->integer,
                           hasMinor = argument(version, "minor")->integer,
                           hasPatch = argument(version, "patch")->integer;
        const std::string& hasPrerelease = argument(version, "prerelease")->text;
        const bool satisfied =
            hasMajor == major && (hasMinor != minor   ? hasMinor > minor
                                  : hasPatch != patch ? hasPatch > patch
                                                      : comparePrerelease(hasPrerelease, prerelease) >= 0);
        if (!satisfied)
            m_diags.warning(m_file, pos,
                            "the dependency on '" + named + "' asks for version " + wanted + ", but '" +
                                (*imported)->mdlName + "' has version " + std::to_string(hasMajor) + "." +
                                std::to_string(hasMinor) + "." + std::to_string(hasPatch) +
                                (hasPrerelease.empty() ? "" : "-" + hasPrerelease) +
                                "; a dependency is satisfied by the same major version, at least as high");
        return;
    }
    m_diags.warning(m_file, pos,
                    "the dependency on '" + named + "' asks for version " + wanted + ", but '" + (*imported)->mdlName +
                        "' declares no version; a dependency names the version the module must have at least");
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
        // overload is a warning, and the annotation is left out (14); so is one of this module
        // used before its declaration.
        if (candidates.empty()) {
            m_diags.warning(m_file, a.pos, "unknown annotation '" + a.name.text() + "'; ignored");
            continue;
        }
        if (std::erase_if(candidates, [&](const SemanticDefinition* d) { return !versionVisible(*d); }) &&
            candidates.empty()) {
            m_diags.warning(m_file, a.pos,
                            "annotation '" + a.name.text() + "' is not declared in MDL " +
                                std::to_string(m_module.versionMajor) + "." + std::to_string(m_module.versionMinor) +
                                "; ignored");
            continue;
        }
        if (!m_module.builtin &&
            std::erase_if(
                candidates,
                [&](const SemanticDefinition* d) { return d->module == &m_module && before(a.pos, d->pos); }) &&
            candidates.empty()) {
            m_diags.warning(m_file, a.pos,
                            "annotation '" + a.name.text() + "' is used before its declaration; ignored");
            continue;
        }
        // Its arguments are constant expressions, which hold no '?:' (6.6; a 'let' is refused
        // where the expression is checked).
        const Expr* conditional = nullptr;
        for (const Argument& arg : a.args)
            if (!conditional && arg.value)
                conditional = findExpr(*arg.value, [](const Expr& x) { return x.kind == ExprKind::Conditional; });
        if (conditional) {
            m_diags.warning(m_file, conditional->pos,
                            "'?:' is not allowed in an argument of annotation '" + a.name.text() + "'; ignored");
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
        // A range of a type the value does not take is wrongly typed (14).
        if (range && annotated && conversionRank(def->params[0].type, annotated) < 0) {
            m_diags.warning(m_file, a.pos,
                            "range of type '" + typeSignatureName(def->params[0].type) + "' on a value of type '" +
                                typeSignatureName(annotated) + "'; ignored");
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
        if (!ok)
            continue;
        if (!m_module.builtin)
            warnStandardAnnotation(use, a.pos);
        out.push_back(std::move(use));
    }
    return out;
}

} // namespace mdlrt::lang

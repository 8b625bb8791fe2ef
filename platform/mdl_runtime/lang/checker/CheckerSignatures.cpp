// Signatures: the parameters, result and modifiers of every function and material, their
// overloads and the prototypes that their definitions must repeat.
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include "platform/mdl_runtime/lang/NativeSemantics.h"

#include <algorithm>
#include <unordered_set>

namespace mdlrt::lang {

using namespace ast;

namespace {

bool givesDefaults(const std::vector<FormalParameter>& params)
{
    return std::any_of(params.begin(), params.end(), [](const FormalParameter& p) { return p.defaultValue != nullptr; });
}

// The first annotation of a function declaration (its own, its result's or a parameter's); null
// for none.
const Annotation* firstAnnotation(const FunctionDecl& d)
{
    if (!d.annotations.empty())
        return &d.annotations.front();
    if (!d.returnAnnotations.empty())
        return &d.returnAnnotations.front();
    for (const FormalParameter& p : d.params)
        if (!p.annotations.empty())
            return &p.annotations.front();
    return nullptr;
}

// How a declaration of the same signature differs from an earlier one: "" when it does not.
std::string declarationDifference(const SemanticDefinition& earlier, const SemanticDefinition& later)
{
    if (earlier.returnType->skipAlias() != later.returnType->skipAlias())
        return "the return type '" + typeSignatureName(later.returnType) + "', not '" + typeSignatureName(earlier.returnType) + "'";
    for (std::size_t i = 0; i < earlier.params.size() && i < later.params.size(); ++i)
        if (earlier.params[i].name != later.params[i].name)
            return "the parameter '" + later.params[i].name + "', not '" + earlier.params[i].name + "'";
    const auto sameModifiers = [](const ParameterInfo& a, const ParameterInfo& b) { return a.uniform == b.uniform && a.varying == b.varying; };
    if (earlier.uniformResult != later.uniformResult || earlier.varyingResult != later.varyingResult ||
        earlier.uniformFunction != later.uniformFunction || earlier.varyingFunction != later.varyingFunction ||
        !std::equal(earlier.params.begin(), earlier.params.end(), later.params.begin(), later.params.end(), sameModifiers))
        return "other uniform or varying modifiers";
    return {};
}

} // namespace

void Checker::declareSignatures()
{
    for (const DeclPtr& dp : m_module.ast->decls) {
        if (dp->kind != DeclKind::Function)
            continue;
        m_at = static_cast<const FunctionDecl&>(*dp).namePos;
        declareFunction(static_cast<const FunctionDecl&>(*dp));
    }
    // The overloads of a function are exported together or not at all.
    if (m_module.builtin)
        return;
    std::map<std::string, const SemanticDefinition*> firstOverload;
    for (const auto& def : m_module.definitions) {
        if (def->kind != DefinitionKind::Function || !def->decl)
            continue;
        const auto [first, added] = firstOverload.emplace(def->simpleName, def.get());
        if (!added && first->second->exported != def->exported)
            error(def->pos, "overloads of '" + def->simpleName + "' are exported together or not at all");
    }
    // So are the overloads added to a function imported unqualified and the imported ones,
    // which are exported by re-exporting them.
    for (const auto& [name, overload] : firstOverload) {
        const Symbol* imported = lookupIn(m_using, name);
        if (!imported || imported->kind != Symbol::Kind::Definitions || imported->definitions.empty() || !firstOverload.count(name))
            continue;
        const bool reexported = m_reexports.count(imported->definitions.front()) > 0;
        if (overload->exported != reexported)
            error(overload->pos, "overloads of '" + name + "' are exported together or not at all");
    }
}

void Checker::declareFunction(const FunctionDecl& d)
{
    auto def = std::make_unique<SemanticDefinition>();
    def->module = &m_module;
    def->decl = &d;
    def->pos = d.namePos;
    def->exported = d.exported;
    const std::size_t dollar = d.name.find('$');
    def->simpleName = d.name.substr(0, dollar);
    if (dollar != std::string::npos)
        def->version = versionNumber(d.name.substr(dollar + 1));
    // Size names of the parameters' deferred arrays may size the result and other parameters.
    m_sizeNames.clear();
    struct SizeNamesScope {
        std::set<std::string>& names;
        ~SizeNamesScope() { names.clear(); }
    } sizeNamesScope{m_sizeNames};
    if (!declareSizeNames(d))
        return;
    if (!declareResult(d, *def))
        return;
    def->uniformResult = d.returnType.frequency == Frequency::Uniform;
    def->uniformFunction = d.frequency == Frequency::Uniform;
    def->varyingResult = d.returnType.frequency == Frequency::Varying;
    def->varyingFunction = d.frequency == Frequency::Varying;
    def->native = d.bodyKind == BodyKind::Native;
    def->semantic = def->native ? nativeSemantic(m_module.mdlName, def->simpleName) : Semantic::Unknown;
    if (d.variant && def->kind == DefinitionKind::Function && versionBefore(103)) {
        error(d.namePos, "function variants need MDL 1.3 or later");
        return;
    }
    if (!declareParameters(d, *def))
        return;
    if (def->native) {
        std::vector<const SemanticType*> types;
        for (const ParameterInfo& p : def->params)
            types.push_back(p.type);
        def->since = nativeSince(m_module.mdlName, def->simpleName, typeSignatureName(def->returnType), typeListText(types));
    }
    if (!m_module.builtin && def->kind == DefinitionKind::Function && def->returnType->isDf()) {
        error(d.namePos, "function '" + def->simpleName + "' cannot return a distribution function");
        return;
    }
    // The parts of a material belong to materials: a function returns none of them.
    if (const SemanticType* result = def->returnType->skipAlias(); !m_module.builtin && def->kind == DefinitionKind::Function &&
        result->kind == TypeKind::Struct && result->predefinedId >= 0 && !isMaterialType(result)) {
        error(d.namePos, "function '" + def->simpleName + "' cannot return the type '" + typeSignatureName(result) + "'");
        return;
    }
    if (!m_module.builtin && def->kind == DefinitionKind::Function && d.bodyKind == BodyKind::Expression && !d.variant &&
        versionBefore(106))
        error(d.bodyExpr->pos, "function bodies of the form '= expression' need MDL 1.6 or later");
    assignNames(*def);
    if (joinEarlierDeclaration(d, *def))
        return;
    SemanticDefinition* raw = def.get();
    m_prototypes[raw->dbName] = raw;
    m_module.definitions.push_back(std::move(def));
    Symbol sym;
    sym.kind = Symbol::Kind::Definitions;
    sym.definitions.push_back(raw);
    define(raw->simpleName, sym, d.exported, d.namePos);
    // A prototype's defaults are checked where it stands: calls before the definition use them.
    m_pending.emplace_back(&d, raw);
}

// The result of a function or material: its type ('auto' from MDL 1.7 on, with a body), its
// array size, whether an export may return it, and the kind of definition it makes; false when
// reported.
bool Checker::declareResult(const FunctionDecl& d, SemanticDefinition& def)
{
    const bool autoReturn = isAutoType(d.returnType);
    if (autoReturn && (m_module.builtin || versionBefore(107) || d.bodyKind == BodyKind::None || d.bodyKind == BodyKind::Native)) {
        error(d.returnType.pos, versionBefore(107) ? "the 'auto' type needs MDL 1.7 or later"
                                                   : "a function returning 'auto' needs a body");
        return false;
    }
    // An 'auto' result takes the type its body returns (set when the body is checked).
    def.returnType = autoReturn ? m_types.intType() : resolveType(d.returnType, nullptr);
    if (!def.returnType)
        return false;
    if (!m_module.builtin && d.returnType.array == ArrayKind::Deferred) {
        const std::string& size = d.returnType.deferredSymbol;
        error(d.returnType.pos, m_sizeNames.count(size) ? "the result size of '" + d.name + "' declares '<" + size +
                                                              ">' anew: the size of a parameter is named '" + size + "'"
                                                        : "the result size '" + size + "' of '" + d.name +
                                                              "' is the array size of none of its parameters");
        return false;
    }
    if (!m_module.builtin && isResourceType(def.returnType) && versionBefore(107))
        error(d.returnType.pos, "functions returning '" + typeSignatureName(def.returnType) + "' need MDL 1.7 or later");
    if (d.exported && !exportedType(def.returnType))
        error(d.returnType.pos, "exported '" + d.name + "' returns the type '" + typeSignatureName(def.returnType) +
                                    "' that is not exported");
    def.kind = isMaterialType(def.returnType) ? DefinitionKind::Material : DefinitionKind::Function;
    // A material's result is neither uniform nor varying: it is built per shading point from its
    // parameters, each of which carries its own qualifier.
    if (!m_module.builtin && def.kind == DefinitionKind::Material) {
        const Frequency f = d.returnType.frequency != Frequency::None ? d.returnType.frequency : d.frequency;
        if (f != Frequency::None)
            error(d.returnType.pos, std::string("a material cannot be declared '") + (f == Frequency::Uniform ? "uniform" : "varying") + "'");
    }
    return true;
}

// The parameters of a function or material in order, each with its type and modifiers; false
// when reported.
bool Checker::declareParameters(const FunctionDecl& d, SemanticDefinition& def)
{
    checkDefaultOrder(d.params);
    std::unordered_set<std::string_view> seen; // not parameterIndex: a long list would take quadratic time
    for (const ast::FormalParameter& p : d.params) {
        ParameterInfo info;
        info.name = p.name;
        info.type = resolveType(p.type, nullptr);
        info.uniform = p.type.frequency == Frequency::Uniform;
        info.varying = p.type.frequency == Frequency::Varying;
        if (!info.type)
            return false;
        if (!m_module.builtin && isResourceType(info.type) && !info.uniform)
            error(p.type.pos, "parameter '" + p.name + "' of type '" + typeSignatureName(info.type) + "' must be uniform");
        if (d.exported && !exportedType(info.type))
            error(p.type.pos, "parameter '" + p.name + "' of exported '" + d.name + "' has the type '" +
                                  typeSignatureName(info.type) + "' that is not exported");
        if (!seen.insert(p.name).second) {
            error(p.pos, "duplicate parameter '" + p.name + "'");
            return false;
        }
        if (!m_module.builtin && def.kind == DefinitionKind::Function && info.type->isDf()) {
            error(p.pos, "parameter '" + p.name + "' of a function cannot have a distribution function type");
            return false;
        }
        // Materials and their parts belong to materials; a material may take a whole material,
        // but not its parts nor a distribution function, nor arrays of them.
        const SemanticType* plain = info.type->skipAlias();
        const SemanticType* element = plain->kind == TypeKind::Array ? plain->element->skipAlias() : plain;
        if (!m_module.builtin && def.kind == DefinitionKind::Function && plain->kind == TypeKind::Struct && plain->predefinedId >= 0) {
            error(p.pos, "parameter '" + p.name + "' of a function cannot have the type '" + typeSignatureName(plain) + "'");
            return false;
        }
        if (!m_module.builtin && def.kind == DefinitionKind::Material
            && (element->isDf() || (element->kind == TypeKind::Struct && element->predefinedId >= 0 && !isMaterialType(element)))) {
            error(p.pos, "parameter '" + p.name + "' of a material cannot have the type '" + typeSignatureName(plain) + "'");
            return false;
        }
        def.params.push_back(std::move(info));
    }
    return true;
}

// A declaration of a signature declared before: a prototype repeated or completed by its
// definition, else a redefinition. True when that ends the declaration; false when it goes on,
// the signature new or a prototype of a built-in module declared again.
bool Checker::joinEarlierDeclaration(const FunctionDecl& d, const SemanticDefinition& def)
{
    const auto proto = m_prototypes.find(def.dbName);
    if (proto == m_prototypes.end())
        return false;
    auto* earlier = const_cast<SemanticDefinition*>(proto->second);
    // A declaration may be repeated, before or after the definition, as it was declared;
    // one of them gives the defaults.
    const bool repeated = d.bodyKind == BodyKind::None && !m_module.builtin;
    const bool completes = earlier->decl->bodyKind == BodyKind::None && d.bodyKind != BodyKind::None;
    if (const std::string difference = repeated || completes ? declarationDifference(*earlier, def) : std::string();
        !difference.empty()) {
        error(d.namePos, "'" + def.simpleName + "' is declared again with " + difference);
        return true;
    }
    // A result deduced from the body is not declared again by the type it deduces (12.8).
    if ((repeated || completes) && earlier->decl && isAutoType(earlier->decl->returnType) != isAutoType(d.returnType)) {
        error(d.namePos, "'" + def.simpleName + "' is declared again with a result type, but deduces its result ('auto')");
        return true;
    }
    if ((repeated || completes) && givesDefaults(d.params) && givesDefaults(earlier->decl->params))
        error(d.namePos, "the defaults of '" + def.simpleName + "' are given by an earlier declaration");
    // As conforming compilers read it, annotations belong to the first declaration.
    if (const Annotation* a = (repeated || completes) && def.kind == DefinitionKind::Function ? firstAnnotation(d) : nullptr)
        error(a->pos, "the annotations of '" + def.simpleName + "' belong to its first declaration");
    if (completes) {
        earlier->decl = &d; // the definition completes the earlier prototype
        earlier->exported = earlier->exported || d.exported;
        m_pending.emplace_back(&d, earlier);
        return true;
    }
    if (repeated) {
        earlier->exported = earlier->exported || d.exported;
        return true;
    }
    if (d.bodyKind != BodyKind::None || !m_module.builtin) {
        error(d.namePos, "redefinition of '" + std::string(def.mdlName()) + "'");
        return true;
    }
    return false;
}

} // namespace mdlrt::lang

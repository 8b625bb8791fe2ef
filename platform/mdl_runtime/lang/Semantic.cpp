/*
 * Names the checked definitions and finds them again in their module. The name builder composes a
 * DB name from the module, simple name, version and parameter types, and the lookup by DB name
 * compares with that text, so a definition must be named before it can be found this way. Lists
 * and lookups scan the module's definitions in declaration order and hand out raw pointers, while
 * the module keeps ownership.
 */
#include "platform/mdl_runtime/lang/Semantic.h"

#include <algorithm>

namespace mdlrt::lang {

int SemanticDefinition::parameterIndex(const std::string& name) const
{
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// The pointers stay valid when more definitions are added, because each definition has its own
// allocation; they end with the module.
std::vector<const SemanticDefinition*> SemanticModule::functions() const
{
    std::vector<const SemanticDefinition*> out;
    for (const auto& d : definitions)
        if (d->kind == DefinitionKind::Function)
            out.push_back(d.get());
    return out;
}

std::vector<const SemanticDefinition*> SemanticModule::materials() const
{
    std::vector<const SemanticDefinition*> out;
    for (const auto& d : definitions)
        if (d->kind == DefinitionKind::Material)
            out.push_back(d.get());
    return out;
}

std::vector<const SemanticDefinition*> SemanticModule::annotationDefinitions() const
{
    std::vector<const SemanticDefinition*> out;
    for (const auto& d : definitions)
        if (d->kind == DefinitionKind::Annotation)
            out.push_back(d.get());
    return out;
}

const SemanticDefinition* SemanticModule::findByDbName(const std::string& name) const
{
    for (const auto& d : definitions)
        if (d->dbName == name)
            return d.get();
    return nullptr;
}

std::vector<const SemanticDefinition*> SemanticModule::findBySimpleName(const std::string& name) const
{
    std::vector<const SemanticDefinition*> out;
    for (const auto& d : definitions)
        if (d->simpleName == name)
            out.push_back(d.get());
    return out;
}

// Follows the whole chain, so a re-export of a re-export ends at the declaration itself. The links
// must not form a cycle, or the loop would not end.
const SemanticDefinition& SemanticDefinition::origin() const
{
    const SemanticDefinition* d = this;
    while (d->reexportOf)
        d = d->reexportOf;
    return *d;
}

const AnnotationList& SemanticDefinition::returnAnnotations() const
{
    // One shared empty list lets the result be a reference even when the definition has no extras.
    static const AnnotationList none;
    return extras ? extras->returnAnnotations : none;
}

const std::vector<Statement>& SemanticDefinition::statements() const
{
    static const std::vector<Statement> none;
    return extras ? extras->statements : none;
}

// Extras that exist are returned as they are, even if copies of this definition share them, so a
// write through the reference shows in those copies too.
DefinitionExtras& SemanticDefinition::ownExtras()
{
    if (!extras)
        extras = std::make_shared<DefinitionExtras>();
    return *extras;
}

std::string versionSuffix(int version)
{
    return version ? "$" + std::to_string(version / 100) + "." + std::to_string(version % 100) : std::string();
}

void assignNames(SemanticDefinition& def, const std::vector<std::string>* parameterSpelling)
{
    // Every definition of every module is named here. The MDL name is the DB name after its
    // "mdl" ("mdl::" for the built-ins', which are not scoped).
    const SemanticModule& m = *def.module;
    const bool scoped = !(m.builtin && m.mdlName == "::<builtins>");
    std::string name;
    // Room for most names at once (parameters of a few letters each): no regrowth. The name is
    // copied into the definition at its own size, which this room would exceed.
    name.reserve(5 + m.mdlName.size() + def.simpleName.size() + 8 + 8 * def.params.size() +
                 (parameterSpelling && !parameterSpelling->empty() ? parameterSpelling->front().size() : 0));
    // Pieces of known length and single characters: no length is counted again.
    if (scoped)
        name.append("mdl", 3).append(m.mdlName).append("::", 2);
    else
        name.append("mdl::", 5);
    // For "mdl::a::b::f(int)" offset 3 leaves "::a::b::f(int)"; for an unscoped
    // "mdl::operator+(int,int)" offset 5 leaves "operator+(int,int)".
    def.mdlNameAt = scoped ? 3 : 5;
    name += def.simpleName;
    if (def.version)
        name += versionSuffix(def.version);
    if (def.kind != DefinitionKind::Material) {
        name.push_back('(');
        for (std::size_t i = 0; i < def.params.size(); ++i) {
            if (i)
                name.push_back(',');
            // A given spelling needs an entry for each parameter, as it is indexed without a
            // check.
            name += parameterSpelling ? (*parameterSpelling)[i] : typeSignatureName(def.params[i].type);
        }
        if (parameterSpelling && def.params.empty() && !parameterSpelling->empty())
            name += parameterSpelling->front(); // "T[](...)"
        name.push_back(')');
    }
    def.dbName.assign(name);
}

// Null arguments are skipped, and a call without arguments has height 1. Arguments of heights 0, 2
// and 1 give 3: the deepest one counts, not the sum.
std::uint32_t callHeight(const std::vector<ExpressionPtr>& args)
{
    std::uint32_t highest = 0;
    for (const ExpressionPtr& a : args)
        if (a)
            highest = std::max(highest, a->height);
    return highest + 1;
}

void addSymbol(SymbolTable& table, const std::string& name, const SemanticDefinition* def)
{
    Symbol& s = table[name];
    // An entry that already holds a type keeps its kind, so definitions added under a type's name
    // join it without turning it into a plain overload set.
    if (s.definitions.empty() && !s.type)
        s.kind = Symbol::Kind::Definitions;
    s.definitions.push_back(def);
}

} // namespace mdlrt::lang

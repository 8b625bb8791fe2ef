// Names: imports and 'using' aliases, the exports an import may name and re-exports, lookup
// of qualified and unqualified names with what is declared before its use, and the
// declaration of a module's own names.
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include <algorithm>

namespace mdlrt::lang {

using namespace ast;

namespace {

std::string joinParts(const std::vector<std::string>& parts, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i)
        out += "::" + parts[i];
    return out;
}

std::string packageOf(const std::string& moduleName)
{
    const std::size_t p = moduleName.rfind("::");
    return p == std::string::npos ? std::string() : moduleName.substr(0, p);
}

bool endsWithComponents(const std::string& full, const std::string& suffix)
{
    // suffix is "::a::b"; full "::x::a::b" matches on a component boundary.
    return full.size() >= suffix.size() && full.compare(full.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The enumerators a selective import of an enum type brings along with it.
std::vector<std::string> enumeratorsOf(const Symbol* sym)
{
    std::vector<std::string> out;
    if (sym && sym->kind == Symbol::Kind::Type && sym->type && sym->type->skipAlias()->kind == TypeKind::Enum)
        for (const EnumerationValue& v : sym->type->skipAlias()->enumValues)
            out.push_back(v.name);
    return out;
}

} // namespace

// ---------------------------------------------------------------- imports

QualifiedName Checker::substituteAlias(const QualifiedName& path, std::size_t& count) const
{
    if (!usesAlias(path, count))
        return path;
    QualifiedName out;
    out.absolute = path.absolute;
    out.pos = path.pos;
    std::size_t newCount = 0;
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
        const auto alias = i < count ? m_aliases.find(path.parts[i]) : m_aliases.end();
        if (alias == m_aliases.end()) {
            out.parts.push_back(path.parts[i]);
            newCount += i < count;
            continue;
        }
        // A leading alias may stand for an absolute path; later ones splice their parts in,
        // "." dropped and ".." taking the regular name before it along.
        if (i == 0) {
            out.absolute = out.absolute || alias->second.absolute;
            out.parts = alias->second.parts;
            newCount = out.parts.size();
            continue;
        }
        for (const std::string& part : alias->second.parts) {
            if (part == ".")
                continue;
            if (part == ".." && !out.parts.empty() && out.parts.back() != "." && out.parts.back() != "..") {
                out.parts.pop_back();
                --newCount;
                continue;
            }
            out.parts.push_back(part);
            ++newCount;
        }
    }
    count = newCount;
    return out;
}

bool Checker::usesAlias(const QualifiedName& path, std::size_t count) const
{
    for (std::size_t i = 0; i < count && i < path.parts.size(); ++i)
        if (m_aliases.count(path.parts[i]))
            return true;
    return false;
}

std::string Checker::resolveModulePath(const QualifiedName& written, std::size_t count, SourcePos pos)
{
    // An alias stands for its path wherever it is used, after a leading "::" as well; one of an
    // absolute path only begins a name (15.4).
    for (std::size_t i = 1; i < count && i < written.parts.size(); ++i)
        if (const auto alias = m_aliases.find(written.parts[i]); alias != m_aliases.end() && alias->second.absolute) {
            error(pos, "alias '" + alias->first + "' stands for an absolute path and can only begin a name");
            return {};
        }
    const QualifiedName path = substituteAlias(written, count);
    const std::vector<std::string>& parts = path.parts;
    if (parts.empty() || count == 0)
        return path.absolute ? std::string() : packageOf(m_module.mdlName);
    if (path.absolute)
        return joinParts(parts, count);
    if (parts[0] == "." || parts[0] == "..") {
        if (!m_module.builtin && versionBefore(103))
            error(pos, "relative import paths need MDL 1.3 or later");
        std::string base = packageOf(m_module.mdlName);
        std::size_t i = 0;
        for (; i < count && (parts[i] == "." || parts[i] == ".."); ++i) {
            if (parts[i] == "..") {
                if (base.empty()) {
                    error(pos, "relative import '" + path.text() + "' leaves the search root");
                    return {};
                }
                base = packageOf(base);
            }
        }
        std::vector<std::string> rest(parts.begin() + static_cast<std::ptrdiff_t>(i),
                                      parts.begin() + static_cast<std::ptrdiff_t>(count));
        return base + joinParts(rest, rest.size());
    }
    // A path without "::", "." or ".." in front is relative to the importing module's package.
    // MDL 1.5 and older fall back to the search roots when nothing lies there, and there a
    // standard module's name always names the standard module; ::base is found that way too.
    // From MDL 1.6 on the package is the only place, for standard module names as well.
    const std::string absolute = joinParts(parts, count);
    const std::string package = packageOf(m_module.mdlName);
    if (package.empty())
        return absolute;
    const bool strict = m_module.versionMajor > 1 || m_module.versionMinor >= 6;
    const auto& standard = ModuleLoader::standardModuleNames();
    if (!strict && count == 1 && std::find(standard.begin(), standard.end(), absolute) != standard.end())
        return absolute;
    const std::string relative = package + absolute;
    if (m_loader.exists(relative) || (strict && !(count == 1 && absolute == "::base")))
        return relative;
    return absolute;
}

const SemanticModule* Checker::importModule(const std::string& name, SourcePos pos)
{
    if (name.empty())
        return nullptr;
    const SemanticModule* m = m_loader.loadInternal(name, m_diags, m_file, pos);
    if (m && std::find(m_module.imports.begin(), m_module.imports.end(), m) == m_module.imports.end())
        m_module.imports.push_back(m);
    return m;
}

void Checker::reexport(const std::string& name, const Symbol& sym, SourcePos pos)
{
    if (sym.kind == Symbol::Kind::Definitions || !sym.definitions.empty()) {
        Symbol copy = sym;
        copy.definitions.clear();
        for (const SemanticDefinition* d : sym.definitions) {
            // The same declaration imported or re-exported twice is one declaration.
            if (const auto done = m_reexports.find(d); done != m_reexports.end()) {
                copy.definitions.push_back(done->second);
                continue;
            }
            auto clone = std::make_unique<SemanticDefinition>(*d);
            clone->module = &m_module;
            clone->pos = pos; // declared here, where it is re-exported
            clone->exported = true;
            clone->reexportOf = d;
            assignNames(*clone, nullptr);
            m_reexports[d] = clone.get();
            copy.definitions.push_back(clone.get());
            m_module.definitions.push_back(std::move(clone));
        }
        define(name, copy, true, pos);
        return;
    }
    define(name, sym, true, pos);
}

void Checker::processImports()
{
    for (const DeclPtr& dp : m_module.ast->decls) {
        switch (dp->kind) {
        case DeclKind::UsingAlias: {
            const auto& d = static_cast<const UsingAliasDecl&>(*dp);
            if (m_module.versionMajor == 1 && m_module.versionMinor < 6) {
                error(d.pos, "'using' alias declarations need MDL 1.6 or later");
                break;
            }
            // The target may be a package only, the root "::" included.
            const int errorsBefore = m_diags.errorCount();
            if (!d.target.parts.empty())
                resolveModulePath(d.target, d.target.parts.size(), d.target.pos);
            std::size_t count = d.target.parts.size();
            if (m_aliases.count(d.alias))
                error(d.pos, "alias '" + d.alias + "' is declared twice");
            else if (m_diags.errorCount() == errorsBefore)
                m_aliases[d.alias] = substituteAlias(d.target, count);
            break;
        }
        case DeclKind::Import: {
            const auto& d = static_cast<const ImportDecl&>(*dp);
            for (const ImportItem& item : d.items) {
                const auto& parts = item.path.parts;
                if (item.star) {
                    const SemanticModule* m = importModule(resolveModulePath(item.path, parts.size(), item.path.pos), item.path.pos);
                    if (m)
                        m_imports.push_back({m, true, {}, writtenQualifier(item.path, parts.size())});
                    continue;
                }
                // Without "::*" the last part names a declaration of the module before it:
                // "import ::df;" imports nothing from a module "::".
                const std::size_t n = parts.size() - 1;
                const SourcePos namePos = item.path.partPos(n);
                if (n == 0) {
                    error(namePos, "'" + item.path.text() + "' names no module to import from (a module is imported with '" +
                                       item.path.text() + "::*')");
                    continue;
                }
                const SemanticModule* m = importModule(resolveModulePath(item.path, n, item.path.pos), item.path.pos);
                if (!m)
                    continue;
                const Symbol* sym = importableName(*m, parts.back(), namePos);
                if (!sym)
                    continue;
                ImportEntry entry{m, false, {parts.back()}, writtenQualifier(item.path, n)};
                for (const std::string& e : enumeratorsOf(sym))
                    entry.names.insert(e);
                m_imports.push_back(std::move(entry));
            }
            break;
        }
        case DeclKind::UsingImport: {
            const auto& d = static_cast<const UsingImportDecl&>(*dp);
            const SemanticModule* m = importModule(resolveModulePath(d.module, d.module.parts.size(), d.module.pos), d.module.pos);
            if (!m)
                break;
            // Qualified, the module's names are those the declaration imported unqualified.
            ImportEntry qualified{m, d.star, {}, writtenQualifier(d.module, d.module.parts.size())};
            auto bring = [&](const std::string& name, const Symbol& sym, SourcePos pos) {
                qualified.names.insert(name);
                Symbol& slot = m_using[name];
                const auto [from, first] = m_usingFrom.emplace(name, m);
                // Also where one module only exports again what the other declares (15.2).
                if (!first && from->second != m)
                    error(pos, "'" + name + "' is imported unqualified from both '" + from->second->mdlName + "' and '" + m->mdlName + "'");
                if (slot.definitions.empty() && !slot.type)
                    slot = sym;
                else
                    for (const SemanticDefinition* def : sym.definitions)
                        if (std::none_of(slot.definitions.begin(), slot.definitions.end(),
                                         [&](const SemanticDefinition* d) { return &d->origin() == &def->origin(); }))
                            slot.definitions.push_back(def);
                if (d.exported)
                    reexport(name, sym, pos);
            };
            if (d.star) {
                for (const auto& [name, sym] : m->exports)
                    bring(name, sym, d.pos);
            } else {
                for (const auto& [name, pos] : d.names) {
                    const Symbol* sym = importableName(*m, name, pos);
                    if (!sym)
                        continue;
                    bring(name, *sym, pos);
                    for (const std::string& e : enumeratorsOf(sym))
                        if (const Symbol* value = lookupIn(m->exports, e))
                            bring(e, *value, pos);
                }
            }
            m_imports.push_back(std::move(qualified));
            break;
        }
        default:
            break;
        }
    }
}

// An enumerator comes with its enum type; it is not a declaration of its own to import.
const Symbol* Checker::importableName(const SemanticModule& m, const std::string& name, SourcePos pos)
{
    const Symbol* sym = lookupIn(m.exports, name);
    if (!sym) {
        error(pos, "'" + name + "' is not exported by module '" + m.mdlName + "'");
        return nullptr;
    }
    if (sym->kind == Symbol::Kind::EnumValue) {
        error(pos, "'" + name + "' is an enumerator of '" + typeSignatureName(sym->type) +
                       "' and is imported with its type, not by name");
        return nullptr;
    }
    // What a later version of the language added is not imported into an earlier one (15.5).
    if (sym->kind == Symbol::Kind::Definitions && !sym->definitions.empty() &&
        std::none_of(sym->definitions.begin(), sym->definitions.end(), [&](const SemanticDefinition* d) { return versionVisible(*d); })) {
        int since = 0;
        for (const SemanticDefinition* d : sym->definitions)
            since = std::max(since, d->since);
        if (since > 0) {
            error(pos, "'" + name + "' of module '" + m.mdlName + "' needs MDL " + std::to_string(since / 100) + "." +
                           std::to_string(since % 100) + " or later");
            return nullptr;
        }
    }
    return sym;
}

// ---------------------------------------------------------------- name lookup

std::string Checker::writtenQualifier(const QualifiedName& written, std::size_t count) const
{
    // Names imported through an alias are qualified by the alias (or by the module's absolute
    // name), never by the path the alias stands for.
    const QualifiedName path = usesAlias(written, count) ? written : substituteAlias(written, count);
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < count && i < path.parts.size(); ++i)
        if (path.parts[i] != "." && path.parts[i] != "..")
            parts.push_back(path.parts[i]);
    return joinParts(parts, parts.size());
}

const Symbol* Checker::lookupIn(const SymbolTable& table, const std::string& name) const
{
    const auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

bool Checker::declaredYet(const SemanticDefinition& d) const
{
    return m_module.builtin || d.module != &m_module || d.kind == DefinitionKind::Annotation || !before(m_at, d.pos);
}

const Symbol* Checker::declaredYet(const Symbol* s) const
{
    if (!s || m_module.builtin || !before(m_at, s->declaredAt))
        return s;
    const bool annotation = s->kind == Symbol::Kind::Definitions && !s->definitions.empty() &&
                            s->definitions.front()->kind == DefinitionKind::Annotation;
    return annotation ? s : nullptr;
}

std::string Checker::unknownName(const QualifiedName& name, const std::string& what)
{
    const SourcePos at = m_at;
    m_at = SourcePos{INT_MAX, 0};
    const bool later = lookup(name) != nullptr;
    m_at = at;
    if (later)
        return "'" + name.text() + "' is used before its declaration";
    if (name.parts.size() > 1 && joinParts(name.parts, name.parts.size() - 1) == m_module.mdlName)
        return "'" + name.text() + "' names a declaration of this module, which is named without its module";
    return "unknown " + what + " '" + name.text() + "'";
}

const Symbol* Checker::lookup(const QualifiedName& q)
{
    const std::string& name = q.parts.back();
    if (q.parts.size() == 1 && !q.absolute) {
        const Symbol* imported = lookupIn(m_using, name);
        if (const Symbol* s = lookupIn(m_module.locals, name)) {
            const Symbol* own = declaredYet(s);
            return own && imported ? withImportedOverloads(name, *own, *imported) : own ? own : imported;
        }
        if (imported)
            return imported;
        const Symbol* builtin = lookupIn(m_loader.builtins()->exports, name);
        return builtin && builtin->since && !m_module.builtin && versionBefore(builtin->since) ? nullptr : builtin;
    }
    // A qualified name names an import as it was written, a leading "::" or not ("a::b::x" after
    // "import ::a::b::*" or "import a::b::*"; "b::x" after "import .::b::*"; "al::x" after
    // "import al::*"): neither the module's absolute name nor the path an alias stands for.
    const bool viaAlias = usesAlias(q, q.parts.size() - 1);
    const std::string written = joinParts(q.parts, q.parts.size() - 1);
    const std::string absolute = viaAlias ? resolveModulePath(q, q.parts.size() - 1, q.pos) : std::string();
    // Only the built-in modules name their own declarations so: qualified names come from
    // imports, and a module does not import itself.
    if (m_module.builtin && ((viaAlias ? absolute : written) == m_module.mdlName ||
                             (!viaAlias && !q.absolute && endsWithComponents(m_module.mdlName, written))))
        if (const Symbol* s = lookupIn(m_module.locals, name))
            return declaredYet(s);
    for (const ImportEntry& imp : m_imports) {
        if (imp.qualifier != written)
            continue;
        if (!imp.all && !imp.names.count(name))
            continue;
        if (const Symbol* s = lookupIn(imp.module->exports, name))
            return s;
    }
    // "::x" names the module scope.
    if (q.absolute && q.parts.size() == 1) {
        QualifiedName inScope = q;
        inScope.absolute = false;
        return lookup(inScope);
    }
    return nullptr;
}

// The module's own overloads of a function imported unqualified add to the imported ones.
const Symbol* Checker::withImportedOverloads(const std::string& name, const Symbol& own, const Symbol& imported)
{
    if (own.kind != Symbol::Kind::Definitions || imported.kind != Symbol::Kind::Definitions || own.type || imported.type)
        return &own;
    // Rebuilt only when the module declared more of them, so that a caller's set stays put.
    auto& [ownCount, joined] = m_overloadUnions[name];
    if (ownCount == own.definitions.size() && !joined.definitions.empty())
        return &joined;
    ownCount = own.definitions.size();
    joined = own;
    for (const SemanticDefinition* d : imported.definitions)
        if (!m_reexports.count(d)) // its re-export is among the own ones
            joined.definitions.push_back(d);
    return &joined;
}

namespace {

// Annotations share the name space of functions and types (14): a symbol holding both kinds.
bool mixesAnnotations(const Symbol& a, const Symbol& b)
{
    const auto annotations = [](const Symbol& s) {
        return std::any_of(s.definitions.begin(), s.definitions.end(),
                           [](const SemanticDefinition* d) { return d->kind == DefinitionKind::Annotation; });
    };
    const auto others = [](const Symbol& s) {
        return s.kind == Symbol::Kind::Type || std::any_of(s.definitions.begin(), s.definitions.end(), [](const SemanticDefinition* d) {
                   return d->kind != DefinitionKind::Annotation;
               });
    };
    return (annotations(a) && others(b)) || (others(a) && annotations(b));
}

} // namespace

void Checker::define(const std::string& name, Symbol sym, bool exported, SourcePos pos)
{
    sym.declaredAt = pos;
    if (const auto it = m_module.locals.find(name); !m_module.builtin && it != m_module.locals.end() && mixesAnnotations(it->second, sym)) {
        error(pos, "'" + name + "' names an annotation and a function or type of this module");
        return;
    }
    auto put = [&](SymbolTable& table) {
        auto it = table.find(name);
        if (it == table.end()) {
            table.emplace(name, sym);
            return true;
        }
        Symbol& existing = it->second;
        // A type and a function or material do not share a name: only a type's own constructors
        // stand beside it.
        const auto userDefined = [](const Symbol& s) {
            return std::any_of(s.definitions.begin(), s.definitions.end(), [](const SemanticDefinition* d) {
                return d->semantic == Semantic::Unknown && d->kind != DefinitionKind::Annotation;
            });
        };
        if ((sym.kind == Symbol::Kind::Type && userDefined(existing)) || (existing.kind == Symbol::Kind::Type && userDefined(sym)))
            return false;
        // Nor is a material overloaded, by a material or a function.
        const auto material = [](const Symbol& s) {
            return std::any_of(s.definitions.begin(), s.definitions.end(),
                               [](const SemanticDefinition* d) { return d->kind == DefinitionKind::Material; });
        };
        const bool known = std::all_of(sym.definitions.begin(), sym.definitions.end(), [&](const SemanticDefinition* d) {
            return std::find(existing.definitions.begin(), existing.definitions.end(), d) != existing.definitions.end();
        });
        if (sym.kind == Symbol::Kind::Definitions && existing.kind == Symbol::Kind::Definitions && !known &&
            (material(sym) || material(existing)))
            return false;
        // Overloads join; a struct's constructors join its type.
        if (sym.kind == Symbol::Kind::Definitions && (existing.kind == Symbol::Kind::Definitions || existing.kind == Symbol::Kind::Type)) {
            for (const SemanticDefinition* d : sym.definitions)
                if (std::find(existing.definitions.begin(), existing.definitions.end(), d) == existing.definitions.end())
                    existing.definitions.push_back(d);
            return true;
        }
        if (sym.kind == Symbol::Kind::Type && existing.kind == Symbol::Kind::Definitions && existing.type == nullptr) {
            existing.kind = Symbol::Kind::Type;
            existing.type = sym.type;
            return true;
        }
        if (existing.kind == sym.kind && existing.type == sym.type && existing.value == sym.value)
            return true; // the same entity seen twice (re-exports)
        return false;
    };
    if (!put(m_module.locals))
        error(pos, "redeclaration of '" + name + "'");
    if (exported)
        put(m_module.exports);
}

} // namespace mdlrt::lang

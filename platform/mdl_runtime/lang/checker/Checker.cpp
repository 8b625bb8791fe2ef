// A module's check in its order (imports, types, annotations, signatures, bodies, recursion)
// and what its parts share: the search of an expression for what a constant expression may not
// hold, and the predicates on types, versions and exports.
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include <algorithm>

namespace mdlrt::lang {

using namespace ast;

// Searches depth first, the node before its children and children in written order, and returns
// the first match or null. A call's callee is not visited, so a predicate interested in names must
// look at the callee itself. Kinds without a case end the search at that node.
const Expr* Checker::findExpr(const Expr& e, const std::function<bool(const Expr&)>& wanted)
{
    if (wanted(e))
        return &e;
    const auto first = [&](std::initializer_list<const Expr*> children) -> const Expr* {
        // Optional children, such as the size of an array constructor, may be null and are
        // skipped; argument values must be present.
        for (const Expr* c : children)
            if (const Expr* found = c ? findExpr(*c, wanted) : nullptr)
                return found;
        return nullptr;
    };
    const auto inArgs = [&](const std::vector<Argument>& args) -> const Expr* {
        for (const Argument& a : args)
            if (const Expr* found = findExpr(*a.value, wanted))
                return found;
        return nullptr;
    };
    switch (e.kind) {
    case ExprKind::Unary: return first({static_cast<const UnaryExpr&>(e).operand.get()});
    case ExprKind::Binary: {
        const auto& b = static_cast<const BinaryExpr&>(e);
        return first({b.lhs.get(), b.rhs.get()});
    }
    case ExprKind::Conditional: {
        const auto& c = static_cast<const ConditionalExpr&>(e);
        return first({c.cond.get(), c.thenExpr.get(), c.elseExpr.get()});
    }
    case ExprKind::Call: return inArgs(static_cast<const CallExpr&>(e).args);
    case ExprKind::ArrayCtor: {
        const auto& a = static_cast<const ArrayCtorExpr&>(e);
        if (const Expr* found = first({a.size.get()}))
            return found;
        return inArgs(a.args);
    }
    case ExprKind::Member: return first({static_cast<const MemberExpr&>(e).object.get()});
    case ExprKind::Index: {
        const auto& i = static_cast<const IndexExpr&>(e);
        return first({i.object.get(), i.index.get()});
    }
    case ExprKind::Cast: return first({static_cast<const CastExpr&>(e).operand.get()});
    default: return nullptr;
    }
}

const Expr* Checker::findNotConstant(const Expr& e)
{
    // The match may also be a constructor call that is harmless as written but takes in such a
    // default, so callers must tell the two apart through notConstantDefault.
    return findExpr(e, [this](const Expr& x) { return x.kind == ExprKind::Conditional || x.kind == ExprKind::Let || !notConstantDefault(x).empty(); });
}

// A constructor call that leaves a field to a default holding '?:' or a let-expression: the
// field's name, else empty.
std::string Checker::notConstantDefault(const Expr& x)
{
    if (x.kind != ExprKind::Call || m_notConstantFields.empty())
        return {};
    const auto& call = static_cast<const CallExpr&>(x);
    if (call.callee->kind != ExprKind::Name)
        return {};
    const Symbol* sym = lookup(static_cast<const NameExpr&>(*call.callee).name);
    // The map is keyed by the struct itself, so a constructor called through an alias has to be
    // resolved first.
    const auto fields = sym && sym->kind == Symbol::Kind::Type ? m_notConstantFields.find(sym->type->skipAlias()) : m_notConstantFields.end();
    if (fields == m_notConstantFields.end())
        return {};
    for (const std::size_t field : fields->second) {
        const std::string& name = fields->first->members[field].name;
        // A field is given either by name or by an unnamed argument at its own index. If field 1,
        // `b`, is listed, `s(1.0)` leaves it to its default and returns "b", while `s(1.0, 2.0)`
        // and `s(b: 2.0)` do not.
        const bool given = std::any_of(call.args.begin(), call.args.end(), [&](const Argument& a) { return a.name == name; }) ||
                           (field < call.args.size() && call.args[field].name.empty());
        if (!given)
            return name;
    }
    return {};
}

// Reports the first offending node and returns true, or returns false without a message. `where`
// completes the sentence "is not allowed in".
bool Checker::refuseNotConstant(const Expr& e, const std::string& where)
{
    const Expr* found = findNotConstant(e);
    if (!found)
        return false;
    // Asked again on the found node, since the predicate does not say which of its tests matched.
    // A '?:' or 'let' node yields an empty field name here.
    if (const std::string field = notConstantDefault(*found); !field.empty())
        error(found->pos, "the default of field '" + field + "' holds '?:' or 'let', which is not allowed in " + where);
    else
        error(found->pos, std::string(found->kind == ExprKind::Let ? "'let'" : "'?:'") + " is not allowed in " + where);
    return true;
}

// A call of a function (not of a type's constructor).
const Expr* Checker::findFunctionCall(const Expr& e)
{
    return findExpr(e, [this](const Expr& x) {
        if (x.kind != ExprKind::Call)
            return false;
        const auto& callee = *static_cast<const CallExpr&>(x).callee;
        if (callee.kind != ExprKind::Name)
            return false;
        const Symbol* sym = lookup(static_cast<const NameExpr&>(callee).name);
        // One function among the overloads is enough. A symbol that also carries a type is called
        // as a constructor and does not count.
        return sym && sym->kind == Symbol::Kind::Definitions &&
               std::any_of(sym->definitions.begin(), sym->definitions.end(),
                           [](const SemanticDefinition* d) { return d->kind == DefinitionKind::Function; }) &&
               !sym->type;
    });
}

// Returns the first name in the written expression that this module declares but does not export,
// or an empty string. findExpr serves as the walk: the predicate fills `hidden` and returns true
// to stop it.
std::string Checker::unexportedNameIn(const Expr& e)
{
    std::string hidden;
    findExpr(e, [this, &hidden](const Expr& x) {
        const Expr* named = x.kind == ExprKind::Name ? &x : x.kind == ExprKind::Call ? static_cast<const CallExpr&>(x).callee.get() : nullptr;
        if (!named || named->kind != ExprKind::Name)
            return false;
        const QualifiedName& name = static_cast<const NameExpr&>(*named).name;
        // Locals are keyed by the last part of the name alone, so the lookup must lead to this
        // very symbol. Otherwise a qualified name from another module with the same last part
        // would be taken for the local one.
        const auto local = m_module.locals.find(name.parts.back());
        if (local == m_module.locals.end() || lookup(name) != &local->second || m_module.exports.count(name.parts.back()))
            return false;
        const Symbol& sym = local->second;
        // all_of is true for an empty list, hence the separate test for definitions below. One
        // exported overload, or one from another module, is enough to let the name pass.
        const bool own = std::all_of(sym.definitions.begin(), sym.definitions.end(),
                                     [this](const SemanticDefinition* d) { return d->module == &m_module && !d->exported; });
        // Constants and enum values count wherever they are named, types and definitions when they
        // are called.
        if (sym.kind == Symbol::Kind::Constant || sym.kind == Symbol::Kind::EnumValue ||
            (x.kind == ExprKind::Call && sym.kind == Symbol::Kind::Type && !exportedType(sym.type)) ||
            (x.kind == ExprKind::Call && sym.kind == Symbol::Kind::Definitions && !sym.definitions.empty() && own))
            hidden = name.text();
        return !hidden.empty();
    });
    return hidden;
}

Checker::Checker(ModuleLoader& loader, SemanticModule& module, Diagnostics& diags, const BuiltinHandles& handles,
                 CheckedDefinition onChecked)
    : m_loader(loader), m_module(module), m_diags(diags), m_handles(handles), m_types(loader.types()),
      m_onChecked(std::move(onChecked)), m_file(module.fileName.empty() ? module.mdlName : module.fileName)
{
}

void Checker::error(SourcePos pos, const std::string& message, MessageKind kind)
{
    // A downgraded error does not raise m_errors, so it uses up none of the module's limit.
    if (m_errorsAsWarnings) {
        m_diags.warning(m_file, pos, message + "; ignored");
        return;
    }
    if (m_errors > MaxErrorsPerModule || m_tooDeep)
        return;
    // The first MaxErrorsPerModule errors keep their own text, the next one is replaced by the
    // closing message, and the test above drops those after it.
    m_diags.error(m_file, pos, ++m_errors > MaxErrorsPerModule ? std::string(TooManyErrors) : message, kind);
}

bool Checker::run()
{
    // The diagnostics may already hold errors from earlier work, so success means that the count
    // did not grow during this run.
    const int before = m_diags.errorCount();
    processImports();
    declareTypes();
    // Annotations apply before their declaration, so they are declared first; one whose
    // parameter types are not known yet (a typedef, declared with the constants) after them.
    std::vector<const AnnotationDecl*> later;
    for (const DeclPtr& dp : m_module.ast->decls) {
        if (dp->kind != DeclKind::Annotation)
            continue;
        const auto& d = static_cast<const AnnotationDecl&>(*dp);
        // m_at follows the declaration being handled, so it is set again before each
        // declareAnnotation, in the delayed round too.
        m_at = dp->pos;
        // An annotation with no parameters passes at once. One unknown parameter type delays the
        // whole declaration until declareTypeDetails has run.
        const bool known = std::all_of(d.params.begin(), d.params.end(), [this](const FormalParameter& p) { return lookup(p.type.name); });
        if (known)
            declareAnnotation(d);
        else
            later.push_back(&d);
    }
    declareTypeDetails();
    for (const AnnotationDecl* d : later) {
        m_at = d->pos;
        declareAnnotation(*d);
    }
    declareSignatures();
    checkBodies();
    refuseRecursion();
    // A declaration without a definition is an error where it is exported or used, as
    // conforming compilers read it.
    for (const auto& [name, def] : m_prototypes)
        if (def->decl && def->decl->bodyKind == BodyKind::None && !m_module.builtin && (def->exported || m_used.count(def)))
            error(def->pos, "'" + def->simpleName + "' is declared but never defined");
    return m_diags.errorCount() == before;
}

// Looks through aliases on both sides of one array level, so an alias of an array of aliased
// textures counts. The type must not be null.
bool Checker::isResourceType(const SemanticType* t)
{
    t = t->skipAlias();
    if (t->kind == TypeKind::Array)
        t = t->element->skipAlias();
    return t->isResource();
}

// Splits the major * 100 + minor form: 108 gives "1.8" and 110 gives "1.10".
std::string Checker::versionText(int version)
{
    return std::to_string(version / 100) + "." + std::to_string(version % 100);
}

// Tells whether this module can name the type: its own and built-in types pass, others need an
// imported or `using` name. `t` must have its aliases skipped already, because the names are
// compared by the type they resolve to.
bool Checker::typeVisible(const SemanticType* t) const
{
    if (t->module == &m_module || t->module == m_loader.builtins())
        return true;
    // The name need not be the type's own; an alias of it that is exported and imported is enough.
    auto names = [t](const Symbol& sym) { return sym.kind == Symbol::Kind::Type && sym.type && sym.type->skipAlias() == t; };
    for (const ImportEntry& imp : m_imports)
        for (const auto& [name, sym] : imp.module->exports)
            if (names(sym) && (imp.all || imp.names.count(name)))
                return true;
    for (const auto& [name, sym] : m_using)
        if (names(sym))
            return true;
    return false;
}

// Accepts the bare word alone: `::auto`, a qualified name ending in `auto` and an array of `auto`
// are not auto types.
bool Checker::isAutoType(const TypeName& t)
{
    return !t.name.absolute && t.name.parts.size() == 1 && t.name.parts[0] == "auto" && t.array == ArrayKind::None;
}

bool Checker::versionBefore(int version) const
{
    // `version` uses the major * 100 + minor form. A 1.7 module gives 107, which is before 108 but
    // not before 107. The order holds while minor numbers stay below 100.
    return m_module.versionMajor * 100 + m_module.versionMinor < version;
}

bool Checker::declareGlobalName(const std::string& name, SourcePos pos)
{
    // The insertion is both the test and the registration, so a second call with the same name
    // reports an error and returns false.
    if (m_globalNames.insert(name).second)
        return true;
    error(pos, "redeclaration of '" + name + "'");
    return false;
}

bool Checker::exportedType(const SemanticType* t) const
{
    t = t->skipAlias();
    while (t->kind == TypeKind::Array)
        t = t->element->skipAlias();
    // Just this module's own structs and enums can be hidden. Scalars, vectors and types declared
    // elsewhere count as exported.
    if (t->module != &m_module || (t->kind != TypeKind::Struct && t->kind != TypeKind::Enum))
        return true;
    return m_exportedTypes.count(t) > 0;
}

// Searches the checked expression for a type or definition of this module that is not exported,
// and returns the first name found or an empty string.
std::string Checker::unexportedIn(const ExpressionPtr& e) const
{
    if (e->kind == ExpressionKind::Constant && e->value.type && !exportedType(e->value.type))
        return typeSignatureName(e->value.type);
    // The pointer is held across the recursion below, which calls treeFacts again, so facts must
    // stay in place when others are added.
    TreeFacts* facts = e->kind == ExpressionKind::Call ? &treeFacts(e) : nullptr;
    if (facts && facts->exportedOnly)
        return {};
    if (facts && e->callee && e->callee->module == &m_module && !e->callee->exported)
        return e->callee->simpleName;
    for (const ExpressionPtr& arg : e->args)
        if (arg)
            if (std::string hidden = unexportedIn(arg); !hidden.empty())
                return hidden;
    if (facts)
        facts->exportedOnly = true;
    return {};
}

void Checker::refuseUnexportedDefault(const Expr& written, const ExpressionPtr& value, const std::function<std::string()>& of)
{
    // Both forms are searched because the checked value shows calls and the types of constants,
    // while a constant's own name is found in the written form.
    std::string hidden = unexportedNameIn(written);
    if (hidden.empty())
        hidden = unexportedIn(value);
    // `of` is a function so that its text is built when there is an error to report.
    if (!hidden.empty())
        error(written.pos, "default of " + of() + " uses '" + hidden + "' that is not exported");
}

std::string Checker::typeListText(const std::vector<const SemanticType*>& types)
{
    std::string out;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i)
            out += ",";
        // A null entry stands for a type that is not known and prints as "?", so float3 followed
        // by null gives "float3,?".
        out += types[i] ? typeSignatureName(types[i]) : "?";
    }
    return out;
}

bool Checker::isMaterialType(const SemanticType* t)
{
    // The kind is tested along with the id because built-in enums carry predefined ids as well.
    // Null gives false.
    return t && t->skipAlias()->kind == TypeKind::Struct && t->skipAlias()->predefinedId == 4;
}

int Checker::versionNumber(const std::string& v)
{
    // Inverse of versionText: "1.8" gives 108 and "1.10" gives 110. Text without a dot gives 0.
    // Both sides of the dot must begin with a number, as std::stoi throws otherwise.
    const std::size_t dot = v.find('.');
    if (dot == std::string::npos)
        return 0;
    return std::stoi(v.substr(0, dot)) * 100 + std::stoi(v.substr(dot + 1));
}

} // namespace mdlrt::lang

/*
 * Turns one parsed module into its semantic form and reports what is wrong with it. run() takes
 * the steps in a fixed order: imports, type names, annotations and type details, function
 * signatures, bodies, then the checks that need the whole call graph. An expression travels as a
 * Typed value (type, uniformity and, where the value can be expressed so, an expression tree):
 * resolveOverload picks a definition for a call, buildCall converts and binds its arguments, and
 * fold reduces constant calls. The steps share m_at, the position being checked, by which lookup
 * hides this module's later declarations, so it is set before each declaration is examined.
 * Definitions are owned by m_module.definitions, while symbols, maps and expressions refer to them
 * by plain pointer.
 */
#include "platform/mdl_runtime/lang/Checker.h"

#include "platform/mdl_runtime/lang/Fold.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"
#include "platform/mdl_runtime/lang/NativeSemantics.h"

#include <algorithm>
#include <unordered_set>

namespace mdlrt::lang {

using namespace ast;

namespace {

// Each part gets its own "::" in front, so {"a", "b"} with a count of 2 gives "::a::b", the form
// of a module's mdlName. A count of 0 gives the empty string, which stands for the search root,
// and a count past the end stops at the last part.
std::string joinParts(const std::vector<std::string>& parts, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i)
        out += "::" + parts[i];
    return out;
}

// Cuts at the last "::", so "::p::m" gives "::p" and "::m" gives the empty string. That empty
// result is the root package, which resolveModulePath tests for before it climbs any higher.
std::string packageOf(const std::string& moduleName)
{
    const std::size_t p = moduleName.rfind("::");
    return p == std::string::npos ? std::string() : moduleName.substr(0, p);
}

// The leading "::" of the suffix is what keeps the match on a boundary: "::xa::b" does not end
// with "::a::b". An empty suffix would match any name; lookup returns for plain unqualified names
// before it asks, so at least one qualifier part is present there.
bool endsWithComponents(const std::string& full, const std::string& suffix)
{
    // suffix is "::a::b"; full "::x::a::b" matches on a component boundary.
    return full.size() >= suffix.size() && full.compare(full.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Joins the signature names with commas and no spaces, so an int and a float give "int,float", and
// a null type prints as "?". The text goes into messages but is also handed to nativeSince as part
// of a signature, so its format is more than cosmetic.
std::string typeListText(const std::vector<const SemanticType*>& types)
{
    std::string out;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i)
            out += ",";
        out += types[i] ? typeSignatureName(types[i]) : "?";
    }
    return out;
}

// A strict order by line, then column: equal positions are not before each other. declaredYet
// relies on this, because a function checked with m_at at its own name must still see itself. Only
// positions of one file can be compared.
bool before(SourcePos a, SourcePos b)
{
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// Looks at the syntax tree, not at ParameterInfo::defaultValue, because declareFunction asks while
// signatures are being declared and the checked defaults are filled in only with the bodies.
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
    // Aliases are skipped, so a prototype returning a typedef and a definition returning the type
    // it stands for do not differ.
    if (earlier.returnType->skipAlias() != later.returnType->skipAlias())
        return "the return type '" + typeSignatureName(later.returnType) + "', not '" + typeSignatureName(earlier.returnType) + "'";
    // Types of parameters are not compared, since the caller found both declarations under one
    // dbName. Names do matter, because callers may pass arguments by name.
    for (std::size_t i = 0; i < earlier.params.size() && i < later.params.size(); ++i)
        if (earlier.params[i].name != later.params[i].name)
            return "the parameter '" + later.params[i].name + "', not '" + earlier.params[i].name + "'";
    const auto sameModifiers = [](const ParameterInfo& a, const ParameterInfo& b) { return a.uniform == b.uniform && a.varying == b.varying; };
    // std::equal is given the ends of both lists, so lists of different length count as a
    // difference instead of being read past the shorter one.
    if (earlier.uniformResult != later.uniformResult || earlier.varyingResult != later.varyingResult ||
        earlier.uniformFunction != later.uniformFunction || earlier.varyingFunction != later.varyingFunction ||
        !std::equal(earlier.params.begin(), earlier.params.end(), later.params.begin(), later.params.end(), sameModifiers))
        return "other uniform or varying modifiers";
    return {};
}

// The declaration a re-export stands for (itself if it is none).
const SemanticDefinition* origin(const SemanticDefinition* d)
{
    // A re-export can itself be re-exported, which makes a chain: the clone in one module points
    // to the clone in the next, and so on to the real declaration. Comparing origins therefore
    // recognises one function that arrives by two routes. The argument must not be null.
    while (d->reexportOf)
        d = d->reexportOf;
    return d;
}

bool isMaterialType(const SemanticType* t)
{
    // Null answers false, and an alias of the material type counts as the type itself.
    return t && t->skipAlias()->kind == TypeKind::Struct && t->skipAlias()->predefinedId == 4;
}

// The enumerators a selective import of an enum type brings along with it.
std::vector<std::string> enumeratorsOf(const Symbol* sym)
{
    // Anything but an enum type, null included, yields an empty list, so callers can loop over the
    // result without testing the symbol first. An alias of an enum brings the enumerators too.
    std::vector<std::string> out;
    if (sym && sym->kind == Symbol::Kind::Type && sym->type && sym->type->skipAlias()->kind == TypeKind::Enum)
        for (const EnumerationValue& v : sym->type->skipAlias()->enumValues)
            out.push_back(v.name);
    return out;
}

int versionNumber(const std::string& v)
{
    // Encodes "1.7" as 1 * 100 + 7 = 107, the scale used by versionBefore and by the since and
    // until fields, so versions compare as plain integers and "1.10" (110) ranks above "1.9"
    // (109). Text without a dot gives 0. Both halves must begin with a number, or std::stoi
    // throws.
    const std::size_t dot = v.find('.');
    if (dot == std::string::npos)
        return 0;
    return std::stoi(v.substr(0, dot)) * 100 + std::stoi(v.substr(dot + 1));
}

// Whether control can reach the end of the statement (a function must not end that way).
// `covering` holds the switches whose cases name every enumerator of their enum.
bool canComplete(const Stmt& s, const std::set<const Stmt*>& covering);

bool canCompleteList(const std::vector<StmtPtr>& list, const std::set<const Stmt*>& covering)
{
    // One statement that cannot complete makes everything after it unreachable, so the list cannot
    // complete either. An empty list can, which is why a function with an empty body is reported
    // as ending without a value.
    for (const StmtPtr& s : list)
        if (!canComplete(*s, covering))
            return false;
    return true;
}

// A loop condition that is the literal `true` (absent in `for (;;)`).
bool alwaysTrue(const Expr* cond)
{
    // Only the syntax is read: a missing condition or the literal true counts, while `1 < 2` or a
    // constant holding true does not. A function ending in such a loop still needs a return after
    // it.
    return !cond || (cond->kind == ExprKind::Literal && static_cast<const LiteralExpr&>(*cond).literal == LiteralKind::Bool &&
                     static_cast<const LiteralExpr&>(*cond).boolValue);
}

// Whether a `break` (or a `continue`) inside `s` leaves the enclosing loop or switch (the
// enclosing loop), not a nested one. With `reachedOnly`, a jump after a return in its block
// does not count.
bool jumpsOut(const Stmt& s, StmtKind jump, bool reachedOnly = false)
{
    switch (s.kind) {
    case StmtKind::Break:
    case StmtKind::Continue: return s.kind == jump;
    case StmtKind::Compound: {
        for (const StmtPtr& c : static_cast<const CompoundStmt&>(s).body) {
            // The child is searched before the test for a return, so in `{ break; return 1; }` the
            // break is found, while in `{ return 1; break; }` it is dropped when only reached
            // jumps count. Only a return standing directly in this block stops the walk, not one
            // nested in an if.
            if (jumpsOut(*c, jump, reachedOnly))
                return true;
            if (reachedOnly && c->kind == StmtKind::Return)
                return false;
        }
        return false;
    }
    case StmtKind::If: {
        const auto& i = static_cast<const IfStmt&>(s);
        return jumpsOut(*i.thenStmt, jump, reachedOnly) || (i.elseStmt && jumpsOut(*i.elseStmt, jump, reachedOnly));
    }
    case StmtKind::Switch: {
        // A switch owns the breaks inside it, not the continues.
        if (jump == StmtKind::Break)
            return false;
        // Reached only for continue, which passes through the switch to the enclosing loop. The
        // default for reachedOnly applies again inside the cases, so here a continue counts even
        // when it follows a return.
        for (const SwitchCase& c : static_cast<const SwitchStmt&>(s).cases)
            for (const StmtPtr& b : c.body)
                if (jumpsOut(*b, jump))
                    return true;
        return false;
    }
    default: return false; // loops own the jumps inside them
    }
}

bool breaksOut(const Stmt& s)
{
    return jumpsOut(s, StmtKind::Break);
}

bool canComplete(const Stmt& s, const std::set<const Stmt*>& covering)
{
    switch (s.kind) {
    case StmtKind::Return: return false;
    case StmtKind::Compound: return canCompleteList(static_cast<const CompoundStmt&>(s).body, covering);
    case StmtKind::If: {
        const auto& i = static_cast<const IfStmt&>(s);
        // The condition is not evaluated. Without an else the false path goes straight on; with
        // one, both branches must fail to complete before the statement does.
        return !i.elseStmt || canComplete(*i.thenStmt, covering) || canComplete(*i.elseStmt, covering);
    }
    case StmtKind::While:
    case StmtKind::For:
    case StmtKind::DoWhile: {
        const auto& l = static_cast<const LoopStmt&>(s);
        // The body of a do-while runs once, in order, so a jump after its return is never
        // reached (the conforming compiler reads the bodies of other loops by their jumps alone).
        const bool once = s.kind == StmtKind::DoWhile;
        // Example: `do { return 1; break; } while (c);` cannot complete, because the break after
        // the return is not counted and the body never reaches the condition. The same body under
        // `while (c)` can complete, since there any break counts and the body may be skipped
        // altogether.
        if (jumpsOut(*l.body, StmtKind::Break, once))
            return true;
        if (alwaysTrue(l.cond.get()))
            return false;
        // The loop ends only where the body of a do-while can reach the condition.
        return !once || canComplete(*l.body, covering) || jumpsOut(*l.body, StmtKind::Continue, once);
    }
    case StmtKind::Switch: {
        const auto& sw = static_cast<const SwitchStmt&>(s);
        bool hasDefault = covering.count(&s) > 0;
        for (const SwitchCase& c : sw.cases) {
            hasDefault = hasDefault || !c.label;
            for (const StmtPtr& b : c.body)
                if (breaksOut(*b))
                    return true;
        }
        // Earlier cases need no test of their own: without a break they either return or fall
        // through into the next one, so only the end of the last case leads out of the switch. A
        // switch without cases, or one that neither has a default nor covers its enum, can be
        // passed over entirely.
        return !hasDefault || sw.cases.empty() || canCompleteList(sw.cases.back().body, covering);
    }
    default: return true;
    }
}

} // namespace

// A depth-first search that tests a node before its children, and children from left to right, so
// the outermost, leftmost match is returned and errors point at it. The callee of a call and the
// inside of a let-expression are not entered: predicates that care about them must match the Call
// or Let node itself.
const Expr* Checker::findExpr(const Expr& e, const std::function<bool(const Expr&)>& wanted)
{
    if (wanted(e))
        return &e;
    // Takes raw pointers and skips null ones, so the cases below can list optional children
    // without testing them.
    const auto first = [&](std::initializer_list<const Expr*> children) -> const Expr* {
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
    case ExprKind::ArrayCtor: return inArgs(static_cast<const ArrayCtorExpr&>(e).args);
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
    return findExpr(e, [](const Expr& x) { return x.kind == ExprKind::Conditional || x.kind == ExprKind::Let; });
}

// Returns true when it has reported something, so that callers skip checkExpr and do not add
// further messages about the same expression. The message stands at the refused operator, not at
// the start of the expression.
bool Checker::refuseNotConstant(const Expr& e, const std::string& where)
{
    const Expr* found = findNotConstant(e);
    if (found)
        error(found->pos, std::string(found->kind == ExprKind::Let ? "'let'" : "'?:'") + " is not allowed in " + where);
    return found != nullptr;
}

// A call of a function (not of a type's constructor).
const Expr* Checker::findFunctionCall(const Expr& e)
{
    // A struct's constructors live in a symbol that carries a type, so demanding a Definitions
    // symbol without one separates `f(1)` from `S(1)`. The name is looked up as of m_at, as the
    // real check would do it.
    return findExpr(e, [this](const Expr& x) {
        if (x.kind != ExprKind::Call)
            return false;
        const auto& callee = *static_cast<const CallExpr&>(x).callee;
        if (callee.kind != ExprKind::Name)
            return false;
        const Symbol* sym = lookup(static_cast<const NameExpr&>(callee).name);
        return sym && sym->kind == Symbol::Kind::Definitions &&
               std::any_of(sym->definitions.begin(), sym->definitions.end(),
                           [](const SemanticDefinition* d) { return d->kind == DefinitionKind::Function; }) &&
               !sym->type;
    });
}

const Expr* Checker::findUnexportedConstant(const Expr& e)
{
    // Works on the syntax because a constant's name is gone from the checked expression: only its
    // value remains, and unexportedIn cannot see where it came from. Comparing the address that
    // lookup returns with the local symbol makes sure the name means this module's constant and
    // not an imported one of the same last part.
    return findExpr(e, [this](const Expr& x) {
        if (x.kind != ExprKind::Name)
            return false;
        const QualifiedName& name = static_cast<const NameExpr&>(x).name;
        const auto local = m_module.locals.find(name.parts.back());
        return local != m_module.locals.end() && local->second.kind == Symbol::Kind::Constant && lookup(name) == &local->second &&
               !m_module.exports.count(name.parts.back());
    });
}

Checker::Checker(ModuleLoader& loader, SemanticModule& module, Diagnostics& diags, const BuiltinHandles& handles,
                 CheckedDefinition onChecked)
    : m_loader(loader), m_module(module), m_diags(diags), m_handles(handles), m_types(loader.types()),
      m_onChecked(std::move(onChecked)), m_file(module.fileName.empty() ? module.mdlName : module.fileName)
{
}

void Checker::error(SourcePos pos, const std::string& message, MessageKind kind)
{
    // While this flag is set, problems are reported as warnings and are not counted against the
    // limit. checkAnnotations sets it around overload resolution only.
    if (m_errorsAsWarnings) {
        m_diags.warning(m_file, pos, message + "; ignored");
        return;
    }
    if (m_errors > MaxErrorsPerModule)
        return;
    // With a limit of N, errors 1 to N appear as written, the one after them is replaced by the
    // text TooManyErrors, and the test above drops all that follow. The counter goes up inside the
    // condition, so the replacement is given once.
    m_diags.error(m_file, pos, ++m_errors > MaxErrorsPerModule ? std::string(TooManyErrors) : message, kind);
}

bool Checker::run()
{
    // Success is judged by the difference, since m_diags may already hold messages when the check
    // starts. The same object is passed on when imports are loaded, so errors added there count
    // against this module too.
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
        m_at = dp->pos;
        // Only the type names are tried, at the annotation's own position. A postponed annotation
        // is declared with that position again, so postponing helps with a typedef written before
        // it but does not make a type written after it visible.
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
    // Signatures come after constants and types because they name them: array sizes, parameter
    // types and results need finished types. The price is that a field initializer calling a
    // function has to wait, which declareStruct and checkLaterFieldDefaults handle between them.
    declareSignatures();
    // Bodies need every signature, and refuseRecursion needs the edges that buildCall records in
    // m_calls while bodies are checked. m_used, read by the last loop, is filled on the same way,
    // so neither step can move forward.
    checkBodies();
    refuseRecursion();
    // A declaration without a definition is an error where it is exported or used, as
    // conforming compilers read it.
    for (const auto& [name, def] : m_prototypes)
        if (def->decl && def->decl->bodyKind == BodyKind::None && !m_module.builtin && (def->exported || m_used.count(def)))
            error(def->pos, "'" + def->simpleName + "' is declared but never defined");
    return m_diags.errorCount() == before;
}

// ---------------------------------------------------------------- imports

QualifiedName Checker::substituteAlias(const QualifiedName& path, std::size_t& count) const
{
    // count is both input and output: how many leading parts form the module path, before and
    // after replacement. With al standing for ::a::b, the name al::x and a count of 1 become
    // ::a::b::x and a count of 2. A caller that kept the old count would cut the path in the wrong
    // place.
    if (!usesAlias(path, count))
        return path;
    QualifiedName out;
    out.absolute = path.absolute;
    out.pos = path.pos;
    std::size_t newCount = 0;
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
        // Parts from count on name a declaration, not a package or module, so they stay as they
        // are even when an alias has the same spelling.
        const auto alias = i < count ? m_aliases.find(path.parts[i]) : m_aliases.end();
        if (alias == m_aliases.end()) {
            out.parts.push_back(path.parts[i]);
            newCount += i < count;
            continue;
        }
        // A leading alias may stand for an absolute path; later ones splice their parts in,
        // "." dropped and ".." taking the regular name before it along.
        if (i == 0) {
            // At the front "." and ".." are kept, because resolveModulePath still has to read them
            // against the importing module's package. Only later in the path can they be worked
            // out on the spot.
            out.absolute = out.absolute || alias->second.absolute;
            out.parts = alias->second.parts;
            newCount = out.parts.size();
            continue;
        }
        for (const std::string& part : alias->second.parts) {
            if (part == ".")
                continue;
            // With up standing for "..", the path a::up::b loses its a when up is reached and ends
            // as b with a count of 1. When nothing regular precedes it, ".." is kept as a part.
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

// Gives the absolute name of the module or package written in the first count parts. The empty
// string means the search root, or that an error was reported; importModule loads nothing for it.
std::string Checker::resolveModulePath(const QualifiedName& written, std::size_t count, SourcePos pos)
{
    // An alias stands for its path wherever it is used, after a leading "::" as well.
    const QualifiedName path = substituteAlias(written, count);
    const std::vector<std::string>& parts = path.parts;
    // No parts at all: "::" alone is the root, and an empty relative path is the package of the
    // module being checked.
    if (parts.empty() || count == 0)
        return path.absolute ? std::string() : packageOf(m_module.mdlName);
    if (path.absolute)
        return joinParts(parts, count);
    if (parts[0] == "." || parts[0] == "..") {
        if (!m_module.builtin && versionBefore(103))
            error(pos, "relative import paths need MDL 1.3 or later");
        std::string base = packageOf(m_module.mdlName);
        std::size_t i = 0;
        // "." leaves the base alone and ".." removes its last component. In module ::p::m the path
        // "..::q" starts from "::p", drops to the empty root and gives "::q"; a second ".." would
        // find the base empty and is refused.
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
    // For a module at the root the relative and the absolute reading are the same name, so there
    // is nothing to choose.
    if (package.empty())
        return absolute;
    const bool strict = m_module.versionMajor > 1 || m_module.versionMinor >= 6;
    const auto& standard = ModuleLoader::standardModuleNames();
    if (!strict && count == 1 && std::find(standard.begin(), standard.end(), absolute) != standard.end())
        return absolute;
    // Example for module ::p::m importing "q": if ::p::q exists it is taken in any version. If
    // not, a 1.5 module gets ::q, while a 1.6 module still gets ::p::q, so that the failed import
    // is about the name the rules demand.
    const std::string relative = package + absolute;
    if (m_loader.exists(relative) || (strict && !(count == 1 && absolute == "::base")))
        return relative;
    return absolute;
}

const SemanticModule* Checker::importModule(const std::string& name, SourcePos pos)
{
    // The empty name comes from a path that means the search root or from an error in
    // resolveModulePath. Callers treat null as "skip this import" and go on with the next one.
    if (name.empty())
        return nullptr;
    const SemanticModule* m = m_loader.loadInternal(name, m_diags, m_file, pos);
    // The list keeps each module once, in the order of first import, however many declarations
    // import from it.
    if (m && std::find(m_module.imports.begin(), m_module.imports.end(), m) == m_module.imports.end())
        m_module.imports.push_back(m);
    return m;
}

void Checker::reexport(const std::string& name, const Symbol& sym, SourcePos pos)
{
    // Only definitions need a copy of their own here, because they carry a module, a position and
    // an export flag. Constants, enumerators and types without constructors are entered as they
    // are, so a re-exported type stays the same type for every importer.
    if (sym.kind == Symbol::Kind::Definitions || !sym.definitions.empty()) {
        Symbol copy = sym;
        copy.definitions.clear();
        for (const SemanticDefinition* d : sym.definitions) {
            // The same declaration imported or re-exported twice is one declaration.
            if (const auto done = m_reexports.find(d); done != m_reexports.end()) {
                copy.definitions.push_back(done->second);
                continue;
            }
            // The clone is owned by m_module.definitions, while m_reexports and the symbol keep
            // its address. m_reexports is also how withImportedOverloads and declareSignatures
            // later learn that an imported definition was exported again.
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
    // Declarations are taken in source order and the aliases grow along the way, so an alias works
    // in the imports after it and not in those before it.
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
            // Called for its errors only, such as ".." leaving the root; the resolved name is
            // dropped. What is stored below is the target as written with earlier aliases
            // replaced, so a relative alias is resolved anew at each use. A target that failed is
            // not stored.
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
                // "::*" imports the whole module: the entry is marked as taking all names and its
                // list of names stays empty.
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
                // The names restrict what lookup finds through this entry, so the enumerators of
                // an imported enum have to be listed beside the type. Several entries may carry
                // one qualifier, as after `import ::a::x, ::a::y`, each with its own names.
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
            // Enters one name into the unqualified imports, and into the names reachable with the
            // qualifier. Importing f twice from one module is accepted and adds no second
            // overload, because origins are compared. Importing it from two modules is an error,
            // yet the overloads are still merged, so later uses of the name resolve.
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
                                         [&](const SemanticDefinition* d) { return origin(d) == origin(def); }))
                            slot.definitions.push_back(def);
                if (d.exported)
                    reexport(name, sym, pos);
            };
            if (d.star) {
                for (const auto& [name, sym] : m->exports)
                    bring(name, sym, d.pos);
            } else {
                // Each enumerator is looked up in the exports before it is brought in, as the enum
                // type may be exported under a typedef while its enumerators are not.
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
            // Comes last because the lambda above keeps adding names to the entry, which is moved
            // away here.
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
    // Returns the exported symbol, or null after an error. The three refusals are a name that is
    // not exported, an enumerator, and a function whose overloads are all too new for this module.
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
        // The highest since among the hidden overloads goes into the message: 107 prints as "MDL
        // 1.7". If it is 0, the overloads are hidden because they ended with an older version. The
        // import is then let through, and resolveOverload decides when the name is called.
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
    // Drops the relative parts, so `import .::b::*` is used as b::x, and both `import ::a::b::*`
    // and `import a::b::*` give the qualifier "::a::b". lookup builds its key with joinParts as
    // well, and the two must keep the same form.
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
    // Builtin modules, other modules' definitions and annotations are free of the order rule. For
    // the rest the test includes equality, so a function is visible from its own name on and can
    // call itself as far as names go; refuseRecursion deals with that later.
    return m_module.builtin || d.module != &m_module || d.kind == DefinitionKind::Annotation || !before(m_at, d.pos);
}

const Symbol* Checker::declaredYet(const Symbol* s) const
{
    // Tests the position of the symbol, which is that of its first declaration: further overloads
    // join an existing symbol without moving it. A caller that needs each overload's own position
    // uses the other declaredYet, as checkVariant does.
    if (!s || m_module.builtin || !before(m_at, s->declaredAt))
        return s;
    // Looking at the first definition is enough, since define refuses a name that would hold
    // annotations together with functions or types.
    const bool annotation = s->kind == Symbol::Kind::Definitions && !s->definitions.empty() &&
                            s->definitions.front()->kind == DefinitionKind::Annotation;
    return annotation ? s : nullptr;
}

std::string Checker::unknownName(const QualifiedName& name, const std::string& what)
{
    // Repeats the failed lookup with m_at moved behind the end of the file. If the name is found
    // then, it exists but is declared later, which deserves a message of its own. m_at has to be
    // put back before returning, or the rest of the declaration would see everything.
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
    // An unqualified name is sought among the module's own declarations, then the unqualified
    // imports, then the built-ins. Names from plain imports are not considered here, as those need
    // their qualifier. If the module declares the name further down, the import of that name is
    // the answer, and without one the name is unknown; the built-ins are not tried.
    if (q.parts.size() == 1 && !q.absolute) {
        const Symbol* imported = lookupIn(m_using, name);
        if (const Symbol* s = lookupIn(m_module.locals, name)) {
            const Symbol* own = declaredYet(s);
            return own && imported ? withImportedOverloads(name, *own, *imported) : own ? own : imported;
        }
        if (imported)
            return imported;
        // A built-in that came with a later language version is hidden from older modules, so to
        // them the name reads as unknown.
        const Symbol* builtin = lookupIn(m_loader.builtins()->exports, name);
        return builtin && builtin->since && !m_module.builtin && versionBefore(builtin->since) ? nullptr : builtin;
    }
    // A qualified name names an import as it was written, a leading "::" or not ("a::b::x" after
    // "import ::a::b::*" or "import a::b::*"; "b::x" after "import .::b::*"; "al::x" after
    // "import al::*"): neither the module's absolute name nor the path an alias stands for.
    const bool viaAlias = usesAlias(q, q.parts.size() - 1);
    // The last part is the name sought; the others must equal an import's qualifier exactly.
    const std::string written = joinParts(q.parts, q.parts.size() - 1);
    const std::string absolute = viaAlias ? resolveModulePath(q, q.parts.size() - 1, q.pos) : std::string();
    // Only the built-in modules name their own declarations so: qualified names come from
    // imports, and a module does not import itself.
    if (m_module.builtin && ((viaAlias ? absolute : written) == m_module.mdlName ||
                             (!viaAlias && !q.absolute && endsWithComponents(m_module.mdlName, written))))
        if (const Symbol* s = lookupIn(m_module.locals, name))
            return declaredYet(s);
    // The first entry that fits wins. A qualifier may belong to several entries, so one that lacks
    // the name is passed over and the search goes on.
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
        // Asks again for the same name without the "::". This cannot loop, because a single part
        // that is not absolute is answered in the first branch.
        QualifiedName inScope = q;
        inScope.absolute = false;
        return lookup(inScope);
    }
    return nullptr;
}

// The module's own overloads of a function imported unqualified add to the imported ones.
const Symbol* Checker::withImportedOverloads(const std::string& name, const Symbol& own, const Symbol& imported)
{
    // Only two plain sets of overloads can be joined. If either side is a type, a constant or an
    // enumerator, the module's own declaration hides the imported one.
    if (own.kind != Symbol::Kind::Definitions || imported.kind != Symbol::Kind::Definitions || own.type || imported.type)
        return &own;
    // Rebuilt only when the module declared more of them, so that a caller's set stays put.
    auto& [ownCount, joined] = m_overloadUnions[name];
    if (ownCount == own.definitions.size() && !joined.definitions.empty())
        return &joined;
    ownCount = own.definitions.size();
    joined = own;
    // Where a function was imported and exported again, the own set already holds its clone.
    // Adding the original too would put two equal candidates before resolveOverload.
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
    // The symbol is taken by value so that the position can be set here for every caller. The same
    // value is offered to the local table and, for an exported name, to the export table, by the
    // same joining rules.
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
            // A semantic of Unknown marks a function or material written in MDL; constructors have
            // a semantic of their own. That lets `struct S` keep its constructors while a function
            // named S beside it is refused.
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
        // True when the symbol brings no definition the table lacks. Without this a material
        // re-exported through two declarations would be refused as an overload of itself.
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
        // The type may arrive after its definitions, in which case the entry is turned into a type
        // and keeps them.
        if (sym.kind == Symbol::Kind::Type && existing.kind == Symbol::Kind::Definitions && existing.type == nullptr) {
            existing.kind = Symbol::Kind::Type;
            existing.type = sym.type;
            return true;
        }
        // Enumerators and constants are compared by type and value. Two equal constants of one
        // name would therefore pass here, which is why constants and typedefs go through
        // declareGlobalName first.
        if (existing.kind == sym.kind && existing.type == sym.type && existing.value == sym.value)
            return true; // the same entity seen twice (re-exports)
        return false;
    };
    if (!put(m_module.locals))
        error(pos, "redeclaration of '" + name + "'");
    if (exported)
        put(m_module.exports);
}

bool Checker::isResourceType(const SemanticType* t)
{
    // Looks through an alias and one level of array, so an array of textures counts as a resource.
    // The type must not be null.
    t = t->skipAlias();
    if (t->kind == TypeKind::Array)
        t = t->element->skipAlias();
    return t->isResource();
}

std::string Checker::versionText(int version)
{
    return std::to_string(version / 100) + "." + std::to_string(version % 100);
}

bool Checker::typeVisible(const SemanticType* t) const
{
    if (t->module == &m_module || t->module == m_loader.builtins())
        return true;
    // Compares addresses after removing the alias of the exported symbol, so t itself must already
    // be free of aliases. A type is visible under any name a module exports for it, a typedef
    // included.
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

bool Checker::isAutoType(const TypeName& t)
{
    return !t.name.absolute && t.name.parts.size() == 1 && t.name.parts[0] == "auto" && t.array == ArrayKind::None;
}

bool Checker::versionBefore(int version) const
{
    return m_module.versionMajor * 100 + m_module.versionMinor < version;
}

bool Checker::declareGlobalName(const std::string& name, SourcePos pos)
{
    // Holds the names of constants and typedefs. define would accept `const int a = 1;` written
    // twice as one entity seen twice; the set makes the second a redeclaration.
    if (m_globalNames.insert(name).second)
        return true;
    error(pos, "redeclaration of '" + name + "'");
    return false;
}

bool Checker::exportedType(const SemanticType* t) const
{
    // Strips aliases and arrays down to the element, because it is the struct or enum underneath
    // that an importer has to name. Types of other modules and built-in types count as exported,
    // since this module cannot decide that for them.
    t = t->skipAlias();
    while (t->kind == TypeKind::Array)
        t = t->element->skipAlias();
    if (t->module != &m_module || (t->kind != TypeKind::Struct && t->kind != TypeKind::Enum))
        return true;
    return m_exportedTypes.count(t) > 0;
}

std::string Checker::unexportedIn(const ExpressionPtr& e) const
{
    // Returns the name of the first hidden type or function found in the tree, or an empty string.
    // A constant is judged by the type of its value; a call by its callee and then by its
    // arguments.
    if (e->kind == ExpressionKind::Constant && e->value.type && !exportedType(e->value.type))
        return typeSignatureName(e->value.type);
    // The result is remembered on the call's facts, but only once the whole tree below has been
    // found free of hidden names. Expressions share subtrees, and without the memory a chain of
    // shared defaults would be walked again for each path through it.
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

// ---------------------------------------------------------------- types

bool Checker::typeAvailable(const SemanticType* t, SourcePos pos)
{
    if (m_module.builtin || t->kind != TypeKind::BsdfMeasurement || !versionBefore(101))
        return true;
    error(pos, "the type 'bsdf_measurement' needs MDL 1.1 or later");
    return false;
}

// The N of T[N] that is no constant: the size of a parameter's T[<N>]; empty for a constant, an
// enumeration value or an expression.
std::string Checker::sizeName(const Expr& size)
{
    // Tells `T[N]` with a size parameter from `T[N]` with a constant. In `float[N] f(float[<N>]
    // a)` N is no constant, so "N" is returned and the type becomes a deferred array. With `const
    // int N = 3` in view the result is empty, and resolveType evaluates the expression to 3.
    if (size.kind != ExprKind::Name)
        return {};
    const auto& n = static_cast<const NameExpr&>(size).name;
    const Symbol* sym = lookup(n);
    const bool value = sym && (sym->kind == Symbol::Kind::Constant || sym->kind == Symbol::Kind::EnumValue);
    return n.parts.size() == 1 && !n.absolute && !value ? n.parts[0] : std::string();
}

bool Checker::sizeBound(const std::string& size, SourcePos pos, const Context* ctx)
{
    // There are two places to look because a type can be resolved at two times: m_sizeNames holds
    // the size parameters while a signature is declared, and in a body they are locals of the
    // context's scopes.
    bool bound = m_sizeNames.count(size) != 0;
    for (std::size_t i = 0; ctx && !bound && i < ctx->scopes.size(); ++i)
        bound = ctx->scopes[i].count(size) != 0;
    if (!bound)
        error(pos, "array size '" + size + "' names no constant or size parameter");
    return bound;
}

const SemanticType* Checker::resolveType(const TypeName& t, Context* ctx, bool allowUnsized)
{
    // Returns null after an error has been reported, and callers must not report again. A typedef
    // local to a body is tried before the module's names. ctx may be null outside of bodies.
    const Symbol* local = localTypedef(t.name, ctx);
    const Symbol* sym = local ? local : lookup(t.name);
    if (!sym || sym->kind != Symbol::Kind::Type || !sym->type) {
        error(t.name.partPos(0), unknownName(t.name, "type"));
        return nullptr;
    }
    const SemanticType* base = sym->type;
    if (!typeAvailable(base, t.name.pos))
        return nullptr;
    // A modifier on a struct's use applies to its fields: none may have the other one (8). The
    // material's own types have rules of their own.
    if (const SemanticType* plain = base->skipAlias(); t.frequency != Frequency::None && plain->kind == TypeKind::Struct &&
                                                       plain->predefinedId < 0)
        for (const StructMember& m : plain->members)
            if (t.frequency == Frequency::Uniform ? m.varying : m.uniform) {
                error(t.pos, "field '" + m.name + "' of '" + typeSignatureName(plain) + "' is declared " + (m.varying ? "varying" : "uniform") +
                                 ", and this use gives its struct the other modifier");
                return nullptr;
            }
    if (t.array != ArrayKind::None && isResourceType(base) && !m_module.builtin && versionBefore(107)) {
        error(t.pos, "arrays of '" + typeSignatureName(base) + "' need MDL 1.7 or later");
        return nullptr;
    }
    switch (t.array) {
    case ArrayKind::None: return base;
    case ArrayKind::Deferred: return m_types.deferredArray(base, t.deferredSymbol);
    case ArrayKind::Unsized:
        if (!allowUnsized) {
            error(t.pos, "array type '" + t.name.text() + "[]' needs a size");
            return nullptr;
        }
        return m_types.deferredArray(base, "");
    // The order matters: a size parameter is recognised by name first, since checking it as an
    // expression would fail in a signature. Operators that are not allowed in constants are
    // refused next, and only then is the expression evaluated.
    case ArrayKind::Immediate: {
        if (const std::string size = sizeName(*t.arraySize); !size.empty())
            return sizeBound(size, t.arraySize->pos, ctx) ? m_types.deferredArray(base, size) : nullptr;
        if (refuseNotConstant(*t.arraySize, "an array size"))
            return nullptr;
        Context local;
        Typed size = checkExpr(*t.arraySize, ctx ? *ctx : local);
        if (!size)
            return nullptr;
        // Goes through the ordinary conversion, so a bool or an enumerator may give the size,
        // while a float has no implicit conversion to int and is refused.
        size = convert(size, m_types.intType(), t.arraySize->pos);
        if (!size || !size.dag || size.dag->kind != ExpressionKind::Constant) {
            if (size)
                error(t.arraySize->pos, "array size must be a constant");
            return nullptr;
        }
        const std::int64_t n = size.dag->value.integer;
        // Zero is a valid size. The bound is tested on the 64-bit value, before it is narrowed to
        // int.
        if (n < 0 || n > MaxArraySize) {
            error(t.arraySize->pos, "invalid array size " + std::to_string(n));
            return nullptr;
        }
        return m_types.immediateArray(base, static_cast<int>(n));
    }
    }
    return base;
}

void Checker::declareTypes()
{
    // Names first, so that types may refer to each other in any order.
    for (const DeclPtr& dp : m_module.ast->decls) {
        if (dp->kind != DeclKind::Struct && dp->kind != DeclKind::Enum)
            continue;
        const std::string& name = dp->kind == DeclKind::Struct ? static_cast<const StructDecl&>(*dp).name
                                                               : static_cast<const EnumDecl&>(*dp).name;
        const std::string symbol = m_module.mdlName + "::" + name;
        SemanticType* t = nullptr;
        // This enum already exists as an object that other built-in definitions refer to, so it is
        // completed in place; a new type would leave those pointing at a different one. The old
        // enumerators are cleared because declareEnum appends to the list.
        if (m_module.builtin && symbol == "::tex::gamma_mode") {
            t = m_handles.gammaMode; // created with the built-ins, completed here
            t->module = &m_module;
            t->enumValues.clear();
        } else {
            t = m_types.newUserType(dp->kind == DeclKind::Struct ? TypeKind::Struct : TypeKind::Enum, symbol, &m_module);
        }
        m_declaredTypes[dp.get()] = t;
        m_module.types.push_back(t);
        Symbol sym;
        sym.kind = Symbol::Kind::Type;
        sym.type = t;
        // All type names are in the table after this loop, but lookup still hides those declared
        // after m_at, so a type used too early gets the "used before its declaration" message
        // instead of "unknown type".
        define(name, sym, dp->exported, dp->pos);
        // Only its own declaration exports a type; an exported typedef of it does not.
        if (dp->exported)
            m_exportedTypes.insert(t);
    }
}

// In declaration order, so that constants and defaults see what precedes them.
void Checker::declareTypeDetails()
{
    for (const DeclPtr& dp : m_module.ast->decls) {
        m_at = dp->pos;
        if (dp->kind == DeclKind::Constant) {
            checkConstant(static_cast<const VarDecl&>(*dp));
        } else if (dp->kind == DeclKind::Typedef) {
            // A typedef adds no new type of its own: the symbol points at the resolved one. If
            // resolution fails, nothing is defined and the error has been given.
            const auto& d = static_cast<const TypedefDecl&>(*dp);
            if (!declareGlobalName(d.name, d.pos))
                continue;
            if (const SemanticType* t = resolveType(d.type, nullptr)) {
                Symbol sym;
                sym.kind = Symbol::Kind::Type;
                sym.type = t;
                define(d.name, sym, d.exported, d.pos);
                m_module.typedefs.emplace_back(d.name, t);
            }
        } else if (dp->kind == DeclKind::Struct) {
            // Member types now; defaults and annotations with the other bodies.
            const auto& d = static_cast<const StructDecl&>(*dp);
            SemanticType* t = m_declaredTypes[dp.get()];
            std::unordered_set<std::string_view> seen; // the fields' names, which outlive the check
            for (const StructField& f : d.fields) {
                StructMember m;
                m.name = f.name;
                m.type = resolveType(f.type, nullptr);
                m.uniform = f.type.frequency == Frequency::Uniform;
                m.varying = f.type.frequency == Frequency::Varying;
                // An unresolved type is replaced by int, not skipped: t->members has to stay
                // parallel to d.fields, as declareStruct and checkFieldDefault use one index for
                // both. A duplicate field is appended for the same reason.
                if (!m.type)
                    m.type = m_types.intType();
                if (isResourceType(m.type) && versionBefore(107))
                    error(f.type.pos, "struct fields of type '" + typeSignatureName(m.type) + "' need MDL 1.7 or later");
                checkFieldType(f, m.type);
                if (d.exported && !exportedType(m.type))
                    error(f.type.pos, "field '" + f.name + "' of exported struct '" + d.name + "' has the type '" +
                                          typeSignatureName(m.type) + "' that is not exported");
                // Members need complete types; this also rules out structs containing themselves.
                const SemanticType* inner = m.type->kind == TypeKind::Array ? m.type->element->skipAlias() : m.type;
                // A struct of this module is complete once its own declaration has been handled.
                // In `struct S { S next; }` S is not yet in the set while its field is checked, so
                // the field is refused and becomes an int, and no struct can contain itself.
                if (inner->kind == TypeKind::Struct && inner->module == &m_module && !m_completeStructs.count(inner)) {
                    error(f.type.pos, "member '" + f.name + "' of struct '" + d.name + "' has the incomplete type '" +
                                          typeSignatureName(inner) + "'");
                    m.type = m_types.intType();
                }
                if (!seen.insert(f.name).second)
                    error(f.pos, "duplicate member '" + f.name + "' in struct '" + d.name + "'");
                else if (f.name == d.name)
                    error(f.pos, "field '" + f.name + "' has the name of its struct");
                t->members.push_back(std::move(m));
            }
            // The struct is marked complete only after its defaults, annotations and constructors
            // are done, so anything later that uses it as a field type finds all of them.
            declareStruct(d, t);
            m_completeStructs.insert(t);
        } else if (dp->kind == DeclKind::Enum) {
            declareEnum(static_cast<const EnumDecl&>(*dp), m_declaredTypes[dp.get()]);
        }
    }
}

void Checker::declareEnum(const EnumDecl& d, SemanticType* t)
{
    Context ctx;
    // Counts one up from the previous enumerator, starting at 0. For `enum E { a = 5, b, c = a, d
    // }` the codes are 5, 6, 5 and 6: duplicates are allowed, and each enumerator is defined at
    // once so that the next can name it.
    std::int64_t next = 0;
    for (const ast::EnumValue& v : d.values) {
        m_at = v.pos; // a value may name the ones before it
        std::int64_t code = next;
        if (v.value && !refuseNotConstant(*v.value, "the value of enumerator '" + v.name + "'")) {
            Typed c = checkExpr(*v.value, ctx);
            if (c && c.type->skipAlias()->kind == TypeKind::Enum && c.dag && c.dag->kind == ExpressionKind::Constant)
                code = c.dag->value.integer;
            else if (c && c.type->skipAlias()->kind == TypeKind::Bool) // enumerators are integers, not truth values
                error(v.value->pos, "value of enumerator '" + v.name + "' has the type 'bool', not 'int'");
            else if (c) {
                c = convert(c, m_types.intType(), v.value->pos);
                if (c && c.dag && c.dag->kind == ExpressionKind::Constant)
                    code = c.dag->value.integer;
                else if (c)
                    error(v.value->pos, "enumerator value must be a constant");
            }
        }
        // next is kept in 64 bits, so the step past the largest int is well defined: after
        // 2147483647 comes 2147483648, which wraps here to -2147483648.
        code = static_cast<std::int32_t>(static_cast<std::uint32_t>(code)); // int wraps around
        next = code + 1;
        EnumerationValue ev;
        ev.name = v.name;
        ev.code = static_cast<int>(code);
        t->enumValues.push_back(ev);
        Symbol sym;
        sym.kind = Symbol::Kind::EnumValue;
        sym.type = t;
        sym.value.type = t;
        sym.value.integer = code;
        define(v.name, sym, d.exported, v.pos);
    }
    // Needs the enumerators in place, because the default constructor it adds stands for the first
    // one.
    addEnumDefinitions(m_module, t, d.exported);
    for (std::size_t i = 0; i < d.values.size(); ++i)
        t->enumValues[i].annotations = checkAnnotations(d.values[i].annotations, ctx);
    // The type holds only a plain pointer, so the list is handed to the module, which keeps it
    // alive.
    auto annos = std::make_unique<AnnotationList>(checkAnnotations(d.annotations, ctx));
    t->annotations = annos.get();
    m_module.ownedAnnotations.push_back(std::move(annos));
}

void Checker::declareStruct(const StructDecl& d, SemanticType* t)
{
    // Lets initializers be checked like parameter defaults: the fields appear as parameters and
    // visibleParams limits how many of them can be seen.
    std::vector<ParameterInfo> fields = fieldsAsParameters(*t);
    Context ctx;
    ctx.params = &fields;
    // A field's initializer may call the module's functions, which are declared after the
    // types: one that calls a function not known yet is checked with the bodies.
    std::vector<std::size_t> later;
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        const StructField& f = d.fields[i];
        // Field i sees fields 0 to i - 1. In `struct S { float a = 1.0; float b = a; }` the second
        // initializer is checked with one visible parameter, which is a.
        ctx.visibleParams = i;
        if (f.defaultValue && callsUnknownFunction(*f.defaultValue))
            later.push_back(i);
        else if (f.defaultValue)
            checkFieldDefault(d, i, t->members[i], ctx);
        t->members[i].annotations = checkAnnotations(f.annotations, ctx, t->members[i].type);
    }
    auto annos = std::make_unique<AnnotationList>(checkAnnotations(d.annotations, ctx));
    t->annotations = annos.get();
    m_module.ownedAnnotations.push_back(std::move(annos));
    // Remembers where the next definition will go. It relies on addStructDefinitions adding the
    // constructor before the getters, so that this index finds the constructor below.
    const std::size_t constructor = m_module.definitions.size();
    addStructDefinitions(m_module, t, d.exported);
    if (later.empty())
        return;
    // Until then the constructor has no default for them.
    SemanticDefinition* ctor = m_module.definitions[constructor].get();
    // A null default means the argument is required, so calls of the constructor checked before
    // the struct's turn in checkBodies must pass a value for these fields.
    for (std::size_t i : later)
        ctor->params[i].defaultValue = nullptr;
    m_laterFieldDefaults[&d] = {t, ctor, std::move(later)};
}

// A field's initializer may use the fields before it: they are the constructor's earlier
// parameters.
std::vector<ParameterInfo> Checker::fieldsAsParameters(const SemanticType& t)
{
    std::vector<ParameterInfo> fields;
    for (const StructMember& m : t.members) {
        ParameterInfo field;
        field.name = m.name;
        field.type = m.type;
        field.uniform = m.uniform;
        fields.push_back(std::move(field));
    }
    return fields;
}

void Checker::checkFieldDefault(const StructDecl& d, std::size_t field, StructMember& m, Context& ctx)
{
    // The value is converted to the field's type as an initializer, which allows explicit
    // constructors, and then tested: it must have an expression, fit a uniform field, and for an
    // exported struct name nothing hidden from importers.
    const StructField& f = d.fields[field];
    Typed v = initialize(checkExpr(*f.defaultValue, ctx), m.type, f.defaultValue->pos);
    if (v && !v.dag)
        error(f.defaultValue->pos, "invalid default for member '" + f.name + "'");
    if (v && m.uniform)
        requireUniform(v.uniformity, f.defaultValue->pos, "varying default for uniform member '" + f.name + "'",
                       "default of uniform member '" + f.name + "'");
    // Importers construct the struct with its defaults.
    if (v && v.dag && d.exported)
        if (const std::string hidden = unexportedIn(v.dag); !hidden.empty())
            error(f.defaultValue->pos, "default of field '" + f.name + "' of exported struct '" + d.name + "' uses '" + hidden +
                                           "' that is not exported");
    if (v)
        m.defaultValue = v.dag;
}

bool Checker::callsUnknownFunction(const Expr& e)
{
    // A name counts as unknown if lookup finds nothing at the struct's position. That covers
    // functions, whose signatures are not declared yet at this point, and misspelt names as well;
    // both are put off to checkLaterFieldDefaults.
    return findExpr(e, [this](const Expr& x) {
               if (x.kind != ExprKind::Call)
                   return false;
               const auto& callee = *static_cast<const CallExpr&>(x).callee;
               return callee.kind == ExprKind::Name && !lookup(static_cast<const NameExpr&>(callee).name);
           }) != nullptr;
}

// The initializers of `d` that call the module's functions, checked where the struct is
// declared among the bodies; the constructor takes them as its defaults.
void Checker::checkLaterFieldDefaults(const StructDecl& d)
{
    const auto it = m_laterFieldDefaults.find(&d);
    if (it == m_laterFieldDefaults.end())
        return;
    // Runs from checkBodies with m_at at the struct, so only functions declared before the struct
    // can be called here, even though all signatures are known by now.
    const LaterFieldDefaults& later = it->second;
    std::vector<ParameterInfo> fields = fieldsAsParameters(*later.type);
    Context ctx;
    ctx.params = &fields;
    for (std::size_t i : later.fields) {
        ctx.visibleParams = i;
        StructMember& m = later.type->members[i];
        checkFieldDefault(d, i, m, ctx);
        later.constructor->params[i].defaultValue = m.defaultValue;
        // resolveOverload refuses to fill in a parameter marked as a field default once any
        // argument is given. These fields do have an initializer, so the mark is removed and they
        // may be left out of a call.
        later.constructor->params[i].fieldDefault = false;
    }
}

// ---------------------------------------------------------------- signatures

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
    // Maps each function name to its first definition, and every further one is compared with it.
    // That is enough to find a mixture, since if none differs from the first, none differ from
    // each other.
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
        // The imported overloads count as exported if the first of them was re-exported; an own
        // overload added to them must then be exported too, and must not be if they were not.
        const bool reexported = m_reexports.count(imported->definitions.front()) > 0;
        if (overload->exported != reexported)
            error(overload->pos, "overloads of '" + name + "' are exported together or not at all");
    }
}

void Checker::declareFunction(const FunctionDecl& d)
{
    // Collects the signature in a definition that becomes part of the module only near the end. An
    // error that leaves the declaration unusable returns early, which discards the definition
    // without a trace in the symbol tables. Lesser errors are reported and the declaration stays,
    // so that calls of it do not fail as unknown.
    auto def = std::make_unique<SemanticDefinition>();
    def->module = &m_module;
    def->decl = &d;
    def->pos = d.namePos;
    def->exported = d.exported;
    // A name such as "f$1.3" means f as it was up to MDL 1.3: the simple name becomes "f" and the
    // version "1.3". versionVisible then hides it from 1.4 on. Without a dollar the whole name is
    // taken.
    const std::size_t dollar = d.name.find('$');
    def->simpleName = d.name.substr(0, dollar);
    if (dollar != std::string::npos)
        def->version = d.name.substr(dollar + 1);
    // Size names of the parameters' deferred arrays may size the result and other parameters.
    m_sizeNames.clear();
    // Empties the set on every way out of the function, of which there are many. Left behind, a
    // size name would be accepted in the types of whatever is resolved next.
    struct SizeNamesScope {
        std::set<std::string>& names;
        ~SizeNamesScope() { names.clear(); }
    } sizeNamesScope{m_sizeNames};
    // Must come before the result type is resolved, because in `float[N] f(float[<N>] a)` the N is
    // introduced by a parameter that stands after its first use.
    if (!declareSizeNames(d))
        return;
    const bool autoReturn = isAutoType(d.returnType);
    if (autoReturn && (m_module.builtin || versionBefore(107) || d.bodyKind == BodyKind::None || d.bodyKind == BodyKind::Native)) {
        error(d.returnType.pos, versionBefore(107) ? "the 'auto' type needs MDL 1.7 or later"
                                                   : "a function returning 'auto' needs a body");
        return;
    }
    // An 'auto' result takes the type its body returns (set when the body is checked).
    def->returnType = autoReturn ? m_types.intType() : resolveType(d.returnType, nullptr);
    if (!def->returnType)
        return;
    if (!m_module.builtin && d.returnType.array == ArrayKind::Deferred) {
        const std::string& size = d.returnType.deferredSymbol;
        error(d.returnType.pos, m_sizeNames.count(size) ? "the result size of '" + d.name + "' declares '<" + size +
                                                              ">' anew: the size of a parameter is named '" + size + "'"
                                                        : "the result size '" + size + "' of '" + d.name +
                                                              "' is the array size of none of its parameters");
        return;
    }
    if (!m_module.builtin && isResourceType(def->returnType) && versionBefore(107))
        error(d.returnType.pos, "functions returning '" + typeSignatureName(def->returnType) + "' need MDL 1.7 or later");
    if (d.exported && !exportedType(def->returnType))
        error(d.returnType.pos, "exported '" + d.name + "' returns the type '" + typeSignatureName(def->returnType) +
                                    "' that is not exported");
    // What a declaration is follows from its result alone: returning the material type, also by an
    // alias, makes it a material. The parameter rules below depend on this choice.
    def->kind = isMaterialType(def->returnType) ? DefinitionKind::Material : DefinitionKind::Function;
    // A material's result is neither uniform nor varying: it is built per shading point from its
    // parameters, each of which carries its own qualifier.
    if (!m_module.builtin && def->kind == DefinitionKind::Material) {
        const Frequency f = d.returnType.frequency != Frequency::None ? d.returnType.frequency : d.frequency;
        if (f != Frequency::None)
            error(d.returnType.pos, std::string("a material cannot be declared '") + (f == Frequency::Uniform ? "uniform" : "varying") + "'");
    }
    def->uniformResult = d.returnType.frequency == Frequency::Uniform;
    def->uniformFunction = d.frequency == Frequency::Uniform;
    def->varyingResult = d.returnType.frequency == Frequency::Varying;
    def->varyingFunction = d.frequency == Frequency::Varying;
    def->native = d.bodyKind == BodyKind::Native;
    // Unknown is more than a default: define uses it to tell user functions from constructors, and
    // buildCall records call edges for refuseRecursion only for callees that have it.
    def->semantic = def->native ? nativeSemantic(m_module.mdlName, def->simpleName) : Semantic::Unknown;
    if (d.variant && def->kind == DefinitionKind::Function && versionBefore(103)) {
        error(d.namePos, "function variants need MDL 1.3 or later");
        return;
    }
    checkDefaultOrder(d.params);
    std::unordered_set<std::string_view> seen; // not parameterIndex: a long list would take quadratic time
    for (const ast::FormalParameter& p : d.params) {
        ParameterInfo info;
        info.name = p.name;
        info.type = resolveType(p.type, nullptr);
        info.uniform = p.type.frequency == Frequency::Uniform;
        info.varying = p.type.frequency == Frequency::Varying;
        if (!info.type)
            return;
        // A resource parameter must be declared uniform. The error does not end the declaration,
        // so calls are still checked against the full parameter list.
        if (!m_module.builtin && isResourceType(info.type) && !info.uniform)
            error(p.type.pos, "parameter '" + p.name + "' of type '" + typeSignatureName(info.type) + "' must be uniform");
        if (d.exported && !exportedType(info.type))
            error(p.type.pos, "parameter '" + p.name + "' of exported '" + d.name + "' has the type '" +
                                  typeSignatureName(info.type) + "' that is not exported");
        if (!seen.insert(p.name).second) {
            error(p.pos, "duplicate parameter '" + p.name + "'");
            return;
        }
        if (!m_module.builtin && def->kind == DefinitionKind::Function && info.type->isDf()) {
            error(p.pos, "parameter '" + p.name + "' of a function cannot have a distribution function type");
            return;
        }
        // Materials and their parts belong to materials; a material may take a whole material,
        // but not its parts nor a distribution function, nor arrays of them.
        const SemanticType* plain = info.type->skipAlias();
        const SemanticType* element = plain->kind == TypeKind::Array ? plain->element->skipAlias() : plain;
        if (!m_module.builtin && def->kind == DefinitionKind::Function && plain->kind == TypeKind::Struct && plain->predefinedId >= 0) {
            error(p.pos, "parameter '" + p.name + "' of a function cannot have the type '" + typeSignatureName(plain) + "'");
            return;
        }
        if (!m_module.builtin && def->kind == DefinitionKind::Material
            && (element->isDf() || (element->kind == TypeKind::Struct && element->predefinedId >= 0 && !isMaterialType(element)))) {
            error(p.pos, "parameter '" + p.name + "' of a material cannot have the type '" + typeSignatureName(plain) + "'");
            return;
        }
        def->params.push_back(std::move(info));
    }
    // The version that introduced a native function depends on the overload, so this has to wait
    // until all parameter types are known.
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
    // Needs the complete parameter list and result. The resulting dbName is the key for
    // prototypes, so only a declaration of the same signature meets an earlier entry and other
    // overloads are new definitions.
    assignNames(*def);
    const auto proto = m_prototypes.find(def->dbName);
    if (proto != m_prototypes.end()) {
        auto* earlier = const_cast<SemanticDefinition*>(proto->second);
        // A declaration may be repeated, before or after the definition, as it was declared;
        // one of them gives the defaults.
        const bool repeated = d.bodyKind == BodyKind::None && !m_module.builtin;
        // For `float f(); float f() { ... }` the second declaration completes the first. The
        // earlier definition object is kept and given the new tree, because calls and symbols
        // already hold its address; the new object is dropped.
        const bool completes = earlier->decl->bodyKind == BodyKind::None && d.bodyKind != BodyKind::None;
        if (const std::string difference = repeated || completes ? declarationDifference(*earlier, *def) : std::string();
            !difference.empty()) {
            error(d.namePos, "'" + def->simpleName + "' is declared again with " + difference);
            return;
        }
        // A result deduced from the body is not declared again by the type it deduces (12.8).
        if ((repeated || completes) && earlier->decl && isAutoType(earlier->decl->returnType) != isAutoType(d.returnType)) {
            error(d.namePos, "'" + def->simpleName + "' is declared again with a result type, but deduces its result ('auto')");
            return;
        }
        if ((repeated || completes) && givesDefaults(d.params) && givesDefaults(earlier->decl->params))
            error(d.namePos, "the defaults of '" + def->simpleName + "' are given by an earlier declaration");
        // As conforming compilers read it, annotations belong to the first declaration.
        if (const Annotation* a = (repeated || completes) && def->kind == DefinitionKind::Function ? firstAnnotation(d) : nullptr)
            error(a->pos, "the annotations of '" + def->simpleName + "' belong to its first declaration");
        if (completes) {
            // m_pending now has two entries for this definition: the prototype, at which the
            // defaults are checked, and the definition, at which the body is. checkBodies tells
            // them apart by the body kind of each declaration.
            earlier->decl = &d; // the definition completes the earlier prototype
            earlier->exported = earlier->exported || d.exported;
            m_pending.emplace_back(&d, earlier);
            return;
        }
        // A mere repetition adds nothing but its export flag: no definition, no symbol and no
        // pending check.
        if (repeated) {
            earlier->exported = earlier->exported || d.exported;
            return;
        }
        if (d.bodyKind != BodyKind::None || !m_module.builtin) {
            error(d.namePos, "redefinition of '" + def->mdlName + "'");
            return;
        }
    }
    // The plain pointer is taken before ownership moves to the module, and the entries below all
    // use it.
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

void Checker::declareAnnotation(const AnnotationDecl& d)
{
    // Declares the name and the parameter types only. Defaults and the annotations on the
    // declaration itself are checked with the bodies, through the entry made in m_pending.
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
        def->params.push_back(std::move(info));
    }
    assignNames(*def);
    SemanticDefinition* raw = def.get();
    m_module.definitions.push_back(std::move(def));
    Symbol sym;
    sym.kind = Symbol::Kind::Definitions;
    sym.definitions.push_back(raw);
    define(d.name, sym, d.exported, d.pos);
    m_pending.emplace_back(&d, raw);
}

// ---------------------------------------------------------------- bodies, in declaration order

namespace {

// What the check read of a function's declaration once its definitions are made: they hold
// their own checked parameters, annotations and body, and later declarations read only its
// kind of body. A generated module of many materials otherwise held every material's tree
// until the end of the check beside its definition.
void releaseCheckedTree(FunctionDecl& d)
{
    // Assigning new objects instead of calling clear() gives back the memory of the vectors as
    // well. What stays, such as the body kind and the result type, is still read afterwards, for
    // example by run() when it looks for declarations without a definition.
    d.params = std::vector<FormalParameter>();
    d.annotations = AnnotationBlock();
    d.returnAnnotations = AnnotationBlock();
    d.body.reset();
    d.bodyExpr.reset();
}

} // namespace

void Checker::checkBodies()
{
    // Turns the pending pairs into a lookup by declaration, so the loop below can follow source
    // order, imports and types in between included.
    std::map<const Decl*, std::vector<SemanticDefinition*>> defsByDecl;
    for (const auto& [decl, def] : m_pending)
        defsByDecl[decl].push_back(def);
    for (const DeclPtr& dp : m_module.ast->decls) {
        // For a function the position is that of its name, the same one its definition carries, so
        // the function and everything before it is visible in its body.
        m_at = dp->kind == DeclKind::Function ? static_cast<const FunctionDecl&>(*dp).namePos : dp->pos;
        switch (dp->kind) {
        case DeclKind::ModuleAnnotation: {
            if (versionBefore(103)) {
                error(dp->pos, "module annotations need MDL 1.3 or later");
                break;
            }
            Context ctx;
            auto annos = checkAnnotations(static_cast<const ModuleAnnotationDecl&>(*dp).annotations, ctx);
            m_module.annotations.insert(m_module.annotations.end(), annos.begin(), annos.end());
            break;
        }
        case DeclKind::Annotation:
            for (SemanticDefinition* def : defsByDecl[dp.get()])
                checkFunctionDetails(*def);
            break;
        case DeclKind::Struct: checkLaterFieldDefaults(static_cast<const StructDecl&>(*dp)); break;
        case DeclKind::Function:
            for (SemanticDefinition* def : defsByDecl[dp.get()]) {
                const auto& d = static_cast<const FunctionDecl&>(*dp);
                if (d.bodyKind == BodyKind::None) {
                    checkParameters(*def, d.params);
                    continue;
                }
                // A body may have been checked ahead of its turn, because a caller needed its
                // result type or whether it is varying; see the calls of checkBodyFirst. It is not
                // checked again, and any messages kept from that time are added here, so they
                // appear at the declaration's place in the order.
                if (m_bodiesChecked.insert(def).second) {
                    m_checking = def;
                    checkFunctionDetails(*def);
                    m_checking = nullptr;
                } else if (const auto early = m_earlyMessages.find(def); early != m_earlyMessages.end()) {
                    for (const Diagnostic& message : early->second)
                        m_diags.add(message);
                }
                // Handed out after the body is checked and before the syntax tree is released
                // below, so the receiver can still read the tree. Prototypes have left the loop
                // already and are not reported.
                if (m_onChecked)
                    m_onChecked(*def);
            }
            // The embedded modules keep their declarations as written.
            if (!m_module.builtin)
                releaseCheckedTree(static_cast<FunctionDecl&>(*dp));
            break;
        default:
            break;
        }
    }
}

void Checker::checkConstant(const VarDecl& d)
{
    if (!constantTypeUnqualified(d))
        return;
    // A 'const auto' takes the type of each initializer.
    const bool autoType = isAutoType(d.type);
    if (autoType && versionBefore(107)) {
        error(d.type.pos, "the 'auto' type needs MDL 1.7 or later");
        return;
    }
    const SemanticType* t = autoType ? nullptr : resolveType(d.type, nullptr, true);
    if ((!t && !autoType) || (t && !constantTypeAllowed(t, d.type.pos)))
        return;
    // Each declarator stands for itself: one with an error is skipped and the rest of the list is
    // still checked.
    for (const Declarator& v : d.vars) {
        Context ctx;
        m_at = v.pos; // an initializer may name the constants declared before it
        if (!declareGlobalName(v.name, v.pos))
            continue;
        if (!v.init && !v.hasCtorArgs) {
            error(v.pos, "constant '" + v.name + "' needs an initializer");
            continue;
        }
        // Tested on the syntax, because `true ? 1 : 2` might otherwise fold to a plain constant
        // and go unnoticed.
        if (v.init && refuseNotConstant(*v.init, "the constant expression of '" + v.name + "'"))
            continue;
        if (const Expr* call = versionBefore(103) && !m_module.builtin && v.init ? findFunctionCall(*v.init) : nullptr) {
            error(call->pos, "the constant expression of '" + v.name + "' calls a function, which needs MDL 1.3 or later");
            continue;
        }
        if (autoType && !v.init) {
            error(v.pos, "'auto' constant '" + v.name + "' needs an initializer");
            continue;
        }
        // With 'auto' the type is that of the initializer, so no conversion takes place; otherwise
        // the value is built as the declared type, from an initializer or from constructor
        // arguments.
        const Typed value = autoType ? checkExpr(*v.init, ctx) : initialValue(v, t, ctx);
        if (!value || (autoType && !constantTypeAllowed(value.type, v.pos)))
            continue;
        // The value is constant only if folding reduced the whole expression to one node. Calls of
        // built-in operators and of standard math functions can do that; a call of a function
        // written in MDL stays a call and is refused.
        if (!value.dag || value.dag->kind != ExpressionKind::Constant) {
            error(v.init ? v.init->pos : v.pos, "initializer of constant '" + v.name + "' is not constant");
            continue;
        }
        // Importers of the constant need its type.
        if (d.exported && !exportedType(value.type))
            error(v.pos, "exported constant '" + v.name + "' has the type '" + typeSignatureName(value.type) + "' that is not exported");
        Symbol sym;
        sym.kind = Symbol::Kind::Constant;
        sym.type = value.type;
        sym.value = value.dag->value;
        // A standard constant named "NAME$x.y" exists up to MDL x.y.
        const std::size_t dollar = v.name.find('$');
        const std::string name = v.name.substr(0, dollar);
        // "NAME$1.3" gives the name "NAME" and an until of 103.
        if (dollar != std::string::npos)
            sym.until = versionNumber(v.name.substr(dollar + 1));
        define(name, sym, d.exported, v.pos);
        m_module.constants.emplace_back(name, value.dag->value);
        if (d.exported)
            m_module.exportedConstants.push_back(name);
    }
}

void Checker::checkParameters(SemanticDefinition& def, const std::vector<ast::FormalParameter>& params)
{
    Context ctx;
    ctx.params = &def.params;
    ctx.parameterDefaults = def.kind != DefinitionKind::Annotation;
    for (std::size_t i = 0; i < params.size() && i < def.params.size(); ++i) {
        ParameterInfo& info = def.params[i];
        // Counts the parameters that can be named: in `f(float a, float b = a)` the default of b
        // is checked with one visible parameter. The default then refers to that parameter by
        // index, and buildCall puts in the actual argument.
        ctx.visibleParams = i; // defaults may use the parameters before them
        if (params[i].defaultValue && def.kind == DefinitionKind::Annotation &&
            refuseNotConstant(*params[i].defaultValue, "the default of annotation parameter '" + info.name + "'"))
            continue;
        if (params[i].defaultValue) {
            // Only a default that is certain to be varying is refused for a uniform parameter
            // here. If it depends on parameters that may be either, buildCall judges it again with
            // the uniformity of the actual arguments.
            Typed v = initialize(checkExpr(*params[i].defaultValue, ctx), info.type, params[i].defaultValue->pos);
            if (v && !v.dag)
                error(params[i].defaultValue->pos, "invalid default for parameter '" + info.name + "'");
            // A default over parameters without a modifier is judged at each call that takes it.
            else if (v && info.uniform && v.uniformity == Uniformity::Varying)
                requireUniform(v.uniformity, params[i].defaultValue->pos, "varying default for uniform parameter '" + info.name + "'",
                               "default of uniform parameter '" + info.name + "'");
            else if (v && def.kind == DefinitionKind::Annotation && v.dag->kind != ExpressionKind::Constant)
                error(params[i].defaultValue->pos, "default of annotation parameter '" + info.name + "' is not constant");
            else if (v)
                info.defaultValue = v.dag;
            // Two searches are needed: the syntax still shows the name of a constant that folding
            // has replaced by its value, while the expression shows hidden types and functions.
            // Annotation defaults are left out of this.
            if (v && v.dag && def.exported && def.kind != DefinitionKind::Annotation) {
                const Expr* constant = findUnexportedConstant(*params[i].defaultValue);
                if (const std::string hidden = constant ? static_cast<const NameExpr&>(*constant).name.text() : unexportedIn(v.dag);
                    !hidden.empty())
                    error(params[i].defaultValue->pos, "default of parameter '" + info.name + "' of exported '" +
                                                           def.simpleName + "' uses '" + hidden + "' that is not exported");
            }
        }
        // Annotations on a parameter may name all parameters, unlike its default.
        ctx.visibleParams = def.params.size();
        // A definition without them keeps what its prototype gave.
        if (!params[i].annotations.empty() || info.annotations.empty())
            info.annotations = checkAnnotations(params[i].annotations, ctx, info.type);
    }
}

void Checker::checkFunctionDetails(SemanticDefinition& def)
{
    if (def.kind == DefinitionKind::Annotation) {
        // An annotation definition keeps no link to its declaration, so the declaration is found
        // again by position. This depends on declareAnnotation storing the declaration's position
        // unchanged.
        for (const DeclPtr& dp : m_module.ast->decls) {
            if (dp->kind != DeclKind::Annotation || dp->pos.line != def.pos.line || dp->pos.column != def.pos.column)
                continue;
            const auto& d = static_cast<const AnnotationDecl&>(*dp);
            checkParameters(def, d.params);
            Context ctx;
            def.annotations = checkAnnotations(d.annotations, ctx);
        }
        return;
    }
    const FunctionDecl& d = *def.decl;
    if (d.variant) {
        checkVariant(def, d);
        return;
    }
    checkParameters(def, d.params);
    Context ctx;
    ctx.params = &def.params;
    ctx.visibleParams = def.params.size();
    def.annotations = checkAnnotations(d.annotations, ctx);
    def.returnAnnotations = checkAnnotations(d.returnAnnotations, ctx);
    if (def.kind == DefinitionKind::Material) {
        checkMaterialBody(def, d);
        return;
    }
    ctx.parametersMayVary = true;
    const bool autoReturn = isAutoType(d.returnType);
    // With 'auto' there is no expected type: the return statements get the definition instead, so
    // that the first type found can be stored in it.
    ctx.returnType = autoReturn ? nullptr : def.returnType;
    ctx.deducedReturn = autoReturn ? &def : nullptr;
    ctx.scopes.emplace_back();
    // Deferred array sizes are readable in the body as the arrays' lengths.
    for (std::size_t i = 0; i < def.params.size(); ++i) {
        const SemanticType* pt = def.params[i].type->skipAlias();
        // In `float f(float[<N>] a, float[<N>] b)` N becomes an int local whose value is the
        // length of a. The second array adds nothing, as the name is already there;
        // resolveOverload has made sure that arrays of one call sharing a size name agree in
        // length.
        if (pt->kind != TypeKind::Array || !pt->deferred || pt->deferredSymbol.empty() || ctx.scopes.back().count(pt->deferredSymbol))
            continue;
        auto ref = std::make_shared<Expression>();
        ref->kind = ExpressionKind::Parameter;
        ref->type = def.params[i].type;
        ref->parameterIndex = static_cast<int>(i);
        Local size;
        size.type = m_types.intType();
        size.constant = true;
        size.dag = templateCall(m_handles.arrayLength, m_types.intType(), {ref}, Uniformity::Uniform).dag;
        ctx.scopes.back()[pt->deferredSymbol] = size;
    }
    // An auto-typed result is varying when the body calls a varying function, whether or not
    // that call reaches the result.
    m_varyingCallee = nullptr;
    // Gathers the uniformity of every returned value. The context only points to it, so it has to
    // outlive the whole check of the body.
    UniformFlow flow;
    ctx.flow = &flow;
    if (d.bodyKind == BodyKind::Compound) {
        const int errorsBefore = m_diags.errorCount();
        std::vector<Statement> statements;
        checkSettledStatements(d.body->body, ctx, statements);
        if (!m_module.builtin && canCompleteList(d.body->body, m_coveringSwitches))
            error(d.namePos, "function '" + def.simpleName + "' can end without returning a value");
        // The statements are kept only if the body gave no new error and could be expressed
        // completely. Otherwise the definition has none, though its signature remains usable for
        // callers.
        if (ctx.lowerable && m_diags.errorCount() == errorsBefore) {
            def.statements = std::move(statements);
            def.variableCount = ctx.variables;
        }
        // "{ return e; }" is kept as the expression body e (for printing and evaluation).
        const auto* only = d.body->body.size() == 1 && d.body->body[0]->kind == StmtKind::Return
                               ? static_cast<const ReturnStmt*>(d.body->body[0].get())
                               : nullptr;
        // The return value is checked a second time to obtain its expression, and only when the
        // first pass was free of errors, so no message is repeated. When that works the statement
        // list is cleared, so the function has one form of body and not both.
        if (only && only->value && m_diags.errorCount() == errorsBefore) {
            Typed v = checkExpr(*only->value, ctx);
            if (v)
                v = convert(v, def.returnType, only->value->pos);
            if (v)
                def.body = v.dag;
            if (def.body)
                def.statements.clear();
        }
    } else if (d.bodyKind == BodyKind::Expression) {
        ctx.letExpressions = true;
        Typed v = checkExpr(*d.bodyExpr, ctx);
        // The type is taken before the conversion below, which then has nothing left to convert.
        if (v && autoReturn)
            def.returnType = v.type;
        if (v)
            v = convert(v, def.returnType, d.bodyExpr->pos);
        if (v)
            flow.returnValue(v.uniformity);
        if (v)
            def.body = v.dag; // kept for printing and evaluation
    }
    checkUniformResult(def, d, flow.returned());
    // A modifier on the function or its result settles the question, so the flag is set only where
    // neither says uniform. The varying callee was reset just before the body, so calls in
    // parameter defaults and annotations do not count. Callers of this definition read the flag in
    // buildCall.
    def.bodyVarying = m_varyingCallee && !def.uniformResult && !def.uniformFunction;
}

void Checker::checkMaterialBody(SemanticDefinition& def, const FunctionDecl& d)
{
    // A declaration without a body has nothing to check and is passed over silently; only a block
    // of statements is an error.
    if (d.bodyKind != BodyKind::Expression) {
        if (d.bodyKind == BodyKind::Compound)
            error(d.pos, "the body of material '" + def.simpleName + "' must be an expression");
        return;
    }
    Context ctx;
    ctx.params = &def.params;
    ctx.visibleParams = def.params.size();
    ctx.letExpressions = true;
    Typed v = checkExpr(*d.bodyExpr, ctx);
    if (!v)
        return;
    // The type has to be the material type itself. No conversion is tried, so the message can name
    // the type that was found.
    if (!isMaterialType(v.type)) {
        error(d.bodyExpr->pos, "the body of material '" + def.simpleName + "' must be of type 'material', not '" +
                                   typeSignatureName(v.type) + "'");
        return;
    }
    def.body = v.dag;
}

// A variant is defined by a call of a material or function of the same kind, possibly inside
// a let-expression whose values its arguments share: it takes the callee's parameters, with
// the arguments as their defaults.
void Checker::checkVariant(SemanticDefinition& def, const FunctionDecl& d)
{
    // First finds the call, looking through one let-expression, then chooses the definition it
    // varies, takes over its parameters and finally builds a body that forwards them. An error on
    // the way leaves the variant without a body.
    Context ctx;
    ctx.letExpressions = true;
    ctx.scopes.emplace_back();
    const Expr* body = d.bodyExpr.get();
    if (body->kind == ExprKind::Let) {
        if (versionBefore(103)) {
            error(body->pos, "a variant defined by a let-expression needs MDL 1.3 or later");
            return;
        }
        const auto& let = static_cast<const LetExpr&>(*body);
        for (const DeclPtr& decl : let.decls)
            declareLocals(static_cast<const VarDecl&>(*decl), ctx);
        body = let.body.get();
    }
    const auto* call = body->kind == ExprKind::Call ? static_cast<const CallExpr*>(body) : nullptr;
    const Symbol* sym = call && call->callee->kind == ExprKind::Name
                            ? lookup(static_cast<const NameExpr&>(*call->callee).name)
                            : nullptr;
    // Only definitions of the same kind count, so a function variant cannot vary a material.
    // Leaving out the variant itself matters when it has the same name as an imported function
    // that it varies.
    std::vector<const SemanticDefinition*> candidates;
    if (sym)
        for (const SemanticDefinition* cand : sym->definitions)
            if (cand->kind == def.kind && cand != &def && declaredYet(*cand)) // as a call, what is declared before it
                candidates.push_back(cand);
    const bool material = def.kind == DefinitionKind::Material;
    if (candidates.empty()) {
        error(body->pos, material ? "a variant must be a call of a material" : "a function variant must be a call of a function");
        return;
    }
    std::vector<Arg> args;
    if (!checkArgs(call->args, ctx, args))
        return;
    std::vector<int> binding;
    // Resolved in the Variant form, which allows parameters without a default to go without an
    // argument: they stay open and become parameters the variant's own callers must supply.
    const SemanticDefinition* base = resolveOverload(candidates, args, static_cast<const NameExpr&>(*call->callee).name.text(),
                                                     call->pos, binding, CallForm::Variant);
    if (!base)
        return;
    // An 'auto' variant returns what the function it varies returns, its modifier included.
    if (!material && isAutoType(d.returnType)) {
        def.returnType = base->returnType;
        def.uniformResult = base->uniformResult;
        def.varyingResult = base->varyingResult;
    }
    // The same return type, its modifier included.
    const auto modifier = [](const SemanticDefinition& f) { return f.uniformResult ? "uniform " : f.varyingResult ? "varying " : ""; };
    // Converting one side to std::string makes this a comparison of text; two plain character
    // pointers would be compared by address.
    if (!material && (base->returnType->skipAlias() != def.returnType->skipAlias() || modifier(*base) != std::string(modifier(def)))) {
        error(d.returnType.pos, "function variant '" + def.simpleName + "' returns '" + modifier(def) + typeSignatureName(def.returnType) +
                                    "', but '" + base->simpleName + "' returns '" + modifier(*base) + typeSignatureName(base->returnType) + "'");
        return;
    }
    // Importers of the variant reach its parameters through the definition it varies.
    if (def.exported && base->module == &m_module && !base->exported)
        error(d.namePos, "exported variant '" + def.simpleName + "' varies '" + base->simpleName + "' that is not exported");
    // Example: with `float g(float a, float b = 2.0)`, the variant `float h(*) = g(a: 1.0)` starts
    // from g's two parameters, keeps 2.0 for b and receives 1.0 as the default of a. It can
    // therefore be called as h(), h(5.0) or h(b: 3.0).
    def.params = base->params;
    def.variantOf = base;
    // Its body calls the function it varies (the function definition it stands for): a varying
    // function, or one whose body calls something varying, makes an auto-typed result varying.
    checkBodyFirst(*base);
    def.bodyVarying = !def.uniformResult && (base->varyingFunction || base->bodyVarying);
    m_used.insert(base);
    for (std::size_t i = 0; i < def.params.size(); ++i) {
        // A parameter the call does not mention keeps the default it had in the varied definition,
        // or stays without one.
        if (binding[i] < 0)
            continue;
        ParameterInfo& p = def.params[i];
        const Arg& a = args[static_cast<std::size_t>(binding[i])];
        const Typed v = convert(a.value, p.type, a.pos);
        if (v && p.uniform)
            requireUniform(v.uniformity, a.pos, "varying default for uniform parameter '" + p.name + "'",
                           "default of uniform parameter '" + p.name + "'");
        if (v && v.dag)
            p.defaultValue = v.dag;
    }
    // Parameters with a default follow those without, in a function variant's signature too.
    bool defaulted = false;
    // Giving a default to an early parameter can break the order: for `g(float a, float b)` the
    // variant call g(a: 1.0) leaves b without a default after a, which is reported. Materials are
    // exempt.
    for (std::size_t i = 0; i < def.params.size() && !material; ++i) {
        if (def.params[i].defaultValue)
            defaulted = true;
        else if (defaulted) {
            error(d.namePos, "parameter '" + def.params[i].name + "' of function variant '" + def.simpleName +
                                 "' has no default but follows one with a default");
            break;
        }
    }
    // A function variant's name carries the parameter types it takes over; it has no overloads.
    if (!material) {
        // The names made in declareFunction did not know the parameters, as these come from the
        // varied definition.
        assignNames(def);
        if (const Symbol* own = lookupIn(m_module.locals, def.simpleName); own && own->definitions.size() > 1)
            error(d.namePos, "function variant '" + def.simpleName + "' cannot be overloaded");
    }
    ctx.letExpressions = false; // the annotations are no part of the variant's call
    def.annotations = checkAnnotations(d.annotations, ctx);
    auto result = std::make_shared<Expression>();
    result->kind = ExpressionKind::Call;
    result->type = base->returnType;
    result->callee = base;
    // The body passes each parameter on by index and does not contain the arguments of the
    // variant's call. Those live in the defaults alone, so a caller that overrides one of them
    // changes what reaches the varied definition.
    for (std::size_t i = 0; i < def.params.size(); ++i) {
        auto p = std::make_shared<Expression>();
        p->kind = ExpressionKind::Parameter;
        p->type = def.params[i].type;
        p->parameterIndex = static_cast<int>(i);
        result->args.push_back(p);
    }
    def.body = result;
}

// A range of a vector's or color's element type (or a float3 on a color) becomes the value's type
// only through an explicit constructor, so it does not bound the value.
static bool rangeNeedsExplicitConversion(const SemanticType* range, const SemanticType* annotated)
{
    // Example: a float range on a float3 gives true, and so does a float or float3 range on a
    // color. A float3 range on a float3 gives false, since no conversion is needed. Vectors of
    // bool are left out.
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
    // Returns the annotations that could be fully understood, in source order. Most problems drop
    // just the annotation at hand, and the loop goes on with the next.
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
        // Set after the arguments were checked, so mistakes inside an argument remain errors and
        // only a failure to find an overload is softened. It has to be off again before buildCall.
        m_errorsAsWarnings = true;
        const SemanticDefinition* def = resolveOverload(candidates, args, a.name.text(), a.pos, binding);
        m_errorsAsWarnings = false;
        if (!def)
            continue;
        const Typed call = buildCall(*def, args, binding, a.pos);
        if (!call.dag)
            continue; // annotations have no result type: the call graph tells success
        // The "(" belongs to the prefix: mdlName carries the parameter types, and without it any
        // annotation whose name merely starts the same would be taken for a range.
        const bool range = def->mdlName.rfind("::anno::soft_range(", 0) == 0 || def->mdlName.rfind("::anno::hard_range(", 0) == 0;
        // MDL 1.0 and 1.1 modules keep such ranges.
        if (range && annotated && !versionBefore(102) && rangeNeedsExplicitConversion(def->params[0].type, annotated)) {
            error(a.pos, "range of type '" + typeSignatureName(def->params[0].type) + "' on a value of type '" +
                             typeSignatureName(annotated) + "' needs an explicit conversion");
            continue;
        }
        AnnotationUse use;
        use.definition = def;
        use.name = def->mdlName;
        bool ok = true;
        // Goes over the definition's parameters, not the written arguments, so defaults are
        // recorded as well and named arguments end up in parameter order. Each value must have
        // folded to a constant.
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

// ---------------------------------------------------------------- conversions and calls

int Checker::conversionRank(const SemanticType* from, const SemanticType* to)
{
    // Returns 0 for the same type, 1 for an implicit conversion and -1 where there is none. Types
    // are unique objects, so after aliases are removed equality is a comparison of addresses. The
    // rank does not grow with distance: bool to int and bool to double both count 1.
    from = from->skipAlias();
    to = to->skipAlias();
    if (from == to)
        return 0;
    if (from->kind == TypeKind::Array && to->kind == TypeKind::Array) {
        // Elements of arrays are not converted: an int[3] does not become a float[3]. An array of
        // any length fits a parameter of deferred size, at no cost.
        if (from->element->skipAlias() != to->element->skipAlias())
            return -1;
        if (to->deferred)
            return 0; // binds the deferred size
        return -1;
    }
    auto scalarRank = [](TypeKind f, TypeKind t) {
        // bool -> int -> float -> double, each step widening
        auto order = [](TypeKind k) {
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
        // Only steps upward are allowed, so int (1) to float (2) converts while float to int gives
        // -1. Kinds outside the list have order -1 and convert to nothing.
        return a >= 0 && b >= 0 && a < b ? 1 : -1;
    };
    // An enum converts to int, and on as an int does.
    if (from->kind == TypeKind::Enum)
        return to->kind == TypeKind::Int || (to->isScalar() && scalarRank(TypeKind::Int, to->kind) > 0) ? 1 : -1;
    if (from->isScalar() && to->isScalar())
        return scalarRank(from->kind, to->kind);
    // Vectors and matrices follow the rule of their elements, provided the shapes agree: an int3
    // converts to a float3 but not to a float4. A scalar does not become a vector implicitly.
    if (from->kind == TypeKind::Vector && to->kind == TypeKind::Vector && from->size == to->size)
        return scalarRank(from->element->kind, to->element->kind);
    if (from->kind == TypeKind::Matrix && to->kind == TypeKind::Matrix && from->size == to->size &&
        from->element->size == to->element->size)
        return scalarRank(from->element->element->kind, to->element->element->kind);
    return -1;
}

Checker::Typed Checker::constant(SemanticValue v)
{
    Typed t;
    t.type = v.type;
    t.dag = makeConstant(std::move(v));
    return t;
}

Checker::Typed Checker::convert(Typed v, const SemanticType* to, SourcePos pos)
{
    // An empty value means that an error was reported earlier, so it is passed on without another
    // message.
    if (!v)
        return v;
    const int rank = conversionRank(v.type, to);
    if (rank < 0) {
        error(pos, "cannot convert '" + typeSignatureName(v.type) + "' to '" + typeSignatureName(to) + "'");
        return {};
    }
    if (rank == 0) {
        // If the parameter's deferred type replaced the actual one here, the known length of the
        // argument would be lost.
        if (v.type->skipAlias()->kind == TypeKind::Array && to->skipAlias()->deferred)
            return v; // an array keeps its own size
        v.type = to;
        return v;
    }
    // Goes in two steps, enum to int and int to the target, because the last step then finds the
    // same constructor as for any int.
    if (v.type->skipAlias()->kind == TypeKind::Enum && to->skipAlias()->kind != TypeKind::Int)
        return convert(convert(v, m_types.intType(), pos), to, pos);
    if (v.dag && v.dag->kind == ExpressionKind::Constant) {
        // A constant is converted at once, so no call node is made and the result can still serve
        // as an array size or enumerator value.
        if (auto c = convertValue(v.dag->value, to)) {
            v.dag = makeConstant(std::move(*c));
            v.type = to;
            return v;
        }
        if (v.type->skipAlias()->kind == TypeKind::Enum) {
            v.dag = makeConstant(makeScalar(to, static_cast<double>(v.dag->value.integer)));
            v.type = to;
            return v;
        }
    }
    if (v.dag) {
        // Implicit conversions are calls of the target type's conversion constructor.
        const Symbol* ctor = lookupIn(m_loader.builtins()->exports, typeSignatureName(to));
        // Looks for the constructor of the target type with exactly one parameter of exactly the
        // source type. An inexact match would itself need a conversion.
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
            v.dag = call;
        } else {
            // The node may be shared with other expressions, so the type is changed in a copy.
            auto copy = std::make_shared<Expression>(*v.dag); // enum to int: same value, new type
            copy->type = to;
            v.dag = copy;
        }
    }
    v.type = to;
    // A converted value is a new one and cannot be assigned to. With rank 0 the function returned
    // earlier, and the value stays assignable.
    v.lvalue = false;
    return v;
}

// Initialisers construct: "T v = e" means "T v(e)", so besides the implicit conversions the
// explicit constructors of T apply (a call argument still converts implicitly only).
Checker::Typed Checker::initialize(Typed v, const SemanticType* to, SourcePos pos)
{
    // An implicit conversion is preferred; constructors are tried only where there is none, so for
    // types that convert anyway this behaves like convert.
    if (!v || conversionRank(v.type, to) >= 0)
        return convert(v, to, pos);
    std::vector<const SemanticDefinition*> candidates;
    for (const SemanticDefinition* d : constructorsOf(to)) {
        // A constructor fits if its first parameter takes the value and all others have defaults.
        // Something like T(float x, int n = 0) can initialize a T from an int, as the int converts
        // to float on the way.
        const bool fits = !d->params.empty() && d->params[0].type && conversionRank(v.type, d->params[0].type) >= 0 &&
                          std::all_of(d->params.begin() + 1, d->params.end(),
                                      [](const ParameterInfo& p) { return p.defaultValue != nullptr; });
        if (fits)
            candidates.push_back(d);
    }
    if (candidates.empty())
        return convert(v, to, pos); // reports the missing conversion
    const std::vector<Arg> args{{v, {}, pos, pos}};
    std::vector<int> binding;
    const SemanticDefinition* def = resolveOverload(candidates, args, typeSignatureName(to), pos, binding);
    if (def && def->semantic == Semantic::ResourceConstructor)
        checkResourceName(args[0]);
    return def ? buildCall(*def, args, binding, pos) : Typed{};
}

// The value of a declarator "v = e" or "v(args)"; an empty result after a reported error. An
// array declared "T[]" takes its type from its initialiser.
Checker::Typed Checker::initialValue(const Declarator& v, const SemanticType* t, Context& ctx)
{
    const SemanticType* st = t->skipAlias();
    // An array without a written size and without a size name. The returned type is that of the
    // initializer, so the declared variable ends up with its actual length.
    if (st->kind == TypeKind::Array && st->deferred && st->deferredSymbol.empty()) {
        if (!v.init) {
            error(v.pos, "array '" + v.name + "' of type '" + typeSignatureName(t) + "' needs an initializer");
            return {};
        }
        Typed init = checkExpr(*v.init, ctx);
        const SemanticType* it = init ? init.type->skipAlias() : nullptr;
        if (init && (it->kind != TypeKind::Array || it->deferred || it->element != st->element)) {
            error(v.init->pos, "cannot convert '" + typeSignatureName(init.type) + "' to '" + typeSignatureName(t) + "'");
            return {};
        }
        return init;
    }
    if (v.init)
        return initialize(checkExpr(*v.init, ctx), t, v.init->pos);
    std::vector<Arg> args;
    if (!checkArgs(v.ctorArgs, ctx, args))
        return {};
    // Arrays of fixed size have no listed constructors to resolve among, as there would be one for
    // each length.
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
    // A single argument of the array's own type is a copy. This must be tested before the count,
    // or copying an array of 3 would be refused as one element given where three are needed.
    if (args.size() == 1 && conversionRank(args[0].value.type, arrayType) == 0)
        return convert(args[0].value, arrayType, args[0].pos);
    // For size 3 this leaves no arguments, meaning defaults throughout, or exactly three; one or
    // two elements are not filled up.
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
        uniformity = join(uniformity, v.uniformity);
        elems.push_back(v.dag);
    }
    if (args.empty()) {
        // The same default node is used for all elements. It is null for a struct with a member
        // that has no default, and then the call is made without elements.
        const ExpressionPtr d = implicitDefault(at->element);
        for (int i = 0; i < at->size && d; ++i)
            elems.push_back(d);
    }
    return templateCall(m_handles.arrayConstructor, arrayType, std::move(elems), uniformity);
}

bool Checker::checkArgs(const std::vector<Argument>& in, Context& ctx, std::vector<Arg>& out)
{
    // Goes on after a failure so that every argument gets its messages. The output has one entry
    // per argument even then, but callers must stop on false because some values are empty.
    bool ok = true;
    for (const Argument& a : in) {
        Arg arg;
        arg.name = a.name;
        arg.pos = a.value->pos;
        arg.namePos = a.name.empty() ? a.value->pos : a.namePos;
        arg.value = checkExpr(*a.value, ctx);
        ok = ok && static_cast<bool>(arg.value);
        out.push_back(std::move(arg));
    }
    return ok;
}

bool Checker::versionVisible(const SemanticDefinition& d) const
{
    const int own = m_module.versionMajor * 100 + m_module.versionMinor;
    if (m_module.builtin)
        return true;
    // The visible range is since <= own <= version. A definition since 103 is hidden from a 1.2
    // module, and one marked "1.3" from a 1.4 module. Builtin modules see all of them.
    if (own < d.since)
        return false;
    return d.version.empty() || own <= versionNumber(d.version);
}

// Picks the definition to call: first the candidates the arguments can bind to, then the most
// specific among them, then tie-breaks. On success binding holds, for each parameter, the index of
// its argument or -1 for a default. On failure one error is reported, null is returned and binding
// is left as it was.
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
        // Templated built-ins are skipped because their types are not fixed in the definition;
        // they are called through templateCall.
        if (!versionVisible(*d) || d->templated)
            continue;
        if (args.size() > d->params.size())
            continue;
        std::vector<int> bind(d->params.size(), -1);
        bool ok = true;
        int conversions = 0;
        for (std::size_t i = 0; i < args.size() && ok; ++i) {
            // An argument without a name goes to the parameter at its own position, a named one to
            // the parameter of that name; an unknown name gives a negative index.
            int p = static_cast<int>(i);
            if (!args[i].name.empty())
                p = d->parameterIndex(args[i].name);
            // Each parameter takes one argument: for f(a, b), the call f(1, a: 2) binds a twice
            // and rules the candidate out.
            if (p < 0 || bind[static_cast<std::size_t>(p)] >= 0) {
                ok = false;
                break;
            }
            bind[static_cast<std::size_t>(p)] = static_cast<int>(i);
            const int rank = conversionRank(args[i].value.type, d->params[static_cast<std::size_t>(p)].type);
            if (rank < 0)
                ok = false;
            conversions += rank;
        }
        // A struct's fields without initializer need arguments, unless none is given (the
        // default constructor).
        for (std::size_t p = 0; p < bind.size() && ok && form != CallForm::Variant; ++p)
            if (bind[p] < 0 && (!d->params[p].defaultValue || (d->params[p].fieldDefault && !args.empty())))
                ok = false;
        // Arrays bound to one deferred size must agree in length.
        for (std::size_t p = 0; p < bind.size() && ok; ++p) {
            const SemanticType* pt = d->params[p].type->skipAlias();
            if (bind[p] < 0 || pt->kind != TypeKind::Array || !pt->deferred || pt->deferredSymbol.empty())
                continue;
            // Compares each pair of parameters sharing a size name. With f(float[<N>] a,
            // float[<N>] b), arguments of length 2 and 3 rule the candidate out. A length that is
            // itself deferred is not known here and is let through.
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
        // Answers 0 as soon as one candidate is visible, since the version is then not the reason
        // for the failure.
        int since = 0;
        for (const SemanticDefinition* d : candidates) {
            if (versionVisible(*d))
                return 0;
            since = std::max(since, d->since);
        }
        return since;
    };
    if (viable.empty()) {
        if (form == CallForm::Operator) {
            std::vector<const SemanticType*> types;
            for (const Arg& a : args)
                types.push_back(a.value.type);
            // Operator names start with "operator", 8 characters, so "operator+" prints as "+".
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
        // Compares the two parameters that receive the same argument, which may stand at different
        // places when arguments are named. Every argument of a viable candidate is bound, so the
        // searches succeed.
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
    // A candidate drops out only if another is at least as specific and not the other way round.
    // For f(int) and f(float) called with a bool, both fit, but int converts to float and not
    // back, so f(int) remains. Two that are equally specific both stay for the steps below.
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
        if (best.size() > 1) {
            std::vector<const Viable*> versioned;
            for (const Viable* v : best)
                if (!v->def->version.empty())
                    versioned.push_back(v);
            // Replaces the list only when exactly one candidate carries a version; with several
            // the choice stays open and may end as ambiguous.
            if (versioned.size() == 1)
                best = versioned;
        }
        if (best.size() > 1) {
            // The same definition can be a candidate more than once, and such copies have one
            // dbName. Keeping one of each makes the call unambiguous; distinct definitions still
            // remain two.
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

ExpressionPtr Checker::substitute(const ExpressionPtr& e, const std::vector<ExpressionPtr>& params)
{
    if (!e)
        return e;
    // Replaces a parameter by the argument bound to it. With the default b = a + 1 and a call
    // giving 2 for a, the tree becomes 2 + 1, which fold turns into 3. A parameter without a bound
    // value stays as it is.
    if (e->kind == ExpressionKind::Parameter) {
        const std::size_t i = static_cast<std::size_t>(e->parameterIndex);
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
    // Handing back the same node keeps the sharing of subtrees, and lets the caller above see that
    // nothing changed.
    if (!changed)
        return e;
    // Defaults belong to the definition and are used by all its calls, so the node is copied
    // before its arguments are replaced.
    auto copy = std::make_shared<Expression>(*e);
    copy->args = std::move(args);
    return fold(copy);
}

Checker::TreeFacts& Checker::treeFacts(const ExpressionPtr& call) const
{
    // The facts are stored under the node's address and computed once, so a call's arguments and
    // its varying flag must be final when it is first asked about. Subtrees shared by many parents
    // are visited once, which keeps long chains of defaults linear.
    if (auto known = m_treeFacts.find(call.get()); known != m_treeFacts.end())
        return known->second;
    TreeFacts facts{call};
    facts.varying = call->varying;
    for (const ExpressionPtr& a : call->args) {
        // A parameter counts whether it is a direct argument or lies deeper in a nested call;
        // substitute uses this to leave trees without any untouched.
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

ExpressionPtr Checker::fold(ExpressionPtr call)
{
    if (call->kind != ExpressionKind::Call || !call->callee)
        return call;
    // Every argument has to be a constant already. Arguments are folded when they are built, so
    // looking one level down is enough. A call without arguments passes with an empty list.
    std::vector<SemanticValue> values;
    for (const auto& a : call->args) {
        if (!a || a->kind != ExpressionKind::Constant)
            return call;
        values.push_back(a->value);
    }
    const SemanticDefinition& def = *call->callee;
    // Standard math functions on constants are constant expressions (::std re-exports them).
    if (def.native && def.module && (def.module->mdlName == "::math" || def.module->mdlName == "::std")) {
        if (auto v = foldMathCall(def, values, call->type))
            return makeConstant(std::move(*v));
        return call;
    }
    const TypeKind resultKind = call->type ? call->type->skipAlias()->kind : TypeKind::Alias;
    // Only operations whose meaning is known here are evaluated: the built-ins, field access,
    // construction of structs, and the default and copy constructors of enums. A function written
    // in MDL keeps its call.
    const bool foldable = def.module == m_loader.builtins() || def.semantic == Semantic::FieldAccess ||
                          (def.semantic == Semantic::ElementalConstructor && resultKind == TypeKind::Struct) ||
                          ((def.semantic == Semantic::DefaultConstructor || def.semantic == Semantic::CopyConstructor) &&
                           resultKind == TypeKind::Enum);
    if (!foldable || def.semantic == Semantic::ResourceConstructor || def.semantic == Semantic::Native)
        return call;
    // A struct made of large or deeply nested values stays a call of its constructor: folded,
    // each struct holding the one before would hold a copy of the whole chain below it.
    if (def.semantic == Semantic::ElementalConstructor && !withinFoldedSize(values))
        return call;
    // The evaluation may decline, for which an empty result stands, and the call is then kept as
    // it is.
    if (auto v = foldCall(def, values, call->type))
        return makeConstant(std::move(*v));
    return call;
}

Checker::Typed Checker::buildCall(const SemanticDefinition& def, const std::vector<Arg>& args,
                                  const std::vector<int>& binding, SourcePos pos)
{
    // Has to come first: the callee may be declared 'auto', and its result type and bodyVarying,
    // both read below, are settled only by checking its body.
    checkBodyFirst(def);
    if (def.module == &m_module)
        m_used.insert(&def);
    // Records an edge from the definition being checked to a function or material of this module.
    // These edges are what refuseRecursion goes by. Constructors and natives are left out, as
    // their semantic is not Unknown.
    if (m_checking && def.module == &m_module && def.semantic == Semantic::Unknown && def.kind != DefinitionKind::Annotation)
        m_calls[m_checking].push_back(&def);
    Typed out;
    out.type = def.returnType;
    auto call = std::make_shared<Expression>();
    call->kind = ExpressionKind::Call;
    call->callee = &def;
    call->type = def.returnType;
    // Becomes false when an argument has a type and a uniformity but no expression. The call is
    // then still checked in full, and the result carries no expression either.
    bool representable = true;
    std::vector<Uniformity> arguments(def.params.size(), Uniformity::Uniform);
    std::vector<ExpressionPtr> bound(def.params.size());
    for (std::size_t p = 0; p < def.params.size(); ++p) {
        if (binding[p] < 0)
            continue;
        const Arg& a = args[static_cast<std::size_t>(binding[p])];
        Typed v = convert(a.value, def.params[p].type, a.pos);
        if (!v)
            return {};
        // The error stands at the argument's name where it has one, and the call goes on, so
        // further arguments are still checked.
        if (def.params[p].uniform)
            requireUniform(v.uniformity, a.namePos,
                           "varying argument for uniform parameter '" + def.params[p].name + "' of '" + def.simpleName + "'",
                           "argument for uniform parameter '" + def.params[p].name + "' of '" + def.simpleName + "'");
        arguments[p] = v.uniformity;
        if (!v.dag)
            representable = false;
        bound[p] = v.dag;
    }
    // A default that calls something varying is called with the callee, whatever the arguments.
    bool varyingDefault = false;
    // A second pass, because a default may refer to parameters before it: all written arguments,
    // named ones included, are bound by now, and defaults are filled in from left to right. In
    // f(a, b = a, c = b) a call f(1) binds b to 1 and then c to 1.
    for (std::size_t p = 0; p < def.params.size(); ++p) {
        if (binding[p] >= 0)
            continue;
        bound[p] = substitute(def.params[p].defaultValue, bound);
        if (def.params[p].defaultValue) {
            // Judged twice: with the actual arguments, for the uniformity of this parameter, and
            // with none, to learn whether the default is varying of its own accord.
            arguments[p] = defaultUniformity(def.params[p].defaultValue, arguments);
            varyingDefault = varyingDefault || defaultUniformity(def.params[p].defaultValue, {}) == Uniformity::Varying;
        }
        if (def.params[p].uniform)
            requireUniform(arguments[p], pos, "varying default for uniform parameter '" + def.params[p].name + "' of '" + def.simpleName + "'",
                           "default for uniform parameter '" + def.params[p].name + "' of '" + def.simpleName + "'");
    }
    // A parameter declared varying makes an auto-typed result varying, whatever the argument.
    const bool varyingParameter = !def.uniformResult && std::any_of(def.params.begin(), def.params.end(),
                                                                    [](const ParameterInfo& p) { return p.varying; });
    // Keeps the first varying callee met in the body being checked; later ones do not replace it.
    // An explicit uniform result shields the caller from varying parameters and defaults, but not
    // from a callee that is itself declared varying.
    if (!m_varyingCallee && (def.varyingResult || def.varyingFunction || def.bodyVarying || varyingParameter ||
                             (varyingDefault && !def.uniformResult)))
        m_varyingCallee = &def;
    out.uniformity = callUniformity(def, arguments, varyingParameter);
    if (!representable)
        return out;
    // From here on the bound values belong to the call. The varying flag is set before folding
    // because treeFacts reads it from finished nodes.
    call->args = std::move(bound);
    call->varying = out.uniformity == Uniformity::Varying;
    out.dag = fold(call);
    return out;
}

Checker::Typed Checker::templateCall(const SemanticDefinition* def, const SemanticType* type, std::vector<ExpressionPtr> args, Uniformity uniformity)
{
    Typed out;
    out.type = type;
    // The caller states type and uniformity, since a templated definition such as the array
    // constructor has no fixed result type. If an argument has no expression, those two are still
    // returned, without an expression.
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
    out.dag = fold(call);
    return out;
}

Checker::Typed Checker::callOperator(const std::string& op, std::vector<Arg> args, SourcePos pos)
{
    // The count of a shift is an int, whether the value shifted is a vector or a scalar.
    const bool shift = op == "operator<<" || op == "operator>>" || op == "operator>>>";
    // Tested before the overloads are searched, so the message names the actual rule instead of a
    // missing operator.
    if (shift && args.size() == 2 && args[1].value.type->skipAlias()->kind == TypeKind::Vector) {
        error(pos, "the right-hand side of '" + op.substr(8) + "' must be an int, not '" + typeSignatureName(args[1].value.type) + "'");
        return {};
    }
    // Operators resolve once per operand types.
    std::string key = op;
    // The key is the operator followed by the addresses of the operand types without aliases, so
    // `int + int` is resolved once for the module however often it occurs.
    for (const Arg& a : args)
        key += "|" + std::to_string(reinterpret_cast<std::uintptr_t>(a.value.type->skipAlias()));
    std::vector<int> binding;
    const SemanticDefinition* def = nullptr;
    const auto cached = m_operatorCache.find(key);
    if (cached != m_operatorCache.end()) {
        def = cached->second;
        // Operands are passed by position, so the binding of a cached operator is simply 0, 1 and
        // so on. Failed searches are not cached, and each wrong use gets its own message.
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

std::vector<const SemanticDefinition*> Checker::constructorsOf(const SemanticType* t)
{
    t = t->skipAlias();
    // Structs and enums have their constructors in the module that declares them; all other types
    // have theirs in the built-in module. A struct or enum without a module is a built-in one.
    const SemanticModule* owner = t->module && (t->kind == TypeKind::Struct || t->kind == TypeKind::Enum) ? t->module : m_loader.builtins();
    // The symbol of a type is its full name, so the part after the last ':' is the name to look
    // up: "::m::S" gives "S".
    const std::string name = t->kind == TypeKind::Struct || t->kind == TypeKind::Enum
                                 ? t->symbol.substr(t->symbol.rfind(':') == std::string::npos ? 0 : t->symbol.rfind(':') + 1)
                                 : typeSignatureName(t);
    // For this module the local table is used, because types that are not exported have
    // constructors too; of another module only the exports can be seen.
    const Symbol* sym = lookupIn(owner == &m_module ? m_module.locals : owner->exports, name);
    // Keeps only definitions that return exactly this type. The comparison is by address, which is
    // why the alias was removed at the start. An empty list means there is nothing to construct
    // with, and the caller reports that.
    std::vector<const SemanticDefinition*> out;
    if (sym)
        for (const SemanticDefinition* d : sym->definitions)
            if (d->returnType == t)
                out.push_back(d);
    return out;
}

const SemanticDefinition* Checker::fieldGetter(const SemanticType* st, const std::string& member)
{
    // Getters are kept by struct and member name: for "::m::S" and the member x the key is "S.x",
    // sought in the module that declares the struct. Null means that there is no such member. The
    // type has to be the struct itself, not an alias of it.
    const SemanticModule* owner = st->module ? st->module : m_loader.builtins();
    const std::size_t colon = st->symbol.rfind(':');
    const std::string key = st->symbol.substr(colon == std::string::npos ? 0 : colon + 1) + "." + member;
    const auto it = owner->fieldGetters.find(key);
    return it == owner->fieldGetters.end() ? nullptr : it->second;
}

} // namespace mdlrt::lang

// Types: the types a type name resolves to (arrays and their size names included), and the
// declaration of a module's structs and enums with the defaults of their fields.
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include <unordered_set>

namespace mdlrt::lang {

using namespace ast;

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
    if (size.kind != ExprKind::Name)
        return {};
    const auto& n = static_cast<const NameExpr&>(size).name;
    const Symbol* sym = lookup(n);
    const bool value = sym && (sym->kind == Symbol::Kind::Constant || sym->kind == Symbol::Kind::EnumValue);
    return n.parts.size() == 1 && !n.absolute && !value ? n.parts[0] : std::string();
}

bool Checker::sizeBound(const std::string& size, SourcePos pos, const Context* ctx)
{
    bool bound = m_sizeNames.count(size) != 0;
    for (std::size_t i = 0; ctx && !bound && i < ctx->scopes.size(); ++i)
        bound = ctx->scopes[i].count(size) != 0;
    if (!bound)
        error(pos, "array size '" + size + "' names no constant or size parameter");
    return bound;
}

const SemanticType* Checker::resolveType(const TypeName& t, Context* ctx, bool allowUnsized)
{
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
    case ArrayKind::Immediate: {
        // A local variable, loop variable or let-bound name is no constant, wherever in the size
        // it stands (whatever value it holds); a local constant is.
        const auto localOf = [&](const Expr& x) {
            return x.kind == ExprKind::Name ? localNamed(static_cast<const NameExpr&>(x).name, ctx) : nullptr;
        };
        if (const Expr* variable = findExpr(*t.arraySize, [&](const Expr& x) {
                const Local* l = localOf(x);
                return l && l->arraySize == Local::ArraySize::None;
            })) {
            error(variable->pos, "the array size '" + static_cast<const NameExpr&>(*variable).name.text() +
                                     "' is no constant expression");
            return nullptr;
        }
        const Local* named = localOf(*t.arraySize);
        if (const std::string size = sizeName(*t.arraySize);
            !size.empty() && !(named && named->arraySize == Local::ArraySize::Value))
            return sizeBound(size, t.arraySize->pos, ctx) ? m_types.deferredArray(base, size) : nullptr;
        if (refuseNotConstant(*t.arraySize, "an array size"))
            return nullptr;
        Context local;
        Typed size = checkExpr(*t.arraySize, ctx ? *ctx : local);
        if (!size)
            return nullptr;
        size = convert(size, m_types.intType(), t.arraySize->pos);
        if (!size || !size.dag || size.dag->kind != ExpressionKind::Constant) {
            if (size)
                error(t.arraySize->pos, "array size must be a constant");
            return nullptr;
        }
        const std::int64_t n = size.dag->value.integer;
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
            declareStructMembers(d, t, nullptr);
            declareStruct(d, t);
            m_completeStructs.insert(t);
        } else if (dp->kind == DeclKind::Enum) {
            declareEnum(static_cast<const EnumDecl&>(*dp), m_declaredTypes[dp.get()]);
        }
    }
}

void Checker::declareStructMembers(const StructDecl& d, SemanticType* t, Context* ctx)
{
    std::unordered_set<std::string_view> seen; // the fields' names, which outlive the check
    // Sized once: a struct of 100,000 fields would rehash the set and move the members as they double.
    seen.reserve(d.fields.size());
    t->members.reserve(t->members.size() + d.fields.size());
    for (const StructField& f : d.fields) {
        StructMember m;
        m.name = f.name;
        m.type = resolveType(f.type, ctx);
        m.uniform = f.type.frequency == Frequency::Uniform;
        m.varying = f.type.frequency == Frequency::Varying;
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
    limitStructNesting(d, *t);
}

void Checker::declareEnum(const EnumDecl& d, SemanticType* t, Context* local)
{
    Context own;
    Context& ctx = local ? *local : own;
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
        if (local)
            declareLocalEnumValue(v.name, sym.value, v.pos, ctx);
        else
            define(v.name, sym, d.exported, v.pos);
    }
    addEnumDefinitions(m_module, t, d.exported);
    for (std::size_t i = 0; i < d.values.size(); ++i)
        t->enumValues[i].annotations = checkAnnotations(d.values[i].annotations, ctx);
    auto annos = std::make_unique<AnnotationList>(checkAnnotations(d.annotations, ctx));
    t->annotations = annos.get();
    m_module.ownedAnnotations.push_back(std::move(annos));
}

void Checker::declareStruct(const StructDecl& d, SemanticType* t, const Context* body)
{
    std::vector<ParameterInfo> fields = membersAsParameters(*t);
    Context ctx;
    ctx.params = &fields;
    // A struct of a body: its defaults see the body's types and constants, not its variables.
    if (body) {
        auto& visible = ctx.scopes.emplace_back();
        for (const auto& scope : body->scopes)
            for (const auto& [name, local] : scope)
                if (local.typedefSymbol || (local.constant && local.dag && local.dag->kind == ExpressionKind::Constant))
                    visible[name] = local;
    }
    // A field's initializer may call the module's functions, which are declared after the
    // types: one that calls a function not known yet is checked with the bodies.
    std::vector<std::size_t> later;
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        const StructField& f = d.fields[i];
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
    const std::size_t constructor = m_module.definitions.size();
    // The parameters the initializers saw become the constructor's.
    addStructDefinitions(m_module, t, d.exported, std::move(fields));
    if (later.empty())
        return;
    // Until then the constructor has no default for them.
    SemanticDefinition* ctor = m_module.definitions[constructor].get();
    for (std::size_t i : later)
        ctor->params[i].defaultValue = nullptr;
    m_laterFieldDefaults[&d] = {t, ctor, std::move(later)};
}

// A field's initializer may use the fields before it: they are the constructor's earlier
// parameters.
void Checker::checkFieldDefault(const StructDecl& d, std::size_t field, StructMember& m, Context& ctx)
{
    const StructField& f = d.fields[field];
    // The field is named from its declarator on, as a parameter is.
    if (refuseNamingItself(f.name, *f.defaultValue))
        return;
    // Not refused here, as no constant expression is asked for: a constant constructed with it is.
    if (findNotConstant(*f.defaultValue))
        m_notConstantFields[m_declaredTypes[&d]].push_back(field);
    Typed v = initialize(checkExpr(*f.defaultValue, ctx), m.type, f.defaultValue->pos);
    if (v && !v.dag)
        error(f.defaultValue->pos, "invalid default for member '" + f.name + "'");
    if (v && m.uniform)
        requireUniform(v.uniformity, f.defaultValue->pos, "varying default for uniform member '" + f.name + "'",
                       "default of uniform member '" + f.name + "'");
    // Importers construct the struct with its defaults.
    if (v && v.dag && d.exported)
        refuseUnexportedDefault(*f.defaultValue, v.dag, [&] { return "field '" + f.name + "' of exported struct '" + d.name + "'"; });
    if (v)
        m.defaultValue = v.dag;
}

bool Checker::callsUnknownFunction(const Expr& e)
{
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
    const LaterFieldDefaults& later = it->second;
    std::vector<ParameterInfo> fields = membersAsParameters(*later.type);
    Context ctx;
    ctx.params = &fields;
    for (std::size_t i : later.fields) {
        ctx.visibleParams = i;
        StructMember& m = later.type->members[i];
        checkFieldDefault(d, i, m, ctx);
        later.constructor->params[i].defaultValue = m.defaultValue;
        later.constructor->params[i].fieldDefault = false;
    }
}

// A struct or an enumeration declared in a body: a type of the module whose name is known in its
// scope only (10 and 22 let a statement declare one). A body is checked more than once: the type
// is made once, and each check names it in its scope again.
void Checker::declareLocalType(const Decl& d, Context& ctx)
{
    const bool isStruct = d.kind == DeclKind::Struct;
    const std::string& name = isStruct ? static_cast<const StructDecl&>(d).name : static_cast<const EnumDecl&>(d).name;
    if (ctx.scopes.back().count(name)) {
        error(d.pos, "redeclaration of '" + name + "'");
        return;
    }
    auto [made, fresh] = m_localTypes.try_emplace(&d);
    if (fresh) {
        // Its constructors are the module's definitions: a name no global type or other local one has.
        std::string symbol = m_module.mdlName + "::" + name;
        if (lookupIn(m_module.locals, name) || !m_localTypeNames.insert(name).second)
            symbol += "@" + std::to_string(d.pos.line) + ":" + std::to_string(d.pos.column);
        SemanticType* t = m_types.newUserType(isStruct ? TypeKind::Struct : TypeKind::Enum, symbol, &m_module);
        m_module.types.push_back(t);
        Symbol& sym = m_localTypedefs.emplace_back();
        sym.kind = Symbol::Kind::Type;
        sym.type = t;
        made->second = &sym;
    }
    const Symbol& sym = *made->second;
    auto* t = const_cast<SemanticType*>(sym.type);
    Local local;
    local.type = t;
    local.constant = true;
    local.typedefSymbol = &sym;
    if (!isStruct) {
        if (fresh)
            declareEnum(static_cast<const EnumDecl&>(d), t, &ctx);
        else
            for (const EnumerationValue& v : t->enumValues) {
                SemanticValue value;
                value.type = t;
                value.integer = v.code;
                declareLocalEnumValue(v.name, value, d.pos, ctx);
            }
        ctx.scopes.back()[name] = local;
        return;
    }
    // A struct's fields may name it only once it is complete, as at the module's level.
    if (fresh) {
        const auto& s = static_cast<const StructDecl&>(d);
        declareStructMembers(s, t, &ctx);
        declareStruct(s, t, &ctx);
        m_completeStructs.insert(t);
    }
    ctx.scopes.back()[name] = local;
}

void Checker::declareLocalEnumValue(const std::string& name, const SemanticValue& value, SourcePos pos, Context& ctx)
{
    if (ctx.scopes.back().count(name)) {
        error(pos, "redeclaration of '" + name + "'");
        return;
    }
    Local local;
    local.type = value.type;
    local.constant = true;
    local.arraySize = Local::ArraySize::Value;
    local.dag = constant(value).dag;
    ctx.scopes.back()[name] = local;
}

} // namespace mdlrt::lang

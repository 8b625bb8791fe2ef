/*
 * Turns a checked module, with its types, constant values, expressions, annotations and
 * definitions, into the handles and data records the runtime works on. module() converts a whole
 * module and definition() a single function, material or annotation; both draw on type(), value(),
 * expression() and annotations(), which call one another where types carry annotations and
 * annotations carry values. Two tables carry state between calls: m_types keeps the types built,
 * and m_converted keeps converted expressions by expression and module. definition() removes the
 * entries it added except for calls used as arguments, and module() finally drops what is left for
 * its module. conversionCost() uses neither table and rates implicit conversions between runtime
 * types.
 */
#include "platform/mdl_runtime/lang/RuntimeBridge.h"

#include "platform/mdl_runtime/src/types/Values.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace mdlrt::lang {

namespace {

float gammaOf(std::int64_t code)
{
    switch (code) {
    case 1: return 1.0f; // gamma_linear
    case 2: return 2.2f; // gamma_srgb
    default: return 0.0f;
    }
}

// Ranks the scalars from narrow to wide so that widening() can subtract the ranks; -1 marks a type
// outside this chain, an alias included.
int scalarOrder(nl::IType::Kind k)
{
    switch (k) {
    case nl::IType::TK_BOOL: return 0;
    case nl::IType::TK_INT: return 1;
    case nl::IType::TK_FLOAT: return 2;
    case nl::IType::TK_DOUBLE: return 3;
    default: return -1;
    }
}

// Cost of converting a scalar to a wider one, or -1 when that is impossible: bool to double costs
// 3 - 0 = 3, int to float 2 - 1 = 1, float to int -1. Equal types give -1 too, so the caller must
// rule out identity first, as conversionCost() does.
int widening(const nl::IType* from, const nl::IType* to)
{
    const int a = scalarOrder(from->get_kind());
    const int b = scalarOrder(to->get_kind());
    // The nearer type ranks first: int -> float before int -> double.
    return a >= 0 && b >= 0 && a < b ? b - a : -1;
}

} // namespace

// The resolver may be empty; resource() checks for that before calling it.
RuntimeBridge::RuntimeBridge(ResourceResolver resolver) : m_resolver(std::move(resolver)) {}

// A null type yields the template placeholder. The table is keyed by address, so a SemanticType
// must stay alive as long as this bridge may be asked for it: another type placed at its address
// would be answered with the old handle.
TypeHandle RuntimeBridge::type(const SemanticType* t)
{
    if (!t)
        return types::templateType();
    // Most types asked for are built already (each parameter and field asks for its own).
    if (const auto built = m_types.find(t); built != m_types.end())
        return built->second;
    // Its parts first, with a stack of its own: a struct holding a struct declared before it
    // nests as deep as that chain of declarations.
    std::vector<const SemanticType*> pending{t};
    // A type stays on the stack until its parts are in the table. For a struct B holding a struct
    // A with one float, the stack grows to B, A, float; then float, A and B are built in that
    // order.
    while (!pending.empty()) {
        const SemanticType* top = pending.back();
        // A type can be pushed twice before it is built: members of type float, int, float push
        // float two times. The later copy is dropped here.
        if (m_types.count(top)) {
            pending.pop_back();
            continue;
        }
        const std::size_t before = pending.size();
        // Accepts a null part, so the element can be passed without asking whether this kind of
        // type has one.
        const auto need = [&](const SemanticType* part) {
            if (part && !m_types.count(part))
                pending.push_back(part);
        };
        need(top->element);
        // Members in a row of one type are looked up once.
        if (top->kind == TypeKind::Struct && top->predefinedId < 0)
            for (std::size_t i = 0; i < top->members.size(); ++i)
                if (i == 0 || top->members[i].type != top->members[i - 1].type)
                    need(top->members[i].type);
        // Nothing was pushed, so the parts are all built. The calls of type() inside builtType()
        // for elements and members then end at the table lookup and do not recurse along the
        // chain.
        if (pending.size() == before) {
            pending.pop_back();
            m_types.emplace(top, builtType(top));
        }
    }
    return m_types.at(t);
}

// Makes the type without storing it, which is left to type(). Annotations can only be converted in
// the context of a module, so an enum or struct without one gets empty annotation blocks.
TypeHandle RuntimeBridge::builtType(const SemanticType* t)
{
    TypeHandle out;
    switch (t->kind) {
    case TypeKind::Alias: out = types::aliasType(type(t->element).get(), static_cast<mi::Uint32>(t->modifiers), t->symbol); break;
    case TypeKind::Bool: out = types::boolType(); break;
    case TypeKind::Int: out = types::intType(); break;
    case TypeKind::Float: out = types::floatType(); break;
    case TypeKind::Double: out = types::doubleType(); break;
    case TypeKind::String: out = types::stringType(); break;
    case TypeKind::Color: out = types::colorType(); break;
    case TypeKind::Vector: out = types::vectorType(type(t->element).get(), static_cast<mi::Size>(t->size)); break;
    case TypeKind::Matrix: out = types::matrixType(type(t->element).get(), static_cast<mi::Size>(t->size)); break;
    case TypeKind::Array:
        // A deferred array carries the symbol of its size, an immediate one the number; t->size is
        // not read for the former.
        out = t->deferred ? types::deferredArrayType(type(t->element).get(), t->deferredSymbol)
                          : types::arrayType(type(t->element).get(), static_cast<mi::Size>(t->size));
        break;
    case TypeKind::Texture: out = types::textureType(static_cast<nl::IType_texture::Shape>(t->shape)); break;
    case TypeKind::LightProfile: out = types::lightProfileType(); break;
    case TypeKind::BsdfMeasurement: out = types::bsdfMeasurementType(); break;
    case TypeKind::Bsdf: out = types::bsdfType(); break;
    case TypeKind::HairBsdf: out = types::hairBsdfType(); break;
    case TypeKind::Edf: out = types::edfType(); break;
    case TypeKind::Vdf: out = types::vdfType(); break;
    case TypeKind::Enum:
        // Ids count from 0, so only a negative one means a declared enum, built from its own
        // symbol, values and annotations. The same test serves structs below.
        if (t->predefinedId >= 0) {
            out = types::predefinedEnum(static_cast<nl::IType_enum::Predefined_id>(t->predefinedId));
        } else {
            std::vector<EnumValueDecl> values;
            for (const EnumerationValue& v : t->enumValues)
                values.push_back({v.name, v.code, t->module ? annotations(v.annotations, *t->module) : AnnotationBlockHandle{}});
            out = types::enumType(t->symbol, std::move(values),
                                  t->annotations && t->module ? annotations(*t->annotations, *t->module) : AnnotationBlockHandle{});
        }
        break;
    case TypeKind::Struct:
        if (t->predefinedId >= 0) {
            out = types::predefinedStruct(static_cast<nl::IType_struct::Predefined_id>(t->predefinedId));
        } else {
            std::vector<StructFieldDecl> fields;
            fields.reserve(t->members.size());
            const SemanticType* previous = nullptr;
            TypeHandle previousBuilt;
            for (const StructMember& m : t->members) {
                // The handle is tested as well as the pointer: a first member with a null type
                // equals the initial `previous`, and would otherwise be left with an empty handle.
                if (!previousBuilt || m.type != previous) {
                    previous = m.type;
                    previousBuilt = type(m.type);
                }
                // A separate handle, so that the uniform alias of one field does not carry over to
                // the next field of the same type.
                TypeHandle ft = previousBuilt;
                if (m.uniform)
                    ft = types::aliasType(ft.get(), nl::IType::MK_UNIFORM);
                fields.push_back({m.name, ft, t->module ? annotations(m.annotations, *t->module) : AnnotationBlockHandle{}});
            }
            out = types::structType(t->symbol, std::move(fields),
                                    t->annotations && t->module ? annotations(*t->annotations, *t->module) : AnnotationBlockHandle{});
        }
        break;
    }
    return out;
}

// Wraps the type in an alias carrying the frequency modifier. If both flags are set, uniform wins.
TypeHandle RuntimeBridge::parameterType(const ParameterInfo& p)
{
    TypeHandle t = type(p.type);
    if (t && (p.uniform || p.varying))
        t = types::aliasType(t.get(), p.uniform ? nl::IType::MK_UNIFORM : nl::IType::MK_VARYING);
    return t;
}

// The resolver is not asked about an invalid value; the resource then has an empty database name
// but still keeps its text and gamma. v.type must not be null, and aliases are removed from it.
ValueHandle RuntimeBridge::resource(const SemanticValue& v, const std::string& selector, const SemanticModule& module)
{
    const std::string dbName = v.invalid || !m_resolver ? std::string() : m_resolver(v, selector, module);
    return values::makeResource(type(v.type->skipAlias()).get(), dbName, v.text, gammaOf(v.integer));
}

// Converts a constant, with compounds built from their converted elements, one call deeper per
// level of nesting. The type is taken without aliases, so a value of an alias type is made as one
// of the type beneath.
ValueHandle RuntimeBridge::value(const SemanticValue& v, const SemanticModule& module)
{
    const SemanticType* t = v.type->skipAlias();
    const TypeHandle rt = type(t);
    switch (t->kind) {
    case TypeKind::Bool: return values::makeBool(v.boolean);
    case TypeKind::Int: return values::makeInt(static_cast<mi::Sint32>(v.integer));
    case TypeKind::Float: return values::makeFloat(static_cast<mi::Float32>(v.number));
    case TypeKind::Double: return values::makeDouble(v.number);
    case TypeKind::String: return values::makeString(v.text);
    case TypeKind::Enum:
        // The runtime value holds the position in the enum, not the code. With the codes 0, 5, 5,
        // a value of 5 becomes index 1, the first match; a code the enum lacks gives the type's
        // default value.
        for (std::size_t i = 0; i < t->enumValues.size(); ++i)
            if (t->enumValues[i].code == v.integer)
                return values::makeEnum(rt.get(), i);
        return values::makeDefault(rt.get());
    case TypeKind::Vector:
    case TypeKind::Matrix:
    case TypeKind::Color:
    case TypeKind::Array:
    case TypeKind::Struct: {
        std::vector<ValueHandle> parts;
        for (const SemanticValue& e : v.elements)
            parts.push_back(value(e, module));
        if (t->kind == TypeKind::Array && t->deferred)
            return values::makeCompound(types::arrayType(type(t->element).get(), parts.size()).get(), std::move(parts));
        return values::makeCompound(rt.get(), std::move(parts));
    }
    case TypeKind::Texture:
    case TypeKind::LightProfile:
    case TypeKind::BsdfMeasurement: return resource(v, {}, module);
    case TypeKind::Bsdf:
    case TypeKind::HairBsdf:
    case TypeKind::Edf:
    // Distribution functions have no constant form other than the invalid one, so the content of
    // `v` is not looked at.
    case TypeKind::Vdf: return values::makeInvalidDf(rt.get());
    case TypeKind::Alias: break;
    }
    return values::makeDefault(rt.get());
}

namespace {

// A call of a resource constructor on constant arguments, which converts to a resource value.
bool resourceValue(const Expression& e)
{
    // The kind is tested first because the callee is read only for calls. A constructor without
    // arguments, or with a computed one, remains an ordinary call.
    return e.kind == ExpressionKind::Call && e.callee->semantic == Semantic::ResourceConstructor && !e.args.empty() &&
           std::all_of(e.args.begin(), e.args.end(), [](const ExpressionPtr& a) { return a && a->kind == ExpressionKind::Constant; });
}

} // namespace

// The caller gets a handle of its own, so it may be held after definition() has removed the table
// entry behind it.
ExpressionHandle RuntimeBridge::expression(const Expression& root, const SemanticModule& module)
{
    // Only calls are shared between definitions: anything else (a struct's 100,000 field
    // defaults are constants) is converted as it stands, without an entry in the table.
    if (root.kind != ExpressionKind::Call || resourceValue(root))
        return convertedExpression(root, module);
    // Depth first with a stack of its own: a default chained through many declarations (each
    // struct holding the one before) is as deep as the chain, far deeper than a thread's stack
    // takes in calls. A call is converted once its arguments are.
    struct Pending {
        // A call is met twice: first to push its arguments, then, with argumentsPushed set, to be
        // converted.
        const Expression* expression;
        bool argumentsPushed;
    };
    std::vector<Pending> pending{{&root, false}};
    while (!pending.empty()) {
        Pending& top = pending.back();
        const ConversionKey key(top.expression, &module);
        // Catches an argument that several calls share and that was converted while it waited on
        // the stack, as well as a call kept from an earlier definition, whose arguments are then
        // not visited again.
        if (m_converted.count(key)) {
            pending.pop_back();
            continue;
        }
        // Constants, parameters, variables and resource values skip this step, as their conversion
        // reads no table entries of arguments.
        if (!top.argumentsPushed && top.expression->kind == ExpressionKind::Call && !resourceValue(*top.expression)) {
            top.argumentsPushed = true;
            // push_back may move the stack's storage and leave `top` dangling; the expression
            // itself lies elsewhere, so a reference to it stays good.
            const Expression& call = *top.expression; // `top` goes with the first push
            // Pushed from last to first, so the first argument ends on top and is converted first.
            for (auto a = call.args.rbegin(); a != call.args.rend(); ++a)
                if (!m_converted.count(ConversionKey(a->get(), &module)))
                    pending.push_back({a->get(), false});
            continue;
        }
        const Expression& e = *top.expression;
        pending.pop_back();
        m_converted.emplace(key, Converted{convertedExpression(e, module), {}});
        // Lets definition() find the entries it has to remove without walking the whole table.
        m_definitionEntries.push_back(key);
    }
    return m_converted.at(ConversionKey(&root, &module)).expression;
}

// For an ordinary call, each argument must be in m_converted already, or at() throws; expression()
// sees to that by its order of work. The other kinds can be converted at any time.
ExpressionHandle RuntimeBridge::convertedExpression(const Expression& e, const SemanticModule& module)
{
    switch (e.kind) {
    case ExpressionKind::Constant: return expressions::makeConstant(value(e.value, module));
    case ExpressionKind::Parameter: return expressions::makeParameter(type(e.type), static_cast<mi::Size>(e.parameterIndex));
    case ExpressionKind::Variable: return expressions::makeTemporary(type(e.type), static_cast<mi::Size>(e.parameterIndex));
    case ExpressionKind::Call: break;
    }
    // The constructor's arguments are read by position: file path, gamma code, selector. The last
    // two are optional, and a missing selector is passed as an empty string.
    if (resourceValue(e)) {
        SemanticValue file;
        file.type = e.type;
        file.text = e.args[0]->value.text;
        if (e.args.size() > 1)
            file.integer = e.args[1]->value.integer;
        return expressions::makeConstant(resource(file, e.args.size() > 2 ? e.args[2]->value.text : std::string(), module));
    }
    const SemanticDefinition& callee = *e.callee;
    ExpressionListHandle args = expressions::makeList();
    for (std::size_t i = 0; i < e.args.size(); ++i) {
        // The array constructor names its arguments by position.
        const std::string name = i < callee.params.size() ? callee.params[i].name : std::to_string(i);
        // `kept` does two things: it exempts the entry from the cleanup at the end of
        // definition(), and it holds the argument alive, so that its address, which is the table
        // key, cannot pass to another expression meanwhile.
        Converted& argument = m_converted.at(ConversionKey(e.args[i].get(), &module));
        // A call argument stays known to the module's later definitions.
        if (e.args[i]->kind == ExpressionKind::Call)
            argument.kept = e.args[i];
        args->add_expression(name.c_str(), argument.expression.get());
    }
    return expressions::makeDirectCall(type(e.type), callee.dbName, args);
}

// An empty list gives an empty handle, not a block with no entries. Annotation arguments are
// constant values, so they go through value() and leave m_converted untouched.
AnnotationBlockHandle RuntimeBridge::annotations(const AnnotationList& list, const SemanticModule& module)
{
    if (list.empty())
        return {};
    std::vector<mi::base::Handle<const nl::IAnnotation>> annos;
    for (const AnnotationUse& a : list) {
        ExpressionListHandle args = expressions::makeList();
        for (const auto& [name, v] : a.args) {
            const ExpressionHandle c = expressions::makeConstant(value(v, module));
            args->add_expression(name.c_str(), c.get());
        }
        // An annotation for which no handle can be made is left out, and the others keep their
        // order.
        if (AnnotationHandle anno = expressions::makeAnnotation(a.name, args.get()))
            annos.emplace_back(anno);
    }
    return AnnotationBlockHandle(expressions::makeAnnotationBlock(std::move(annos)));
}

// Converts one definition in the context of def.module, which must be set. The record may be made
// ahead and handed to module(), but calls kept for later definitions stay in m_converted until
// module() runs for the same module.
std::shared_ptr<const DefinitionData> RuntimeBridge::definition(const SemanticDefinition& def)
{
    auto data = std::make_shared<DefinitionData>();
    const SemanticModule& module = *def.module;
    data->isMaterial = def.kind == DefinitionKind::Material;
    data->dbName = def.dbName;
    data->mdlNameAt = def.mdlNameAt;
    data->moduleDbName = module.dbName;
    data->exported = def.exported;
    // Taken over by number, so the two enumerations must give each semantic the same value.
    data->semantic = static_cast<nl::IFunction_definition::Semantics>(def.semantic);
    // Templates: "<0>" where the definition has no type, "<0>[]" for the array operands (made
    // for those only, not once for each of a module's definitions).
    const auto placeholderArray = [] { return types::deferredArrayType(types::templateType().get(), ""); };
    const bool arrayOperand = def.semantic == Semantic::ArrayIndex || def.semantic == Semantic::ArrayLength;
    // An array constructor's own return type is not read, since its template has no fixed element
    // type or size.
    data->returnType = def.semantic == Semantic::ArrayConstructor ? placeholderArray() : type(def.returnType);
    // Uniform goes before varying, and a varying result is not marked on a native function,
    // whereas a uniform one is.
    if (data->returnType && def.uniformResult)
        data->returnType = types::aliasType(data->returnType.get(), nl::IType::MK_UNIFORM);
    else if (data->returnType && def.varyingResult && !def.native)
        data->returnType = types::aliasType(data->returnType.get(), nl::IType::MK_VARYING);
    // The frequency of the function itself, 0 when it declares neither; it is kept apart from the
    // modifier on the return type.
    data->functionFrequency = def.uniformFunction ? mi::Uint32(nl::IType::MK_UNIFORM) : def.varyingFunction ? mi::Uint32(nl::IType::MK_VARYING) : 0;
    data->parameters.reserve(def.params.size());
    for (const ParameterInfo& p : def.params) {
        ParameterDecl decl;
        decl.name = p.name;
        decl.type = !p.type && arrayOperand ? placeholderArray() : parameterType(p);
        // A default that comes from a struct field is not converted, so the parameter is recorded
        // as having none.
        if (p.defaultValue && !p.fieldDefault)
            decl.defaultValue = ConstExpressionHandle(expression(*p.defaultValue, module));
        decl.annotations = annotations(p.annotations, module);
        data->parameters.push_back(std::move(decl));
    }
    data->annotations = annotations(def.annotations, module);
    data->returnAnnotations = annotations(def.returnAnnotations(), module);
    // A single expression takes precedence over a statement list. A native function, or one with
    // neither, is left with a null body.
    if (def.body && !def.native) {
        auto body = std::make_shared<FunctionBody>();
        body->expression = ConstExpressionHandle(expression(*def.body, module));
        data->body = std::move(body);
    } else if (!def.statements().empty() && !def.native) {
        auto body = std::make_shared<FunctionBody>();
        body->statements = statements(def.statements(), module);
        body->variableCount = def.variableCount;
        data->body = std::move(body);
    }
    // Its own entries go one by one (clearing the table would zero every bucket, as many after
    // a definition of 100,000 parameters for each definition after it); the kept ones stay.
    for (const ConversionKey& key : m_definitionEntries)
        if (const auto entry = m_converted.find(key); entry != m_converted.end() && !entry->second.kept)
            m_converted.erase(entry);
    // The keys of kept calls leave this list too, so a later definition does not remove them; from
    // here on only module() does.
    m_definitionEntries.clear();
    return data;
}

// Nested blocks are converted by recursion, so the result has the shape of the source: body and
// otherwise are lists of their own, empty where a statement has none. Index expressions and values
// share the call table with the rest of the definition.
std::vector<BodyStatement> RuntimeBridge::statements(const std::vector<Statement>& list, const SemanticModule& module)
{
    std::vector<BodyStatement> out;
    for (const Statement& s : list) {
        BodyStatement b;
        // Converted by number, like the semantics: both Kind enumerations must agree value for
        // value.
        b.kind = static_cast<BodyStatement::Kind>(s.kind);
        b.slot = s.slot;
        for (const ExpressionPtr& index : s.path)
            b.path.emplace_back(expression(*index, module));
        if (s.value)
            b.value = ConstExpressionHandle(expression(*s.value, module));
        b.body = statements(s.body, module);
        b.otherwise = statements(s.otherwise, module);
        b.cases = s.cases;
        b.defaultCase = s.defaultCase;
        b.testFirst = s.testFirst;
        out.push_back(std::move(b));
    }
    return out;
}

// Gathers the module's record in the order of its own lists. Imports are recorded by database name
// only; the imported modules are not converted here.
ModuleData RuntimeBridge::module(const SemanticModule& m, const ConvertedDefinitions& converted)
{
    ModuleData data;
    data.dbName = m.dbName;
    data.mdlName = m.mdlName;
    data.fileName = m.fileName;
    data.standard = m.standard;
    for (const SemanticModule* i : m.imports)
        data.imports.push_back(i->dbName);
    for (const SemanticType* t : m.types)
        data.types.emplace_back(t->symbol, type(t));
    for (const auto& d : m.definitions) {
        // A definition converted beforehand is shared, not made again; those missing from
        // `converted` are done now.
        const auto ahead = converted.find(d.get());
        auto def = ahead != converted.end() ? ahead->second : definition(*d);
        if (d->kind == DefinitionKind::Annotation)
            data.annotationDeclarations.push_back(std::move(def));
        else
            (d->kind == DefinitionKind::Material ? data.materials : data.functions).push_back(std::move(def));
    }
    // A set of the exported names: a search of their list for each constant would take quadratic
    // time in a module of many.
    const std::unordered_set<std::string_view> exported(m.exportedConstants.begin(), m.exportedConstants.end());
    // Constants that are not exported are skipped before any value is made for them.
    for (const auto& [name, v] : m.constants)
        if (exported.contains(name))
            data.constants.emplace_back(name, value(v, m));
    data.annotations = annotations(m.annotations, m);
    // The module's shared calls are done with: held on, they would keep its checked
    // expressions alive after the loader lets them go.
    std::erase_if(m_converted, [&m](const auto& entry) { return entry.first.second == &m; });
    return data;
}

// Rates passing an argument to a parameter: -1 for impossible, 0 for no conversion, and a larger
// number for a more distant type. Aliases, and with them uniform and varying, are removed first
// and do not count. A null type on either side gives -1.
int RuntimeBridge::conversionCost(const nl::IType* argument, const nl::IType* parameter)
{
    const TypeHandle from = types::skipAliases(argument);
    const TypeHandle to = types::skipAliases(parameter);
    if (!from || !to)
        return -1;
    // Must come before the cases below, which answer -1 for two equal scalars or two equal enums.
    if (types::compare(from.get(), to.get()) == 0)
        return 0;
    const nl::IType::Kind fk = from->get_kind();
    const nl::IType::Kind tk = to->get_kind();
    if (fk == nl::IType::TK_ARRAY && tk == nl::IType::TK_ARRAY) {
        const auto* fa = static_cast<const nl::IType_array*>(from.get());
        const auto* ta = static_cast<const nl::IType_array*>(to.get());
        const TypeHandle fe(fa->get_element_type()); // owned reference
        const TypeHandle te(ta->get_element_type()); // owned reference
        // Elements are never converted: float[3] fits a deferred float array at cost 0, but not a
        // deferred double array. Two equal immediate arrays were matched above, so an immediate
        // parameter is refused here.
        return !ta->is_immediate_sized() && types::compare(fe.get(), te.get()) == 0 ? 0 : -1;
    }
    // An enum converts to int alone; enum to float, or to a different enum, gives -1.
    if (fk == nl::IType::TK_ENUM)
        return tk == nl::IType::TK_INT ? 1 : -1;
    if (fk == nl::IType::TK_VECTOR && tk == nl::IType::TK_VECTOR) {
        const auto* fv = static_cast<const nl::IType_vector*>(from.get());
        const auto* tv = static_cast<const nl::IType_vector*>(to.get());
        // The size must match, and the cost is that of the elements: int3 to float3 costs 1, int3
        // to double3 costs 2.
        if (fv->get_size() != tv->get_size())
            return -1;
        const TypeHandle fe(fv->get_element_type()); // owned reference
        const TypeHandle te(tv->get_element_type()); // owned reference
        return widening(fe.get(), te.get());
    }
    if (fk == nl::IType::TK_MATRIX && tk == nl::IType::TK_MATRIX) {
        const auto* fm = static_cast<const nl::IType_matrix*>(from.get());
        const auto* tm = static_cast<const nl::IType_matrix*>(to.get());
        const TypeHandle fc(fm->get_element_type()); // owned reference
        const TypeHandle tc(tm->get_element_type()); // owned reference
        if (fm->get_size() != tm->get_size())
            return -1;
        // The elements are rated as types of their own, so vector columns have their sizes
        // compared as well. A matrix of float3 columns passed as one of double3 columns costs 3 -
        // 2 = 1.
        return conversionCost(fc.get(), tc.get());
    }
    // What remains is a pair of scalars or a mismatch such as string to color, for which
    // widening() gives -1.
    return widening(from.get(), to.get());
}

} // namespace mdlrt::lang

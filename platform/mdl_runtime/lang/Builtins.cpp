/*
 * Fills a module with the built-in MDL types, constructors, operators and material structs, and
 * builds the constructor and getter definitions that structs and enums need. populateBuiltins
 * drives it: the helpers register signatures through one Builder, which appends definitions to the
 * module and enters their names in its exports. Order matters, because a struct can be used as a
 * member only once it exists and implicitDefault finds its constructor among the module's locals.
 * addStructDefinitions and addEnumDefinitions also take a module and an exported flag, so they
 * work without the Builder. The module owns the definitions; symbol tables, getter lists and
 * handles hold plain pointers to them.
 */
#include "platform/mdl_runtime/lang/Builtins.h"

#include "platform/mdl_runtime/lang/Fold.h"

namespace mdlrt::lang {

namespace {

// Filled by brace lists, so the field order matters: {"value", t} leaves the default null, meaning
// the argument is required, and uniform false. The type is null for a template's placeholder
// parameter.
struct Param {
    std::string name;
    const SemanticType* type;
    ExpressionPtr defaultValue = nullptr;
    bool uniform = false;
};

// Borrows the module and the type table, so both must outlive it. The members are public because
// makeStruct and addEnumValues reach through it to the module and the types.
class Builder {
public:
    Builder(SemanticModule& m, TypeTable& t) : m_module(m), m_types(t) {}

    // Repeated calls with one name build up an overload set, each call adding one definition. A
    // spelling replaces parameter types that have no text of their own and marks the definition as
    // templated. The returned pointer is borrowed from the module.
    SemanticDefinition* add(const std::string& name, const SemanticType* ret, const std::vector<Param>& params, int semantic,
                            int version = 0, const std::vector<std::string>* spelling = nullptr)
    {
        auto def = std::make_unique<SemanticDefinition>();
        def->kind = DefinitionKind::Function;
        def->module = &m_module;
        def->simpleName = name;
        def->version = version;
        def->exported = true;
        // Set here but not by addStructDefinitions or addEnumDefinitions, so the two ways of
        // making a constructor differ in this flag.
        def->native = true;
        def->semantic = semantic;
        def->returnType = ret;
        def->templated = spelling != nullptr;
        for (const Param& p : params) {
            ParameterInfo info;
            info.name = p.name;
            info.type = p.type;
            info.uniform = p.uniform;
            info.defaultValue = p.defaultValue;
            def->params.push_back(std::move(info));
        }
        // Must follow the parameter loop, since the names are worked out from the finished
        // definition.
        assignNames(*def, spelling);
        // Taken before the move empties def. The object itself stays where it is on the heap, so
        // the pointer survives any later growth of the definitions list.
        SemanticDefinition* raw = def.get();
        m_module.definitions.push_back(std::move(def));
        if (name.find('.') == std::string::npos)
            addSymbol(m_module.exports, name, raw);
        return raw;
    }

    void addType(const std::string& name, const SemanticType* t)
    {
        // The type and its constructors share one entry under the same name. Only kind and type
        // are set, so whatever else the entry already holds is kept.
        Symbol& s = m_module.exports[name];
        s.kind = Symbol::Kind::Type;
        s.type = t;
    }

    SemanticModule& m_module;
    TypeTable& m_types;
};

// A vector of size n takes the first n of these as the parameter names of its elemental
// constructor, so float2 has x and y.
const char* const kComponentNames[4] = {"x", "y", "z", "w"};

void addScalarAndVectorConstructors(Builder& b, TypeTable& types)
{
    const SemanticType* scalars[4] = {types.boolType(), types.intType(), types.floatType(), types.doubleType()};
    // Each scalar gets five constructors: an empty one and one from each of the four scalars. For
    // float, float(float) is the copy and float(bool), float(int) and float(double) are
    // conversions.
    for (const SemanticType* s : scalars) {
        const std::string sn = typeSignatureName(s);
        b.addType(sn, s);
        b.add(sn, s, {}, Semantic::DefaultConstructor);
        for (const SemanticType* from : scalars)
            b.add(sn, s, {{"value", from}}, from == s ? Semantic::CopyConstructor : Semantic::ConversionConstructor);
    }
    // Each vector gets an empty constructor, one that takes a single scalar, one with a parameter
    // per component, and one from each vector of equal size. Sizes never mix: int3 converts to
    // float3, but no constructor makes a float3 from a float2.
    for (const SemanticType* s : scalars) {
        for (int n = 2; n <= 4; ++n) {
            const SemanticType* v = types.vectorType(s, n);
            const std::string vn = typeSignatureName(v);
            b.addType(vn, v);
            b.add(vn, v, {}, Semantic::DefaultConstructor);
            b.add(vn, v, {{"value", s}}, Semantic::ConversionConstructor);
            std::vector<Param> elems;
            for (int i = 0; i < n; ++i)
                elems.push_back({kComponentNames[i], s});
            b.add(vn, v, elems, Semantic::ElementalConstructor);
            for (const SemanticType* from : scalars)
                b.add(vn, v, {{"value", types.vectorType(from, n)}},
                      from == s ? Semantic::CopyConstructor : Semantic::ConversionConstructor);
            // float3 is the one vector with a conversion from colour, the counterpart of
            // color(float3 rgb). It therefore has eight constructors where the other vectors have
            // seven.
            if (n == 3 && s == types.floatType())
                b.add(vn, v, {{"value", types.colorType()}}, Semantic::ConversionConstructor);
        }
    }
}

void addMatrixConstructors(Builder& b, TypeTable& types)
{
    // Matrices exist for float and double only, in the nine shapes from 2 to 4 columns by 2 to 4
    // rows. The element of a matrix type is its column vector, and the element of that vector is
    // the scalar.
    for (const SemanticType* s : {types.floatType(), types.doubleType()}) {
        const SemanticType* other = s == types.floatType() ? types.doubleType() : types.floatType();
        for (int c = 2; c <= 4; ++c) {
            for (int r = 2; r <= 4; ++r) {
                const SemanticType* m = types.matrixType(s, c, r);
                const std::string mn = typeSignatureName(m);
                b.addType(mn, m);
                b.add(mn, m, {}, Semantic::DefaultConstructor);
                // A lone scalar has its own semantic here, because it fills the diagonal and not
                // every component as it does for a vector.
                b.add(mn, m, {{"value", s}}, Semantic::MatrixDiagonalConstructor);
                std::vector<Param> columns;
                for (int i = 0; i < c; ++i)
                    columns.push_back({"col" + std::to_string(i), m->element});
                b.add(mn, m, columns, Semantic::ElementalConstructor);
                // The scalars run column by column, the column index first in the name. With c = 2
                // and r = 3 the parameters are m00, m01, m02, m10, m11, m12, while the constructor
                // above takes col0 and col1 as three-component vectors.
                std::vector<Param> elems;
                for (int i = 0; i < c; ++i)
                    for (int j = 0; j < r; ++j)
                        elems.push_back({"m" + std::to_string(i) + std::to_string(j), s});
                b.add(mn, m, elems, Semantic::ElementalConstructor);
                b.add(mn, m, {{"value", m}}, Semantic::CopyConstructor);
                // Conversion changes the precision and keeps the shape.
                b.add(mn, m, {{"value", types.matrixType(other, c, r)}}, Semantic::ConversionConstructor);
            }
        }
    }
}

// index is a position in the type's value list and must lie within it. The value stores the code
// found there, which need not equal the position.
SemanticValue enumValue(const SemanticType* t, int index)
{
    SemanticValue v;
    v.type = t;
    v.integer = t->enumValues[static_cast<std::size_t>(index)].code;
    return v;
}

void addResourceAndDfConstructors(Builder& b, TypeTable& types, const SemanticType* gammaMode)
{
    const SemanticType* str = types.stringType();
    const SemanticType* fl = types.floatType();
    b.addType("color", types.colorType());
    b.add("color", types.colorType(), {}, Semantic::DefaultConstructor);
    b.add("color", types.colorType(), {{"value", fl}}, Semantic::ConversionConstructor);
    b.add("color", types.colorType(), {{"r", fl}, {"g", fl}, {"b", fl}}, Semantic::ElementalConstructor);
    b.add("color", types.colorType(), {{"rgb", types.vectorType(fl, 3)}}, Semantic::ConversionConstructor);
    b.add("color", types.colorType(), {{"value", types.colorType()}}, Semantic::CopyConstructor);
    // Both arrays are given the same size name N, which ties their lengths together. This one is
    // marked Native, not as one of the constructor semantics.
    b.add("color", types.colorType(),
          {{"wavelengths", types.deferredArray(fl, "N")}, {"amplitudes", types.deferredArray(fl, "N")}},
          Semantic::Native);
    b.addType("string", str);
    b.add("string", str, {}, Semantic::DefaultConstructor);
    b.add("string", str, {{"value", str}}, Semantic::CopyConstructor);

    // These two constant nodes are shared by the parameters of all the texture constructors below,
    // so changing one in place would change the default of each of them.
    const ExpressionPtr gammaDefault = makeConstant(enumValue(gammaMode, 0));
    const ExpressionPtr emptyString = makeConstant(makeString(str, ""));
    const struct {
        const char* name;
        TextureShape shape;
        bool selector;
    } textures[] = {{"texture_2d", TextureShape::Tex2d, true},
                    {"texture_3d", TextureShape::Tex3d, true},
                    {"texture_cube", TextureShape::Cube, false},
                    {"texture_ptex", TextureShape::Ptex, false}};
    for (const auto& tex : textures) {
        const SemanticType* t = types.textureType(tex.shape);
        b.addType(tex.name, t);
        b.add(tex.name, t, {}, Semantic::DefaultConstructor);
        b.add(tex.name, t, {{"value", t}}, Semantic::CopyConstructor);
        // Two- and three-dimensional textures get two resource constructors: the current one with
        // a selector, and the MDL 1.6 one without, marked 106. The others have a single
        // unversioned form. In each, name has no default and must be given, while gamma falls back
        // to the first gamma mode.
        if (tex.selector) {
            b.add(tex.name, t,
                  {{"name", str, nullptr, true},
                   {"gamma", gammaMode, gammaDefault, true},
                   {"selector", str, emptyString, true}},
                  Semantic::ResourceConstructor);
            b.add(tex.name, t, {{"name", str, nullptr, true}, {"gamma", gammaMode, gammaDefault, true}},
                  Semantic::ResourceConstructor, 106);
        } else {
            b.add(tex.name, t, {{"name", str, nullptr, true}, {"gamma", gammaMode, gammaDefault, true}},
                  Semantic::ResourceConstructor);
        }
    }
    // The first entry spells out the pair type, which lets the plain braces of the second be read
    // as the same type.
    for (const auto& [name, t] : {std::pair<const char*, const SemanticType*>{"light_profile", types.lightProfileType()},
                                  {"bsdf_measurement", types.bsdfMeasurementType()}}) {
        b.addType(name, t);
        b.add(name, t, {}, Semantic::DefaultConstructor);
        b.add(name, t, {{"value", t}}, Semantic::CopyConstructor);
        b.add(name, t, {{"name", str, nullptr, true}}, Semantic::ResourceConstructor);
    }
    // These types get an empty constructor and nothing else, not even a copy constructor.
    for (TypeKind k : {TypeKind::Bsdf, TypeKind::Edf, TypeKind::Vdf, TypeKind::HairBsdf}) {
        const SemanticType* t = types.dfType(k);
        b.addType(typeSignatureName(t), t);
        b.add(typeSignatureName(t), t, {}, Semantic::DefaultConstructor);
    }
}

struct OperatorSpec {
    const char* name;
    int semantic;
};

void addOperators(Builder& b, TypeTable& types)
{
    const SemanticType* boolT = types.boolType();
    const SemanticType* intT = types.intType();
    const SemanticType* color = types.colorType();
    std::vector<const SemanticType*> numericScalars = {intT, types.floatType(), types.doubleType()};
    // Holds 13 types: three scalars, nine vectors and colour. bool and its vectors are left out,
    // so they get no arithmetic and are given their logical and equality operators separately.
    std::vector<const SemanticType*> arith; // numeric scalars, vectors and colour
    for (const SemanticType* s : numericScalars)
        arith.push_back(s);
    for (const SemanticType* s : numericScalars)
        for (int n = 2; n <= 4; ++n)
            arith.push_back(types.vectorType(s, n));
    arith.push_back(color);
    std::vector<const SemanticType*> matrices;
    for (const SemanticType* s : {types.floatType(), types.doubleType()})
        for (int c = 2; c <= 4; ++c)
            for (int r = 2; r <= 4; ++r)
                matrices.push_back(types.matrixType(s, c, r));
    // A unary operator returns its operand's type, so one type describes the whole signature. A
    // binary one names its result apart, because comparisons and matrix products return something
    // other than their operands.
    auto unary = [&](const char* name, int semantic, const SemanticType* t) { b.add(name, t, {{"x", t}}, semantic); };
    auto binary = [&](const char* name, int semantic, const SemanticType* ret, const SemanticType* x, const SemanticType* y) {
        b.add(name, ret, {{"x", x}, {"y", y}}, semantic);
    };
    // Unary operators.
    for (const SemanticType* t : arith) {
        // The unary and binary minus share the name operator- and are told apart by parameter
        // count and semantic.
        unary("operator-", Semantic::Minus, t);
        unary("operator+", Semantic::Plus, t);
    }
    for (const SemanticType* t : matrices) {
        unary("operator-", Semantic::Minus, t);
        unary("operator+", Semantic::Plus, t);
    }
    unary("operator~", Semantic::BitwiseNot, intT);
    unary("operator!", Semantic::LogicalNot, boolT);
    for (int n = 2; n <= 4; ++n) {
        unary("operator~", Semantic::BitwiseNot, types.vectorType(intT, n));
        unary("operator!", Semantic::LogicalNot, types.vectorType(boolT, n));
    }
    // Arithmetic: same types, vector-scalar mixes, colour-float mixes.
    const OperatorSpec arithmetic[] = {{"operator*", Semantic::Multiply},
                                       {"operator/", Semantic::Divide},
                                       {"operator+", Semantic::Add},
                                       {"operator-", Semantic::Subtract}};
    for (const OperatorSpec& op : arithmetic) {
        for (const SemanticType* t : arith) {
            binary(op.name, op.semantic, t, t, t);
            // Stays null for plain scalars, whose mixed forms would only repeat the same-type
            // signature just added. For float3 it is float, which adds float3 op float and float
            // op float3.
            const SemanticType* scalar = t->kind == TypeKind::Vector || t->kind == TypeKind::Color ? t->element : nullptr;
            if (scalar) {
                binary(op.name, op.semantic, t, t, scalar);
                // A colour is divided by a float, but a float not by a colour.
                if (t->kind != TypeKind::Color || op.semantic != Semantic::Divide)
                    binary(op.name, op.semantic, t, scalar, t);
            }
        }
        // Addition and subtraction need two matrices of one type, while multiplication and
        // division here take a scalar on the right. Only multiplication also takes it on the left.
        // Matrix times matrix is left to the next loop, which covers equal square shapes too, so
        // adding it here would register those twice.
        for (const SemanticType* m : matrices) {
            const SemanticType* scalar = m->element->element;
            if (op.semantic == Semantic::Add || op.semantic == Semantic::Subtract)
                binary(op.name, op.semantic, m, m, m);
            else
                binary(op.name, op.semantic, m, m, scalar);
            if (op.semantic == Semantic::Multiply)
                binary(op.name, op.semantic, m, scalar, m);
        }
    }
    // Matrix products: (C x R) * (K x C) -> (K x R); vectors multiply as rows/columns.
    for (const SemanticType* a : matrices) {
        const SemanticType* s = a->element->element;
        const int c = a->size;
        const int r = a->element->size;
        // The left operand's column count must match the right one's row count. With c = 3 and r =
        // 2, k = 4 gives (3 x 2) * (4 x 3) -> (4 x 2), sizes written columns first. Both sides
        // share one scalar type; no overload mixes float and double.
        for (int k = 2; k <= 4; ++k)
            binary("operator*", Semantic::Multiply, types.matrixType(s, k, r), a, types.matrixType(s, k, c));
        // A vector on the right is a column of c components and yields r of them.
        binary("operator*", Semantic::Multiply, types.vectorType(s, r), a, types.vectorType(s, c));
        // A vector on the left is a row of r components and yields c of them. For c = 3 and r = 2
        // that takes a two-component vector to a three-component one.
        binary("operator*", Semantic::Multiply, types.vectorType(s, c), types.vectorType(s, r), a);
    }
    // Integer-only operators.
    const OperatorSpec integral[] = {
        {"operator%", Semantic::Modulo},      {"operator<<", Semantic::ShiftLeft},
        {"operator>>", Semantic::ShiftRight}, {"operator>>>", Semantic::UnsignedShiftRight},
        {"operator&", Semantic::BitwiseAnd},  {"operator^", Semantic::BitwiseXor},
        {"operator|", Semantic::BitwiseOr}};
    for (const OperatorSpec& op : integral) {
        binary(op.name, op.semantic, intT, intT, intT);
        for (int n = 2; n <= 4; ++n) {
            const SemanticType* v = types.vectorType(intT, n);
            binary(op.name, op.semantic, v, v, v);
            binary(op.name, op.semantic, v, v, intT);
            // A scalar left operand is promoted, but a shift count stays an int.
            if (op.semantic != Semantic::ShiftLeft && op.semantic != Semantic::ShiftRight &&
                op.semantic != Semantic::UnsignedShiftRight)
                binary(op.name, op.semantic, v, intT, v);
        }
    }
    const OperatorSpec relational[] = {{"operator<", Semantic::Less},
                                       {"operator<=", Semantic::LessOrEqual},
                                       {"operator>=", Semantic::GreaterOrEqual},
                                       {"operator>", Semantic::Greater}};
    // Ordering is defined for the three numeric scalars alone, both operands of one type. Vectors,
    // colours and bool get no overload here.
    for (const OperatorSpec& op : relational)
        for (const SemanticType* t : numericScalars)
            binary(op.name, op.semantic, boolT, t, t);
    const OperatorSpec equality[] = {{"operator==", Semantic::Equal}, {"operator!=", Semantic::NotEqual}};
    // The result is a single bool even for vectors and matrices, unlike the logical operators
    // below, which give a bool vector when an operand is one. Colour is compared with colour but
    // not with a float.
    for (const OperatorSpec& op : equality) {
        binary(op.name, op.semantic, boolT, boolT, boolT);
        for (const SemanticType* t : arith) {
            binary(op.name, op.semantic, boolT, t, t);
            // A vector against a scalar of its element type.
            if (t->kind == TypeKind::Vector) {
                binary(op.name, op.semantic, boolT, t, t->element);
                binary(op.name, op.semantic, boolT, t->element, t);
            }
        }
        for (int n = 2; n <= 4; ++n) {
            // This b hides the Builder inside the loop body. The binary lambda still reaches the
            // Builder, because it captured the outer name.
            const SemanticType* b = types.vectorType(boolT, n);
            binary(op.name, op.semantic, boolT, b, b);
            binary(op.name, op.semantic, boolT, b, boolT);
            binary(op.name, op.semantic, boolT, boolT, b);
        }
        for (const SemanticType* m : matrices)
            binary(op.name, op.semantic, boolT, m, m);
        binary(op.name, op.semantic, boolT, types.stringType(), types.stringType());
        // Resources compare since MDL 1.7.
        for (TextureShape shape : {TextureShape::Tex2d, TextureShape::Tex3d, TextureShape::Cube, TextureShape::Ptex})
            binary(op.name, op.semantic, boolT, types.textureType(shape), types.textureType(shape));
        binary(op.name, op.semantic, boolT, types.lightProfileType(), types.lightProfileType());
        binary(op.name, op.semantic, boolT, types.bsdfMeasurementType(), types.bsdfMeasurementType());
    }
    // Logical operators, component-wise on bool vectors, a scalar operand promoted.
    const OperatorSpec logical[] = {{"operator&&", Semantic::LogicalAnd}, {"operator||", Semantic::LogicalOr}};
    for (const OperatorSpec& op : logical) {
        binary(op.name, op.semantic, boolT, boolT, boolT);
        for (int n = 2; n <= 4; ++n) {
            const SemanticType* b = types.vectorType(boolT, n);
            binary(op.name, op.semantic, b, b, b);
            binary(op.name, op.semantic, b, b, boolT);
            binary(op.name, op.semantic, b, boolT, b);
        }
    }
}

// Only creates the type; the caller decides whether to export it or list it in a module. The
// module may be null, as it is for the gamma mode. Values keep the order given, which is the order
// enumValue indexes.
SemanticType* makeEnum(TypeTable& types, const std::string& symbol, const SemanticModule* module, int predefined,
                       const std::vector<std::pair<const char*, int>>& values)
{
    SemanticType* t = types.newUserType(TypeKind::Enum, symbol, module);
    t->predefinedId = predefined;
    for (const auto& [name, code] : values)
        t->enumValues.push_back({name, code, {}});
    return t;
}

// Each value name becomes an export of its own, beside the type's name, so it can be looked up
// without going through the type.
void addEnumValues(Builder& b, const SemanticType* t)
{
    for (std::size_t i = 0; i < t->enumValues.size(); ++i) {
        Symbol& s = b.m_module.exports[t->enumValues[i].name];
        s.kind = Symbol::Kind::EnumValue;
        s.type = t;
        s.value = enumValue(t, static_cast<int>(i));
    }
}

// Each tuple is name, type, default and uniform flag. The default may be null, in which case
// addStructDefinitions looks for an implicit one for the constructor's parameter, while the member
// itself stays without.
SemanticType* makeStruct(Builder& b, const char* name, int predefined,
                         const std::vector<std::tuple<const char*, const SemanticType*, ExpressionPtr, bool>>& members)
{
    SemanticType* t = b.m_types.newUserType(TypeKind::Struct, name, &b.m_module);
    t->predefinedId = predefined;
    for (const auto& [member, type, def, uniform] : members) {
        StructMember m;
        m.name = member;
        m.type = type;
        m.defaultValue = def;
        m.uniform = uniform;
        t->members.push_back(std::move(m));
    }
    b.addType(name, t);
    b.m_module.types.push_back(t);
    // Comes last because it reads the finished member list to build the constructor and the
    // getters.
    addStructDefinitions(b.m_module, t, true);
    return t;
}

// Needs a type for which defaultValue yields a value, since the result is dereferenced at once.
// implicitDefault is the one that copes with an empty result.
ExpressionPtr constantDefault(const SemanticType* t)
{
    return makeConstant(*defaultValue(t));
}

} // namespace

// Tries a constant first. Failing that, a struct gets a call to its own elemental constructor with
// each parameter's default as argument. Null means that the type has no default, and callers must
// expect it.
ExpressionPtr implicitDefault(const SemanticType* type)
{
    if (auto value = defaultValue(type))
        return makeConstant(std::move(*value));
    // The lookup works on the type behind an alias, while the finished call keeps the type as it
    // was passed in.
    const SemanticType* plain = type->skipAlias();
    if (plain->kind != TypeKind::Struct || !plain->module)
        return nullptr;
    // The constructor is found by the struct's name: a scan of the module's definitions made a
    // module of n structs each holding the one before cost n^2.
    const std::size_t colon = plain->symbol.rfind(':');
    const auto named = plain->module->locals.find(plain->symbol.substr(colon == std::string::npos ? 0 : colon + 1));
    if (named == plain->module->locals.end())
        return nullptr;
    // One name may hold several definitions, such as an enum's two constructors, so both the
    // semantic and the return type are checked. Overloads made through the Builder go to the
    // exports and not the locals, so the MDL 1.6 material_volume is not found here.
    for (const SemanticDefinition* def : named->second.definitions) {
        if (def->semantic != Semantic::ElementalConstructor || def->returnType->skipAlias() != plain)
            continue;
        auto call = std::make_shared<Expression>();
        call->kind = ExpressionKind::Call;
        call->type = type;
        call->callee = def;
        // One parameter without a default is enough to leave the whole struct without one. The
        // argument nodes are the parameters' own defaults, shared and not copied, and a single
        // varying one makes the call varying.
        for (const ParameterInfo& p : def->params) {
            if (!p.defaultValue)
                return nullptr;
            call->args.push_back(p.defaultValue);
            call->varying = call->varying || p.defaultValue->varying;
        }
        // Computed from the arguments, so it has to wait until all of them are in place.
        call->height = callHeight(call->args);
        return call;
    }
    return nullptr;
}

// Leaves the defaults out; addStructDefinitions fills them in for either source of parameters.
std::vector<ParameterInfo> membersAsParameters(const SemanticType& structType)
{
    std::vector<ParameterInfo> members;
    members.reserve(structType.members.size());
    for (const StructMember& m : structType.members) {
        ParameterInfo member;
        member.name = m.name;
        member.type = m.type;
        member.uniform = m.uniform;
        members.push_back(std::move(member));
    }
    return members;
}

// Adds one constructor with a parameter per member, then one getter per member. The types of
// struct members must have been through here already, or their constructors cannot be found for
// implicit defaults.
void addStructDefinitions(SemanticModule& module, const SemanticType* st, bool exported, std::vector<ParameterInfo> members)
{
    auto ctor = std::make_unique<SemanticDefinition>();
    ctor->kind = DefinitionKind::Function;
    ctor->module = &module;
    // Keeps the part after the last colon: "::a::S" has it at 4, so the name starts at 5 and is S.
    // A symbol without a colon, such as material_emission, is used whole.
    ctor->simpleName = st->symbol.substr(st->symbol.rfind(':') == std::string::npos ? 0 : st->symbol.rfind(':') + 1);
    ctor->exported = exported;
    ctor->semantic = Semantic::ElementalConstructor;
    ctor->returnType = st;
    // A caller's list is used only if it has one entry per member; otherwise, as when it is empty,
    // the parameters are derived from the struct. The loop below relies on the two sizes being
    // equal, and it overwrites any defaults the list brought along.
    ctor->params = members.size() == st->members.size() ? std::move(members) : membersAsParameters(*st);
    for (std::size_t i = 0; i < st->members.size(); ++i) {
        ParameterInfo& p = ctor->params[i];
        p.defaultValue = st->members[i].defaultValue;
        if (!p.defaultValue) {
            p.defaultValue = implicitDefault(st->members[i].type);
            p.fieldDefault = !module.builtin; // the built-in and standard structs default every field
        }
    }
    assignNames(*ctor);
    // Copied out along with the raw pointer because the move below leaves ctor empty, and both are
    // still needed for the symbols and the getters.
    const std::string typeName = ctor->simpleName;
    SemanticDefinition* ctorRaw = ctor.get();
    module.definitions.push_back(std::move(ctor));
    addSymbol(module.locals, typeName, ctorRaw);
    if (exported)
        addSymbol(module.exports, typeName, ctorRaw);
    // Getters are stored in member order, so entry i belongs to member i. Clearing first keeps
    // that true if the struct already had a list.
    std::vector<const SemanticDefinition*>& getters = module.fieldGetters[st];
    getters.clear();
    getters.reserve(st->members.size());
    module.definitions.reserve(module.definitions.size() + st->members.size());
    // Every getter takes the struct: its spelling in their names is made once.
    const std::vector<std::string> structSpelling{typeSignatureName(st)};
    // A getter is named after struct and member, such as material_surface.emission. It is entered
    // in no symbol table, just as the Builder leaves dotted names out of the exports, and is
    // reached through fieldGetters.
    for (const StructMember& m : st->members) {
        auto getter = std::make_unique<SemanticDefinition>();
        getter->kind = DefinitionKind::Function;
        getter->module = &module;
        getter->simpleName.reserve(typeName.size() + 1 + m.name.size());
        getter->simpleName.append(typeName).append(1, '.').append(m.name);
        getter->exported = exported;
        getter->semantic = Semantic::FieldAccess;
        getter->returnType = m.type;
        ParameterInfo p;
        p.name = "s";
        p.type = st;
        getter->params.push_back(std::move(p));
        // The spelling here only saves work. Unlike in Builder::add, it does not mark the
        // definition as templated.
        assignNames(*getter, &structSpelling);
        getters.push_back(getter.get());
        module.definitions.push_back(std::move(getter));
    }
}

// Adds two constructors under the enum's name: first the empty one, then the copy. Both go to the
// locals, and to the exports as well if the enum is exported.
void addEnumDefinitions(SemanticModule& module, const SemanticType* enumType, bool exported)
{
    const std::string typeName = enumType->symbol.substr(enumType->symbol.rfind(':') == std::string::npos ? 0 : enumType->symbol.rfind(':') + 1);
    for (const bool copy : {false, true}) {
        auto ctor = std::make_unique<SemanticDefinition>();
        ctor->kind = DefinitionKind::Function;
        ctor->module = &module;
        ctor->simpleName = typeName;
        ctor->exported = exported;
        ctor->semantic = copy ? Semantic::CopyConstructor : Semantic::DefaultConstructor;
        ctor->returnType = enumType;
        if (copy) {
            ParameterInfo p;
            p.name = "value";
            p.type = enumType;
            ctor->params.push_back(std::move(p));
        }
        assignNames(*ctor);
        // The pointer is registered before the move into the module; the move hands over ownership
        // without relocating the object, so it stays valid.
        addSymbol(module.locals, typeName, ctor.get());
        if (exported)
            addSymbol(module.exports, typeName, ctor.get());
        module.definitions.push_back(std::move(ctor));
    }
}

// Expects the module and type table to work on, and returns through h the types and definitions
// that other code needs to reach directly.
void populateBuiltins(SemanticModule& module, TypeTable& types, BuiltinHandles& h)
{
    Builder b(module, types);
    addScalarAndVectorConstructors(b, types);
    addMatrixConstructors(b, types);
    // Has to exist before the texture constructors, whose gamma parameter defaults to its first
    // value, gamma_default. It belongs to no module here and is not exported; the handle is how it
    // is passed on.
    h.gammaMode = makeEnum(types, "::tex::gamma_mode", nullptr, 0,
                           {{"gamma_default", 0}, {"gamma_linear", 1}, {"gamma_srgb", 2}});
    addResourceAndDfConstructors(b, types, h.gammaMode);
    addOperators(b, types);

    // Templates: their parameter types are placeholders.
    const std::vector<std::string> ternary = {"bool", "<0>", "<0>"};
    const std::vector<std::string> index = {"<0>[]", "int"};
    const std::vector<std::string> length = {"<0>[]"};
    const std::vector<std::string> cast = {"<0>"};
    const std::vector<std::string> arrayCtor = {"..."};
    // Null parameter and result types stand for whatever type is used at the call, so code reading
    // these definitions must expect null. Only the array length has a fixed result, int. The
    // spelling lists supply the text that a null type cannot give.
    auto templ = [&](const char* name, int semantic, std::vector<Param> params, const std::vector<std::string>& spelling,
                     const SemanticType* result = nullptr) { return b.add(name, result, params, semantic, {}, &spelling); };
    h.ternary = templ("operator?", Semantic::Ternary, {{"cond", types.boolType()}, {"true_exp", nullptr}, {"false_exp", nullptr}}, ternary);
    h.arrayIndex = templ("operator[]", Semantic::ArrayIndex, {{"a", nullptr}, {"i", types.intType()}}, index);
    h.arrayLength = templ("operator_len", Semantic::ArrayLength, {{"a", nullptr}}, length, types.intType());
    h.cast = templ("operator_cast", Semantic::Cast, {{"cast", nullptr}}, cast);
    h.arrayConstructor = templ("T[]", Semantic::ArrayConstructor, {}, arrayCtor);

    const SemanticType* intensity = makeEnum(types, "intensity_mode", &module, 1,
                                             {{"intensity_radiant_exitance", 0}, {"intensity_power", 1}});
    b.addType("intensity_mode", intensity);
    module.types.push_back(intensity);
    addEnumValues(b, intensity);
    addEnumDefinitions(module, intensity, true);
    // The emission's mode came with MDL 1.1.
    for (const char* name : {"intensity_mode", "intensity_radiant_exitance", "intensity_power"})
        module.exports[name].since = 101;

    const SemanticType* fl = types.floatType();
    const SemanticType* f3 = types.vectorType(fl, 3);
    const SemanticType* col = types.colorType();
    // The structs are built from the inside out: surface needs emission's type and default, and
    // material needs surface, volume and geometry.
    const SemanticType* emission = makeStruct(b, "material_emission", 0,
        {{"emission", types.dfType(TypeKind::Edf), constantDefault(types.dfType(TypeKind::Edf)), false},
         {"intensity", col, constantDefault(col), false},
         {"mode", intensity, makeConstant(enumValue(intensity, 0)), false}});
    const SemanticType* surface = makeStruct(b, "material_surface", 1,
        {{"scattering", types.dfType(TypeKind::Bsdf), constantDefault(types.dfType(TypeKind::Bsdf)), false},
         {"emission", emission, constantDefault(emission), false}});
    const SemanticType* volume = makeStruct(b, "material_volume", 2,
        {{"scattering", types.dfType(TypeKind::Vdf), constantDefault(types.dfType(TypeKind::Vdf)), false},
         {"absorption_coefficient", col, constantDefault(col), false},
         {"scattering_coefficient", col, constantDefault(col), false},
         {"emission_intensity", col, constantDefault(col), false}});
    // MDL 1.6 volumes have no emission.
    b.add("material_volume", volume,
          {{"scattering", types.dfType(TypeKind::Vdf), constantDefault(types.dfType(TypeKind::Vdf))},
           {"absorption_coefficient", col, constantDefault(col)},
           {"scattering_coefficient", col, constantDefault(col)}},
          Semantic::ElementalConstructor, 106);
    // Starting from float's default gives a value that already has the right type, so only the
    // number has to change. It makes cutout_opacity 1.0, fully opaque, where the plain default
    // would not.
    SemanticValue one = *defaultValue(fl);
    one.number = 1.0;
    // The normal's default (state::normal()) is supplied once ::state is loaded.
    SemanticType* geometry = makeStruct(b, "material_geometry", 3,
        {{"displacement", f3, constantDefault(f3), false},
         {"cutout_opacity", fl, makeConstant(one), false},
         {"normal", f3, nullptr, false}});
    // Handed out with the constructor found below, so that the normal's default can be set later.
    // Until then the constructor's normal parameter holds the ordinary float3 default, which
    // addStructDefinitions filled in.
    h.materialGeometry = geometry;
    // makeStruct returns the type and not the constructor, so the constructor is searched for by
    // name and its three parameters. The getters carry dotted names and do not match.
    for (auto& d : module.definitions)
        if (d->simpleName == "material_geometry" && d->params.size() == 3)
            h.materialGeometryConstructor = d.get();
    // Converts the float 1.0 to a colour, so the index of refraction defaults to 1 in each
    // channel.
    SemanticValue iorOne = *convertValue(one, col);
    // Needs geometry to be registered already: its default is left null, so implicitDefault picks
    // either a constant or a call to the material_geometry constructor. thin_walled is the one
    // uniform member among the built-in structs.
    makeStruct(b, "material", 4,
        {{"thin_walled", types.boolType(), constantDefault(types.boolType()), true},
         {"surface", surface, constantDefault(surface), false},
         {"backface", surface, constantDefault(surface), false},
         {"ior", col, makeConstant(iorOne), false}, // varying in practice: public libraries pass varying IORs
         {"volume", volume, constantDefault(volume), false},
         {"geometry", geometry, nullptr, false},
         {"hair", types.dfType(TypeKind::HairBsdf), constantDefault(types.dfType(TypeKind::HairBsdf)), false}});
}

} // namespace mdlrt::lang

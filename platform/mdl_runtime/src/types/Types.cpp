/*
 * Builds MDL type objects, looks up the predefined ones, and compares and names types. Callers get
 * a TypeHandle from a builder in the types namespace; the classes behind it sit in the unnamed
 * namespace and are reached through their interfaces. Functions that take a type branch on
 * get_kind() and then use the matching interface, so the kind a class reports and the interface it
 * implements must agree. Composite types hold handles to their parts, and compare, compatibility
 * and signatureName walk those parts by recursion. Atomic, texture and predefined types live in
 * function-local statics, while array, struct, enum and alias builders make a new object per call.
 */
#include "platform/mdl_runtime/src/types/Types.h"
#include "platform/mdl_runtime/src/Helpers.h"

#include <string_view>
#include <utility>

namespace mdlrt {
namespace {

// Serves types that have nothing to tell beyond their kind, such as bool or bsdf. It has no
// fields, so one object per kind can stand for every use.
template <class I, nl::IType::Kind K>
class TypeImpl : public mi::base::Interface_implement<I> {
public:
    nl::IType::Kind get_kind() const override { return K; }
    Uint32 get_all_type_modifiers() const override { return 0; }
    // Getters that return a type pointer hand over a reference, which the caller adopts:
    // skipAliases wraps this result in a TypeHandle that releases it later. Returning a bare this
    // would make that release drop one reference too many.
    const nl::IType* skip_all_type_aliases() const override { return retained<nl::IType>(this); }
};

// Each pair of interface and kind instantiates its own function and so its own static, created on
// the first call with the thread-safe initialisation C++ guarantees. Later calls return the same
// pointer, which compare settles at its first test.
template <class I, nl::IType::Kind K>
TypeHandle singleton()
{
    static const TypeHandle type(new TypeImpl<I, K>());
    return type;
}

// One level of alias, carrying modifiers, a name or both, over a type that may itself be an alias.
// The methods call through m_aliased without a null test; aliasType keeps null out.
class AliasType final : public mi::base::Interface_implement<nl::IType_alias> {
public:
    AliasType(TypeHandle aliased, Uint32 modifiers, std::string symbol)
        : m_aliased(std::move(aliased)), m_modifiers(modifiers), m_symbol(std::move(symbol)) {}
    Kind get_kind() const override { return TK_ALIAS; }
    // Combines this level with the levels below: a uniform alias over a named alias without
    // modifiers over float gives MK_UNIFORM | 0 | 0. The chain ends at the first type that is no
    // alias, so modifiers on an array's element or a struct's field are not included.
    Uint32 get_all_type_modifiers() const override { return m_modifiers | m_aliased->get_all_type_modifiers(); }
    const nl::IType* skip_all_type_aliases() const override { return m_aliased->skip_all_type_aliases(); }
    const nl::IType* get_aliased_type() const override { return retained(m_aliased.get()); }
    Uint32 get_type_modifiers() const override { return m_modifiers; }
    // Null rather than "" marks an alias without a name, so callers such as isTemplateType test
    // the pointer before reading the text.
    const char* get_symbol() const override { return m_symbol.empty() ? nullptr : m_symbol.c_str(); }

private:
    TypeHandle m_aliased;
    Uint32 m_modifiers;
    std::string m_symbol;
};

// Values keep their declaration order, and an index is a position in that order; the code is a
// separate number that need not equal it. Neither names nor codes are checked for duplicates, and
// both searches return the first match.
class EnumType final : public mi::base::Interface_implement<nl::IType_enum> {
public:
    EnumType(std::string symbol, std::vector<EnumValueDecl> values, AnnotationBlockHandle annotations, Predefined_id id)
        : m_symbol(std::move(symbol)), m_values(std::move(values)), m_annotations(std::move(annotations)), m_id(id) {}
    Kind get_kind() const override { return TK_ENUM; }
    Uint32 get_all_type_modifiers() const override { return 0; }
    const nl::IType* skip_all_type_aliases() const override { return retained<nl::IType>(this); }
    const char* get_symbol() const override { return m_symbol.c_str(); }
    Size get_size() const override { return m_values.size(); }
    const char* get_value_name(Size index) const override
    {
        return index < m_values.size() ? m_values[index].name.c_str() : nullptr;
    }
    Sint32 get_value_code(Size index, Sint32* errors) const override
    {
        // An index out of range returns 0, which is also a legal code (gamma_default has it). The
        // errors output, -1 against 0, tells the two apart, and a caller that does not need it may
        // pass null.
        if (errors)
            *errors = index < m_values.size() ? 0 : -1;
        return index < m_values.size() ? m_values[index].code : 0;
    }
    Sint32 find_value(const char* name) const override
    {
        // The name test is part of the loop condition, so a null name skips the loop and yields -1
        // instead of being compared with a std::string.
        for (Size i = 0; name && i < m_values.size(); ++i)
            if (m_values[i].name == name)
                return static_cast<Sint32>(i);
        return -1;
    }
    // Returns the index of the value, not its code. With codes 0, 1, 1 a search for 1 gives index
    // 1, the first of the two.
    Sint32 find_value(Sint32 code) const override
    {
        for (Size i = 0; i < m_values.size(); ++i)
            if (m_values[i].code == code)
                return static_cast<Sint32>(i);
        return -1;
    }
    Predefined_id get_predefined_id() const override { return m_id; }
    const nl::IAnnotation_block* get_annotations() const override { return retained(m_annotations.get()); }
    const nl::IAnnotation_block* get_value_annotations(Size index) const override
    {
        return index < m_values.size() ? retained(m_values[index].annotations.get()) : nullptr;
    }

private:
    std::string m_symbol;
    std::vector<EnumValueDecl> m_values;
    AnnotationBlockHandle m_annotations;
    Predefined_id m_id;
};

// All components share one type, so a single handle is enough and an index is merely checked
// against the size. The class relies on vectorType for an unaliased scalar element;
// get_element_type needs one that offers IType_atomic.
class VectorType final : public mi::base::Interface_implement<nl::IType_vector> {
public:
    VectorType(TypeHandle element, Size size) : m_element(std::move(element)), m_size(size) {}
    Kind get_kind() const override { return TK_VECTOR; }
    Uint32 get_all_type_modifiers() const override { return 0; }
    const nl::IType* skip_all_type_aliases() const override { return retained<nl::IType>(this); }
    const nl::IType* get_component_type(Size index) const override
    {
        return index < m_size ? retained(m_element.get()) : nullptr;
    }
    Size get_size() const override { return m_size; }
    // get_interface adds a reference of its own for the caller, so retained() is not needed here
    // as it is in get_component_type.
    const nl::IType_atomic* get_element_type() const override { return m_element->get_interface<nl::IType_atomic>(); }

private:
    TypeHandle m_element;
    Size m_size;
};

// Seen as a list of columns: the size counts columns, and a component is a whole column vector,
// not a scalar. With four float3 columns get_size() is 4 and get_component_type(3) is the last
// float3.
class MatrixType final : public mi::base::Interface_implement<nl::IType_matrix> {
public:
    MatrixType(TypeHandle column, Size columns) : m_column(std::move(column)), m_columns(columns) {}
    Kind get_kind() const override { return TK_MATRIX; }
    Uint32 get_all_type_modifiers() const override { return 0; }
    const nl::IType* skip_all_type_aliases() const override { return retained<nl::IType>(this); }
    const nl::IType* get_component_type(Size index) const override
    {
        return index < m_columns ? retained(m_column.get()) : nullptr;
    }
    Size get_size() const override { return m_columns; }
    const nl::IType_vector* get_element_type() const override { return m_column->get_interface<nl::IType_vector>(); }

private:
    TypeHandle m_column;
    Size m_columns;
};

// Has a class of its own because, unlike the types TypeImpl serves, a color also answers for
// components: indices 0 to 2 all give the shared float type.
class ColorType final : public mi::base::Interface_implement<nl::IType_color> {
public:
    Kind get_kind() const override { return TK_COLOR; }
    Uint32 get_all_type_modifiers() const override { return 0; }
    const nl::IType* skip_all_type_aliases() const override { return retained<nl::IType>(this); }
    const nl::IType* get_component_type(Size index) const override
    {
        // extract() takes the pointer out of the temporary handle together with its reference,
        // which passes to the caller. With get() the temporary would release that reference at the
        // end of the statement.
        return index < 3 ? types::floatType().extract() : nullptr;
    }
    Size get_size() const override { return 3; }
};

// A present m_size means a fixed length; an absent one means a deferred length that m_symbol may
// name. The optional keeps a fixed length of 0 distinct from a deferred one, although get_size()
// reports 0 for both; is_immediate_sized() tells them apart.
class ArrayType final : public mi::base::Interface_implement<nl::IType_array> {
public:
    ArrayType(TypeHandle element, std::optional<Size> size, std::string symbol)
        : m_element(std::move(element)), m_size(size), m_symbol(std::move(symbol)) {}
    Kind get_kind() const override { return TK_ARRAY; }
    Uint32 get_all_type_modifiers() const override { return 0; }
    const nl::IType* skip_all_type_aliases() const override { return retained<nl::IType>(this); }
    const nl::IType* get_component_type(Size index) const override
    {
        // A deferred array has no known bound to check, so any index gives the element type.
        // compare depends on this when it asks for component 0 of a deferred array whose
        // get_size() is 0.
        return (!m_size || index < *m_size) ? retained(m_element.get()) : nullptr;
    }
    Size get_size() const override { return m_size.value_or(0); }
    const nl::IType* get_element_type() const override { return retained(m_element.get()); }
    bool is_immediate_sized() const override { return m_size.has_value(); }
    // Null means a fixed size, while "" means a deferred size without a name.
    const char* get_deferred_size() const override { return m_size ? nullptr : m_symbol.c_str(); }

private:
    TypeHandle m_element;
    std::optional<Size> m_size;
    std::string m_symbol;
};

// structType refuses fields without a type, so a null field type from here means the index is past
// the end. Field order matters, because compare and compatibility match fields by position.
class StructType final : public mi::base::Interface_implement<nl::IType_struct> {
public:
    StructType(std::string symbol, std::vector<StructFieldDecl> fields, AnnotationBlockHandle annotations, Predefined_id id)
        : m_symbol(std::move(symbol)), m_fields(std::move(fields)), m_annotations(std::move(annotations)), m_id(id) {}
    Kind get_kind() const override { return TK_STRUCT; }
    Uint32 get_all_type_modifiers() const override { return 0; }
    const nl::IType* skip_all_type_aliases() const override { return retained<nl::IType>(this); }
    const nl::IType* get_component_type(Size index) const override { return get_field_type(index); }
    Size get_size() const override { return m_fields.size(); }
    const char* get_symbol() const override { return m_symbol.c_str(); }
    const nl::IType* get_field_type(Size index) const override
    {
        return index < m_fields.size() ? retained(m_fields[index].type.get()) : nullptr;
    }
    const char* get_field_name(Size index) const override
    {
        return index < m_fields.size() ? m_fields[index].name.c_str() : nullptr;
    }
    // Gives the index of the first field with this name, or -1 for an unknown or null name.
    Sint32 find_field(const char* name) const override
    {
        for (Size i = 0; name && i < m_fields.size(); ++i)
            if (m_fields[i].name == name)
                return static_cast<Sint32>(i);
        return -1;
    }
    Predefined_id get_predefined_id() const override { return m_id; }
    const nl::IAnnotation_block* get_annotations() const override { return retained(m_annotations.get()); }
    const nl::IAnnotation_block* get_field_annotations(Size index) const override
    {
        return index < m_fields.size() ? retained(m_fields[index].annotations.get()) : nullptr;
    }

private:
    std::string m_symbol;
    std::vector<StructFieldDecl> m_fields;
    AnnotationBlockHandle m_annotations;
    Predefined_id m_id;
};

class TextureType final : public mi::base::Interface_implement<nl::IType_texture> {
public:
    explicit TextureType(Shape shape) : m_shape(shape) {}
    Kind get_kind() const override { return TK_TEXTURE; }
    Uint32 get_all_type_modifiers() const override { return 0; }
    const nl::IType* skip_all_type_aliases() const override { return retained<nl::IType>(this); }
    Shape get_shape() const override { return m_shape; }

private:
    Shape m_shape;
};

// Covers the four kinds that vectorType accepts as elements, so a vector or matrix built here does
// not reach the empty default.
const char* scalarName(nl::IType::Kind kind)
{
    switch (kind) {
    case nl::IType::TK_BOOL: return "bool";
    case nl::IType::TK_INT: return "int";
    case nl::IType::TK_FLOAT: return "float";
    case nl::IType::TK_DOUBLE: return "double";
    default: return "";
    }
}

// Built-in declared types carry a symbol with one leading "::" only.
std::string unqualifiedBuiltin(const std::string& symbol)
{
    // rfind with position 0 can match only at the start, which makes it a prefix test; the second
    // search begins behind that prefix. "::material_surface" becomes "material_surface", while
    // "::tex::gamma_mode" and "::m::s" contain another "::" and stay whole.
    if (symbol.rfind("::", 0) == 0 && symbol.find("::", 2) == std::string::npos)
        return symbol.substr(2);
    return symbol;
}

} // namespace

namespace types {

TypeHandle boolType() { return singleton<nl::IType_bool, nl::IType::TK_BOOL>(); }
TypeHandle intType() { return singleton<nl::IType_int, nl::IType::TK_INT>(); }
TypeHandle floatType() { return singleton<nl::IType_float, nl::IType::TK_FLOAT>(); }
TypeHandle doubleType() { return singleton<nl::IType_double, nl::IType::TK_DOUBLE>(); }
TypeHandle stringType() { return singleton<nl::IType_string, nl::IType::TK_STRING>(); }
TypeHandle lightProfileType() { return singleton<nl::IType_light_profile, nl::IType::TK_LIGHT_PROFILE>(); }
TypeHandle bsdfMeasurementType()
{
    return singleton<nl::IType_bsdf_measurement, nl::IType::TK_BSDF_MEASUREMENT>();
}
TypeHandle bsdfType() { return singleton<nl::IType_bsdf, nl::IType::TK_BSDF>(); }
TypeHandle hairBsdfType() { return singleton<nl::IType_hair_bsdf, nl::IType::TK_HAIR_BSDF>(); }
TypeHandle edfType() { return singleton<nl::IType_edf, nl::IType::TK_EDF>(); }
TypeHandle vdfType() { return singleton<nl::IType_vdf, nl::IType::TK_VDF>(); }

TypeHandle colorType()
{
    static const TypeHandle type(new ColorType());
    return type;
}

TypeHandle textureType(nl::IType_texture::Shape shape)
{
    // The shape value is used as the index below, so the order here must follow the values of the
    // Shape enum.
    static const TypeHandle shapes[] = {
        TypeHandle(new TextureType(nl::IType_texture::TS_2D)), TypeHandle(new TextureType(nl::IType_texture::TS_3D)),
        TypeHandle(new TextureType(nl::IType_texture::TS_CUBE)), TypeHandle(new TextureType(nl::IType_texture::TS_PTEX))};
    // Shapes past TS_PTEX give an empty handle instead of reading beyond the array.
    return shape <= nl::IType_texture::TS_PTEX ? shapes[shape] : TypeHandle();
}

TypeHandle vectorType(const nl::IType* element, Size size)
{
    if (!element || size < 2 || size > 4)
        return {};
    // The kind is taken as it stands, without skipping aliases: "uniform float" reports TK_ALIAS
    // and gives an empty handle. A caller with an aliased element has to pass it through
    // skipAliases first.
    switch (element->get_kind()) {
    case nl::IType::TK_BOOL:
    case nl::IType::TK_INT:
    case nl::IType::TK_FLOAT:
    case nl::IType::TK_DOUBLE:
        // The element is borrowed from the caller, so make_handle_dup adds a reference for the new
        // type. A handle built straight from the pointer would later release a reference it never
        // owned.
        return TypeHandle(new VectorType(make_handle_dup(element), size));
    default:
        return {};
    }
}

TypeHandle matrixType(const nl::IType* column, Size columns)
{
    if (!column || column->get_kind() != nl::IType::TK_VECTOR || columns < 2 || columns > 4)
        return {};
    // Both interfaces are used without a null test: the kind check above establishes the vector,
    // and vectorType admits scalar elements only.
    Handle<const nl::IType_vector> vector(column->get_interface<nl::IType_vector>());
    Handle<const nl::IType_atomic> scalar(vector->get_element_type());
    // vectorType also accepts bool and int elements, so a column such as int3 gets this far and is
    // turned away here.
    if (scalar->get_kind() != nl::IType::TK_FLOAT && scalar->get_kind() != nl::IType::TK_DOUBLE)
        return {};
    return TypeHandle(new MatrixType(make_handle_dup(column), columns));
}

// Takes any element type, including aliases and other arrays. A size of 0 makes a fixed array of
// length 0, not a deferred one.
TypeHandle arrayType(const nl::IType* element, Size size)
{
    if (!element)
        return {};
    return TypeHandle(new ArrayType(make_handle_dup(element), size, {}));
}

TypeHandle deferredArrayType(const nl::IType* element, const std::string& symbol)
{
    if (!element)
        return {};
    return TypeHandle(new ArrayType(make_handle_dup(element), std::nullopt, symbol));
}

// Wrapping an alias adds another level and merges nothing; get_type_modifiers() then reports the
// outer level and get_all_type_modifiers() the whole chain.
TypeHandle aliasType(const nl::IType* type, Uint32 modifiers, const std::string& symbol)
{
    if (!type)
        return {};
    return TypeHandle(new AliasType(make_handle_dup(type), modifiers, symbol));
}

TypeHandle structType(const std::string& symbol, std::vector<StructFieldDecl> fields, AnnotationBlockHandle annotations,
                      nl::IType_struct::Predefined_id id)
{
    // One field without a type fails the whole struct. Names are not checked, and an empty field
    // list passes and gives a struct of size 0.
    for (const StructFieldDecl& field : fields)
        if (!field.type)
            return {};
    return TypeHandle(new StructType(symbol, std::move(fields), std::move(annotations), id));
}

TypeHandle enumType(const std::string& symbol, std::vector<EnumValueDecl> values, AnnotationBlockHandle annotations,
                    nl::IType_enum::Predefined_id id)
{
    return TypeHandle(new EnumType(symbol, std::move(values), std::move(annotations), id));
}

// The first call builds both enums, whichever id it asks for. Ids without a case, EID_USER among
// them, get an empty handle.
TypeHandle predefinedEnum(nl::IType_enum::Predefined_id id)
{
    static const TypeHandle gammaMode = enumType(
        "::tex::gamma_mode", {{"gamma_default", 0, {}}, {"gamma_linear", 1, {}}, {"gamma_srgb", 2, {}}}, {},
        nl::IType_enum::EID_TEX_GAMMA_MODE);
    static const TypeHandle intensityMode = enumType(
        "::intensity_mode", {{"intensity_radiant_exitance", 0, {}}, {"intensity_power", 1, {}}}, {},
        nl::IType_enum::EID_INTENSITY_MODE);
    switch (id) {
    case nl::IType_enum::EID_TEX_GAMMA_MODE: return gammaMode;
    case nl::IType_enum::EID_INTENSITY_MODE: return intensityMode;
    default: return {};
    }
}

// The first call builds all the structs in the order written, since later ones hold handles to
// earlier ones: emission goes into surface, and surface, volume and geometry go into material.
// Initialisers must use these variables directly and not call predefinedStruct, because
// re-entering the initialisation of a static is undefined behaviour.
TypeHandle predefinedStruct(nl::IType_struct::Predefined_id id)
{
    using S = nl::IType_struct;
    static const TypeHandle float3 = vectorType(floatType().get(), 3);
    static const TypeHandle emission = structType(
        "::material_emission",
        {{"emission", edfType(), {}}, {"intensity", colorType(), {}},
         {"mode", aliasType(predefinedEnum(nl::IType_enum::EID_INTENSITY_MODE).get(), nl::IType::MK_UNIFORM), {}}},
        {}, S::SID_MATERIAL_EMISSION);
    static const TypeHandle surface = structType(
        "::material_surface", {{"scattering", bsdfType(), {}}, {"emission", emission, {}}}, {}, S::SID_MATERIAL_SURFACE);
    static const TypeHandle volume = structType(
        "::material_volume",
        {{"scattering", vdfType(), {}}, {"absorption_coefficient", colorType(), {}},
         {"scattering_coefficient", colorType(), {}}, {"emission_intensity", colorType(), {}}},
        {}, S::SID_MATERIAL_VOLUME);
    static const TypeHandle geometry = structType(
        "::material_geometry",
        {{"displacement", float3, {}}, {"cutout_opacity", floatType(), {}}, {"normal", float3, {}}}, {},
        S::SID_MATERIAL_GEOMETRY);
    static const TypeHandle material = structType(
        "::material",
        {{"thin_walled", aliasType(boolType().get(), nl::IType::MK_UNIFORM), {}},
         {"surface", surface, {}},
         {"backface", surface, {}},
         {"ior", aliasType(colorType().get(), nl::IType::MK_UNIFORM), {}},
         {"volume", aliasType(volume.get(), nl::IType::MK_UNIFORM), {}},
         {"geometry", aliasType(geometry.get(), nl::IType::MK_UNIFORM), {}},
         {"hair", aliasType(hairBsdfType().get(), nl::IType::MK_UNIFORM), {}}},
        {}, S::SID_MATERIAL);
    switch (id) {
    case S::SID_MATERIAL_EMISSION: return emission;
    case S::SID_MATERIAL_SURFACE: return surface;
    case S::SID_MATERIAL_VOLUME: return volume;
    case S::SID_MATERIAL_GEOMETRY: return geometry;
    case S::SID_MATERIAL: return material;
    default: return {};
    }
}

// Compares the full symbol, leading "::" included: "::material" finds the struct, "material" finds
// nothing.
TypeHandle predefinedBySymbol(const std::string& symbol)
{
    for (auto id : {nl::IType_enum::EID_TEX_GAMMA_MODE, nl::IType_enum::EID_INTENSITY_MODE}) {
        TypeHandle type = predefinedEnum(id);
        Handle<const nl::IType_enum> e(type->get_interface<nl::IType_enum>());
        if (symbol == e->get_symbol())
            return type;
    }
    // Counts through the id values, so the ids from SID_MATERIAL_EMISSION to SID_MATERIAL must be
    // consecutive and each needs a case in predefinedStruct: the handle is used without a null
    // test.
    for (int id = nl::IType_struct::SID_MATERIAL_EMISSION; id <= nl::IType_struct::SID_MATERIAL; ++id) {
        TypeHandle type = predefinedStruct(static_cast<nl::IType_struct::Predefined_id>(id));
        Handle<const nl::IType_struct> s(type->get_interface<nl::IType_struct>());
        if (symbol == s->get_symbol())
            return type;
    }
    return {};
}

// Adopts the reference that skip_all_type_aliases() hands over. A null type gives an empty handle.
TypeHandle skipAliases(const nl::IType* type)
{
    return type ? TypeHandle(type->skip_all_type_aliases()) : TypeHandle();
}

// Aliases are not skipped, so "uniform float" and "float" differ by kind. Separate objects with
// equal content give 0, and null sorts before any type. Annotations and predefined ids take no
// part in the order.
Sint32 compare(const nl::IType* lhs, const nl::IType* rhs)
{
    if (lhs == rhs)
        return 0;
    if (!lhs || !rhs)
        return lhs ? 1 : -1;
    // Past this point both kinds are equal, which is why the cases below can ask rhs for the same
    // interface as lhs.
    if (int c = compareValues(lhs->get_kind(), rhs->get_kind()))
        return c;
    switch (lhs->get_kind()) {
    case nl::IType::TK_ALIAS: {
        Handle<const nl::IType_alias> a(lhs->get_interface<nl::IType_alias>());
        Handle<const nl::IType_alias> b(rhs->get_interface<nl::IType_alias>());
        if (int c = compareValues(a->get_type_modifiers(), b->get_type_modifiers()))
            return c;
        if (int c = compareTexts(a->get_symbol(), b->get_symbol()))
            return c;
        // The getters return owned references, which these temporary handles adopt. They live
        // until the end of the full expression, so the raw pointers stay valid throughout the
        // recursive call.
        return compare(TypeHandle(a->get_aliased_type()).get(), TypeHandle(b->get_aliased_type()).get());
    }
    case nl::IType::TK_ENUM: {
        Handle<const nl::IType_enum> a(lhs->get_interface<nl::IType_enum>());
        Handle<const nl::IType_enum> b(rhs->get_interface<nl::IType_enum>());
        if (int c = compareTexts(a->get_symbol(), b->get_symbol()))
            return c;
        if (int c = compareValues(a->get_size(), b->get_size()))
            return c;
        for (Size i = 0; i < a->get_size(); ++i) {
            if (int c = compareTexts(a->get_value_name(i), b->get_value_name(i)))
                return c;
            if (int c = compareValues(a->get_value_code(i), b->get_value_code(i)))
                return c;
        }
        return 0;
    }
    case nl::IType::TK_VECTOR:
    case nl::IType::TK_MATRIX:
    case nl::IType::TK_ARRAY: {
        Handle<const nl::IType_compound> a(lhs->get_interface<nl::IType_compound>());
        Handle<const nl::IType_compound> b(rhs->get_interface<nl::IType_compound>());
        if (lhs->get_kind() == nl::IType::TK_ARRAY) {
            Handle<const nl::IType_array> x(lhs->get_interface<nl::IType_array>());
            Handle<const nl::IType_array> y(rhs->get_interface<nl::IType_array>());
            // Settled before the sizes, because a deferred array reports size 0 just like a fixed
            // one of length 0. Two deferred arrays then differ by symbol: float[N] and float[M]
            // are not equal.
            if (int c = compareValues(x->is_immediate_sized(), y->is_immediate_sized()))
                return c;
            if (int c = compareTexts(x->get_deferred_size(), y->get_deferred_size()))
                return c;
        }
        if (int c = compareValues(a->get_size(), b->get_size()))
            return c;
        return compare(TypeHandle(a->get_component_type(0)).get(), TypeHandle(b->get_component_type(0)).get());
    }
    case nl::IType::TK_STRUCT: {
        Handle<const nl::IType_struct> a(lhs->get_interface<nl::IType_struct>());
        Handle<const nl::IType_struct> b(rhs->get_interface<nl::IType_struct>());
        if (int c = compareTexts(a->get_symbol(), b->get_symbol()))
            return c;
        if (int c = compareValues(a->get_size(), b->get_size()))
            return c;
        for (Size i = 0; i < a->get_size(); ++i) {
            if (int c = compareTexts(a->get_field_name(i), b->get_field_name(i)))
                return c;
            if (int c = compare(TypeHandle(a->get_field_type(i)).get(), TypeHandle(b->get_field_type(i)).get()))
                return c;
        }
        return 0;
    }
    case nl::IType::TK_TEXTURE: {
        Handle<const nl::IType_texture> a(lhs->get_interface<nl::IType_texture>());
        Handle<const nl::IType_texture> b(rhs->get_interface<nl::IType_texture>());
        return compareValues(a->get_shape(), b->get_shape());
    }
    // The remaining kinds carry no data of their own, so equal kinds mean equal types.
    default:
        return 0;
    }
}

// Looks at structure and applies no conversions: int against float gives -1, and so does float3
// against float4, since vectors and matrices have no case of their own in the switch.
Sint32 compatibility(const nl::IType* src, const nl::IType* dst)
{
    if (!src || !dst)
        return -1;
    if (compare(src, dst) == 0)
        return 0;
    TypeHandle s = skipAliases(src);
    TypeHandle d = skipAliases(dst);
    // "uniform float" against "float" fails the first comparison by kind but matches here, so
    // modifiers and alias names on the outside still give 0.
    if (compare(s.get(), d.get()) == 0)
        return 0;
    if (s->get_kind() != d->get_kind())
        return -1;
    switch (s->get_kind()) {
    // The symbols are ignored: two enums with different names match when their value names and
    // codes agree position by position.
    case nl::IType::TK_ENUM: {
        Handle<const nl::IType_enum> a(s->get_interface<nl::IType_enum>());
        Handle<const nl::IType_enum> b(d->get_interface<nl::IType_enum>());
        if (a->get_size() != b->get_size())
            return -1;
        for (Size i = 0; i < a->get_size(); ++i)
            if (compareTexts(a->get_value_name(i), b->get_value_name(i)) || a->get_value_code(i) != b->get_value_code(i))
                return -1;
        return 1;
    }
    case nl::IType::TK_STRUCT:
    case nl::IType::TK_ARRAY: {
        Handle<const nl::IType_compound> a(s->get_interface<nl::IType_compound>());
        Handle<const nl::IType_compound> b(d->get_interface<nl::IType_compound>());
        if (a->get_size() != b->get_size())
            return -1;
        if (s->get_kind() == nl::IType::TK_ARRAY) {
            Handle<const nl::IType_array> x(s->get_interface<nl::IType_array>());
            Handle<const nl::IType_array> y(d->get_interface<nl::IType_array>());
            if (x->is_immediate_sized() != y->is_immediate_sized())
                return -1;
            // A result of 0 for the elements becomes 1, as the arrays themselves were already
            // found unequal. float[N] against float[M] ends here: both are deferred with size 0
            // and equal elements, and the differing symbols are not looked at.
            return compatibility(TypeHandle(x->get_element_type()).get(), TypeHandle(y->get_element_type()).get()) < 0 ? -1 : 1;
        }
        // Fields are matched by position and type alone; field names and struct symbols do not
        // count. A struct with one float field a and another with one float field b give 1.
        for (Size i = 0; i < a->get_size(); ++i)
            if (compatibility(TypeHandle(a->get_component_type(i)).get(), TypeHandle(b->get_component_type(i)).get()) < 0)
                return -1;
        return 1;
    }
    default:
        return -1;
    }
}

std::string signatureName(const nl::IType* type, bool withModifiers)
{
    if (!type)
        return {};
    switch (type->get_kind()) {
    case nl::IType::TK_ALIAS: {
        Handle<const nl::IType_alias> alias(type->get_interface<nl::IType_alias>());
        std::string prefix;
        // Uniform wins if both flags are set. The alias's own symbol is not written, so a named
        // alias appears under the name of the type behind it.
        if (withModifiers) {
            if (alias->get_type_modifiers() & nl::IType::MK_UNIFORM)
                prefix = "uniform ";
            else if (alias->get_type_modifiers() & nl::IType::MK_VARYING)
                prefix = "varying ";
        }
        return prefix + signatureName(TypeHandle(alias->get_aliased_type()).get(), withModifiers);
    }
    case nl::IType::TK_BOOL:
    case nl::IType::TK_INT:
    case nl::IType::TK_FLOAT:
    case nl::IType::TK_DOUBLE:
        return scalarName(type->get_kind());
    case nl::IType::TK_STRING: return "string";
    case nl::IType::TK_COLOR: return "color";
    case nl::IType::TK_LIGHT_PROFILE: return "light_profile";
    case nl::IType::TK_BSDF_MEASUREMENT: return "bsdf_measurement";
    case nl::IType::TK_BSDF: return "bsdf";
    case nl::IType::TK_HAIR_BSDF: return "hair_bsdf";
    case nl::IType::TK_EDF: return "edf";
    case nl::IType::TK_VDF: return "vdf";
    case nl::IType::TK_ENUM: {
        Handle<const nl::IType_enum> e(type->get_interface<nl::IType_enum>());
        return unqualifiedBuiltin(e->get_symbol());
    }
    case nl::IType::TK_STRUCT: {
        Handle<const nl::IType_struct> s(type->get_interface<nl::IType_struct>());
        return unqualifiedBuiltin(s->get_symbol());
    }
    case nl::IType::TK_VECTOR: {
        Handle<const nl::IType_vector> v(type->get_interface<nl::IType_vector>());
        Handle<const nl::IType_atomic> element(v->get_element_type());
        return scalarName(element->get_kind()) + std::to_string(v->get_size());
    }
    case nl::IType::TK_MATRIX: {
        Handle<const nl::IType_matrix> m(type->get_interface<nl::IType_matrix>());
        Handle<const nl::IType_vector> column(m->get_element_type());
        Handle<const nl::IType_atomic> element(column->get_element_type());
        // Columns come first, then the size of a column: four columns of float3 are written
        // "float4x3".
        return scalarName(element->get_kind()) + std::to_string(m->get_size()) + "x" + std::to_string(column->get_size());
    }
    case nl::IType::TK_ARRAY: {
        Handle<const nl::IType_array> a(type->get_interface<nl::IType_array>());
        const std::string element = signatureName(TypeHandle(a->get_element_type()).get(), withModifiers);
        // The fixed case has to be handled first, because get_deferred_size() is null there and
        // cannot be appended to a string. A deferred array without a name yields "", which gives
        // "float[]".
        if (a->is_immediate_sized())
            return element + "[" + std::to_string(a->get_size()) + "]";
        return element + "[" + a->get_deferred_size() + "]";
    }
    case nl::IType::TK_TEXTURE: {
        Handle<const nl::IType_texture> t(type->get_interface<nl::IType_texture>());
        // Indexed by the shape value, so the order must match the Shape enum, as in textureType,
        // which builds no shape beyond these four.
        static const char* const names[] = {"texture_2d", "texture_3d", "texture_cube", "texture_ptex"};
        return names[t->get_shape()];
    }
    }
    return {};
}

// The placeholder is an ordinary alias of int, so skipping aliases turns it into plain int.
// isTemplateType therefore has to be asked before aliases are removed.
TypeHandle templateType()
{
    static const TypeHandle placeholder = aliasType(intType().get(), 0, "<0>");
    return placeholder;
}

bool isTemplateType(const nl::IType* type)
{
    if (!type || type->get_kind() != nl::IType::TK_ALIAS)
        return false;
    // The kind check above makes this cast valid; no reference is taken, as the caller's pointer
    // keeps the type alive. Recognition goes by the symbol, so another alias named "<0>" counts as
    // well, but an array of the placeholder does not.
    const char* symbol = static_cast<const nl::IType_alias*>(type)->get_symbol();
    return symbol && std::string_view(symbol) == "<0>";
}

} // namespace types
} // namespace mdlrt

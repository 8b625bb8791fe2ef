#pragma once
// MDL types, values, expressions and annotations as the runtime hands them out, and the
// factories that make them. Objects are immutable once shared unless a setter says otherwise.

#include "mi/BaseInterface.h"

namespace mi::neuraylib {

class IAnnotation_block;
class IExpression_list;
class IValue;

// ---------------------------------------------------------------- types

class IType : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x6B4D1F01, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2001ULL)

    enum Kind : Uint32 {
        TK_ALIAS = 0, TK_BOOL = 1, TK_INT = 2, TK_ENUM = 3, TK_FLOAT = 4, TK_DOUBLE = 5,
        TK_STRING = 6, TK_VECTOR = 7, TK_MATRIX = 8, TK_COLOR = 9, TK_ARRAY = 10, TK_STRUCT = 11,
        TK_TEXTURE = 12, TK_LIGHT_PROFILE = 13, TK_BSDF_MEASUREMENT = 14, TK_BSDF = 15,
        TK_HAIR_BSDF = 16, TK_EDF = 17, TK_VDF = 18
    };
    enum Modifier : Uint32 { MK_NONE = 0, MK_UNIFORM = 2, MK_VARYING = 4 };

    virtual Kind get_kind() const = 0;
    // Modifiers of every alias level, or-ed.
    virtual Uint32 get_all_type_modifiers() const = 0;
    // The type behind every alias level (one reference for the caller).
    virtual const IType* skip_all_type_aliases() const = 0;
};

class IType_alias : public IType {
public:
    MI_INTERFACE_ID(IType, 0x6B4D1F02, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2002ULL)
    virtual const IType* get_aliased_type() const = 0;
    virtual Uint32 get_type_modifiers() const = 0;
    // Null for a pure modifier alias ("uniform float").
    virtual const char* get_symbol() const = 0;
};

class IType_atomic : public IType {
public:
    MI_INTERFACE_ID(IType, 0x6B4D1F03, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2003ULL)
};

class IType_bool : public IType_atomic {
public:
    MI_INTERFACE_ID(IType_atomic, 0x6B4D1F04, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2004ULL)
};

class IType_int : public IType_atomic {
public:
    MI_INTERFACE_ID(IType_atomic, 0x6B4D1F05, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2005ULL)
};

class IType_enum : public IType_atomic {
public:
    MI_INTERFACE_ID(IType_atomic, 0x6B4D1F06, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2006ULL)
    enum Predefined_id : Sint32 { EID_USER = -1, EID_TEX_GAMMA_MODE = 0, EID_INTENSITY_MODE = 1 };

    virtual const char* get_symbol() const = 0;
    virtual Size get_size() const = 0;
    virtual const char* get_value_name(Size index) const = 0;
    // *errors: 0 ok, -1 index out of range
    virtual Sint32 get_value_code(Size index, Sint32* errors = nullptr) const = 0;
    // Index of the enumerator, -1 when absent.
    virtual Sint32 find_value(const char* name) const = 0;
    virtual Sint32 find_value(Sint32 code) const = 0;
    virtual Predefined_id get_predefined_id() const = 0;
    virtual const IAnnotation_block* get_annotations() const = 0;
    virtual const IAnnotation_block* get_value_annotations(Size index) const = 0;
};

class IType_float : public IType_atomic {
public:
    MI_INTERFACE_ID(IType_atomic, 0x6B4D1F07, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2007ULL)
};

class IType_double : public IType_atomic {
public:
    MI_INTERFACE_ID(IType_atomic, 0x6B4D1F08, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2008ULL)
};

class IType_string : public IType_atomic {
public:
    MI_INTERFACE_ID(IType_atomic, 0x6B4D1F09, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2009ULL)
};

class IType_compound : public IType {
public:
    MI_INTERFACE_ID(IType, 0x6B4D1F0A, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B200AULL)
    virtual const IType* get_component_type(Size index) const = 0;
    // Number of components; 0 for a deferred-size array.
    virtual Size get_size() const = 0;
};

class IType_vector : public IType_compound {
public:
    MI_INTERFACE_ID(IType_compound, 0x6B4D1F0B, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B200BULL)
    virtual const IType_atomic* get_element_type() const = 0;
};

// Columns of vectors: the element type is the column vector, the size the column count.
class IType_matrix : public IType_compound {
public:
    MI_INTERFACE_ID(IType_compound, 0x6B4D1F0C, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B200CULL)
    virtual const IType_vector* get_element_type() const = 0;
};

class IType_color : public IType_compound {
public:
    MI_INTERFACE_ID(IType_compound, 0x6B4D1F0D, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B200DULL)
};

class IType_array : public IType_compound {
public:
    MI_INTERFACE_ID(IType_compound, 0x6B4D1F0E, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B200EULL)
    virtual const IType* get_element_type() const = 0;
    virtual bool is_immediate_sized() const = 0;
    // Size symbol of a deferred-size array ("N"), null otherwise.
    virtual const char* get_deferred_size() const = 0;
};

class IType_struct : public IType_compound {
public:
    MI_INTERFACE_ID(IType_compound, 0x6B4D1F0F, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B200FULL)
    enum Predefined_id : Sint32 {
        SID_USER = -1, SID_MATERIAL_EMISSION = 0, SID_MATERIAL_SURFACE = 1, SID_MATERIAL_VOLUME = 2,
        SID_MATERIAL_GEOMETRY = 3, SID_MATERIAL = 4
    };

    virtual const char* get_symbol() const = 0;
    virtual const IType* get_field_type(Size index) const = 0;
    virtual const char* get_field_name(Size index) const = 0;
    // Index of the field, -1 when absent.
    virtual Sint32 find_field(const char* name) const = 0;
    virtual Predefined_id get_predefined_id() const = 0;
    virtual const IAnnotation_block* get_annotations() const = 0;
    virtual const IAnnotation_block* get_field_annotations(Size index) const = 0;
};

class IType_reference : public IType {
public:
    MI_INTERFACE_ID(IType, 0x6B4D1F10, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2010ULL)
};

class IType_resource : public IType_reference {
public:
    MI_INTERFACE_ID(IType_reference, 0x6B4D1F11, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2011ULL)
};

class IType_texture : public IType_resource {
public:
    MI_INTERFACE_ID(IType_resource, 0x6B4D1F12, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2012ULL)
    enum Shape : Uint32 { TS_2D = 0, TS_3D = 1, TS_CUBE = 2, TS_PTEX = 3 };
    virtual Shape get_shape() const = 0;
};

class IType_light_profile : public IType_resource {
public:
    MI_INTERFACE_ID(IType_resource, 0x6B4D1F13, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2013ULL)
};

class IType_bsdf_measurement : public IType_resource {
public:
    MI_INTERFACE_ID(IType_resource, 0x6B4D1F14, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2014ULL)
};

class IType_df : public IType_reference {
public:
    MI_INTERFACE_ID(IType_reference, 0x6B4D1F15, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2015ULL)
};

class IType_bsdf : public IType_df {
public:
    MI_INTERFACE_ID(IType_df, 0x6B4D1F16, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2016ULL)
};

class IType_hair_bsdf : public IType_df {
public:
    MI_INTERFACE_ID(IType_df, 0x6B4D1F17, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2017ULL)
};

class IType_edf : public IType_df {
public:
    MI_INTERFACE_ID(IType_df, 0x6B4D1F18, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2018ULL)
};

class IType_vdf : public IType_df {
public:
    MI_INTERFACE_ID(IType_df, 0x6B4D1F19, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2019ULL)
};

// Named, ordered list of types (parameter types of a definition).
class IType_list : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x6B4D1F1A, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B201AULL)
    virtual Size get_size() const = 0;
    // -1 when absent
    virtual Sint32 get_index(const char* name) const = 0;
    virtual const char* get_name(Size index) const = 0;
    virtual const IType* get_type(Size index) const = 0;
    virtual const IType* get_type(const char* name) const = 0;
    // 0 set; -1 null argument; -2 no such index or name
    virtual Sint32 set_type(const char* name, const IType* type) = 0;
    // 0 added; -1 null argument; -2 the name exists
    virtual Sint32 add_type(const char* name, const IType* type) = 0;
};

class IType_factory : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x6B4D1F1B, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B201BULL)
    virtual const IType_alias* create_alias(const IType* type, Uint32 modifiers, const char* symbol) const = 0;
    virtual const IType_bool* create_bool() const = 0;
    virtual const IType_int* create_int() const = 0;
    // The declared enum of that MDL name ("::tex::gamma_mode"), null when unknown.
    virtual const IType_enum* create_enum(const char* symbol) const = 0;
    virtual const IType_float* create_float() const = 0;
    virtual const IType_double* create_double() const = 0;
    virtual const IType_string* create_string() const = 0;
    // Element: bool, int, float or double; size 2 to 4. Null otherwise.
    virtual const IType_vector* create_vector(const IType_atomic* element, Size size) const = 0;
    // Column: float or double vector; 2 to 4 columns. Null otherwise.
    virtual const IType_matrix* create_matrix(const IType_vector* column, Size columns) const = 0;
    virtual const IType_color* create_color() const = 0;
    virtual const IType_array* create_immediate_sized_array(const IType* element, Size size) const = 0;
    virtual const IType_array* create_deferred_sized_array(const IType* element, const char* size) const = 0;
    // The declared struct of that MDL name ("::base::texture_return"), null when unknown.
    virtual const IType_struct* create_struct(const char* symbol) const = 0;
    virtual const IType_texture* create_texture(IType_texture::Shape shape) const = 0;
    virtual const IType_light_profile* create_light_profile() const = 0;
    virtual const IType_bsdf_measurement* create_bsdf_measurement() const = 0;
    virtual const IType_bsdf* create_bsdf() const = 0;
    virtual const IType_hair_bsdf* create_hair_bsdf() const = 0;
    virtual const IType_edf* create_edf() const = 0;
    virtual const IType_vdf* create_vdf() const = 0;
    virtual IType_list* create_type_list() const = 0;
    virtual const IType_enum* get_predefined_enum(IType_enum::Predefined_id id) const = 0;
    virtual const IType_struct* get_predefined_struct(IType_struct::Predefined_id id) const = 0;
    // 0 equal, -1 / 1 ordered otherwise (a total order; null sorts first).
    virtual Sint32 compare(const IType* lhs, const IType* rhs) const = 0;
    virtual Sint32 compare(const IType_list* lhs, const IType_list* rhs) const = 0;
    // 0 the same type, 1 compatible (same structure under other names), -1 not compatible.
    virtual Sint32 is_compatible(const IType* src, const IType* dst) const = 0;
};

// ---------------------------------------------------------------- values

class IValue : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x6B4D1F20, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2020ULL)
    enum Kind : Uint32 {
        VK_BOOL, VK_INT, VK_ENUM, VK_FLOAT, VK_DOUBLE, VK_STRING, VK_VECTOR, VK_MATRIX, VK_COLOR,
        VK_ARRAY, VK_STRUCT, VK_INVALID_DF, VK_TEXTURE, VK_LIGHT_PROFILE, VK_BSDF_MEASUREMENT
    };
    virtual Kind get_kind() const = 0;
    virtual const IType* get_type() const = 0;

    template <class T>
    const T* get_type() const
    {
        base::Handle<const IType> type(get_type());
        return type ? type->get_interface<T>() : nullptr;
    }
};

class IValue_atomic : public IValue {
public:
    MI_INTERFACE_ID(IValue, 0x6B4D1F21, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2021ULL)
};

class IValue_bool : public IValue_atomic {
public:
    MI_INTERFACE_ID(IValue_atomic, 0x6B4D1F22, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2022ULL)
    virtual bool get_value() const = 0;
    virtual void set_value(bool value) = 0;
};

class IValue_int : public IValue_atomic {
public:
    MI_INTERFACE_ID(IValue_atomic, 0x6B4D1F23, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2023ULL)
    virtual Sint32 get_value() const = 0;
    virtual void set_value(Sint32 value) = 0;
};

class IValue_enum : public IValue_atomic {
public:
    MI_INTERFACE_ID(IValue_atomic, 0x6B4D1F24, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2024ULL)
    // The enumerator's code.
    virtual Sint32 get_value() const = 0;
    virtual Size get_index() const = 0;
    virtual const char* get_name() const = 0;
    // 0 set; -1 no enumerator with that code / index / name
    virtual Sint32 set_value(Sint32 code) = 0;
    virtual Sint32 set_index(Size index) = 0;
    virtual Sint32 set_name(const char* name) = 0;
};

class IValue_float : public IValue_atomic {
public:
    MI_INTERFACE_ID(IValue_atomic, 0x6B4D1F25, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2025ULL)
    virtual Float32 get_value() const = 0;
    virtual void set_value(Float32 value) = 0;
};

class IValue_double : public IValue_atomic {
public:
    MI_INTERFACE_ID(IValue_atomic, 0x6B4D1F26, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2026ULL)
    virtual Float64 get_value() const = 0;
    virtual void set_value(Float64 value) = 0;
};

class IValue_string : public IValue_atomic {
public:
    MI_INTERFACE_ID(IValue_atomic, 0x6B4D1F27, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2027ULL)
    // May be null (a string value never set).
    virtual const char* get_value() const = 0;
    virtual void set_value(const char* value) = 0;
};

class IValue_compound : public IValue {
public:
    MI_INTERFACE_ID(IValue, 0x6B4D1F28, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2028ULL)
    virtual Size get_size() const = 0;
    virtual const IValue* get_value(Size index) const = 0;
    virtual IValue* get_value(Size index) = 0;
    // 0 set; -1 null value; -2 index out of bounds; -3 the value's type does not fit
    virtual Sint32 set_value(Size index, IValue* value) = 0;

    template <class T>
    const T* get_value(Size index) const
    {
        base::Handle<const IValue> value(get_value(index));
        return value ? value->get_interface<T>() : nullptr;
    }
    template <class T>
    T* get_value(Size index)
    {
        base::Handle<IValue> value(get_value(index));
        return value ? value->get_interface<T>() : nullptr;
    }
};

class IValue_vector : public IValue_compound {
public:
    MI_INTERFACE_ID(IValue_compound, 0x6B4D1F29, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2029ULL)
};

class IValue_matrix : public IValue_compound {
public:
    MI_INTERFACE_ID(IValue_compound, 0x6B4D1F2A, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B202AULL)
};

class IValue_color : public IValue_compound {
public:
    MI_INTERFACE_ID(IValue_compound, 0x6B4D1F2B, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B202BULL)
};

class IValue_array : public IValue_compound {
public:
    MI_INTERFACE_ID(IValue_compound, 0x6B4D1F2C, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B202CULL)
    // 0 resized (new elements are default values); -1 the array has an immediate size
    virtual Sint32 set_size(Size size) = 0;
};

class IValue_struct : public IValue_compound {
public:
    MI_INTERFACE_ID(IValue_compound, 0x6B4D1F2D, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B202DULL)
    virtual const IValue* get_field(const char* name) const = 0;
    virtual IValue* get_field(const char* name) = 0;
    // 0 set; -1 null value; -2 no such field; -3 the value's type does not fit
    virtual Sint32 set_field(const char* name, IValue* value) = 0;
};

// The invalid reference of a distribution function type.
class IValue_invalid_df : public IValue {
public:
    MI_INTERFACE_ID(IValue, 0x6B4D1F2E, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B202EULL)
};

// A resource value names a database element (texture, light profile, BSDF measurement);
// a null name is the invalid resource.
class IValue_resource : public IValue {
public:
    MI_INTERFACE_ID(IValue, 0x6B4D1F2F, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B202FULL)
    virtual const char* get_value() const = 0;
    virtual void set_value(const char* name) = 0;
    // The MDL file path the value was written with in its module, null when none.
    virtual const char* get_file_path() const = 0;
};

class IValue_texture : public IValue_resource {
public:
    MI_INTERFACE_ID(IValue_resource, 0x6B4D1F30, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2030ULL)
    // 0 default, 1.0 linear, 2.2 sRGB
    virtual Float32 get_gamma() const = 0;
};

class IValue_light_profile : public IValue_resource {
public:
    MI_INTERFACE_ID(IValue_resource, 0x6B4D1F31, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2031ULL)
};

class IValue_bsdf_measurement : public IValue_resource {
public:
    MI_INTERFACE_ID(IValue_resource, 0x6B4D1F32, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2032ULL)
};

class IValue_list : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x6B4D1F33, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2033ULL)
    virtual Size get_size() const = 0;
    virtual Sint32 get_index(const char* name) const = 0;
    virtual const char* get_name(Size index) const = 0;
    virtual const IValue* get_value(Size index) const = 0;
    virtual const IValue* get_value(const char* name) const = 0;
    // 0 set; -1 null argument; -2 no such index or name
    virtual Sint32 set_value(const char* name, const IValue* value) = 0;
    // 0 added; -1 null argument; -2 the name exists
    virtual Sint32 add_value(const char* name, const IValue* value) = 0;
};

class IValue_factory : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x6B4D1F34, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2034ULL)
    virtual IType_factory* get_type_factory() const = 0;
    virtual IValue_bool* create_bool(bool value = false) const = 0;
    virtual IValue_int* create_int(Sint32 value = 0) const = 0;
    // Null for a null type or an index out of range.
    virtual IValue_enum* create_enum(const IType_enum* type, Size index = 0) const = 0;
    virtual IValue_float* create_float(Float32 value = 0.0f) const = 0;
    virtual IValue_double* create_double(Float64 value = 0.0) const = 0;
    virtual IValue_string* create_string(const char* value = "") const = 0;
    virtual IValue_vector* create_vector(const IType_vector* type) const = 0;
    virtual IValue_matrix* create_matrix(const IType_matrix* type) const = 0;
    virtual IValue_color* create_color(Float32 red = 0.0f, Float32 green = 0.0f, Float32 blue = 0.0f) const = 0;
    // Deferred-size arrays start empty.
    virtual IValue_array* create_array(const IType_array* type) const = 0;
    virtual IValue_struct* create_struct(const IType_struct* type) const = 0;
    virtual IValue_texture* create_texture(const IType_texture* type, const char* value) const = 0;
    virtual IValue_light_profile* create_light_profile(const char* value) const = 0;
    virtual IValue_bsdf_measurement* create_bsdf_measurement(const char* value) const = 0;
    virtual IValue_invalid_df* create_invalid_df(const IType_reference* type) const = 0;
    // The default value of a type (aliases looked through; DF types give the invalid DF).
    virtual IValue* create(const IType* type) const = 0;
    virtual IValue_list* create_value_list() const = 0;
    virtual IValue* clone(const IValue* value) const = 0;
    virtual IValue_list* clone(const IValue_list* list) const = 0;
    // 0 equal; -1 / 1 ordered otherwise.
    virtual Sint32 compare(const IValue* lhs, const IValue* rhs) const = 0;
};

// ---------------------------------------------------------------- expressions

class IExpression : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x6B4D1F40, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2040ULL)
    enum Kind : Uint32 { EK_CONSTANT = 0, EK_CALL = 1, EK_PARAMETER = 2, EK_DIRECT_CALL = 3, EK_TEMPORARY = 4 };
    virtual Kind get_kind() const = 0;
    virtual const IType* get_type() const = 0;
};

class IExpression_constant : public IExpression {
public:
    MI_INTERFACE_ID(IExpression, 0x6B4D1F41, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2041ULL)
    virtual const IValue* get_value() const = 0;
    virtual IValue* get_value() = 0;
    // 0 set; -1 null value; -2 the value's type differs from the expression's
    virtual Sint32 set_value(IValue* value) = 0;

    template <class T>
    const T* get_value() const
    {
        base::Handle<const IValue> value(get_value());
        return value ? value->get_interface<T>() : nullptr;
    }
};

// Reference to a function call or material instance stored in the database.
class IExpression_call : public IExpression {
public:
    MI_INTERFACE_ID(IExpression, 0x6B4D1F42, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2042ULL)
    virtual const char* get_call() const = 0;
};

class IExpression_parameter : public IExpression {
public:
    MI_INTERFACE_ID(IExpression, 0x6B4D1F43, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2043ULL)
    virtual Size get_index() const = 0;
    virtual void set_index(Size index) = 0;
};

// Call of a definition (by DB name) with its argument list, not a DB element itself.
class IExpression_direct_call : public IExpression {
public:
    MI_INTERFACE_ID(IExpression, 0x6B4D1F44, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2044ULL)
    virtual const char* get_definition() const = 0;
    virtual const IExpression_list* get_arguments() const = 0;
};

class IExpression_temporary : public IExpression {
public:
    MI_INTERFACE_ID(IExpression, 0x6B4D1F45, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2045ULL)
    virtual Size get_index() const = 0;
};

class IExpression_list : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x6B4D1F46, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2046ULL)
    virtual Size get_size() const = 0;
    virtual Sint32 get_index(const char* name) const = 0;
    virtual const char* get_name(Size index) const = 0;
    virtual const IExpression* get_expression(Size index) const = 0;
    virtual const IExpression* get_expression(const char* name) const = 0;
    // 0 set; -1 null argument; -2 no such index or name
    virtual Sint32 set_expression(Size index, const IExpression* expression) = 0;
    virtual Sint32 set_expression(const char* name, const IExpression* expression) = 0;
    // 0 added; -1 null argument; -2 the name exists
    virtual Sint32 add_expression(const char* name, const IExpression* expression) = 0;

    template <class T>
    const T* get_expression(Size index) const
    {
        base::Handle<const IExpression> expression(get_expression(index));
        return expression ? expression->get_interface<T>() : nullptr;
    }
    template <class T>
    const T* get_expression(const char* name) const
    {
        base::Handle<const IExpression> expression(get_expression(name));
        return expression ? expression->get_interface<T>() : nullptr;
    }
};

class IAnnotation : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x6B4D1F47, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2047ULL)
    // The annotation's signature in MDL form: "::anno::description(string)".
    virtual const char* get_name() const = 0;
    virtual void set_name(const char* name) = 0;
    // Arguments by parameter name.
    virtual const IExpression_list* get_arguments() const = 0;
};

class IAnnotation_block : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x6B4D1F48, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2048ULL)
    virtual Size get_size() const = 0;
    virtual const IAnnotation* get_annotation(Size index) const = 0;
    // 0 set; -1 null annotation; -2 index out of bounds
    virtual Sint32 set_annotation(Size index, const IAnnotation* annotation) = 0;
    // 0 added; -1 null annotation
    virtual Sint32 add_annotation(const IAnnotation* annotation) = 0;
};

// Annotation blocks by parameter name.
class IAnnotation_list : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x6B4D1F49, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B2049ULL)
    virtual Size get_size() const = 0;
    virtual Sint32 get_index(const char* name) const = 0;
    virtual const char* get_name(Size index) const = 0;
    virtual const IAnnotation_block* get_annotation_block(Size index) const = 0;
    virtual const IAnnotation_block* get_annotation_block(const char* name) const = 0;
    // 0 set; -1 null argument; -2 no such index or name
    virtual Sint32 set_annotation_block(const char* name, const IAnnotation_block* block) = 0;
    // 0 added; -1 null argument; -2 the name exists
    virtual Sint32 add_annotation_block(const char* name, const IAnnotation_block* block) = 0;
};

class IExpression_factory : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x6B4D1F4A, 0x3A52, 0x4C1E, 0x8F21, 0x6E5D4C3B204AULL)
    virtual IValue_factory* get_value_factory() const = 0;
    // Null for a null value.
    virtual IExpression_constant* create_constant(IValue* value) const = 0;
    // The function call or material instance of that DB name in the factory's transaction;
    // null when there is none.
    virtual IExpression_call* create_call(const char* name) const = 0;
    virtual IExpression_parameter* create_parameter(const IType* type, Size index) const = 0;
    // Checks nothing about the definition (it may not be in the database yet).
    virtual IExpression_direct_call* create_direct_call(const IType* returnType, const char* definition,
                                                        IExpression_list* arguments) const = 0;
    virtual IExpression_temporary* create_temporary(const IType* type, Size index) const = 0;
    virtual IExpression_list* create_expression_list() const = 0;
    // Name in MDL signature form ("::anno::display_name(string)"); every argument must be a
    // constant. Null otherwise.
    virtual IAnnotation* create_annotation(const char* name, const IExpression_list* arguments) const = 0;
    virtual IAnnotation_block* create_annotation_block() const = 0;
    virtual IAnnotation_list* create_annotation_list() const = 0;
    // Deep copies.
    virtual IExpression* clone(const IExpression* expression) const = 0;
    virtual IExpression_list* clone(const IExpression_list* list) const = 0;
    virtual IAnnotation* clone(const IAnnotation* annotation) const = 0;
    virtual IAnnotation_block* clone(const IAnnotation_block* block) const = 0;
    virtual IAnnotation_list* clone(const IAnnotation_list* list) const = 0;
    // 0 equal; -1 / 1 ordered otherwise.
    virtual Sint32 compare(const IExpression* lhs, const IExpression* rhs) const = 0;
};

} // namespace mi::neuraylib

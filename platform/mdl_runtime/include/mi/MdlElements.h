#pragma once
// Database elements of MDL content: modules, function and material definitions, function
// calls and material instances.

#include "mi/DataTypes.h"
#include "mi/MdlModel.h"
#include "mi/Runtime.h"

namespace mi::neuraylib {

class ICompiled_material;
class IFunction_call;
class IMaterial_instance;

class IModule : public IScene_element {
public:
    MI_INTERFACE_ID(IScene_element, 0x7C5E2A50, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3050ULL)
    // The file the module was loaded from, null for built-in modules.
    virtual const char* get_filename() const = 0;
    // "::a::b"
    virtual const char* get_mdl_name() const = 0;
    virtual Size get_import_count() const = 0;
    // DB name of the imported module ("mdl::std").
    virtual const char* get_import(Size index) const = 0;
    // The struct, enum and alias types the module declares, by MDL name.
    virtual const IType_list* get_types() const = 0;
    virtual Size get_function_count() const = 0;
    // DB name with signature: "mdl::a::b::f(float3,::a::b::s)".
    virtual const char* get_function(Size index) const = 0;
    virtual Size get_material_count() const = 0;
    // DB name without signature: "mdl::a::b::m".
    virtual const char* get_material(Size index) const = 0;
    virtual const IAnnotation_block* get_annotations() const = 0;
    virtual bool is_standard_module() const = 0;
    // The DB names of the function overloads of `name` (DB name without signature). With
    // arguments: only overloads that accept them by parameter name, best match first.
    // Null for a null name.
    virtual const IArray* get_function_overloads(const char* name, const IExpression_list* arguments = nullptr) const = 0;
};

// Parameters, defaults and annotations common to function and material definitions.
class IDefinition_base : public IScene_element {
public:
    MI_INTERFACE_ID(IScene_element, 0x7C5E2A51, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3051ULL)
    // DB name of the module.
    virtual const char* get_module() const = 0;
    // "::a::b::f(float3)", or "T[](...)" for the array constructor.
    virtual const char* get_mdl_name() const = 0;
    virtual bool is_exported() const = 0;
    virtual Size get_parameter_count() const = 0;
    virtual const char* get_parameter_name(Size index) const = 0;
    // -1 when absent
    virtual Sint32 get_parameter_index(const char* name) const = 0;
    virtual const IType_list* get_parameter_types() const = 0;
    virtual const IType* get_return_type() const = 0;
    // Defaults of the parameters that have one, by parameter name.
    virtual const IExpression_list* get_defaults() const = 0;
    virtual const IAnnotation_block* get_annotations() const = 0;
    virtual const IAnnotation_list* get_parameter_annotations() const = 0;
};

class IFunction_definition : public IDefinition_base {
public:
    MI_INTERFACE_ID(IDefinition_base, 0x7C5E2A52, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3052ULL)
    enum Semantics : Uint32 {
        DS_UNKNOWN = 0,
        DS_CONV_CONSTRUCTOR = 0x001,
        DS_ELEM_CONSTRUCTOR = 0x002,
        DS_COPY_CONSTRUCTOR = 0x003,
        DS_CONV_OPERATOR = 0x004,
        DS_CAST = 0x208,
        DS_ARRAY_INDEX = 0x20A,
        DS_TERNARY = 0x22B,
        DS_INTRINSIC_DF_DIFFUSE_REFLECTION_BSDF = 0x600,
        DS_INTRINSIC_DF_SIMPLE_GLOSSY_BSDF = 0x603,
        DS_INTRINSIC_DF_NORMALIZED_MIX = 0x60A,
        DS_INTRINSIC_DF_WEIGHTED_LAYER = 0x60C,
        DS_INTRINSIC_DF_FRESNEL_LAYER = 0x60D,
        DS_INTRINSIC_DF_CUSTOM_CURVE_LAYER = 0x60E,
        DS_INTRINSIC_DF_MICROFACET_GGX_VCAVITIES_BSDF = 0x61B,
        DS_INTRINSIC_DAG_FIELD_ACCESS = 0xA00,
        DS_INTRINSIC_DAG_ARRAY_CONSTRUCTOR = 0xA01,
        DS_INTRINSIC_DAG_ARRAY_LENGTH = 0xA02
    };
    virtual Semantics get_semantic() const = 0;
    virtual const IAnnotation_block* get_return_annotations() const = 0;
    // A new call with these arguments (null: the defaults), not yet stored.
    // *errors: 0 ok; -1 an argument names no parameter; -2 an argument's type does not fit;
    // -3 a parameter without default has no argument; -4 a varying argument for a uniform
    // parameter; -5 an argument is neither a constant nor a call
    virtual IFunction_call* create_function_call(const IExpression_list* arguments, Sint32* errors = nullptr) const = 0;
};

class IMaterial_definition : public IDefinition_base {
public:
    MI_INTERFACE_ID(IDefinition_base, 0x7C5E2A53, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3053ULL)
    // As IFunction_definition::create_function_call.
    virtual IMaterial_instance* create_material_instance(const IExpression_list* arguments,
                                                         Sint32* errors = nullptr) const = 0;
};

// Arguments of a call or instance: one per parameter of its definition.
class ICall_base : public IScene_element {
public:
    MI_INTERFACE_ID(IScene_element, 0x7C5E2A54, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3054ULL)
    virtual Size get_parameter_count() const = 0;
    virtual const char* get_parameter_name(Size index) const = 0;
    virtual Sint32 get_parameter_index(const char* name) const = 0;
    virtual const IType_list* get_parameter_types() const = 0;
    virtual const IType* get_return_type() const = 0;
    virtual const IExpression_list* get_arguments() const = 0;
    // 0 set; -1 null argument; -2 no such parameter; -3 the argument's type does not fit;
    // -4 immutable (a default of a definition); -5 varying argument for a uniform parameter;
    // -6 neither a constant nor a call; -7 refers to elements of a more private scope
    virtual Sint32 set_argument(Size index, const IExpression* argument) = 0;
    virtual Sint32 set_argument(const char* name, const IExpression* argument) = 0;
};

class IFunction_call : public ICall_base {
public:
    MI_INTERFACE_ID(ICall_base, 0x67B29F5F, 0xDBC1, 0x4300, 0x9453, 0x3E2D2829C1E9ULL)
    // DB name of the definition.
    virtual const char* get_function_definition() const = 0;
    // MDL name of the definition.
    virtual const char* get_mdl_function_definition() const = 0;
};

class IMaterial_instance : public ICall_base {
public:
    MI_INTERFACE_ID(ICall_base, 0x7C5E2A55, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3055ULL)
    virtual const char* get_material_definition() const = 0;
    virtual const char* get_mdl_material_definition() const = 0;

    enum Compilation_options : Uint32 { DEFAULT_OPTIONS = 0, CLASS_COMPILATION = 1 };
    // Instance compilation (flags 0) in the transaction this instance was accessed through;
    // options "mdl_meters_per_scene_unit", "mdl_wavelength_min", "mdl_wavelength_max" from the
    // context. Class compilation is refused. Null on failure, with messages in the context.
    virtual ICompiled_material* create_compiled_material(Uint32 flags,
                                                         IMdl_execution_context* context = nullptr) const = 0;
};

// Loading modules from the MDL search paths into the database, and writing them out.
class IMdl_impexp_api : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0xD8584ADE, 0xA400, 0x486B, 0xAB29, 0x39CD8755145DULL)
    // Loads the module "::a::b" and everything it imports, stored as "mdl::a::b" with one
    // element per definition. 0 loaded; 1 already in the database; -1 invalid parameters;
    // -2 the module or one of its imports failed (messages in the context: compiler-core kind
    // for syntax and semantics, import/export kind for files, "file(line,col): text"). A resource
    // whose file is missing fails its module (MDL 1.4 and later), unless the option
    // "keep_missing_resources" is set: then the module loads, to be described, with the
    // resource kept as its path (invalid) and a warning. With "decode_resource_images" cleared
    // (describing), textures are stored without decoding their images: the image elements they
    // name are not stored.
    virtual Sint32 load_module(ITransaction* transaction, const char* moduleName,
                               IMdl_execution_context* context = nullptr) = 0;
    // Writes the module "mdl::a::b" as MDL text to `fileName` (option "bundle_resources": its
    // resources beside it). 0 written; negative failure with messages in the context.
    virtual Sint32 export_module(ITransaction* transaction, const char* moduleName, const char* fileName,
                                 IMdl_execution_context* context = nullptr) = 0;
};

// Writing a material as a self-contained ".mdle" file (see the runtime's README, "MDLE files").
class IMdle_api : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0xDA82106C, 0x658D, 0x449D, 0x8E01, 0xFB5501619B97ULL)
    // `data`: a "Mdle_data" structure. 0 written; negative failure with messages in the context.
    virtual Sint32 export_mdle(ITransaction* transaction, const char* fileName, const IStructure* data,
                               IMdl_execution_context* context = nullptr) const = 0;
};

// Evaluation of "enable_if" conditions. Not offered as a component: every parameter counts
// as enabled.
class IMdl_evaluator_api : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x1DC8E8C2, 0xA19E, 0x4DC9, 0xA30F, 0xEBB40AF10858ULL)
    virtual const IValue_bool* is_material_parameter_enabled(ITransaction* transaction, IValue_factory* factory,
                                                             const IMaterial_instance* instance, Size index,
                                                             Sint32* errors = nullptr) const = 0;
    virtual const IValue_bool* is_function_parameter_enabled(ITransaction* transaction, IValue_factory* factory,
                                                             const IFunction_call* call, Size index,
                                                             Sint32* errors = nullptr) const = 0;
};

} // namespace mi::neuraylib

#pragma once
// Compiled materials, the distiller and the baker.

#include "mi/DataTypes.h"
#include "mi/Images.h"
#include "mi/MdlModel.h"
#include "mi/Runtime.h"

namespace mi::neuraylib {

// A material instance with its definitions inlined: the body is a call of the `material`
// constructor whose arguments are constants, direct calls and temporaries (shared
// sub-expressions). Element type ELEMENT_TYPE_COMPILED_MATERIAL.
class ICompiled_material : public IScene_element {
public:
    MI_INTERFACE_ID(IScene_element, 0x7C5E2A70, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3070ULL)
    virtual const IExpression_direct_call* get_body() const = 0;
    virtual Size get_temporary_count() const = 0;
    // Null out of range.
    virtual const IExpression* get_temporary(Size index) const = 0;
    // The sub-expression at a dotted path: struct fields by name, array elements by index
    // ("surface.scattering.components.1.component.tint"). Temporaries on the way are looked
    // through; the result itself may be a temporary. Null when the path leads nowhere.
    virtual const IExpression* lookup_sub_expression(const char* path) const = 0;
    virtual Float32 get_mdl_meters_per_scene_unit() const = 0;
    virtual Float32 get_mdl_wavelength_min() const = 0;
    virtual Float32 get_mdl_wavelength_max() const = 0;
};

// Evaluates one sub-expression of a compiled material over the texture space.
class IBaker : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2A71, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3071ULL)
    // True when the value depends on no varying state and no texture.
    virtual bool is_uniform() const = 0;
    // "Rgb_fp" (colours), "Float32" (scalars), "Float32<3>" (vectors) ...
    virtual const char* get_pixel_type() const = 0;
    // Fills a "Color" (r, g, b, 1), "Float32", "Float32<3>" or "Boolean" value.
    // 0 done; -1 null or unfitting value; -2 the evaluation failed (logged).
    virtual Sint32 bake_constant(IData* value, Uint32 samples = 1) const = 0;
    // Fills the canvas's first tile, row 0 at v = 1: a float pixel type's data row by row, the
    // other types through ITile::set_pixel. 0 done; -1 null canvas or no tile; -2 the
    // evaluation failed (logged).
    virtual Sint32 bake_texture(ICanvas* canvas, Uint32 samples = 1) const = 0;
    // Fills the canvas's first tile with the rows [first_row, first_row + its height) of a
    // texture `height` rows high and as wide as the tile, the texels bake_texture gives them:
    // a texture baked band by band is the one baked whole. Returns as bake_texture; -1 too
    // when the band reaches past `height`.
    virtual Sint32 bake_texture_rows(ICanvas* band, Uint32 first_row, Uint32 height, Uint32 samples = 1) const = 0;
};

enum Baker_resource : Uint32 { BAKE_ON_CPU = 0, BAKE_ON_GPU = 1, BAKE_ON_GPU_WITH_CPU_FALLBACK = 2 };

class IMdl_distiller_api : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2A72, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3072ULL)
    virtual Size get_target_count() const = 0;
    // Null out of range.
    virtual const char* get_target_name(Size index) const = 0;
    // `options`: null or a "Map<Interface>" with "layer_normal" (Boolean) and
    // "top_layer_weight" (Float32). *errors: 0 done; -1 invalid parameters (null pointer);
    // -2 invalid target model; -3 unspecified failure. The result is not stored.
    virtual const ICompiled_material* distill_material(const ICompiled_material* material, const char* target,
                                                       const IMap* options = nullptr,
                                                       Sint32* errors = nullptr) const = 0;
    // Null for an unknown path, a GPU-only resource, or an expression the evaluator cannot
    // evaluate (reason logged).
    virtual const IBaker* create_baker(const ICompiled_material* material, const char* path,
                                       Baker_resource resource = BAKE_ON_CPU, Uint32 gpuDevice = 0) const = 0;
};

} // namespace mi::neuraylib

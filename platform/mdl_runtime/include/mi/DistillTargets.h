#pragma once
// The targets the distiller reduces materials to, each with the maps a material distilled to it
// is baked into and where they lie in the target's form. One table: the distiller offers its
// targets from it, the program's wrapper bakes and names the maps by it, before the runtime is
// started.

#include "mi/MdlElements.h"

#include <limits>
#include <span>
#include <string_view>

namespace mi::neuraylib {

// What the texels of a map hold: a colour, one value, or a normal (written mapped to [0, 1]).
enum Target_map_kind : Uint32 { TARGET_MAP_COLOR = 0, TARGET_MAP_SCALAR = 1, TARGET_MAP_NORMAL = 2 };

// One map of a target: the name its file takes ("<name>.exr"), its kind and the range the
// distiller keeps its values in (max infinite: a colour above 1 is kept).
struct Target_map {
    const char* name;
    Target_map_kind kind;
    Float32 min;
    Float32 max;
};

// Where one map lies: the path below the call the walk has reached (or, for a material field,
// below the material), or the constant `value` when the path is empty.
struct Target_map_field {
    Size map;
    const char* path;
    Float32 value = 0.0f;
};

// One step of the walk that finds the maps from the material's surface scattering down: at a
// call of `semantic`, each field whose map has none yet is taken, then the walk moves on to the
// call at `descend` below it (empty: it stays). A step at a call of another semantic is passed.
struct Target_map_step {
    IFunction_definition::Semantics semantic;
    std::span<const Target_map_field> fields;
    const char* descend = "";
};

struct Distilling_target {
    const char* name;
    // Indexed by the kinds the bakes give them.
    std::span<const Target_map> maps;
    std::span<const Target_map_step> steps;
    // Fields of the material itself, taken when the material has them.
    std::span<const Target_map_field> material_fields;
};

namespace distilling_targets {

inline constexpr Float32 unbounded = std::numeric_limits<Float32>::infinity();

inline constexpr Target_map diffuse_maps[] = {{"diffuse_color", TARGET_MAP_COLOR, 0.0f, unbounded},
                                              {"diffuse_roughness", TARGET_MAP_SCALAR, 0.0f, 1.0f}};
inline constexpr Target_map_field diffuse_fields[] = {{0, "tint"}, {1, "roughness"}};
inline constexpr Target_map_step diffuse_steps[] = {
    {IFunction_definition::DS_INTRINSIC_DF_DIFFUSE_REFLECTION_BSDF, diffuse_fields}};

inline constexpr Target_map diffuse_glossy_maps[] = {{"diffuse_color", TARGET_MAP_COLOR, 0.0f, unbounded},
                                                     {"glossy_color", TARGET_MAP_COLOR, 0.0f, unbounded},
                                                     {"glossy_roughness", TARGET_MAP_SCALAR, 0.0f, 1.0f},
                                                     {"glossy_weight", TARGET_MAP_SCALAR, 0.0f, 1.0f}};
inline constexpr Target_map_field diffuse_glossy_diffuse[] = {{0, "tint"}};
inline constexpr Target_map_field diffuse_glossy_glossy[] = {{1, "tint"}, {2, "roughness_u"}};
inline constexpr Target_map_field diffuse_glossy_layered[] = {
    {0, "base.tint"}, {1, "layer.tint"}, {2, "layer.roughness_u"}, {3, "weight"}};
inline constexpr Target_map_step diffuse_glossy_steps[] = {
    {IFunction_definition::DS_INTRINSIC_DF_DIFFUSE_REFLECTION_BSDF, diffuse_glossy_diffuse},
    {IFunction_definition::DS_INTRINSIC_DF_SIMPLE_GLOSSY_BSDF, diffuse_glossy_glossy},
    {IFunction_definition::DS_INTRINSIC_DF_FRESNEL_LAYER, diffuse_glossy_layered}};

inline constexpr Target_map ue4_maps[] = {{"base_color", TARGET_MAP_COLOR, 0.0f, unbounded},
                                          {"metallic", TARGET_MAP_SCALAR, 0.0f, 1.0f},
                                          {"specular", TARGET_MAP_SCALAR, 0.0f, 1.0f},
                                          {"roughness", TARGET_MAP_SCALAR, 0.0f, 1.0f},
                                          {"normal", TARGET_MAP_NORMAL, -1.0f, 1.0f},
                                          {"clearcoat_weight", TARGET_MAP_SCALAR, 0.0f, 1.0f},
                                          {"clearcoat_roughness", TARGET_MAP_SCALAR, 0.0f, 1.0f},
                                          {"clearcoat_normal", TARGET_MAP_NORMAL, -1.0f, 1.0f},
                                          {"opacity", TARGET_MAP_SCALAR, 0.0f, 1.0f}};
inline constexpr Target_map_field ue4_clear_coat[] = {{5, "weight"}, {6, "layer.roughness_u"}, {7, "normal"}};
inline constexpr Target_map_field ue4_normal[] = {{4, "normal"}};
inline constexpr Target_map_field ue4_metal_mix[] = {
    {1, "components.1.weight"}, {3, "components.1.component.roughness_u"}, {0, "components.1.component.tint"}};
inline constexpr Target_map_field ue4_specular[] = {{2, "weight"}, {3, "layer.roughness_u"}};
// A lone metal is all metal.
inline constexpr Target_map_field ue4_metal[] = {{1, "", 1.0f}, {3, "roughness_u"}, {0, "tint"}};
inline constexpr Target_map_field ue4_diffuse[] = {{0, "tint"}};
// An optional clear coat over the normal layer over a diffuse, a metal or the metal mix (whose
// dielectric half is the specular coat over the diffuse).
inline constexpr Target_map_step ue4_steps[] = {
    {IFunction_definition::DS_INTRINSIC_DF_CUSTOM_CURVE_LAYER, ue4_clear_coat, "base"},
    {IFunction_definition::DS_INTRINSIC_DF_WEIGHTED_LAYER, ue4_normal, "layer"},
    {IFunction_definition::DS_INTRINSIC_DF_NORMALIZED_MIX, ue4_metal_mix, "components.0.component"},
    {IFunction_definition::DS_INTRINSIC_DF_CUSTOM_CURVE_LAYER, ue4_specular, "base"},
    {IFunction_definition::DS_INTRINSIC_DF_MICROFACET_GGX_VCAVITIES_BSDF, ue4_metal},
    {IFunction_definition::DS_INTRINSIC_DF_DIFFUSE_REFLECTION_BSDF, ue4_diffuse}};
inline constexpr Target_map_field ue4_material_fields[] = {{8, "geometry.cutout_opacity"}};

} // namespace distilling_targets

// In the order IMdl_distiller_api::get_target_name lists them.
inline constexpr Distilling_target distilling_target_list[] = {
    {"diffuse", distilling_targets::diffuse_maps, distilling_targets::diffuse_steps, {}},
    {"diffuse_glossy", distilling_targets::diffuse_glossy_maps, distilling_targets::diffuse_glossy_steps, {}},
    {"ue4", distilling_targets::ue4_maps, distilling_targets::ue4_steps, distilling_targets::ue4_material_fields}};

// The target of that name; null for a name the distiller does not know.
inline const Distilling_target* find_distilling_target(std::string_view name)
{
    for (const Distilling_target& target : distilling_target_list)
        if (name == target.name)
            return &target;
    return nullptr;
}

} // namespace mi::neuraylib

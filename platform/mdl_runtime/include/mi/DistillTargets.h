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

// The position of the map of that name among `maps`, found when the table is compiled: a field
// names its map, so that an edit of a maps table cannot shift a field onto another map, and a
// name no map has does not compile.
template <Size count>
consteval Size map_named(const Target_map (&maps)[count], std::string_view name)
{
    for (Size i = 0; i < count; ++i)
        if (name == maps[i].name)
            return i;
    throw "no map of that name";
}

inline constexpr Target_map diffuse_maps[] = {{"diffuse_color", TARGET_MAP_COLOR, 0.0f, unbounded},
                                              {"diffuse_roughness", TARGET_MAP_SCALAR, 0.0f, 1.0f}};
inline constexpr Target_map_field diffuse_fields[] = {{map_named(diffuse_maps, "diffuse_color"), "tint"},
                                                      {map_named(diffuse_maps, "diffuse_roughness"), "roughness"}};
inline constexpr Target_map_step diffuse_steps[] = {
    {IFunction_definition::DS_INTRINSIC_DF_DIFFUSE_REFLECTION_BSDF, diffuse_fields}};

inline constexpr Target_map diffuse_glossy_maps[] = {{"diffuse_color", TARGET_MAP_COLOR, 0.0f, unbounded},
                                                     {"glossy_color", TARGET_MAP_COLOR, 0.0f, unbounded},
                                                     {"glossy_roughness", TARGET_MAP_SCALAR, 0.0f, 1.0f},
                                                     {"glossy_weight", TARGET_MAP_SCALAR, 0.0f, 1.0f}};
inline constexpr Target_map_field diffuse_glossy_diffuse[] = {
    {map_named(diffuse_glossy_maps, "diffuse_color"), "tint"}};
inline constexpr Target_map_field diffuse_glossy_glossy[] = {
    {map_named(diffuse_glossy_maps, "glossy_color"), "tint"},
    {map_named(diffuse_glossy_maps, "glossy_roughness"), "roughness_u"}};
inline constexpr Target_map_field diffuse_glossy_layered[] = {
    {map_named(diffuse_glossy_maps, "diffuse_color"), "base.tint"},
    {map_named(diffuse_glossy_maps, "glossy_color"), "layer.tint"},
    {map_named(diffuse_glossy_maps, "glossy_roughness"), "layer.roughness_u"},
    {map_named(diffuse_glossy_maps, "glossy_weight"), "weight"}};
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
inline constexpr Target_map_field ue4_clear_coat[] = {{map_named(ue4_maps, "clearcoat_weight"), "weight"},
                                                      {map_named(ue4_maps, "clearcoat_roughness"), "layer.roughness_u"},
                                                      {map_named(ue4_maps, "clearcoat_normal"), "normal"}};
inline constexpr Target_map_field ue4_normal[] = {{map_named(ue4_maps, "normal"), "normal"}};
inline constexpr Target_map_field ue4_metal_mix[] = {
    {map_named(ue4_maps, "metallic"), "components.1.weight"},
    {map_named(ue4_maps, "roughness"), "components.1.component.roughness_u"},
    {map_named(ue4_maps, "base_color"), "components.1.component.tint"}};
inline constexpr Target_map_field ue4_specular[] = {{map_named(ue4_maps, "specular"), "weight"},
                                                    {map_named(ue4_maps, "roughness"), "layer.roughness_u"}};
// A lone metal is all metal.
inline constexpr Target_map_field ue4_metal[] = {{map_named(ue4_maps, "metallic"), "", 1.0f},
                                                 {map_named(ue4_maps, "roughness"), "roughness_u"},
                                                 {map_named(ue4_maps, "base_color"), "tint"}};
inline constexpr Target_map_field ue4_diffuse[] = {{map_named(ue4_maps, "base_color"), "tint"}};
// An optional clear coat over the normal layer over a diffuse, a metal or the metal mix (whose
// dielectric half is the specular coat over the diffuse).
inline constexpr Target_map_step ue4_steps[] = {
    {IFunction_definition::DS_INTRINSIC_DF_CUSTOM_CURVE_LAYER, ue4_clear_coat, "base"},
    {IFunction_definition::DS_INTRINSIC_DF_WEIGHTED_LAYER, ue4_normal, "layer"},
    {IFunction_definition::DS_INTRINSIC_DF_NORMALIZED_MIX, ue4_metal_mix, "components.0.component"},
    {IFunction_definition::DS_INTRINSIC_DF_CUSTOM_CURVE_LAYER, ue4_specular, "base"},
    {IFunction_definition::DS_INTRINSIC_DF_MICROFACET_GGX_VCAVITIES_BSDF, ue4_metal},
    {IFunction_definition::DS_INTRINSIC_DF_DIFFUSE_REFLECTION_BSDF, ue4_diffuse}};
inline constexpr Target_map_field ue4_material_fields[] = {{map_named(ue4_maps, "opacity"), "geometry.cutout_opacity"}};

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

/*
 * Expands a compact table of literals into a map from old instance paths to new addresses. The
 * literals are grouped by category, so a shared path prefix is written once, and libraryUrlTable()
 * joins prefix and name into the full key when it is first called. Later calls return the same
 * map. The new address cannot be worked out from the old one by a rule: "Rope" became fibers_1,
 * "Fibers" became fibers_2 and "Level_Scan" became histogram_scan, so a graph without a row has no
 * known new place.
 */
#include "control/updaters/framework/LibraryUrlTable.h"

namespace Zelk::QLMDataControl {

namespace {

struct Entry
{
    // Last segment of the old path, unique only within its category: "Checker" is checker_1 under
    // Patterns and checker_2 under Noises. Unusual spellings such as "Substract" or
    // "Directionnal_Noise" are part of the key, and a corrected one would no longer match the old
    // path.
    const char* name;
    // The package file's base name; also the graph's, unless graph names another.
    const char* base;
    const char* graph;
};

struct Category
{
    const char* path;
    // An initializer_list is only a view of an array. The arrays behind the lists in Categories
    // live as long as Categories itself, that is, until the program ends. A Category assigned a
    // list from a temporary elsewhere would be left pointing at a dead array.
    std::initializer_list<Entry> entries;
};

// The old library hierarchy by category path; spellings as the old packages wrote them.
const Category Categories[] = {
    {"pkg://Base_Elements/Patterns/",
     {
      {"Alveolus", "alveolus", nullptr},
      {"Brick", "brick_1", nullptr},
      {"Brick_2", "brick_2", nullptr},
      {"Checker", "checker_1", nullptr},
      {"Fibers", "fibers_2", nullptr},
      {"Gaussian_Spots", "gaussian_1", nullptr},
      {"Gaussian_Spots_2", "gaussian_2", nullptr},
      {"Mesh", "mesh_1", nullptr},
      {"Mesh_2", "mesh_2", nullptr},
      {"Parquet", "parquet_1", nullptr},
      {"Polygon", "polygon_1", nullptr},
      {"Polygon_2", "polygon_2", nullptr},
      {"Rope", "fibers_1", nullptr},
      {"Simple_Gradient", "gradient_linear_1", nullptr},
      {"Simple_Gradient_2", "gradient_linear_2", nullptr},
      {"Simple_Shape", "shape", nullptr},
      {"Starburst", "starburst", nullptr},
      {"Stripes", "stripes", nullptr},
      {"Weave", "weave_1", nullptr},
      {"Weave_2", "weave_2", nullptr},
      {"Weave_3", "weave_3", nullptr},
      {"Weave_4", "weave_4", nullptr}}},
    {"pkg://Base_Elements/Noises/",
     {
      {"Anisotropic_Noise", "anisotropic_noise", nullptr},
      {"BnW_Spots", "bnw_spots_1", nullptr},
      {"BnW_Spots_2", "bnw_spots_2", nullptr},
      {"BnW_Spots_3", "bnw_spots_3", nullptr},
      {"Bricks_Generator", "brick_generator", nullptr},
      {"Bricks", "brick_3", nullptr},
      {"Cells", "cells_1", nullptr},
      {"Cells_2", "cells_2", nullptr},
      {"Cells_3", "cells_3", nullptr},
      {"Cells_4", "cells_4", nullptr},
      {"Checker", "checker_2", nullptr},
      {"Clouds", "clouds_1", nullptr},
      {"Clouds_2", "clouds_2", nullptr},
      {"Clouds_3", "clouds_3", nullptr},
      {"Creased", "creased", nullptr},
      {"Crystal", "crystal_1", nullptr},
      {"Crystal_2", "crystal_2", nullptr},
      {"Directionnal_Noise", "directionnal_noise", nullptr},
      {"Dirt", "dirt_1", nullptr},
      {"Dirt_2", "dirt_2", nullptr},
      {"Dirt_Gradient", "dirt_gradient", nullptr},
      {"Few_Gauss", "gaussian_spots_1", nullptr},
      {"Film_Dust", "dirt_3", nullptr},
      {"Fluid", "fluid", nullptr},
      {"Fractal_Sum_Base", "fractal_sum_base", nullptr},
      {"Fractal_Sum", "fractal_sum_1", nullptr},
      {"Fractal_Sum_2", "fractal_sum_2", nullptr},
      {"Fractal_Sum_3", "fractal_sum_3", nullptr},
      {"Fractal_Sum_4", "fractal_sum_4", nullptr},
      {"Fur", "fur_1", nullptr},
      {"Fur_2", "fur_2", nullptr},
      {"Gauss_Spots", "gaussian_spots_2", nullptr},
      {"Herb", "herb_1", nullptr},
      {"Horizontal_Lines", "horizontal_lines", nullptr},
      {"Horizontal_Scratch", "dirt_4", nullptr},
      {"Lines", "messy_fibers_2", nullptr},
      {"Liquid_Thing", "liquid", nullptr},
      {"Messy_Fibers", "messy_fibers_1", nullptr},
      {"Microscope_View", "microscope_view", nullptr},
      {"Moisture_Noise", "moisture_noise", nullptr},
      {"Noise", "perlin_noise_1", nullptr},
      {"Noise_2", "perlin_noise_2", nullptr},
      {"Noise_Zoom", "perlin_noise_zoom", nullptr},
      {"Paper_Path", "paper_path", nullptr},
      {"Pavement", "pavement_1", nullptr},
      {"Plasma", "plasma", nullptr},
      {"Scratches", "scratches_1", nullptr},
      {"Spike_Fibers", "messy_fibers_3", nullptr},
      {"Sponge_Stains", "messy_fibers_4", nullptr},
      {"Splatter", "splatter_color", nullptr},
      {"Splatter_Circular", "splatter_circular", nullptr},
      {"Splatter_Grayscale", "splatter", nullptr},
      {"Thorns", "scratches_2", nullptr},
      {"Thorns_2", "scratches_3", nullptr},
      {"Thorns_3", "scratches_4", nullptr},
      {"TileGenerator", "tile_generator", nullptr},
      {"TileGenerator_Color", "tile_generator_color", nullptr},
      {"Vertical_Noise", "vertical_noise", nullptr},
      {"Waveform", "waveform_1", nullptr},
      {"White_Noise", "white_noise", nullptr},
      {"White_Spots", "dirt_5", nullptr},
      {"White_Stains", "dirt_6", nullptr},
      {"Wood_Fibers", "wood_fibers_1", nullptr},
      {"Wood_Noise", "wood_fibers_2", nullptr}}},
    {"pkg://Base_Filters/Blur/",
     {
      {"Blur_HQ", "blur_hq", nullptr},
      {"Blur_HQ_Grayscale", "blur_hq", "blur_hq_grayscale"},
      {"Anisotropic_Blur", "anisotropic_blur", nullptr},
      {"Anisotropic_Blur_Grayscale", "anisotropic_blur", "anisotropic_blur_grayscale"},
      {"Non_Uniform_Blur", "non_uniform_blur", nullptr},
      {"Non_Uniform_Blur_Grayscale", "non_uniform_blur", "non_uniform_blur_grayscale"},
      {"Slope_Blur", "slope_blur", nullptr},
      {"Slope_Blur_Grayscale", "slope_blur", "slope_blur_grayscale"}}},
    {"pkg://Base_Filters/Blur/Non_Uniform_Blur/ressource/",
     {
      {"Non_Uniform_Blur_Sample", "non_uniform_blur", "non_uniform_blur_sample"},
      {"Samples", "non_uniform_blur", "samples"},
      {"Ellipse", "non_uniform_blur", "ellipse"}}},
    {"pkg://Base_Filters/Blur/Non_Uniform_Blur_Grayscale/ressource/",
     {
      {"Non_Uniform_Blur_Grayscale_Sample", "non_uniform_blur", "non_uniform_blur_grayscale_sample"},
      {"Samples", "non_uniform_blur", "samples"},
      {"Ellipse", "non_uniform_blur", "ellipse"}}},
    {"pkg://Base_Filters/Adjustments/",
     {
      {"Chrominance_Extract", "chrominance_extract", nullptr},
      {"Clamp", "clamp", nullptr},
      {"Contrast_Luminosity", "contrast_luminosity", nullptr},
      {"Contrast_Luminosity_Grayscale", "contrast_luminosity", "contrast_luminosity_grayscale"},
      {"Height_Map_Frequencies_Mapper", "height_map_frequencies_mapper", nullptr},
      {"Highpass", "highpass", nullptr},
      {"Highpass_Grayscale", "highpass", "highpass_grayscale"},
      {"Invert_Color", "invert", nullptr},
      {"Invert_GrayScale", "invert", "invert_grayscale"},
      {"Level_Scan", "histogram_scan", nullptr},
      {"Luminance_Highpass", "luminance_highpass", nullptr},
      {"Quantize_RGBA", "quantize", nullptr},
      {"Quantize_Grayscale", "quantize", "quantize_grayscale"},
      {"ToTargetColor", "replace_color", nullptr},
      {"ToTargetColorRange", "replace_color", "replace_color_range"},
      {"MinMax", "auto_levels", "min_max"},
      {"Auto_Levels", "auto_levels", nullptr}}},
    {"pkg://Base_Filters/Blending/",
     {
      {"Blend", "blend", nullptr}}},
    {"pkg://Base_Filters/Blending/Blend/ressource/",
     {
      {"Copy", "blend", "copy"},
      {"Add", "blend", "add"},
      {"Substract", "blend", "subtract"},
      {"Multiply", "blend", "multiply"},
      {"Add_Sub", "blend", "add_sub"},
      {"Max", "blend", "max"},
      {"Min", "blend", "min"},
      {"Dissolve", "blend", "dissolve"},
      {"Overlay", "blend", "overlay"},
      {"Screen", "blend", "screen"},
      {"Linear_Burn", "blend", "linear_burn"},
      {"Color_Burn", "blend", "color_burn"},
      {"Color_Dodge", "blend", "color_dodge"},
      {"Soft_Light", "blend", "soft_light"},
      {"Color", "blend", "color"},
      {"Difference", "blend", "difference"},
      {"Exclusion", "blend", "exclusion"},
      {"Hard_Light", "blend", "hard_light"}}},
    {"pkg://Base_Filters/Size/",
     {
      {"Noise_ResolutionX2", "noise_upscale_1", nullptr},
      {"Noise_ResolutionX2_2", "noise_upscale_2", nullptr},
      {"Noise_ResolutionX2_3", "noise_upscale_3", nullptr}}},
    {"pkg://Base_Filters/Style/",
     {
      {"Ambient_Occlusion", "ambient_occlusion", nullptr},
      {"Emboss_With_Gloss", "emboss_with_gloss", nullptr},
      {"Glow", "glow", nullptr},
      {"Glow_Grayscale", "glow", "glow_grayscale"},
      {"Mosaic", "mosaic", nullptr},
      {"Mosaic_Grayscale", "mosaic", "mosaic_grayscale"},
      {"Spot_Emboss", "spot_emboss", nullptr},
      {"Uber_Emboss", "uber_emboss", nullptr}}},
    {"pkg://Base_Filters/Transforms/",
     {
      {"Skew", "skew", nullptr},
      {"Skew_Grayscale", "skew", "skew_grayscale"}}},
    {"pkg://Advanced_Filters/Vellacor/",
     {
      {"Vellacor", "vellacor_light", nullptr},
      {"Lighting_Cancel_LF", "lighting_cancel_lf", nullptr},
      {"Lighting_Cancel_HF", "lighting_cancel_hf", nullptr},
      {"Make_It_Tile_Patch", "make_it_tile_patch", nullptr},
      {"Make_It_Tile_Patch_Grayscale", "make_it_tile_patch_grayscale", nullptr},
      {"Make_It_Tile_Photo", "make_it_tile_photo", nullptr},
      {"Make_It_Tile_Photo_Grayscale", "make_it_tile_photo_grayscale", nullptr}}},
    {"pkg://Advanced_Filters/Canvas/",
     {
      {"Clone", "clone", nullptr},
      {"Symmetry", "symmetry", nullptr},
      {"Symmetry_Slice", "symmetry_slice", nullptr}}},
    {"pkg://Advanced_Filters/Channels/",
     {
      {"RGBA_Split", "rgba_split", nullptr},
      {"RGBA_Merge", "rgba_merge", nullptr},
      {"RGB-A_Split", "rgb-a_split", nullptr},
      {"RGB-A_Merge", "rgb-a_merge", nullptr}}},
    {"pkg://Advanced_Filters/Compositing/",
     {
      {"Shadows", "shadows", nullptr},
      {"Material_Composite", "material_composite", nullptr},
      {"Material_Transforms", "material_transforms", nullptr}}},
    {"pkg://Advanced_Filters/Effects/",
     {
      {"Season_Filter", "season_filter", nullptr}}},
    {"pkg://Advanced_Filters/NormalMap/",
     {
      {"Facing_Normal", "facing_normal", nullptr},
      {"Normal_Blend", "normal_blend", nullptr},
      {"Normal_Color", "normal_color", nullptr},
      {"Normalise", "normal_normalise", nullptr},
      {"Normal_Mapper", "normal_mapper", nullptr},
      {"Normal_2_Height", "normal_to_height", nullptr},
      {"Height_Normal_Blender", "height_normal_blend", nullptr},
      {"Normal_Add", "normal_add", nullptr}}},
    {"pkg://Baking_Related_Filters/",
     {
      {"Base_Color_2_Inputs", "mesh_adaptive_base_color", "base_color_2_inputs"},
      {"Base_Color_4_Inputs", "mesh_adaptive_base_color", "base_color_4_inputs"},
      {"Base_Color_8_Inputs", "mesh_adaptive_base_color", "base_color_8_inputs"},
      {"Mesh_Material_Blender_2_Inputs", "mesh_adaptive_material_blender", "mesh_material_blender_2_inputs"},
      {"Mesh_Material_Blender_4_Inputs", "mesh_adaptive_material_blender", "mesh_material_blender_4_inputs"},
      {"Mesh_Material_Blender_8_Inputs", "mesh_adaptive_material_blender", "mesh_material_blender_8_inputs"},
      {"Mesh_Warper", "mesh_warper", nullptr},
      {"Details_2_Baked_Maps", "details_to_baked_maps", nullptr},
      {"Tileable_Material_2_Mesh_Material", "tileable_material_to_mesh_material", nullptr}}},
    {"pkg://Weathering_Filters/",
     {
      {"Fabric_Weathering", "fabric_weathering", nullptr},
      {"Leather_Weathering", "leather_weathering", nullptr},
      {"Metal_Weathering", "metal_weathering", nullptr},
      {"Rock_Weathering", "rock_weathering", nullptr},
      {"Wood_Weathering", "wood_weathering", nullptr}}},};

} // namespace

// Look a path up with find() and compare with end(): the map is const, so operator[] is not
// available, and a path that is not in the table is an ordinary outcome. The mapping is not
// reversible, because "Samples" and "Ellipse" below both Non_Uniform_Blur folders lead to the same
// graphs.
const std::map<QString, LibraryUrl>& libraryUrlTable()
{
    // The language runs this initializer once, on the first call, even when several threads arrive
    // together; the others wait until the map is complete. After that the map is only read, so
    // concurrent lookups need no lock.
    static const std::map<QString, LibraryUrl> table = [] {
        std::map<QString, LibraryUrl> rows;
        // The order of categories and entries has no effect on the result, since the map sorts by
        // key. The exception is a repeated key: the assignment replaces the earlier row without
        // notice, so when adding an entry check that its category does not already list the name.
        // The two values fill LibraryUrl by position, graph address first and package address
        // second; as both are QStrings, reordering that struct would swap them silently.
        for (const Category& category : Categories)
            for (const Entry& entry : category.entries)
                rows[QLatin1String(category.path) + QLatin1String(entry.name)] = {
                    QLatin1String("pkg://") + QLatin1String(entry.graph ? entry.graph : entry.base),
                    QLatin1String("qlm://") + QLatin1String(entry.base) + QLatin1String(".qlm")};
        return rows;
    }();
    // Returned by reference, so callers share one map and may keep references to its rows while
    // the program runs; copying it would duplicate every string.
    return table;
}

} // namespace Zelk::QLMDataControl

#pragma once
// The MDL definition and type names the program builds calls of, and its element name prefixes.

#include <string>

// Names of MDL definitions and types that the program builds calls of, in database form, and
// database name prefixes of the elements it makes.
namespace Zelk::IRay::MDLNames {

// Texture lookups of ::base and the texture-coordinate chain that feeds them.
inline const std::string fileTexture = "mdl::base::file_texture";
inline const std::string tangentSpaceNormalTexture = "mdl::base::tangent_space_normal_texture";
inline const std::string transformCoordinate = "mdl::base::transform_coordinate";
inline const std::string rotationTranslationScale = "mdl::base::rotation_translation_scale";
inline const std::string textureCoordinateInfo = "mdl::base::texture_coordinate_info";
// Its member-wise constructor.
inline const std::string textureCoordinateInfoConstructor = "mdl::base::texture_coordinate_info(float3,float3,float3)";
inline const std::string monoMode = "mdl::base::mono_mode";

// The result of the texture lookups and its member selectors, with their signatures.
inline const std::string textureReturn = "mdl::base::texture_return";
inline const std::string textureReturnTint = "mdl::base::texture_return.tint(::base::texture_return)";
inline const std::string textureReturnMono = "mdl::base::texture_return.mono(::base::texture_return)";

// The program's own normal lookup with a tangent-space convention, and that convention's enum.
inline const std::string pluginNormalTexture = "mdl::zelk::base::core::tangent_space_plugin_normal_texture";
inline const std::string pluginNormalMode = "mdl::zelk::base::core::tangent_space_plugin_mode";

// Prefix of the unique names of the images made from rendered QLM graph outputs.
inline const std::string qlmGraphOutputImagePrefix = "qlm_graph_output";

} // namespace Zelk::IRay::MDLNames

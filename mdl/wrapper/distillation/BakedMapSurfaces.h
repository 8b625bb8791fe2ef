#pragma once
// Surfaces for baked maps: small constant surfaces and the surface of a uniform map's value.

#include "mdl/wrapper/distillation/DistilledMaterial.h"
#include "image/surfaces/SurfaceFormat.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <string>

namespace Zelk::Surfaces {
class Surface;
}

namespace Zelk::IRay {

class Data;

// 16 x 16 surfaces filled with one value: grey (PF_LUM32F), colour (PF_RGB32F) or colour
// with alpha (PF_RGBA32F).
std::shared_ptr<Zelk::Surfaces::Surface> createConstantSurface(float value);
std::shared_ptr<Zelk::Surfaces::Surface> createConstantSurface(float red, float green, float blue);
std::shared_ptr<Zelk::Surfaces::Surface> createConstantSurface(float red, float green, float blue, float alpha);

// The surface of a uniform baked map: a colour or float vector of 1, 3 or 4 components, or a
// float. Empty for any other value.
std::shared_ptr<Zelk::Surfaces::Surface> constantMapSurface(const Data& value);

// Maps the float components of a normal map from [-1, 1] to [0, 1] in place (0.5 * v + 0.5).
void encodeNormalMap(Zelk::Surfaces::Surface& surface);

// The surface a texture map of that name baked whole is written from: the texture itself, or
// a 16 x 16 surface of its value when every texel holds the same; normal maps encoded in place.
// Empty for a texture without pixels.
std::shared_ptr<Zelk::Surfaces::Surface> textureMapSurface(std::shared_ptr<Zelk::Surfaces::Surface> texture,
                                                           const std::string& name);
// The surface a baked map of that name is written from: the constant surface of a uniform map,
// or its texture baked whole (textureMapSurface), the bytes its file holds however it is baked;
// normal maps encoded. Empty when the map gives none.
std::shared_ptr<Zelk::Surfaces::Surface> bakedMapSurface(const DistilledMaterial::BakedMap& map,
                                                        const std::string& name);
// "<name>.exr" for a floating-point surface, else "<name>.png".
QString bakedMapFileName(const std::string& name, const Zelk::Surfaces::Surface& surface);
QString bakedMapFileName(const std::string& name, Zelk::Surfaces::SurfaceFormat format);

// The channels of a float format a texture map is baked in (PF_LUM32F 1, PF_RGB32F 3,
// PF_RGBA32F 4); 0 for any other.
std::size_t floatChannels(Zelk::Surfaces::SurfaceFormat format);
// Whether the `count` values, texels of `channels` floats, all equal the texel (compared as
// floats: 0 and -0 are one value, NaN none).
bool holdsOnly(const float* values, std::size_t count, const float* texel, std::size_t channels);
// The surface a texture map of that name whose texels all hold `texel` is written from: 16 x 16
// of its value, encoded for a normal map. Empty for a format floatChannels gives 0.
std::shared_ptr<Zelk::Surfaces::Surface> uniformMapSurface(Zelk::Surfaces::SurfaceFormat format, const float* texel,
                                                           const std::string& name);

} // namespace Zelk::IRay

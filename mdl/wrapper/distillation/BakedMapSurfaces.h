#pragma once
// Surfaces for baked maps: small constant surfaces and the surface of a uniform map's value.

#include "mdl/wrapper/distillation/DistilledMaterial.h"

#include <QString>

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

// The surface a baked map of that name is written from: the constant surface of a uniform map
// or a copy of its canvas (a 16 x 16 surface of its value when every texel holds the same),
// normal maps encoded. Empty when the map gives none.
std::shared_ptr<Zelk::Surfaces::Surface> bakedMapSurface(const DistilledMaterial::BakedMap& map,
                                                        const std::string& name);
// "<name>.exr" for a floating-point surface, else "<name>.png".
QString bakedMapFileName(const std::string& name, const Zelk::Surfaces::Surface& surface);

} // namespace Zelk::IRay

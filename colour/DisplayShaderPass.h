#pragma once
// Makes the GLSL pass of a display transform around its colour-space transform's pass.

#include "colour/DisplayTransform.h"

#include <memory>

namespace Zelk::ColorManagement {

// The GLSL pass of a display transform: a snapshot of its settings around the inner pass
// of its colour-space transform (ignored in the Alpha mode).
std::shared_ptr<const GPUShaderPass> makeDisplayShaderPass(const DisplayTransform& display,
                                                           std::shared_ptr<const GPUShaderPass> inner,
                                                           const GPUShaderPassNames& names);

} // namespace Zelk::ColorManagement

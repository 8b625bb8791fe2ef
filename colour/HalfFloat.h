#pragma once

#include "image/surfaces/HalfFloat.h"

namespace Zelk::ColorManagement {

// The system's one half-float conversion (image/ below us uses it too): ties away from
// zero on the way out, exact on the way in.
using Zelk::Maths::floatToHalf;
using Zelk::Surfaces::halfToFloat;

} // namespace Zelk::ColorManagement

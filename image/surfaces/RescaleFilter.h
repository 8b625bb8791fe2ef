#pragma once
// The filters of a rescale, shared by the surfaces and the row resampler.

namespace Zelk::Surfaces {

// Rescale filter: 1 bilinear, anything else box.
using RescaleFilter = int;
constexpr RescaleFilter RESCALE_BOX = 0;
constexpr RescaleFilter RESCALE_BILINEAR = 1;

} // namespace Zelk::Surfaces

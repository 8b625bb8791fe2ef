#pragma once
// Chains a list of triangles into one triangle strip.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zelk::Cooker::Detail::Svg {

// Turns a list of triangles (three indices each) into one triangle strip: triangles that
// share an edge are chained greedily, and the chains are stitched with repeated vertices
// so that every triangle keeps its winding. Triangles with two equal corners draw nothing
// and are left out. False when `count` is not a multiple of three.
bool buildTriangleStrip(const uint16_t* indices, size_t count, std::vector<uint16_t>& strip);

} // namespace Zelk::Cooker::Detail::Svg

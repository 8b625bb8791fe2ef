// Gaussian splats into the voxel grid: the cell gets the splat's colour with the Gaussian's
// opacity at the fragment as its occupancy.
#include "rasterizer/include/rasterizer_bindings.h"
#include "rasterizer/include/rasterizer_voxel_helpers.h"

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec4 in_color;
layout(location = 2) in vec2 in_corner;

void main()
{
    ivec3 cell = voxelCell(in_world_position);
    float occupancy = in_color.a * exp(-0.5 * dot(in_corner, in_corner));
    if (!voxelCellInside(cell) || occupancy < 1.0 / 255.0)
        discard;
    imageStore(voxelWrite, cell, vec4(in_color.rgb * occupancy, occupancy));
}

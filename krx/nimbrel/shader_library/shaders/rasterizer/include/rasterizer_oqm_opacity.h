// Opacity of standard-material fragments: alpha cut-out and the alpha of blended transparency.
#ifndef RASTERIZER_OQM_OPACITY_H
#define RASTERIZER_OQM_OPACITY_H

#include "include/hash.h"
#include "common/interop_types/material_constants.h"

// false when the fragment is cut out. With ALPHA_BLEND_OPTION or OIT_OPTION the opacity is kept
// for blending; otherwise a material without cut-out is opaque.
bool oqmKeepFragment(uint flags, float opacity, float cutoff)
{
    if ((flags & MATERIAL_FLAG_ALPHA_CUTOUT) != 0u)
        return opacity >= cutoff;
    return opacity > 0.0;
}

// Stochastic transparency for depth-only passes: a fragment survives with its opacity.
bool oqmStochasticKeep(float opacity, uvec2 pixel, uint frame)
{
    return hashToFloat(hashCombine(hashCombine(pixel.x, pixel.y), frame)) < opacity;
}

#endif

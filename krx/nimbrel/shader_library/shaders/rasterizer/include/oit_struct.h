// The per-pixel fragment lists of order-independent transparency.
#ifndef RASTERIZER_OIT_STRUCT_H
#define RASTERIZER_OIT_STRUCT_H

#include "include/glsl_interop_begin.h"

// One transparent fragment, 16 bytes.
INTEROP_STRUCT(OitNode)
{
    uint colorRg;   // premultiplied red and green as two halves
    uint colorBa;   // blue and alpha
    float depth;    // the fragment's depth
    uint next;      // the next node of the pixel's list, OIT_END at the end
};

INTEROP_CONSTANT(uint, OIT_END, 0xFFFFFFFFu)
// The most fragments the resolve sorts per pixel; further ones are composited unsorted.
INTEROP_CONSTANT(uint, OIT_MAX_SORTED, 16u)

#include "include/glsl_interop_end.h"

#endif

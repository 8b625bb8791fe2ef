// Appending transparent fragments to the per-pixel lists and compositing a list in depth order.
#ifndef RASTERIZER_OIT_UTILS_H
#define RASTERIZER_OIT_UTILS_H

#include "common/blending_operations.h"
#include "rasterizer/include/rasterizer_bindings.h"

// Appends a premultiplied fragment to its pixel's list; false when the node array is full.
bool oitAppend(ivec2 pixel, vec4 premultiplied, float depth)
{
    uint node = atomicAdd(oitNodeCount, 1u);
    if (node >= oitNodeCapacity)
        return false;
    uint previous = imageAtomicExchange(oitHeads, pixel, node);
    oitNodes[node] = OitNode(packHalf2x16(premultiplied.rg), packHalf2x16(premultiplied.ba), depth, previous);
    return true;
}

vec4 oitNodeColor(OitNode node) { return vec4(unpackHalf2x16(node.colorRg), unpackHalf2x16(node.colorBa)); }

// The pixel's fragments composited front to back (nearest first: reversed depth, larger is
// nearer); beyond OIT_MAX_SORTED fragments, the rest are added in list order.
vec4 oitResolve(ivec2 pixel)
{
    float depths[OIT_MAX_SORTED];
    vec4 colors[OIT_MAX_SORTED];
    uint count = 0u;
    vec4 overflow = vec4(0.0);
    uint node = imageLoad(oitHeads, pixel).r;
    while (node != OIT_END && node < oitNodeCapacity) {
        OitNode n = oitNodes[node];
        if (count < OIT_MAX_SORTED) {
            uint i = count++;
            while (i > 0u && depths[i - 1u] < n.depth) {
                depths[i] = depths[i - 1u];
                colors[i] = colors[i - 1u];
                --i;
            }
            depths[i] = n.depth;
            colors[i] = oitNodeColor(n);
        } else {
            overflow = blendUnder(overflow, oitNodeColor(n));
        }
        node = n.next;
    }
    vec4 result = vec4(0.0);
    for (uint i = 0u; i < count; ++i)
        result = blendUnder(result, colors[i]);
    return blendUnder(result, overflow);
}

#endif

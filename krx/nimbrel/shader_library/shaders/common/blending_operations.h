// Colour blending: premultiplied "over" and the separable blend modes of compositing.
#ifndef BLENDING_OPERATIONS_H
#define BLENDING_OPERATIONS_H

// Premultiplied `front` over premultiplied `back`.
vec4 blendOver(vec4 front, vec4 back)
{
    return front + (1.0 - front.a) * back;
}

// Premultiplied `front` under premultiplied `back` (front-to-back accumulation).
vec4 blendUnder(vec4 accumulated, vec4 next)
{
    return accumulated + (1.0 - accumulated.a) * next;
}

vec3 blendMultiply(vec3 base, vec3 blend) { return base * blend; }
vec3 blendScreen(vec3 base, vec3 blend) { return base + blend - base * blend; }

vec3 blendOverlay(vec3 base, vec3 blend)
{
    return mix(2.0 * base * blend, 1.0 - 2.0 * (1.0 - base) * (1.0 - blend), step(0.5, base));
}

vec3 blendLighten(vec3 base, vec3 blend) { return max(base, blend); }
vec3 blendDarken(vec3 base, vec3 blend) { return min(base, blend); }

// Straight (non-premultiplied) colour with alpha to premultiplied.
vec4 premultiply(vec4 color) { return vec4(color.rgb * color.a, color.a); }

vec4 unpremultiply(vec4 color)
{
    return color.a > 0.0 ? vec4(color.rgb / color.a, color.a) : vec4(0.0);
}

#endif

// Complex numbers as vec2 (real, imaginary), for the Fresnel equations of conductors and thin films.
#ifndef COMPLEX_H
#define COMPLEX_H

vec2 complexMul(vec2 a, vec2 b) { return vec2(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x); }
vec2 complexDiv(vec2 a, vec2 b)
{
    float d = dot(b, b);
    return vec2(a.x * b.x + a.y * b.y, a.y * b.x - a.x * b.y) / d;
}
float complexAbs2(vec2 a) { return dot(a, a); }
vec2 complexSqrt(vec2 a)
{
    float r = length(a);
    float re = sqrt(max(0.5 * (r + a.x), 0.0));
    float im = sqrt(max(0.5 * (r - a.x), 0.0));
    return vec2(re, a.y < 0.0 ? -im : im);
}
vec2 complexExpI(float phase) { return vec2(cos(phase), sin(phase)); }

#endif

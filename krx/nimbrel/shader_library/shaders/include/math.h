// Small maths helpers used across the library.
#ifndef MATH_H
#define MATH_H

#include "include/constants.h"

float sqr(float x) { return x * x; }
vec3 sqr(vec3 x) { return x * x; }
float saturate(float x) { return clamp(x, 0.0, 1.0); }
vec3 saturate(vec3 x) { return clamp(x, vec3(0.0), vec3(1.0)); }
float maxComponent(vec3 v) { return max(v.x, max(v.y, v.z)); }
float minComponent(vec3 v) { return min(v.x, min(v.y, v.z)); }
float safeSqrt(float x) { return sqrt(max(x, 0.0)); }
float safeDivide(float a, float b) { return b != 0.0 ? a / b : 0.0; }
vec3 safeNormalize(vec3 v)
{
    float length2 = dot(v, v);
    return length2 > 0.0 ? v * inversesqrt(length2) : vec3(0.0, 0.0, 1.0);
}
float pow5(float x)
{
    float x2 = x * x;
    return x2 * x2 * x;
}
// The power heuristic (beta 2) of multiple importance sampling.
float powerHeuristic(float pdfA, float pdfB)
{
    float a = pdfA * pdfA;
    float b = pdfB * pdfB;
    return a + b > 0.0 ? a / (a + b) : 0.0;
}
vec3 transformPoint(mat4 m, vec3 p) { return (m * vec4(p, 1.0)).xyz; }
vec3 transformVector(mat4 m, vec3 v) { return mat3(m) * v; }
// Normals transform by the inverse transpose of the linear part.
vec3 transformNormal(mat4 m, vec3 n) { return normalize(transpose(inverse(mat3(m))) * n); }

#endif

#include "scale.glsl"
vec4 shade(vec3 value)
{
    return vec4(scale(value), 1.0);
}

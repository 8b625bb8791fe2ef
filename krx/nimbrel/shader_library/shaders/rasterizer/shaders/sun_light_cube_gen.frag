// "sun_light_cube_gen": a cube face holding the sun's colour within its angular radius of its
// direction, 0 elsewhere.
#include "include/transform.h"

layout(location = 0) in vec2 out_position_ndc;

layout(push_constant) uniform SunConstants
{
    vec4 directionAndRadius; // xyz the direction towards the sun, w the angular radius
    vec4 color;
    int face;
} constants;

layout(location = 0) out vec4 out_color;

void main()
{
    vec3 direction = normalize(cubeFaceDirection(constants.face, facePoint(out_position_ndc)));
    float angle = acos(clamp(dot(direction, normalize(constants.directionAndRadius.xyz)), -1.0, 1.0));
    out_color = angle <= constants.directionAndRadius.w ? constants.color : vec4(0.0);
}

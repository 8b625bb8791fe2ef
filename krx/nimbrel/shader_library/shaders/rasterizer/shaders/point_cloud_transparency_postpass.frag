// Point clouds after the transparent passes: depth, normal and albedo of the points that are
// mostly opaque (opacity of one half or more).
#include "include/framebuffer.h"
#include "include/scene_bindings.h"

layout(location = 0) in vec4 in_color;
layout(location = 1) in vec2 in_corner;
layout(location = 2) in vec3 in_world_position;

void main()
{
    float r2 = dot(in_corner, in_corner);
    if (r2 > 1.0 || in_color.a < 0.5)
        discard;
    vec3 normal = normalize(transpose(mat3(scene.camera.worldToView)) * vec3(in_corner, sqrt(1.0 - r2)));
    out_color = vec4(0.0);
    out_normal = packNormalAov(normal, 1.0, 0u);
    out_albedo = vec4(in_color.rgb, 1.0);
    out_motion = vec4(0.0, 0.0, gl_FragCoord.z, 1.0);
}

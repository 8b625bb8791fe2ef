// Point clouds: a disk shaded as the front of a small sphere under the sun lights and the
// ambient light; with ALPHA_BLEND_OPTION written premultiplied by the point's opacity.
#include "include/settings.h"
#include "include/framebuffer.h"
#include "include/light/sun_light_func.h"
#include "include/scene_bindings.h"

layout(location = 0) in vec4 in_color;
layout(location = 1) in vec2 in_corner;
layout(location = 2) in vec3 in_world_position;

void main()
{
    float r2 = dot(in_corner, in_corner);
    if (r2 > 1.0)
        discard;
    mat3 view = mat3(scene.camera.worldToView);
    vec3 local = vec3(in_corner, sqrt(1.0 - r2));
    vec3 normal = normalize(transpose(view) * local);
    vec3 light = scene.ambient.rgb;
    for (uint i = 0u; i < scene.lightCounts.w; ++i) {
        LightSample s = sampleSunLight(sunLights[i], vec2(0.5));
        light += s.weight * max(dot(normal, s.direction), 0.0) * INV_PI;
    }
    float opacity = ALPHA_BLEND_OPTION != 0 ? in_color.a : 1.0;
    vec4 color = vec4(in_color.rgb * light * opacity, opacity);
    writeAovs(Aovs(color, packNormalAov(normal, 1.0, 0u), vec4(in_color.rgb * opacity, opacity),
                   vec4(0.0, 0.0, gl_FragCoord.z, opacity)));
}

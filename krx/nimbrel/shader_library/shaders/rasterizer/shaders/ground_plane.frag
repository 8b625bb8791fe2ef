// The ground plane's opaque pass: a shadow catcher under the sun and sphere lights, written
// premultiplied (shadow colour with the opacity of the light the scene takes away).
#include "include/framebuffer.h"
#include "rasterizer/include/rasterizer_ground_plane_direct_lighting.h"

layout(location = 0) in vec3 in_world_position;

void main()
{
    vec3 toViewer = normalize(scene.camera.position.xyz - in_world_position);
    ShadingPoint point = makeShadingPoint(in_world_position, vec3(0.0, 1.0, 0.0), vec3(0.0, 1.0, 0.0),
                                          vec4(1.0, 0.0, 0.0, 1.0), in_world_position.xz, toViewer);
    vec4 color = groundPlaneColor(point, vec2(0.5), gl_FragCoord.xy);
    writeAovs(Aovs(color, packNormalAov(vec3(0.0, 1.0, 0.0), 1.0, 0xFFFFFFFFu), vec4(vec3(1.0), color.a),
                   vec4(0.0, 0.0, gl_FragCoord.z, color.a)));
}

// The ground plane's depth pre-pass: depth only, nothing beyond the plane's fade radius.
#include "include/settings.h"
#include "include/scene_bindings.h"

layout(location = 0) in vec3 in_world_position;

void main()
{
    float radius = scene.groundPlane.w;
#if Z_PREPASS_OPTION
    if (radius > 0.0 && length(in_world_position.xz - scene.camera.position.xz) > radius)
        discard;
#endif
}

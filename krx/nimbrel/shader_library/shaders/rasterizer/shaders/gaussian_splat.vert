// Gaussian splats: each 3D Gaussian's covariance projected to the screen (the EWA Jacobian of
// the perspective), and six vertices making the square of three standard deviations along the
// projected ellipse's axes.
#include "include/math.h"
#include "include/scene_bindings.h"
#include "rasterizer/include/point_cloud_bindings.h"

layout(location = 0) out vec4 out_color;  // rgb colour, a opacity
layout(location = 1) out vec2 out_offset; // pixel offset from the centre
layout(location = 2) out vec3 out_conic;  // inverse 2D covariance (xx, xy, yy)

mat3 quaternionToMatrix(vec4 q)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    return mat3(1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y + w * z), 2.0 * (x * z - w * y),
                2.0 * (x * y - w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z + w * x),
                2.0 * (x * z + w * y), 2.0 * (y * z - w * x), 1.0 - 2.0 * (x * x + y * y));
}

void main()
{
    SplatRecord splat = splats[uint(gl_VertexIndex) / 6u];
    vec2 corner = quadCorner(uint(gl_VertexIndex));
    vec3 world = transformPoint(draw.objectToWorld, splat.positionAndOpacity.xyz);
    vec4 viewPosition = scene.camera.worldToView * vec4(world, 1.0);
    vec4 clip = scene.camera.viewToClip * viewPosition;
    out_color = vec4(splat.color.rgb, splat.positionAndOpacity.w);
    if (clip.w <= 0.0) {
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0); // behind the camera: clipped away
        out_offset = vec2(0.0);
        out_conic = vec3(0.0);
        return;
    }
    mat3 rotation = mat3(scene.camera.worldToView) * mat3(draw.objectToWorld) * quaternionToMatrix(normalize(splat.rotation));
    mat3 scaled = rotation * mat3(splat.scale.x, 0.0, 0.0, 0.0, splat.scale.y, 0.0, 0.0, 0.0, splat.scale.z);
    mat3 covariance = scaled * transpose(scaled);
    // Pixels per unit of x/z and y/z.
    vec2 focal = 0.5 * scene.camera.viewport.xy * vec2(scene.camera.viewToClip[0][0], scene.camera.viewToClip[1][1]);
    float z = -viewPosition.z;
    mat3 jacobian = mat3(focal.x / z, 0.0, 0.0, 0.0, focal.y / z, 0.0, focal.x * viewPosition.x / (z * z),
                         focal.y * viewPosition.y / (z * z), 0.0);
    mat3 projected = jacobian * covariance * transpose(jacobian);
    // A low-pass of 0.3 pixels keeps splats at least a pixel wide.
    float a = projected[0][0] + 0.3, b = projected[0][1], c = projected[1][1] + 0.3;
    float determinant = a * c - b * b;
    float mid = 0.5 * (a + c);
    float spread = sqrt(max(mid * mid - determinant, 0.0));
    float lambda1 = mid + spread, lambda2 = max(mid - spread, 0.0);
    vec2 axis1 = abs(b) > 1e-8 ? normalize(vec2(b, lambda1 - a)) : (a >= c ? vec2(1.0, 0.0) : vec2(0.0, 1.0));
    vec2 axis2 = vec2(-axis1.y, axis1.x);
    vec2 offset = 3.0 * (corner.x * sqrt(lambda1) * axis1 + corner.y * sqrt(lambda2) * axis2);
    out_offset = offset;
    out_conic = determinant > 0.0 ? vec3(c, -b, a) / determinant : vec3(0.0);
    gl_Position = clip + vec4(offset * scene.camera.viewport.zw * 2.0 * clip.w, 0.0, 0.0);
}

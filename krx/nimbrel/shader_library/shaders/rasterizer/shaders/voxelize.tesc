// Voxelisation with tessellation: patches pass through at level 1, so displaced or curved
// geometry is voxelised like the flat triangles it came from.
layout(vertices = 3) out;

layout(location = 0) in vec3 in_world_position[];
layout(location = 1) in vec3 in_world_normal[];
layout(location = 2) in vec4 in_albedo[];
layout(location = 0) out vec3 out_world_position[];
layout(location = 1) out vec3 out_world_normal[];
layout(location = 2) out vec4 out_albedo[];

void main()
{
    out_world_position[gl_InvocationID] = in_world_position[gl_InvocationID];
    out_world_normal[gl_InvocationID] = in_world_normal[gl_InvocationID];
    out_albedo[gl_InvocationID] = in_albedo[gl_InvocationID];
    if (gl_InvocationID == 0) {
        // The triangle's own size on the grid decides the subdivision: cells per edge.
        vec3 e0 = in_world_position[1] - in_world_position[0];
        vec3 e1 = in_world_position[2] - in_world_position[0];
        float level = clamp(max(length(e0), length(e1)), 1.0, 16.0);
        gl_TessLevelOuter[0] = level;
        gl_TessLevelOuter[1] = level;
        gl_TessLevelOuter[2] = level;
        gl_TessLevelInner[0] = level;
    }
}

#version 450
layout(set = 0, binding = 0) uniform Transform { mat4 viewProjection; } transform;
layout(location = 0) in vec3 position;
layout(location = 0) flat out uint instance;
void main()
{
    gl_Position = transform.viewProjection * vec4(position, 1.0);
    instance = gl_InstanceIndex;
}

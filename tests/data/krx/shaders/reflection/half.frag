#version 450
#extension GL_EXT_shader_explicit_arithmetic_types_float16 : require
#extension GL_EXT_shader_16bit_storage : require
layout(location = 0) in float16_t level;
layout(location = 0) out vec4 color;
void main()
{
    color = vec4(float(level));
}

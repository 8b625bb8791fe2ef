#version 430
// One triangle covering the screen, made from the vertex index alone.
#ifndef ZELK_SL_OPENGL
layout(constant_id = 0) const int kDisableVkViewportFlip = 0;
#define VERTEX_INDEX gl_VertexIndex
#else
#define VERTEX_INDEX gl_VertexID
#endif

layout(location = 0) out vec2 uv;

void main()
{
    uv = vec2(VERTEX_INDEX == 2 ? 2.0 : 0.0, VERTEX_INDEX == 1 ? 2.0 : 0.0);
    gl_Position = vec4(2.0 * uv - 1.0, 0.0, 1.0);
#ifndef ZELK_SL_OPENGL
    if (kDisableVkViewportFlip == 0)
        uv.y = 1.0 - uv.y;
#endif
}

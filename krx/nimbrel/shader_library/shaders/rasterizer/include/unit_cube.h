// The 36 vertices of the unit cube [0, 1]^3, clockwise seen from outside (the
// pipelines' default front face).
#ifndef RASTERIZER_UNIT_CUBE_H
#define RASTERIZER_UNIT_CUBE_H

vec3 unitCubeVertex(uint i)
{
    const uint faces[36] = uint[36](0u, 2u, 3u, 0u, 3u, 1u,  // -X
                                    4u, 5u, 7u, 4u, 7u, 6u,  // +X
                                    0u, 1u, 5u, 0u, 5u, 4u,  // -Y
                                    2u, 6u, 7u, 2u, 7u, 3u,  // +Y
                                    0u, 4u, 6u, 0u, 6u, 2u,  // -Z
                                    1u, 3u, 7u, 1u, 7u, 5u); // +Z
    uint corner = faces[i % 36u];
    return vec3(float((corner >> 2) & 1u), float((corner >> 1) & 1u), float(corner & 1u));
}

#endif

// The tangent frame of a triangle from its positions and texture coordinates.
#ifndef TRIANGLE_PARTIAL_DERIVATIVES_H
#define TRIANGLE_PARTIAL_DERIVATIVES_H

// dP/du and dP/dv of a triangle; a degenerate UV mapping gives a frame around the face normal.
void trianglePartialDerivatives(vec3 p0, vec3 p1, vec3 p2, vec2 uv0, vec2 uv1, vec2 uv2, out vec3 dpdu, out vec3 dpdv)
{
    vec3 e1 = p1 - p0;
    vec3 e2 = p2 - p0;
    vec2 d1 = uv1 - uv0;
    vec2 d2 = uv2 - uv0;
    float determinant = d1.x * d2.y - d1.y * d2.x;
    if (abs(determinant) < 1e-12) {
        vec3 n = normalize(cross(e1, e2));
        vec3 t = abs(n.x) > 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
        dpdu = normalize(cross(t, n));
        dpdv = cross(n, dpdu);
        return;
    }
    float inverse = 1.0 / determinant;
    dpdu = (d2.y * e1 - d1.y * e2) * inverse;
    dpdv = (-d2.x * e1 + d1.x * e2) * inverse;
}

#endif

// Orthonormal bases around a normal, and the change of frame of directions.
#ifndef BASIS_H
#define BASIS_H

struct Basis {
    vec3 tangent;
    vec3 bitangent;
    vec3 normal;
};

// Duff et al.'s branchless basis of a unit normal.
Basis basisFromNormal(vec3 n)
{
    float s = n.z >= 0.0 ? 1.0 : -1.0;
    float a = -1.0 / (s + n.z);
    float b = n.x * n.y * a;
    return Basis(vec3(1.0 + s * n.x * n.x * a, s * b, -s * n.x), vec3(b, s + n.y * n.y * a, -n.y), n);
}

// A basis of a normal and a tangent hint, Gram-Schmidt orthogonalised.
Basis basisFromNormalTangent(vec3 n, vec3 t)
{
    vec3 tangent = t - n * dot(n, t);
    float length2 = dot(tangent, tangent);
    if (length2 < 1e-12)
        return basisFromNormal(n);
    tangent *= inversesqrt(length2);
    return Basis(tangent, cross(n, tangent), n);
}

vec3 toLocal(Basis basis, vec3 v) { return vec3(dot(v, basis.tangent), dot(v, basis.bitangent), dot(v, basis.normal)); }
vec3 toWorld(Basis basis, vec3 v) { return v.x * basis.tangent + v.y * basis.bitangent + v.z * basis.normal; }

#endif

// The split of a surface into diffuse albedo and specular colour, for AOVs and the cheap paths.
#ifndef DIFFUSE_SPECULAR_H
#define DIFFUSE_SPECULAR_H

#include "include/color.h"

struct DiffuseSpecular {
    vec3 diffuse;  // the albedo of the diffuse part
    vec3 specular; // the normal-incidence reflectance of the specular part
};

// The metal-rough split: metals have no diffuse part and reflect their base colour.
DiffuseSpecular diffuseSpecularFromMetalness(vec3 baseColor, float metalness, float dielectricF0)
{
    return DiffuseSpecular(baseColor * (1.0 - metalness), mix(vec3(dielectricF0), baseColor, metalness));
}

float f0FromIor(float ior)
{
    float r = (ior - 1.0) / (ior + 1.0);
    return r * r;
}

#endif

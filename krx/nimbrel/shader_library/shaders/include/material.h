// The shading inputs a material evaluation gives the lighting code.
#ifndef MATERIAL_H
#define MATERIAL_H

#include "include/bsdf_lobe_type.h"
#include "include/diffuse_specular.h"

struct MaterialSample {
    vec3 emission;     // radiance emitted towards the viewer
    float opacity;     // coverage in [0, 1]
    DiffuseSpecular albedo;
    float roughness;
    uint kind;         // MATERIAL_KIND_
};

#endif

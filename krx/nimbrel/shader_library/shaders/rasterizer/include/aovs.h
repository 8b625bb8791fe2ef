// The rasterizer's AOVs of a shaded fragment.
#ifndef RASTERIZER_AOVS_H
#define RASTERIZER_AOVS_H

#include "include/framebuffer.h"

// Gathers a fragment's results into the output record, with the same coverage in the alpha of
// colour, albedo and motion.
Aovs rasterizerAovs(vec4 premultipliedColor, vec3 normal, float roughness, uint materialId, vec3 albedo, vec2 motion,
                    float viewDepth)
{
    Aovs aovs;
    aovs.color = premultipliedColor;
    aovs.normal = packNormalAov(normal, roughness, materialId);
    // Premultiplied like the colour: albedo 0.8 at alpha 0.5 stores 0.4.
    aovs.albedo = vec4(albedo * premultipliedColor.a, premultipliedColor.a);
    aovs.motion = vec4(motion, viewDepth, premultipliedColor.a);
    return aovs;
}

#endif

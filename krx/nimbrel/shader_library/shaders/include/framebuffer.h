// The fragment outputs of the scene passes and the writing of a fragment's AOVs to them.
#ifndef FRAMEBUFFER_H
#define FRAMEBUFFER_H

#include "include/aov_structs.h"
#include "include/normal.h"

layout(location = AOV_TARGET_COLOR) out vec4 out_color;
layout(location = AOV_TARGET_NORMAL) out vec4 out_normal;
layout(location = AOV_TARGET_ALBEDO) out vec4 out_albedo;
layout(location = AOV_TARGET_MOTION) out vec4 out_motion;

void writeAovs(Aovs aovs)
{
    out_color = aovs.color;
    out_normal = aovs.normal;
    out_albedo = aovs.albedo;
    out_motion = aovs.motion;
}

vec4 packNormalAov(vec3 worldNormal, float roughness, uint materialId)
{
    return vec4(octahedralEncode(worldNormal), roughness, uintBitsToFloat(materialId));
}

#endif

// Disk lights: sampling by area (concentric disk mapping), converted to solid angle.
#ifndef DISK_LIGHT_FUNC_H
#define DISK_LIGHT_FUNC_H

#include "common/interop_types/disk_light.h"
#include "include/basis.h"
#include "include/light/shadow_ray_beginning.h"
#include "include/sampling.h"

// Maps the random pair onto the disk, builds a unit direction to that point and turns the area
// density into a solid-angle one.
LightSample sampleDiskLight(DiskLight light, vec3 position, vec2 u)
{
    float radius = light.centerAndRadius.w;
    Basis frame = basisFromNormal(light.normal.xyz);
    vec2 d = sampleUniformDisk(u) * radius;
    vec3 point = light.centerAndRadius.xyz + d.x * frame.tangent + d.y * frame.bitangent;
    vec3 toPoint = point - position;
    float distance2 = dot(toPoint, toPoint);
    float distance = sqrt(distance2);
    vec3 direction = toPoint / max(distance, 1e-8);
    // The minus sign makes the cosine positive only on the side the normal faces; elsewhere pdf
    // and weight are 0. With radius 1, seen head-on from distance 2, pdf is 4 / pi.
    float pdf = areaToSolidAnglePdf(1.0 / max(PI * radius * radius, 1e-8), distance2, -dot(light.normal.xyz, direction));
    return LightSample(direction, distance, pdf > 0.0 ? light.radiance.rgb / pdf : vec3(0.0), pdf);
}

#endif

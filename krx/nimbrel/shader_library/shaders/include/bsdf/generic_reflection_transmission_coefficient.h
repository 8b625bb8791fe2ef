// The generic model's interface: Schlick's Fresnel between a normal-incidence and a grazing colour.
#ifndef GENERIC_REFLECTION_TRANSMISSION_COEFFICIENT_H
#define GENERIC_REFLECTION_TRANSMISSION_COEFFICIENT_H

#include "include/bsdf/ior_reflection_coefficient.h"
#include "include/bsdf/reflection_transmission_coefficient_structs.h"

ReflectionTransmission genericInterface(float cosThetaI, vec3 f0, vec3 f90)
{
    return reflectionTransmissionOf(fresnelSchlick(cosThetaI, f0, f90));
}

#endif

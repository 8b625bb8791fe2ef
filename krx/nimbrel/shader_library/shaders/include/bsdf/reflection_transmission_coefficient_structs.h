// The Fresnel split of light at an interface into its reflected and transmitted parts.
#ifndef REFLECTION_TRANSMISSION_COEFFICIENT_STRUCTS_H
#define REFLECTION_TRANSMISSION_COEFFICIENT_STRUCTS_H

struct ReflectionTransmission {
    vec3 reflection;
    vec3 transmission;
};

ReflectionTransmission reflectionTransmissionOf(vec3 reflection)
{
    return ReflectionTransmission(reflection, vec3(1.0) - reflection);
}

#endif

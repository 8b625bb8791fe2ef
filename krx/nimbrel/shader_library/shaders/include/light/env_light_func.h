// The environment light: lookups by direction and importance sampling through its alias tables.
#ifndef ENV_LIGHT_FUNC_H
#define ENV_LIGHT_FUNC_H

#include "common/interop_types/env_light.h"
#include "include/pmf.h"
#include "include/preparation/env_light/alias_method/stack_element.h"
#include "include/transform.h"

vec3 envLightDirectionToImage(EnvLight light, vec3 direction) { return mat3(light.worldToLight) * direction; }

// The image direction of texture coordinates (inverse of equirectangularUv).
vec3 equirectangularDirection(vec2 uv)
{
    float phi = (uv.x - 0.5) * 2.0 * PI;
    float theta = uv.y * PI;
    return vec3(sin(theta) * sin(phi), cos(theta), -sin(theta) * cos(phi));
}

// Picks an entry of an alias table of n entries starting at `first` with u in [0, 1); u is
// reused for the coin.
#define ALIAS_TABLE_PICK(table, first, n, u, result)                \
    {                                                               \
        float scaled_ = (u) * float(n);                             \
        uint slot_ = min(uint(scaled_), (n) - 1u);                  \
        AliasEntry entry_ = table[(first) + slot_];                 \
        result = (scaled_ - float(slot_)) < entry_.probability ? slot_ : entry_.alias; \
    }

#endif

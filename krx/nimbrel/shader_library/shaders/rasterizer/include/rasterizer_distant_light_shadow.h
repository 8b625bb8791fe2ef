// The first sun's visibility from the screen-space shadow mask of distant_light_shadow_trace.
#ifndef RASTERIZER_DISTANT_LIGHT_SHADOW_H
#define RASTERIZER_DISTANT_LIGHT_SHADOW_H

#include "rasterizer/include/rasterizer_bindings.h"

float distantLightShadowAt(vec2 fragCoord)
{
    return texture(distantLightShadow, fragCoord / vec2(textureSize(distantLightShadow, 0))).r;
}

#endif

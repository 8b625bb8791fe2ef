// The background's radiance in a view direction.
#ifndef BACKGROUND_INFO_FUNC_H
#define BACKGROUND_INFO_FUNC_H

#include "common/interop_types/background_info.h"

// `sampleEnvironment` and `sampleTexture` are the caller's (a background needs the scene's
// textures): the macro picks the colour by the background's kind.
vec3 backgroundGradient(BackgroundInfo background, vec3 direction)
{
    return mix(background.bottomColor.rgb, background.color.rgb, 0.5 * (clamp(direction.y, -1.0, 1.0) + 1.0));
}

#define BACKGROUND_RADIANCE(background, direction, uv, sampleEnvironment, sampleTexture, result) \
    {                                                                                          \
        uint kind_ = (background).kind.x;                                                      \
        if (kind_ == BACKGROUND_GRADIENT)                                                      \
            result = backgroundGradient(background, direction);                                \
        else if (kind_ == BACKGROUND_ENVIRONMENT)                                              \
            result = sampleEnvironment(direction);                                             \
        else if (kind_ == BACKGROUND_TEXTURE)                                                  \
            result = sampleTexture((background).kind.y, uv);                                   \
        else                                                                                   \
            result = (background).color.rgb;                                                   \
    }

#endif

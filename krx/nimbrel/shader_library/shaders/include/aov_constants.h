// The render targets of the scene passes: beauty and the arbitrary output variables.
#ifndef AOV_CONSTANTS_H
#define AOV_CONSTANTS_H

#define AOV_TARGET_COLOR 0   // rgb premultiplied radiance, a coverage
#define AOV_TARGET_NORMAL 1  // xy octahedral world normal, z roughness, w material id bits
#define AOV_TARGET_ALBEDO 2  // rgb diffuse albedo, a coverage
#define AOV_TARGET_MOTION 3  // xy screen-space motion in pixels, z view depth, w coverage
#define AOV_TARGET_COUNT 4

#endif

// The values a shaded fragment writes to the render targets of aov_constants.h.
#ifndef AOV_STRUCTS_H
#define AOV_STRUCTS_H

#include "include/aov_constants.h"

struct Aovs {
    vec4 color;
    vec4 normal;
    vec4 albedo;
    vec4 motion;
};

Aovs aovsEmpty() { return Aovs(vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0)); }

#endif

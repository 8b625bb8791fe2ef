// The parameters and inputs of the scene composite (pass set, bindings 9 and 10).
#ifndef VUMO_COMPOSITE_PARAMS_BINDING_H
#define VUMO_COMPOSITE_PARAMS_BINDING_H

#include "include/descriptor_sets.h"

#define COMPOSITE_FLAG_TRANSPARENCY 1u // composite the order-independent transparency lists
#define COMPOSITE_FLAG_BACKGROUND 2u   // put the scene's background behind the frame

// 16 bytes, std140.
layout(set = PASS_SET, binding = 9, std140) uniform CompositeParams
{
    float exposure;       // the result is scaled by it
    uint compositeFlags;  // COMPOSITE_FLAG_
    float unused0;
    float unused1;
} composite;

// The rendered frame, premultiplied.
layout(set = PASS_SET, binding = 10) uniform sampler2D compositeColor;

#endif

// Declaring the buffers of a set: one macro per kind, so every binding reads alike.
#ifndef BINDING_UTILS_H
#define BINDING_UTILS_H

// A read-only std430 buffer holding a runtime-sized array `member` of `type`.
#define READONLY_ARRAY_BUFFER(set_, binding_, blockName, type, member) \
    layout(set = set_, binding = binding_, std430) readonly buffer blockName { type member[]; }

// A std140 uniform buffer holding one record.
#define UNIFORM_RECORD(set_, binding_, blockName, type, member) \
    layout(set = set_, binding = binding_, std140) uniform blockName { type member; }

#endif

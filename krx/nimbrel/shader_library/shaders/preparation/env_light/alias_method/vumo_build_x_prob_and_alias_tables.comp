// "vumo_build_x_prob_and_alias_tables": one alias table per row for P(x, y) / m(y), the rows
// one after the other from the top; a row with m(y) = 0 gets the uniform table (probability 1,
// alias the entry itself). One invocation per row.
#include "include/preparation/env_light/alias_method/stack_element.h"

layout(local_size_x = 64) in;

layout(set = 0, binding = 0, r32f) uniform readonly image2D normalized;
layout(set = 0, binding = 1, std430) buffer AliasTables
{
    AliasEntry table[];
};
layout(set = 0, binding = 2, std430) buffer Work
{
    StackElement work[];
};

void main()
{
    ivec2 size = imageSize(normalized);
    int y = int(gl_GlobalInvocationID.x);
    if (y >= size.y)
        return;
    uint columns = uint(size.x);
    uint first = uint(y) * columns;
    float mass = 0.0;
    for (int x = 0; x < size.x; ++x)
        mass += imageLoad(normalized, ivec2(x, y)).r;
    if (mass <= 0.0) {
        for (uint x = 0u; x < columns; ++x)
            table[first + x] = AliasEntry(1.0, x);
        return;
    }
    for (int x = 0; x < size.x; ++x)
        table[first + uint(x)] = AliasEntry(imageLoad(normalized, ivec2(x, y)).r / mass * float(columns), uint(x));
    BUILD_ALIAS_TABLE(work, table, first, columns)
}

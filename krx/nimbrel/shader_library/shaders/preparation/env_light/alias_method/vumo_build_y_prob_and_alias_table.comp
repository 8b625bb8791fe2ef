// "vumo_build_y_prob_and_alias_table": the alias table {probability, alias} of the row masses
// m(y) = sum over x of P(x, y), by one invocation (dispatched as 1 x 1 x 1).
#include "include/preparation/env_light/alias_method/stack_element.h"

layout(local_size_x = 1) in;

layout(set = 0, binding = 0, r32f) uniform readonly image2D normalized;
layout(set = 0, binding = 1, std430) buffer AliasTable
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
    uint rows = uint(size.y);
    for (int y = 0; y < size.y; ++y) {
        float mass = 0.0;
        for (int x = 0; x < size.x; ++x)
            mass += imageLoad(normalized, ivec2(x, y)).r;
        table[y] = AliasEntry(mass * float(rows), uint(y));
    }
    BUILD_ALIAS_TABLE(work, table, 0u, rows)
}

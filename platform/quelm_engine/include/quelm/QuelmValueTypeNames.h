/*
 * The names of the QuelmValueType codes, as the program names its value types: the engine
 * names a pushed value's type by them, and so does the program where it knows the input's
 * graph and name, so both sides read one table.
 */
#ifndef QUELM_VALUE_TYPE_NAMES_H
#define QUELM_VALUE_TYPE_NAMES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

static inline const char* quelmValueTypeName(uint32_t type)
{
    static const char* const names[] = {"FLOAT1", "FLOAT2", "FLOAT3",   "FLOAT4",   "INTEGER1", "IMAGE",
                                        "STRING", "PATH",   "INTEGER2", "INTEGER3", "INTEGER4"};
    return type < sizeof(names) / sizeof(names[0]) ? names[type] : "no value type";
}

#ifdef __cplusplus
}
#endif

#endif

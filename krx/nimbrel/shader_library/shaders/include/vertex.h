// The scene's vertex record (48 bytes) and the fetch of a draw's triangle corners.
#ifndef VERTEX_H
#define VERTEX_H

#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(Vertex)
{
    vec4 positionAndU; // xyz object-space position, w first texture coordinate
    vec4 normalAndV;   // xyz object-space normal, w second texture coordinate
    vec4 tangent;      // xyz object-space tangent, w the bitangent's sign
};

#include "include/glsl_interop_end.h"

vec3 vertexPosition(Vertex v) { return v.positionAndU.xyz; }
vec3 vertexNormal(Vertex v) { return v.normalAndV.xyz; }
vec2 vertexUv(Vertex v) { return vec2(v.positionAndU.w, v.normalAndV.w); }
vec4 vertexTangent(Vertex v) { return v.tangent; }

#endif

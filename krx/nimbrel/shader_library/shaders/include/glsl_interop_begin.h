// Opens a unit of records shared with host code. The records are written with the macros below so
// that the host's reading of the same file can give them its own types; in GLSL they are the
// plain types. Every record is a sequence of 16-byte groups (vec4, uvec4, mat4, or four scalars),
// so std140 and std430 lay it out alike and the host mirrors it without padding rules.
#define INTEROP_BOOL uint
#define INTEROP_CONSTANT(type, name, value) const type name = value;
#define INTEROP_STRUCT(name) struct name

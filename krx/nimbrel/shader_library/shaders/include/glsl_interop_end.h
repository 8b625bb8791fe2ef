// Closes a unit of shared records opened by glsl_interop_begin.h.
#undef INTEROP_BOOL
#undef INTEROP_CONSTANT
#undef INTEROP_STRUCT
#undef GLSL_INTEROP_OPEN

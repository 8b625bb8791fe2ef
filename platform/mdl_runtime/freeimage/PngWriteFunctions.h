#pragma once
// libpng, opened when the first PNG is encoded: the library FreeImage itself loads, so that
// canvases are written by the same deflate and row filters without a bitmap between.

#include <png.h>

namespace mdlrt::freeimage {

// The libpng functions the PNG encoder calls, resolved from Debian's libpng16.so.16.
#define MDLRT_PNG_FUNCTIONS(X)                                                                                  \
    X(create_info_struct) X(create_write_struct) X(destroy_write_struct) X(get_error_ptr) X(longjmp) X(set_IHDR) \
    X(set_compression_strategy) X(set_filter) X(set_longjmp_fn) X(set_pHYs) X(set_swap) X(set_write_fn)      \
    X(write_end) X(write_info) X(write_row)

struct PngFunctions
{
#define MDLRT_PNG_POINTER(name) decltype(&::png_##name) name = nullptr;
    MDLRT_PNG_FUNCTIONS(MDLRT_PNG_POINTER)
#undef MDLRT_PNG_POINTER
};

// Opens libpng once per process (thread-safe); null when the library or one of its functions
// is missing, with the reason in failure (when given).
const PngFunctions* openPng(const char** failure);

} // namespace mdlrt::freeimage

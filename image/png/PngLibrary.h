#pragma once
// The libpng functions the PNG writer calls, from the library opened at the first save.

#include <png.h>

#include <QString>

namespace Zelk::Image::Codec {

// The libpng functions the PNG writer calls. Only the header's declarations are used: the
// program does not link libpng, whose loading every action would pay; the system's library
// is opened at the first PNG save instead.
#define ZELK_PNG_FUNCTIONS(X)                                                                                          \
    X(create_info_struct) X(create_write_struct) X(destroy_write_struct) X(error) X(get_compression_buffer_size)      \
    X(get_error_ptr) X(get_io_ptr) X(longjmp) X(set_IHDR) X(set_bgr) X(set_compression_level)                        \
    X(set_compression_strategy) X(set_filler) X(set_filter) X(set_iCCP) X(set_interlace_handling) X(set_longjmp_fn)  \
    X(set_pHYs) X(set_swap) X(set_text) X(set_write_fn) X(write_end) X(write_info) X(write_row)

struct PngApi
{
#define ZELK_PNG_POINTER(name) decltype(&::png_##name) name = nullptr;
    ZELK_PNG_FUNCTIONS(ZELK_PNG_POINTER)
#undef ZELK_PNG_POINTER
};

// The system's libpng ("libpng16.so.16"), opened and resolved on the first call and kept for
// the process; null when it or one of the functions is missing, with the reason in error.
const PngApi* pngLibrary(QString& error);
// The functions; only after pngLibrary() answered them.
const PngApi& libpng();

} // namespace Zelk::Image::Codec

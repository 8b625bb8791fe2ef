#pragma once
// The libdeflate functions the PNG writer calls, from the library opened at the first save.

#include <libdeflate.h>

#include <QString>

namespace Zelk::Image::Codec {

// The libdeflate functions the PNG writer calls. Only the header's declarations are used, as
// for zlib and libpng: the system's library is opened at the first PNG save.
#define ZELK_LIBDEFLATE_FUNCTIONS(X)                                                                                   \
    X(alloc_compressor) X(deflate_compress) X(deflate_compress_bound) X(free_compressor)

struct LibdeflateApi
{
#define ZELK_LIBDEFLATE_POINTER(name) decltype(&::libdeflate_##name) name = nullptr;
    ZELK_LIBDEFLATE_FUNCTIONS(ZELK_LIBDEFLATE_POINTER)
#undef ZELK_LIBDEFLATE_POINTER
};

// The system's libdeflate ("libdeflate.so.0"), opened and resolved on the first call and kept
// for the process; null when it or one of the functions is missing, with the reason in error.
const LibdeflateApi* libdeflateLibrary(QString& error);
// The functions; only after libdeflateLibrary() answered them.
const LibdeflateApi& libdeflate();

} // namespace Zelk::Image::Codec

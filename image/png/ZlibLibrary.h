#pragma once
// The zlib functions the PNG reader and writer call, from the library opened on first use.

#include <zlib.h>

#include <QString>

namespace Zelk::Image::Codec {

// The zlib functions the PNG reader and writer call. Only the header's declarations are used:
// the program does not link zlib, whose loading every action would pay; the system's library
// is opened at the first PNG read or save instead.
#define ZELK_ZLIB_FUNCTIONS(X)                                                                                         \
    X(adler32) X(adler32_combine) X(crc32) X(deflate) X(deflateBound) X(deflateEnd) X(deflateInit2_)                 \
    X(deflateSetDictionary) X(inflate) X(inflateEnd) X(inflateInit2_)

struct ZlibApi
{
#define ZELK_ZLIB_POINTER(name) decltype(&::name) name = nullptr;
    ZELK_ZLIB_FUNCTIONS(ZELK_ZLIB_POINTER)
#undef ZELK_ZLIB_POINTER
};

// The system's zlib ("libz.so.1"), opened and resolved on the first call and kept for the
// process; null when it or one of the functions is missing, with the reason in error.
const ZlibApi* zlibLibrary(QString& error);
// The functions; only after zlibLibrary() answered them.
const ZlibApi& zlib();

} // namespace Zelk::Image::Codec

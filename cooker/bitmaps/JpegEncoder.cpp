#include "cooker/bitmaps/JpegEncoder.h"

#include "cooker/CookerLog.h"
#include "core/libraries/SystemLibrary.h"

#include <turbojpeg.h>

#include <climits>
#include <cstring>
#include <type_traits>

namespace Zelk::Cooker::Detail {

namespace {

// The TurboJPEG functions the encoder calls. Only the header's declarations are used: the
// library is opened with the first JPEG stream instead of linked, so that actions which write
// no JPEG bitmap do not load it at start.
struct TurboJpegApi
{
    decltype(&::tjInitCompress) initCompress = nullptr;
    decltype(&::tjDestroy) destroy = nullptr;
    decltype(&::tjBufSize) bufSize = nullptr;
    decltype(&::tjCompress2) compress = nullptr;
};

// Loaded on the first call and kept for the process; null when it cannot be used, which is
// logged once.
const TurboJpegApi* turboJpeg()
{
    static const TurboJpegApi* const api = [] {
        const char* const library = "libturbojpeg.so.0";
        const auto* table = Core::loadSystemLibraryTable<TurboJpegApi>(
            library, [](const Core::SystemLibraryResolver& resolve, TurboJpegApi& functions) {
                resolve(functions.initCompress, "tjInitCompress");
                resolve(functions.destroy, "tjDestroy");
                resolve(functions.bufSize, "tjBufSize");
                resolve(functions.compress, "tjCompress2");
            });
        QString error;
        const TurboJpegApi* usable = table->usable(error);
        if (!usable)
            cookerLog.error(QStringLiteral("JPEG bitmaps cannot be encoded: %1").arg(error));
        return usable;
    }();
    return api;
}

struct JpegCompressor
{
    explicit JpegCompressor(const TurboJpegApi& functions) : api(functions) {}
    ~JpegCompressor()
    {
        if (handle)
            api.destroy(handle);
    }
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;

    const TurboJpegApi& api;
    tjhandle handle = api.initCompress();
};

} // namespace

// The library reports its errors as return values, so a damaged call ends here instead of in
// a fatal-error callback that must not return. Restart markers cannot be asked for through
// this interface; the stream has none.
bool JpegEncodeSettings::encode(std::vector<char>& out, const unsigned char* firstRow) const
{
    out.clear();
    if (!firstRow || width == 0 || height == 0 || stride > uint64_t(INT_MAX))
        return false;
    const TurboJpegApi* api = turboJpeg();
    if (!api)
        return false;
    const int subsampling = grayscale ? TJSAMP_GRAY : TJSAMP_420;
    const unsigned long bound = api->bufSize(width, height, subsampling);
    if (bound == static_cast<unsigned long>(-1))
        return false;
    const JpegCompressor compressor(*api);
    if (!compressor.handle)
        return false;
    // Written straight behind the length word: the bound holds any stream of this size.
    out.resize(4 + bound);
    auto* stream = reinterpret_cast<unsigned char*>(out.data() + 4);
    unsigned long length = bound;
    const int result = api->compress(compressor.handle, firstRow, width, int(stride), height,
                                   grayscale ? TJPF_GRAY : TJPF_RGB, &stream, &length, subsampling, quality,
                                   TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC);
    if (result != 0 || length > bound || length > UINT32_MAX) {
        out.clear();
        return false;
    }
    out.resize(4 + length);
    const uint32_t size = uint32_t(length);
    std::memcpy(out.data(), &size, 4); // little-endian host
    return true;
}

} // namespace Zelk::Cooker::Detail

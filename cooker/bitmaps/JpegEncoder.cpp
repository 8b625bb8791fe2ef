#include "cooker/bitmaps/JpegEncoder.h"

#include <turbojpeg.h>

#include <climits>
#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

struct JpegCompressor
{
    tjhandle handle = tjInitCompress();
    ~JpegCompressor()
    {
        if (handle)
            tjDestroy(handle);
    }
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
    const int subsampling = grayscale ? TJSAMP_GRAY : TJSAMP_420;
    const unsigned long bound = tjBufSize(width, height, subsampling);
    if (bound == static_cast<unsigned long>(-1))
        return false;
    const JpegCompressor compressor;
    if (!compressor.handle)
        return false;
    // Written straight behind the length word: the bound holds any stream of this size.
    out.resize(4 + bound);
    auto* stream = reinterpret_cast<unsigned char*>(out.data() + 4);
    unsigned long length = bound;
    const int result = tjCompress2(compressor.handle, firstRow, width, int(stride), height,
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

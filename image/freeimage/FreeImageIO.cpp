#include "image/freeimage/FreeImageIO.h"

#include <QIODevice>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Zelk::Image::Codec {

namespace {

thread_local unsigned shortReadCount = 0;
thread_local unsigned refusedWriteCount = 0;

QIODevice* deviceOf(fi_handle handle)
{
    return static_cast<QIODevice*>(handle);
}

// Bytes past the end read as zeros: some decoders ignore short reads and would otherwise
// loop forever on stale buffer contents (OpenEXR's header parser does on a cut file).
unsigned DLL_CALLCONV readProc(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    if (size == 0)
        return 0;
    const qint64 wanted = qint64(size) * count;
    const qint64 got = std::max<qint64>(0, deviceOf(handle)->read(static_cast<char*>(buffer), wanted));
    if (got < wanted) {
        ++shortReadCount;
        std::memset(static_cast<char*>(buffer) + got, 0, size_t(wanted - got));
    }
    return unsigned(got / size);
}

unsigned DLL_CALLCONV writeProc(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    if (size == 0)
        return 0;
    const qint64 wanted = qint64(size) * count;
    const qint64 put = deviceOf(handle)->write(static_cast<const char*>(buffer), wanted);
    if (put < wanted)
        ++refusedWriteCount;
    return put <= 0 ? 0 : unsigned(put / size);
}

int DLL_CALLCONV seekProc(fi_handle handle, long offset, int origin)
{
    QIODevice* device = deviceOf(handle);
    qint64 position = offset;
    if (origin == SEEK_CUR)
        position += device->pos();
    else if (origin == SEEK_END)
        position += device->size();
    return position >= 0 && device->seek(position) ? 0 : 1;
}

long DLL_CALLCONV tellProc(fi_handle handle)
{
    return long(deviceOf(handle)->pos());
}

} // namespace

unsigned shortReadsOnThisThread()
{
    return shortReadCount;
}

unsigned refusedWritesOnThisThread()
{
    return refusedWriteCount;
}

FreeImageIO makeFreeImageIO()
{
    FreeImageIO io;
    io.read_proc = readProc;
    io.write_proc = writeProc;
    io.seek_proc = seekProc;
    io.tell_proc = tellProc;
    return io;
}

} // namespace Zelk::Image::Codec

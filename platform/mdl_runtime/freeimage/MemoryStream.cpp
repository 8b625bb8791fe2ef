/*
 * Lets FreeImage read from or write to memory through four static callbacks, which cast the opaque
 * handle back to a stream. Whether m_input is set decides the direction: with it only reads move
 * bytes, without it only writes do. Both share m_position, so a transfer starts where the last
 * transfer or seek left it.
 */
#include "platform/mdl_runtime/freeimage/MemoryStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace mdlrt::freeimage {

// The bytes are not copied, so they must stay alive while the stream is read.
MemoryStream::MemoryStream(const void* bytes, std::size_t size, std::function<void(float)> bytesRead)
    : m_input(static_cast<const unsigned char*>(bytes)),
      m_inputSize(size),
      m_bytesRead(std::move(bytesRead))
{
}

MemoryStream::MemoryStream() = default;

FreeImageIO MemoryStream::io()
{
    FreeImageIO io;
    io.read_proc = &MemoryStream::read;
    io.write_proc = &MemoryStream::write;
    io.seek_proc = &MemoryStream::seek;
    io.tell_proc = &MemoryStream::tell;
    return io;
}

unsigned DLL_CALLCONV MemoryStream::read(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* self = static_cast<MemoryStream*>(handle);
    if (size == 0 || count == 0 || !self->m_input)
        return 0;
    const std::size_t wanted = std::size_t(size) * count;
    const std::size_t available = self->m_position < self->m_inputSize ? self->m_inputSize - self->m_position : 0;
    const std::size_t got = std::min(wanted, available);
    std::memcpy(buffer, self->m_input + self->m_position, got);
    if (got < wanted) {
        ++self->m_overReads;
        std::memset(static_cast<unsigned char*>(buffer) + got, 0, wanted - got);
    }
    self->m_position += got;
    if (self->m_bytesRead && self->m_position > self->m_furthest) {
        // An empty input cannot get here, so the division holds. With 6400 bytes, reading up to
        // byte 50 stays in step 0 and is silent; reaching byte 100 enters step 1 and reports
        // 0.015625.
        const std::size_t before = self->m_furthest * 64 / self->m_inputSize;
        self->m_furthest = self->m_position;
        if (self->m_furthest * 64 / self->m_inputSize != before)
            self->m_bytesRead(float(double(self->m_furthest) / double(self->m_inputSize)));
    }
    // Whole items count, though the position moves by the bytes copied: size 4 and count 3 with 10
    // bytes left return 2.
    return unsigned(got / size);
}

unsigned DLL_CALLCONV MemoryStream::write(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* self = static_cast<MemoryStream*>(handle);
    if (size == 0 || count == 0 || self->m_input)
        return 0;
    const std::size_t bytes = std::size_t(size) * count;
    // Overwriting inside the buffer keeps its length, so a header can be patched after the data.
    if (self->m_written.size() < self->m_position + bytes)
        self->m_written.resize(self->m_position + bytes);
    std::memcpy(self->m_written.data() + self->m_position, buffer, bytes);
    self->m_position += bytes;
    return count;
}

int DLL_CALLCONV MemoryStream::seek(fi_handle handle, long offset, int origin)
{
    auto* self = static_cast<MemoryStream*>(handle);
    long base = 0;
    if (origin == SEEK_CUR)
        base = long(self->m_position);
    else if (origin == SEEK_END)
        base = long(self->size());
    const long target = base + offset;
    // Reading never seeks past the end; writing may (the gap reads as zeros once written).
    if (target < 0 || (self->m_input && std::size_t(target) > self->m_inputSize))
        return 1;
    // A refused target leaves the position as it was.
    self->m_position = std::size_t(target);
    return 0;
}

long DLL_CALLCONV MemoryStream::tell(fi_handle handle)
{
    return long(static_cast<MemoryStream*>(handle)->m_position);
}

} // namespace mdlrt::freeimage

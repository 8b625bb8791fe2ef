#pragma once
// FreeImage IO over memory, the plug-in's only way in and out of FreeImage: the runtime
// hands over the bytes of a file, and encoded files are collected before they are written.

#include <FreeImage.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace mdlrt::freeimage {

// Reading: a read past the end fills the rest with zeros and counts as an over-read (some
// decoders ignore short reads and would loop on stale buffer contents; OpenEXR's header
// parser does on a cut file). A decoder that over-read had a damaged file, whatever it says.
// A reading stream may tell the part of the bytes read so far (the furthest byte, in 64ths), as
// a decoder that reads its file as it decodes shows its work by it.
// Writing: bytes go to a growing buffer; seeks within it are allowed.
class MemoryStream {
public:
    MemoryStream(const void* bytes, std::size_t size, std::function<void(float)> bytesRead = {});
    MemoryStream();

    static FreeImageIO io();
    fi_handle handle() { return this; }

    void rewind() { m_position = 0; }
    bool overRead() const { return m_overReads != 0; }
    const std::vector<unsigned char>& written() const { return m_written; }

private:
    static unsigned DLL_CALLCONV read(void* buffer, unsigned size, unsigned count, fi_handle handle);
    static unsigned DLL_CALLCONV write(void* buffer, unsigned size, unsigned count, fi_handle handle);
    static int DLL_CALLCONV seek(fi_handle handle, long offset, int origin);
    static long DLL_CALLCONV tell(fi_handle handle);
    std::size_t size() const { return m_input ? m_inputSize : m_written.size(); }

    const unsigned char* m_input = nullptr;
    std::size_t m_inputSize = 0;
    std::vector<unsigned char> m_written;
    std::size_t m_position = 0;
    unsigned m_overReads = 0;
    std::function<void(float)> m_bytesRead;
    std::size_t m_furthest = 0;
};

} // namespace mdlrt::freeimage

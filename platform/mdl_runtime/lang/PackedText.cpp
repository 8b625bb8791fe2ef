#include "platform/mdl_runtime/lang/PackedText.h"

#include <zlib.h>

#include <limits>

namespace mdlrt::lang {

std::optional<PackedText> PackedText::pack(const std::string& text)
{
    // One call takes at most 4 GiB of input; a larger text is not packed (and so kept checked).
    if (text.size() > std::numeric_limits<uInt>::max())
        return std::nullopt;
    z_stream stream{};
    // The fastest level: the text is packed at every module build and rarely read again.
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    // Grown a piece at a time: a buffer of the text's bound would be a second copy of it.
    constexpr std::size_t pieceSize = 1 << 16;
    std::string bytes;
    int result = Z_OK;
    while (result == Z_OK) {
        const std::size_t used = bytes.size();
        bytes.resize(used + pieceSize);
        stream.next_out = reinterpret_cast<Bytef*>(bytes.data() + used);
        stream.avail_out = uInt(pieceSize);
        result = deflate(&stream, Z_FINISH);
        bytes.resize(used + pieceSize - stream.avail_out);
    }
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    bytes.shrink_to_fit();
    return PackedText(std::move(bytes), text.size());
}

std::string PackedText::unpack() const
{
    std::string text(m_size, '\0');
    uLongf size = uLongf(m_size);
    const int result = uncompress(reinterpret_cast<Bytef*>(text.data()), &size,
                                  reinterpret_cast<const Bytef*>(m_bytes.data()), uLong(m_bytes.size()));
    if (result != Z_OK || size != m_size)
        return {};
    return text;
}

} // namespace mdlrt::lang

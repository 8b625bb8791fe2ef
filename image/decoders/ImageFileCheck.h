#pragma once
// Header checks that refuse an image file a decoder could not safely read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Image files come from outside. The decoders behind FreeImage trust their headers: a
// declared size, channel count or table length that the file cannot back makes them
// overflow, allocate gigabytes or loop for minutes. These checks read the header
// themselves and refuse such a file before any decoder sees it.
namespace Zelk::Image::Checks {

enum class ImageFileKind
{
    Unknown, // no check: the file must not reach a decoder
    Png,
    Jpeg,
    Tiff,
    Exr,
    Hdr,
    Bmp,
    Targa,
    Gif,
    WebP,
    Dds,
};

// Bytes of a file's start that a check reads; a header that does not end within them is
// refused. Run-length Targa pixels and JPEG scans are read as far as the caller gives bytes.
constexpr std::size_t kImageHeadBytes = std::size_t(1) << 20;

// Sizes accepted from a header: each side, and the pixel count.
constexpr uint64_t kMaxCheckedDimension = 65536;
constexpr uint64_t kMaxCheckedPixels = uint64_t(1) << 28;

// The format of a file by its signature, before any decoder sees it; Unknown for a format
// without one (Targa: only its name tells) or one these checks do not know.
ImageFileKind kindFromSignature(const unsigned char* head, std::size_t headSize);

// The size an image file's header declares.
struct DeclaredSize
{
    uint64_t width = 0;
    uint64_t height = 0;
};

// Why the file may not be decoded (one phrase, no file name), none when it may; `declared`,
// when given, takes the size the header declares once the file passed.
// `head` holds the first `headSize` bytes (up to kImageHeadBytes, for a Targa file the whole
// file: its run-length packets are walked) of a file of `fileSize` bytes.
[[nodiscard]] std::optional<std::string> checkImageFile(ImageFileKind kind, const unsigned char* head,
                                                        std::size_t headSize, uint64_t fileSize,
                                                        DeclaredSize* declared = nullptr);

// The EXR part of checkImageFile: a single-part scan-line or tiled file whose data window,
// channels and chunk table the file can hold, and whose pixels do not decompress to more
// than its compression can produce from its size.
[[nodiscard]] std::optional<std::string> checkExrFile(const unsigned char* head, std::size_t headSize,
                                                      uint64_t fileSize, DeclaredSize* declared = nullptr);

// The channels an EXR file's header declares; 0 when the head holds no readable header.
uint64_t exrChannelCount(const unsigned char* head, std::size_t headSize);

class HeadReader;

// The JPEG part of checkImageFile: the first frame header (SOFn) before the first scan, its
// size and components; given the whole file, the markers and scans also reach the end-of-image
// marker, and the scans of a Huffman-coded frame hold at least one bit per 8 x 8 block
// (libjpeg pads a cut scan and decodes the whole declared image).
[[nodiscard]] std::optional<std::string> checkJpegFile(const HeadReader& head, uint64_t fileSize,
                                                       DeclaredSize* declared = nullptr);

// Bounded big- and little-endian reads over a file's head; a read past the end fails.
class HeadReader
{
public:
    HeadReader(const unsigned char* bytes, std::size_t size)
        : m_bytes(bytes), m_size(size)
    {
    }

    bool has(std::size_t at, std::size_t length) const { return at <= m_size && length <= m_size - at; }
    std::size_t size() const { return m_size; }
    const unsigned char* at(std::size_t offset) const { return m_bytes + offset; }
    uint32_t u8(std::size_t at) const { return m_bytes[at]; }
    uint32_t le16(std::size_t at) const { return m_bytes[at] | uint32_t(m_bytes[at + 1]) << 8; }
    uint32_t le32(std::size_t at) const { return le16(at) | le16(at + 2) << 16; }
    uint32_t be16(std::size_t at) const { return uint32_t(m_bytes[at]) << 8 | m_bytes[at + 1]; }
    uint32_t be32(std::size_t at) const { return be16(at) << 16 | be16(at + 2); }

private:
    const unsigned char* m_bytes;
    std::size_t m_size;
};

// Whether a width and height are inside the accepted sizes, and the refusal when not, which
// names the bound the size is over.
bool plausibleDimensions(uint64_t width, uint64_t height);
std::string sizeRefusal(uint64_t width, uint64_t height);

} // namespace Zelk::Image::Checks

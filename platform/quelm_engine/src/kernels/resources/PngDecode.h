#pragma once
// PNG files carried by bitmap records: header read and rows inflated and unfiltered one by one.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vornik::QuelmCpu {

// A PNG file carried by a bitmap record: 8-bit grey (colour type 0), grey and alpha (4), RGB
// (2) or RGBA (6), not interlaced.
struct PngFile {
    const uint8_t* bytes = nullptr;
    std::size_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t colourType = 0;
};

// Reads the signature and the header chunk; false with a message for any other file.
bool readPngHeader(const uint8_t* bytes, std::size_t size, PngFile& file, std::string& error);

// How a file comes to a node's size as it is read: at its own size, halved `halvings` times
// (a file 2^n times the size of a bilinear node, halved as the cook halves 8-bit images), or
// resized as the cook resizes a file larger than its node on an axis (RowResampler, the box
// filter for a nearest node).
struct PngFit {
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned halvings = 0;
    bool resized = false;
    bool bilinear = true;
};

// The fit of the file to width x height with the node's filter; nothing for a file smaller than
// the node on both axes, which the reader does not enlarge.
std::optional<PngFit> pngFit(const PngFile& file, uint32_t width, uint32_t height, bool bilinear);

class PngRowReader {
public:
    PngRowReader(const PngFile& file, StorageFormat format, const std::optional<PngFit>& fit = std::nullopt);
    ~PngRowReader();
    PngRowReader(const PngRowReader&) = delete;
    PngRowReader& operator=(const PngRowReader&) = delete;

    // The next `rows` rows of the file into rows [firstRow, firstRow + rows) of out; false
    // with a message for a damaged file or rows past its end.
    bool read(NodeImage& out, uint32_t firstRow, uint32_t rows, std::string& error);
    // After the last row: the stream ends, its checksum holds and nothing follows it.
    bool finish(std::string& error);
    // Bytes from the file's start that no later read looks at again.
    std::size_t passed() const;

private:
    class ChunkWalker;
    class ImageData;
    class Inflater;

    bool begin();
    // Inflates into out what the next image data gives; false for a damaged stream or for no
    // progress past the last chunk.
    bool inflateMore(uint8_t* out, std::size_t& room);
    bool inflateRows(NodeImage& out, uint32_t firstRow, uint32_t rows);
    bool readHalved(NodeImage& out, uint32_t firstRow, uint32_t rows);
    bool readResized(NodeImage& out, uint32_t firstRow, uint32_t rows);

    PngFile file_;
    StorageFormat format_;
    PngFit fit_;
    std::optional<NodeImage> halving_; // the file's rows of a few output rows, halved where they lie
    class Resizing;
    std::unique_ptr<Resizing> resizing_;
    uint32_t given_ = 0; // output rows read
    std::unique_ptr<ImageData> data_;
    std::unique_ptr<Inflater> inflater_;
    std::size_t bpp_ = 0;
    std::size_t rowBytes_ = 0;
    uint32_t bandRows_ = 0;
    std::unique_ptr<uint8_t[]> band_; // inflated into before each read of it: never cleared
    std::vector<uint8_t> above_;
    uint32_t done_ = 0;
    uint32_t adler_ = 1;
};

// Decodes the file's rows into out (the file's size, or the fit's as PngRowReader reads it;
// RGBA8, or Gray16 for a grey file),
// inflating the image data chunk
// by chunk into one row at a time (igzip's raw inflate; the zlib header and the Adler-32 of the
// rows are checked here): grey goes to red, green and blue, alpha is 255 where the file has
// none; into Gray16 grey v becomes the value the linker's conversion of 8-bit grey gives. False with a message for a damaged file, or one with bytes after its stream.
// After each band of rows, `passed` (when given) hears how many bytes from the file's start
// the decode will not read again, so that a caller may give them back as it goes.
bool decodePngInto(const PngFile& file, NodeImage& out, std::string& error,
                   const std::function<void(std::size_t)>& passed = {}, const std::optional<PngFit>& fit = std::nullopt);

} // namespace Vornik::QuelmCpu

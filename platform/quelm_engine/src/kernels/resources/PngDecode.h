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

// How many times the file is halved on both axes to come to width x height, the reduction the
// cook gives a file 2^n times the size of its bilinear bitmap node; 0 when it is not that size.
unsigned pngHalvings(const PngFile& file, uint32_t width, uint32_t height);

// The file's rows top to bottom, a band at a time, into the rows of an image of the file's
// width (RGBA8, or Gray16 for a grey file) as its reader asks for them: a reader of the rows
// in bands never holds the whole decoded image. Conversions and checks as decodePngInto's.
// With `halvings` (pngHalvings of the size), each row given is the file's 2^n rows under it
// halved n times as the cook halves 8-bit images, each texel the (sum + 1) >> 2 of the 2 x 2
// texels under it per channel (of the 8-bit grey of a Gray16 row, widened again).
class PngRowReader {
public:
    PngRowReader(const PngFile& file, StorageFormat format, unsigned halvings = 0);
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

    PngFile file_;
    StorageFormat format_;
    unsigned halvings_ = 0;
    std::optional<NodeImage> halving_; // the file's rows of a few output rows, halved where they lie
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

// Decodes the file's rows into out (the file's size, or halved `halvings` times as
// PngRowReader halves; RGBA8, or Gray16 for a grey file),
// inflating the image data chunk
// by chunk into one row at a time (igzip's raw inflate; the zlib header and the Adler-32 of the
// rows are checked here): grey goes to red, green and blue, alpha is 255 where the file has
// none; into Gray16 grey v becomes the value the linker's conversion of 8-bit grey gives. False with a message for a damaged file, or one with bytes after its stream.
// After each band of rows, `passed` (when given) hears how many bytes from the file's start
// the decode will not read again, so that a caller may give them back as it goes.
bool decodePngInto(const PngFile& file, NodeImage& out, std::string& error,
                   const std::function<void(std::size_t)>& passed = {}, unsigned halvings = 0);

} // namespace Vornik::QuelmCpu

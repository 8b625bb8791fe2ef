#pragma once
// Writes a PNG file from an image's rows given in order, each region deflated as soon as it is
// full, or from a whole image read where it lies.

#include "image/codecs/SaveMetadata.h"
#include "image/png/PngWriter.h"
#include "image/surfaces/SurfaceFormat.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;

namespace Zelk::Image::Codec {

// A non-interlaced PNG save fed the image's rows top to bottom, in any number of calls, or the
// whole image in one: the file's bytes are the same whatever the chunking and the thread count.
// Rows given in order are kept as the file's rows in the regions of PngBands.h; once a region is
// full its filter trial, filter and deflate run on the program's thread pool while the later
// rows come. Where every region is one band (large images) its band filters the rows over
// themselves and deflates them there, and the region's buffer takes new rows once that band
// has ended: three regions are held on several threads (two deflating, one filling), one on
// one (its band deflated when the next region's rows come). Elsewhere two regions of rows are
// held: where a region cut into bands holds fewer rows than a row has bytes its bands make the
// rows lines where they lie, else they filter them into rooms of their own and the region's
// buffer takes new rows once they have. The rows before
// a region that its window needs are kept as given apart (a tail) for the next region's buffer.
// A whole image is not copied: its
// bands read its rows where they lie, rows that are not the file's (alpha left out, blue and
// red swapped, 16-bit samples) made so a row at a time as they are filtered, and every region's
// filter trial is queued ahead of all bands. The deflated bands reach the device in order as
// they are done.
//
// A band filters and deflates in rooms the program keeps (HeldBandRooms in GrowingBuffer.h), as
// many as bands ever ran at once, grown to the largest band they held and never shrunk nor
// freed: the band's filtered rows with the window before them (up to a region, about 16 MiB,
// none where rows are filtered over themselves or made lines where they lie), its deflated
// bytes as far as they were written.
// Each thread that chose a region's filters keeps a level trial's run (a 64th of a region), a
// few file rows and a libdeflate compressor for each level it used. Later saves so touch no
// fresh pages for their bands.
//
// One thread feeds it, the saving thread (a render's rows handler, or the thread of a whole
// image's save): the constructor and every call on it, one at a time; the pool's threads run
// only its band tasks, and every byte reaches the device from the saving thread. The constructor
// writes the chunks before the image data; then addRows until every row is given, or addImage
// once, then finish, which writes the rest and IEND. A call that fails
// returns false, and so does every later one, with failure() saying why (not logged: the caller
// passes it on): a library missing, libpng refusing the image, the device refusing bytes (in
// its own words), rows past the height, finish before the last row. How it is cut: the band
// strategies in PngBandDeflate.h, the rows made the file's in PngFileRows.h, the chunks in
// PngIdatChunks.h.
class PngRowWriter
{
public:
    // keepsAlpha: for the formats with an alpha channel (PF_RGBA8, PF_BGRA8, PF_RGBA16), whether
    // the file keeps it (false: the caller knows every alpha is opaque and the file is RGB).
    // Other formats ignore it. format is one pngWritesFormat takes.
    PngRowWriter(QIODevice* device, uint32_t width, uint32_t height, Surfaces::SurfaceFormat format, bool keepsAlpha,
                 const PngSettings& settings, const SaveMetadata& metadata);
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    // The image's next `count` rows, in order, `stride` bytes apart, in the constructor's format.
    // The writer copies what it needs before returning.
    [[nodiscard]] bool addRows(const uint8_t* rows, std::size_t stride, uint32_t count);
    // Where the writer keeps the image's rows [first, first + count) before they are given,
    // packed, a row of the format's bytes apart, for a caller that writes them there and gives
    // them from there (addRows, stride a row): their copy is then left out. A row lies on 64
    // bytes there where its offset in a packed image does. The place stays the caller's until
    // those rows are given, and addRows may still be given them from elsewhere. Null where the
    // writer keeps no rows so: rows that are not the file's (alpha left out, blue and red
    // swapped, 16-bit), rows filtered over themselves (images of one region, or of regions of
    // one band: large ones), rows given already, rows of two regions or past the next, a whole
    // image, a failed writer. Lending rows of the next region waits, as its first rows would,
    // until the region before it has no more use of its buffer.
    [[nodiscard]] uint8_t* rowsPlace(uint32_t first, uint32_t count);
    // Every row of the image, `stride` bytes apart, in the constructor's format, before any
    // addRows. The rows are read where they lie until finish has returned.
    [[nodiscard]] bool addImage(const uint8_t* rows, std::size_t stride);
    // Writes what is left and the closing chunks.
    [[nodiscard]] bool finish();
    // Why the first failed call failed; it stays.
    const QString& failure() const { return failure_; }

    // False where rows cannot stream (interlaced): the caller writes the whole surface through
    // writePng.
    static bool streams(const PngSettings& settings);

private:
    struct Image;
    bool fail(const QString& reason);
    bool guarded(const std::function<bool()>& step);

    std::unique_ptr<Image> image_;
    QString failure_;
    bool failed_ = false;
};

} // namespace Zelk::Image::Codec

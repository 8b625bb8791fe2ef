#pragma once
// The box blur's float passes (Blur.cpp) over an RGBA8 image a band of rows at a time, for radii
// whose sums the exact means cannot take (BoxMeanExact.h): each column's running sums are
// carried from one band to the next, so that every value is made by the whole render's
// floating-point operations in its order, and the bits are the whole render's.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/kernels/spatial/SpatialFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vornik::QuelmCpu {

// Whether BandedBlur takes a blur of an image of that size with these radii (in texels): at
// least one texel each, the vertical window within the column.
bool bandedBlurFits(uint32_t width, uint32_t height, double radiusX, double radiusY);

// The whole render sums each column's horizontal means in doubles from its first row (the sums
// F before each row, and the total) and makes row i from F at the two ends of its window.
// These carry F at both ends down the column, each moved on by the mean of the row it passes,
// the same additions in the same order; the means the high end made are kept for the low end
// where a ring of them fits keptMeansBytes, else made again from the input rows (at 16384
// texels and radius 512 the ring would hold 256 MiB). On a column that wraps, the sums start
// again at 0 past its end, as the whole render's do, and the first rows, whose windows reach
// round to the last rows' sums, need every row summed first: either sumAhead is given the
// input's rows top to bottom before the first band, or the band rows begin at windowRadius and
// rows [0, windowRadius) are asked for last.
class BandedBlur {
public:
    // The most bytes of horizontal means kept for the low ends to take again, where the high
    // ends made them; past it they are made again.
    static constexpr std::size_t keptMeansBytes = std::size_t(32) << 20;

    // The whole render's radii in texels (at least 1; fractional ones too) and addressing, for
    // an image of width x height texels.
    BandedBlur(uint32_t width, uint32_t height, double radiusX, double radiusY, SampleAddressing addressing,
               std::size_t keptBytes = keptMeansBytes);
    ~BandedBlur();
    BandedBlur(const BandedBlur&) = delete;
    BandedBlur& operator=(const BandedBlur&) = delete;

    // Rows of a band's window on either side of its rows.
    static uint32_t windowRadius(double radiusY);

    // The next rows of the input, top to bottom, every row once (see the class).
    void sumAhead(const NodeImage& rows);

    // Rows [first, first + rows.height()) of the result (RGBA8, or a float store for the values
    // before they are quantised) from their window: its row j is input row first - windowRadius
    // + j (taken round a wrapping column's ends, the edge rows repeated on the others). Bands
    // follow one another down the column, each once.
    void renderBand(const NodeImage& window, NodeImage& rows, uint32_t first);

private:
    struct Plan;
    // A virtual row whose means are made, and the row of means_ they go to.
    struct MeanRow {
        int64_t row;
        uint32_t slot;
    };
    void allocate();
    uint32_t slotOf(int64_t row, uint32_t unkept) const;
    void need(int64_t row, uint32_t slot, std::vector<MeanRow>& make);
    void horizontalMeans(const NodeImage& window, int64_t windowTop, const std::vector<MeanRow>& make) const;
    void run(const Plan& plan, NodeImage* rows);
    void addHigh(Plan& plan, uint32_t mean);
    void advanceHigh(const NodeImage& window, int64_t windowTop, int64_t target);

    uint32_t width_;
    uint32_t height_;
    std::size_t rowFloats_;
    double radiusX_;
    double scaleX_;
    std::vector<uint32_t> rowSamples_; // the texel of each window position, where row sums are exact
    SampleAddressing addressing_;
    std::size_t keptBytes_;
    int64_t lowOffset_;
    double lowFraction_;
    int64_t highOffset_;
    double highFraction_;
    double scale_;
    uint32_t chunkRows_;
    // Per column: the sums at the window's low and high ends and the column's total.
    std::vector<double> low_;
    std::vector<double> high_;
    std::vector<double> total_;
    // The rows whose means the sums hold (virtual rows: below 0 and from the height on, the rows
    // round the column's ends), and how many rows sumAhead had.
    int64_t lowRow_ = 0;
    int64_t highRow_ = 0;
    uint32_t summedAhead_ = 0;
    bool started_ = false;
    int64_t next_ = 0; // the row after the last band's
    // Rows of horizontal means: where they fit, a ring of the rows the high ends passed, which
    // the low ends take again (the virtual row each slot holds), else each run's own.
    std::unique_ptr<float[]> means_;
    uint32_t meansRows_ = 0;
    std::vector<int64_t> rowOfSlot_;
};

} // namespace Vornik::QuelmCpu

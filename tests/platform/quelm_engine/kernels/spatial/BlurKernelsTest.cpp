#include "platform/quelm_engine/src/kernels/spatial/BandedBlur.h"
#include "platform/quelm_engine/src/kernels/spatial/Blur.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanCodes.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanExact.h"
#include "platform/quelm_engine/src/kernels/spatial/DirectionalBlur.h"
#include "platform/quelm_engine/src/kernels/spatial/MotionBlur.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/spatial/Sharpen.h"
#include "tests/platform/quelm_engine/kernels/spatial/SpatialCases.h"
#include "tests/platform/quelm_engine/reference/SpatialKernelsReference.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;
using QuelmReference::fromEngine;

TEST(BlurKernel, MatchesReference)
{
    // Radii from none through fractional, whole texels on 16-texel sides (16: one texel,
    // 256: the side itself, edges without fractions) to several image widths (the window
    // wraps or runs past the edge many times).
    const double intensities[] = {0.0, 5.0, 16.0, 37.0, 256.0, 3000.0};
    for (const SpatialCase& c : spatialCases()) {
        SCOPED_TRACE(c.describe());
        const NodeImage input = randomImage(c.size.width, c.size.height, c.format, 21);
        for (double intensity : intensities) {
            NodeImage output = outputLike(c);
            const BlurSettings settings{intensity, c.frame()};
            renderBlur(input, output, settings);
            EXPECT_TRUE(matchesReference(output,
                QuelmReference::referenceBlur(fromEngine(input), output.channels(), settings), Tolerance::spatial()))
                << "intensity " << intensity;
        }
    }
}

TEST(BlurKernel, ReadsInputsOfTheOtherChannelCount)
{
    const struct {
        StorageFormat input, output;
    } pairs[] = {{StorageFormat::Gray16, StorageFormat::RGBAF32}, {StorageFormat::RGBA8, StorageFormat::GrayF32}};
    for (const auto& pair : pairs) {
        const NodeImage input = randomImage(9, 6, pair.input, 3);
        NodeImage output = *NodeImage::create(9, 6, pair.output);
        const BlurSettings settings{30.0, {SampleAddressing::fromTilingMode(1), 1.0, 1.0}};
        renderBlur(input, output, settings);
        EXPECT_TRUE(matchesReference(output,
            QuelmReference::referenceBlur(fromEngine(input), output.channels(), settings), Tolerance::spatial()))
            << storageFormatName(pair.input) << " into " << storageFormatName(pair.output);
    }
}

TEST(SpatialBlurKernels, IntegerOutputsGetTheQuantisedBitsOfFloatOutputs)
{
    // Blur and sharpen finish integer stores strip by strip of columns, the directional blur
    // row by row from the input's rows (its ring, or tap by tap for windows past the image);
    // that must give the bits of the same kernel into a float store quantised row by row
    // afterwards, for every input store, either axis alone and both, clamped and tiled, a
    // window of a few texels and one of many periods. 37 columns leave a partial strip.
    const struct {
        double intensity, pixelSizeX, pixelSizeY;
    } settingsTable[] = {{0.0, 1.0, 1.0}, {20.0, 1.0, 0.0}, {20.0, 0.0, 1.0}, {20.0, 1.0, 0.6}, {900.0, 1.0, 0.6}};
    const StorageFormat integerStores[] = {StorageFormat::RGBA8, StorageFormat::Gray16};
    const char* const kernels[] = {"blur", "sharpen", "directional blur"};
    for (StorageFormat from : allStorageFormats())
        for (StorageFormat to : integerStores)
            for (const auto& s : settingsTable)
                for (uint32_t tiling : {0u, 3u})
                    for (const char* kernel : kernels) {
                        SCOPED_TRACE(testing::Message()
                                     << kernel << " " << storageFormatName(from) << " into " << storageFormatName(to)
                                     << " intensity " << s.intensity << " pixel size " << s.pixelSizeX << " "
                                     << s.pixelSizeY << " tiling " << tiling);
                        const NodeImage input = randomImage(37, 21, from, 12, -0.25f, 1.25f);
                        const SpatialFrame frame{SampleAddressing::fromTilingMode(tiling), s.pixelSizeX, s.pixelSizeY};
                        const auto render = [&](NodeImage& output) {
                            if (kernel == kernels[1])
                                renderSharpen(input, output, {s.intensity / 10.0, tiling == 3, frame});
                            else if (kernel == kernels[2])
                                renderDirectionalBlur(input, output, {s.intensity, 0.3, frame});
                            else
                                renderBlur(input, output, {s.intensity, frame});
                        };
                        NodeImage output = *NodeImage::create(37, 21, to);
                        render(output);
                        NodeImage floats = *NodeImage::create(37, 21, output.isColor() ? StorageFormat::RGBAF32
                                                                               : StorageFormat::GrayF32);
                        render(floats);
                        NodeImage expected = *NodeImage::create(37, 21, to);
                        for (uint32_t y = 0; y < 21; ++y)
                            storeRow(expected, y, reinterpret_cast<const float*>(floats.row(y)));
                        for (uint32_t y = 0; y < 21; ++y)
                            ASSERT_EQ(std::memcmp(output.row(y), expected.row(y), output.rowBytes()), 0) << "row " << y;
                    }
}

TEST(BlurKernel, ColumnsReadFromIntegerStoresInBandsGiveTheBitsOfAFloatPlane)
{
    // Inputs in integer stores whose plane would pass the limit are blurred down their columns
    // band by band (64 rows at a time), float inputs through a plane of the whole image: the same values in either store
    // must give the same bits, into float and integer outputs, for blur and sharpen, clamped
    // and tiled, with and without a horizontal pass, and windows of a few rows up to one of
    // 143 rows (71 rows wait for the wrapped column's total, more than a band), on all workers
    // and on one. 420 rows are six and a half bands.
    const double intensities[] = {0.2, 3.3, 25.0, 43.0};
    for (StorageFormat from : {StorageFormat::RGBA8, StorageFormat::Gray16})
        for (double intensity : intensities)
            for (double pixelSizeX : {1.0, 0.0})
                for (uint32_t tiling : {0u, 2u, 3u})
                    for (bool sharpen : {false, true}) {
                        SCOPED_TRACE(testing::Message() << storageFormatName(from) << " intensity " << intensity
                                                        << " pixel size x " << pixelSizeX << " tiling " << tiling
                                                        << (sharpen ? " sharpen" : " blur"));
                        const NodeImage input = randomImage(37, 420, from, 17);
                        const bool color = input.isColor();
                        NodeImage floats = *NodeImage::create(37, 420, color ? StorageFormat::RGBAF32 : StorageFormat::GrayF32);
                        std::vector<float> row(37 * 4);
                        for (uint32_t y = 0; y < 420; ++y) {
                            loadRow(input, y, row.data());
                            storeRow(floats, y, row.data());
                        }
                        const SpatialFrame frame{SampleAddressing::fromTilingMode(tiling), pixelSizeX, 1.0};
                        for (StorageFormat to : {floats.format(), from}) {
                            const auto render = [&](const NodeImage& in) {
                                NodeImage output = *NodeImage::create(37, 420, to);
                                // No plane limit: every plane counts as too large to keep.
                                if (sharpen)
                                    renderSharpen(in, output, {intensity / 10.0, false, frame, 0});
                                else
                                    renderBlur(in, output, {intensity, frame, 0});
                                return output;
                            };
                            const NodeImage banded = render(input), planed = render(floats);
                            std::optional<NodeImage> alone; // blocks of columns merged on one worker
                            tbb::task_arena(1).execute([&] { alone.emplace(render(input)); });
                            for (uint32_t y = 0; y < 420; ++y) {
                                ASSERT_EQ(std::memcmp(banded.row(y), planed.row(y), banded.rowBytes()), 0)
                                    << storageFormatName(to) << " row " << y;
                                ASSERT_EQ(std::memcmp(alone->row(y), planed.row(y), banded.rowBytes()), 0)
                                    << storageFormatName(to) << " row " << y << " on one worker";
                            }
                        }
                    }
}

TEST(BlurKernel, WholeRadiiBetween8BitStoresGiveTheCodesOfTheFloatPasses)
{
    // RGBA8 into RGBA8 with whole radii is summed in integers: it must give the codes of the
    // float passes (whole plane and banded), clamped and tiled on either axis, on all workers
    // (in spans of columns where the rows are too few for a band each) and on one; from one
    // texel each way through windows past the image (33 texels round a side of 16, wrapping
    // twice) to the largest window summed so, 65 x 65. Written over its
    // input as well, in one band or (1024 rows) in several, whose edge rows other bands read,
    // on one, three and eight workers (bands shared out evenly among them).
    const struct {
        uint32_t width, height;
        double intensity, pixelSizeY;
    } cases[] = {{64, 16, 4.0, 8.0}, {64, 64, 4.0, 1.0}, {16, 16, 256.0, 1.0}, {128, 96, 16.0, 1.0},
                 {256, 200, 32.0, 1.0}, {512, 64, 16.0, 8.0}, {64, 1024, 4.0, 1.0}};
    const BlurFinish keep = [](uint32_t, uint32_t, std::size_t, uint32_t, float*, std::size_t) {};
    for (const auto& c : cases)
        for (uint32_t tiling : {0u, 1u, 2u, 3u}) {
            const SpatialFrame frame{SampleAddressing::fromTilingMode(tiling), 1.0, c.pixelSizeY};
            const double radiusX = c.intensity * frame.pixelsPerUnitX(c.width);
            const double radiusY = c.intensity * frame.pixelsPerUnitY(c.height);
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " radii " << radiusX << " "
                                            << radiusY << " tiling " << tiling);
            ASSERT_TRUE(boxMeanCodesFit(radiusX, radiusY));
            const NodeImage input = randomImage(c.width, c.height, StorageFormat::RGBA8, 29 + tiling);
            NodeImage summed = *NodeImage::create(c.width, c.height, StorageFormat::RGBA8);
            renderBlur(input, summed, {c.intensity, frame});
            std::optional<NodeImage> alone = NodeImage::create(c.width, c.height, StorageFormat::RGBA8);
            tbb::task_arena(1).execute([&] { renderBlur(input, *alone, {c.intensity, frame}); });
            const auto overInput = [&](int threads) {
                NodeImage image = *NodeImage::create(c.width, c.height, StorageFormat::RGBA8);
                for (uint32_t y = 0; y < c.height; ++y)
                    std::memcpy(image.row(y), input.row(y), input.rowBytes());
                EXPECT_TRUE(blurMayWriteOverInput(StorageFormat::RGBA8, c.width, c.height, {c.intensity, frame}));
                tbb::task_arena(threads).execute([&] { renderBlur(image, image, {c.intensity, frame}); });
                return image;
            };
            const NodeImage inPlace = overInput(8), inPlaceAlone = overInput(1), inPlaceThree = overInput(3);
            for (std::size_t planeLimit : {wholePlaneBytes, std::size_t(0)}) {
                NodeImage expected = *NodeImage::create(c.width, c.height, StorageFormat::RGBA8);
                blurImageInto(input, expected, radiusX, radiusY, frame.addressing, keep, planeLimit);
                for (uint32_t y = 0; y < c.height; ++y) {
                    ASSERT_EQ(std::memcmp(summed.row(y), expected.row(y), summed.rowBytes()), 0)
                        << "row " << y << " plane limit " << planeLimit;
                    ASSERT_EQ(std::memcmp(alone->row(y), expected.row(y), summed.rowBytes()), 0)
                        << "row " << y << " on one worker";
                    ASSERT_EQ(std::memcmp(inPlace.row(y), expected.row(y), summed.rowBytes()), 0)
                        << "row " << y << " over its input";
                    ASSERT_EQ(std::memcmp(inPlaceAlone.row(y), expected.row(y), summed.rowBytes()), 0)
                        << "row " << y << " over its input on one worker";
                    ASSERT_EQ(std::memcmp(inPlaceThree.row(y), expected.row(y), summed.rowBytes()), 0)
                        << "row " << y << " over its input on three workers";
                }
            }
        }
    EXPECT_FALSE(boxMeanCodesFit(2.5, 2.0));  // a partly covered texel
    EXPECT_FALSE(boxMeanCodesFit(32.0, 33.0)); // past the largest window
    EXPECT_FALSE(boxMeanCodesFit(0.0, 4.0));   // one axis left as it is
    EXPECT_FALSE(blurMayWriteOverInput(StorageFormat::RGBAF32, 64, 64, {4.0, {}})); // the float passes
}

// Input rows [first - radius, first + rows + radius) as a band's window: taken round a wrapping
// column, the edge rows repeated on a clamped one.
NodeImage bandWindow(const NodeImage& input, int64_t first, uint32_t rows, uint32_t radius, bool wrap)
{
    NodeImage window = *NodeImage::create(input.width(), rows + 2 * radius, input.format());
    const int64_t n = input.height();
    for (uint32_t j = 0; j < window.height(); ++j) {
        const int64_t at = first + j - radius;
        const int64_t y = wrap ? (at % n + n) % n : std::clamp<int64_t>(at, 0, n - 1);
        std::memcpy(window.row(j), input.row(uint32_t(y)), input.rowBytes());
    }
    return window;
}

// The whole float render of a blur into `to`: through a plane of the whole image and through
// banded columns.
std::vector<NodeImage> wholeBlurs(const NodeImage& input, double radiusX, double radiusY, SampleAddressing addressing,
                                  StorageFormat to)
{
    const BlurFinish keep = [](uint32_t, uint32_t, std::size_t, uint32_t, float*, std::size_t) {};
    std::vector<NodeImage> wholes;
    for (std::size_t planeLimit : {wholePlaneBytes, std::size_t(0)}) {
        wholes.push_back(*NodeImage::create(input.width(), input.height(), to));
        blurImageInto(input, wholes.back(), radiusX, radiusY, addressing, keep, planeLimit);
    }
    return wholes;
}

void expectSameRows(const NodeImage& banded, const std::vector<NodeImage>& wholes, const std::string& how)
{
    for (const NodeImage& whole : wholes)
        for (uint32_t y = 0; y < banded.height(); ++y)
            ASSERT_EQ(std::memcmp(banded.row(y), whole.row(y), banded.rowBytes()), 0) << "row " << y << " " << how;
}

// How a test renders BandedBlur's bands: rows a band, workers, on a wrapping column its first
// rows last (else every row summed ahead), and the bytes of means it may keep.
struct CarriedBanding {
    uint32_t rows;
    int threads;
    bool firstRowsLast;
    std::size_t keptBytes;

    std::string describe() const
    {
        return testing::PrintToString(rows) + " rows a band on " + testing::PrintToString(threads) + " workers" +
               (firstRowsLast ? ", the first rows last" : "") + (keptBytes == 0 ? ", no means kept" : "");
    }
};

// Bands of one row, of seven and of the whole column, on 8 workers and on one, with and without
// means kept; a wrapping column in both orders.
std::vector<CarriedBanding> carriedBandings(uint32_t height, bool wrap)
{
    std::vector<CarriedBanding> bandings;
    for (const std::pair<uint32_t, int>& rows : {std::pair<uint32_t, int>{1, 8}, {7, 1}, {height, 8}, {height, 1}})
        for (bool firstRowsLast : {false, true})
            for (std::size_t keptBytes : {BandedBlur::keptMeansBytes, std::size_t(0)})
                if (wrap || !firstRowsLast)
                    bandings.push_back({rows.first, rows.second, firstRowsLast, keptBytes});
    return bandings;
}

NodeImage carriedBands(const NodeImage& input, double radiusX, double radiusY, SampleAddressing addressing,
                       StorageFormat to, const CarriedBanding& b)
{
    const uint32_t height = input.height();
    const uint32_t r = BandedBlur::windowRadius(radiusY);
    NodeImage banded = *NodeImage::create(input.width(), height, to);
    tbb::task_arena(b.threads).execute([&] {
        BandedBlur blur(input.width(), height, radiusX, radiusY, addressing, b.keptBytes);
        const auto band = [&](uint32_t first, uint32_t rows) {
            NodeImage target = NodeImage::rowsOf(banded, first, rows);
            blur.renderBand(bandWindow(input, first, rows, r, addressing.wrapY), target, first);
        };
        if (addressing.wrapY && !b.firstRowsLast)
            for (uint32_t first = 0; first < height; first += 7)
                blur.sumAhead(NodeImage::rowsOf(input, first, std::min(7u, height - first)));
        for (uint32_t first = b.firstRowsLast ? r : 0; first < height; first += b.rows)
            band(first, std::min(b.rows, height - first));
        if (b.firstRowsLast)
            band(0, r);
    });
    return banded;
}

TEST(BlurKernel, WideWholeRadiiInBandsGiveTheCodesOfTheWholeFloatPasses)
{
    // Windows past the integer kernel's (67 x 67 on) are summed from each band's window of
    // rows, the float passes' sums started there: a band's results must be those of the whole
    // float render (whole plane and banded columns), its codes and, into a float store, the bits
    // of every value; clamped and tiled on either axis, for bands of one row, of a few and of
    // the whole column, on all workers and on one. Besides noise, an image almost black whose
    // few codes of 1 give the least means the sums hold, under rows of 255 that give the largest.
    const struct {
        uint32_t width, height;
        double radiusX, radiusY;
    } cases[] = {{96, 80, 33.0, 33.0}, {160, 130, 64.0, 40.0}, {200, 110, 99.0, 54.0}, {300, 70, 140.0, 3.0}};
    for (const auto& c : cases)
        for (uint32_t tiling : {0u, 1u, 2u, 3u})
            for (bool dark : {false, true})
                for (StorageFormat to : {StorageFormat::RGBA8, StorageFormat::RGBAF32}) {
                    const SampleAddressing addressing = SampleAddressing::fromTilingMode(tiling);
                    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " radii " << c.radiusX << " "
                                                    << c.radiusY << " tiling " << tiling << (dark ? " dark" : " noise")
                                                    << " into " << storageFormatName(to));
                    ASSERT_FALSE(boxMeanCodesFit(c.radiusX, c.radiusY));
                    ASSERT_TRUE(exactBoxMeanFits(c.width, c.height, c.radiusX, c.radiusY));
                    NodeImage input = randomImage(c.width, c.height, StorageFormat::RGBA8, 41 + tiling);
                    if (dark)
                        for (uint32_t y = 0; y < c.height; ++y)
                            for (std::size_t i = 0; i < input.rowBytes(); ++i)
                                input.row(y)[i] = y < 3 ? 255 : (i * 7 + y * 13) % 97 == 0 ? 1 : 0;
                    const std::vector<NodeImage> expected = wholeBlurs(input, c.radiusX, c.radiusY, addressing, to);
                    const auto ry = static_cast<uint32_t>(c.radiusY);
                    const std::pair<uint32_t, int> bandings[] = {{1, 8}, {7, 1}, {c.height, 8}, {c.height, 1}};
                    // Named, not bound: clang 14 cannot capture a structured binding in a lambda.
                    for (const std::pair<uint32_t, int>& banding : bandings) {
                        const uint32_t bandRows = banding.first;
                        const int threads = banding.second;
                        NodeImage banded = *NodeImage::create(c.width, c.height, to);
                        tbb::task_arena(threads).execute([&] {
                            for (uint32_t first = 0; first < c.height; first += bandRows) {
                                const uint32_t rows = std::min(bandRows, c.height - first);
                                const NodeImage window = bandWindow(input, first, rows, ry, addressing.wrapY);
                                NodeImage target = NodeImage::rowsOf(banded, first, rows);
                                exactBoxMeanOfWindow(window, target, c.radiusX, c.radiusY, addressing.wrapX);
                            }
                        });
                        expectSameRows(banded, expected,
                                       testing::PrintToString(bandRows) + " rows a band on " +
                                           testing::PrintToString(threads) + " workers");
                    }
                }
}

TEST(BlurKernel, RadiiPastTheExactSumsGiveTheBitsOfTheWholeFloatPassesInBands)
{
    // Where the float passes' double sums are not exact, a band's sums started afresh round
    // otherwise than the whole render's; carried from band to band (BandedBlur) they must give
    // its codes and, into a float store, the bits of every value. Inexact sums: a fraction of
    // 2^-20 of a texel at the windows' ends makes means of a few ulps of 2^-50 beside means near
    // 1 (rows of 255 among rows of sparse codes of 1), and the last rows, all dark, give results
    // so small that a sum started afresh changes their floats (bands whose sums restart from
    // the window's fail there). Whole radii take exact sums up to 4096 rows at the least.
    // Clamped and tiled on either
    // axis, in bands of one row, a few and the whole column, on all workers and on one; a
    // wrapping column both with every row summed ahead and bands from the top, and with its
    // first rows last.
    const double sliver = std::ldexp(1.0, -20);
    const struct {
        uint32_t width, height;
        double radiusX, radiusY;
    } cases[] = {{64, 80, 2.0 + sliver, 6.0}, {48, 90, 3.0, 9.0 + sliver}, {96, 80, 33.5, 20.25}, {40, 90, 64.0, 1.5}};
    for (const auto& c : cases)
        for (uint32_t tiling : {0u, 1u, 2u, 3u})
            for (bool striped : {false, true})
                for (StorageFormat to : {StorageFormat::RGBA8, StorageFormat::RGBAF32}) {
                    const SampleAddressing addressing = SampleAddressing::fromTilingMode(tiling);
                    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " radii " << c.radiusX << " "
                                                    << c.radiusY << " tiling " << tiling
                                                    << (striped ? " striped" : " noise") << " into "
                                                    << storageFormatName(to));
                    ASSERT_FALSE(exactBoxMeanFits(c.width, c.height, c.radiusX, c.radiusY));
                    ASSERT_TRUE(bandedBlurFits(c.width, c.height, c.radiusX, c.radiusY));
                    NodeImage input = randomImage(c.width, c.height, StorageFormat::RGBA8, 43 + tiling);
                    if (striped)
                        for (uint32_t y = 0; y < c.height; ++y)
                            for (std::size_t i = 0; i < input.rowBytes(); ++i)
                                input.row(y)[i] = y % 4 == 3 || y + 50 >= c.height
                                                      ? (i * 7 + y * 13) % 61 == 0 ? 1 : 0
                                                      : 255;
                    const std::vector<NodeImage> expected = wholeBlurs(input, c.radiusX, c.radiusY, addressing, to);
                    for (const CarriedBanding& b : carriedBandings(c.height, addressing.wrapY))
                        expectSameRows(carriedBands(input, c.radiusX, c.radiusY, addressing, to, b), expected,
                                       b.describe());
                }
}

TEST(BlurKernel, WideWholeRadiiAreSummedInBandsOnlyWhereTheSumsAreExact)
{
    const struct {
        uint32_t width, height;
        double radiusX, radiusY;
        bool fits;
    } cases[] = {
        {8192, 8192, 256.0, 256.0, true},    // the least mean 7.64e-6: columns of up to 8192 rows
        {8192, 8193, 256.0, 256.0, false},   // one row more
        {8192, 16384, 128.0, 256.0, true},   // a narrower row window: larger least means
        {16384, 16384, 512.0, 512.0, false}, // columns of up to 4096 rows
        {2048, 2048, 64.0, 64.0, true},
        {2048, 2048, 64.5, 64.0, false}, // a partly covered texel
        {2048, 2048, 0.0, 64.0, false},  // one axis left as it is
        {100, 100, 50.0, 10.0, false},   // a window wider than the row
        {100, 100, 10.0, 49.0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exactBoxMeanFits(c.width, c.height, c.radiusX, c.radiusY), c.fits)
            << c.width << " x " << c.height << " radii " << c.radiusX << " " << c.radiusY;
    // Past the bound the column sums are carried from band to band: radii of a texel or more,
    // the vertical window within the column.
    const struct {
        uint32_t width, height;
        double radiusX, radiusY;
        bool fits;
    } carried[] = {
        {16384, 16384, 512.0, 512.0, true}, {2048, 2048, 64.5, 64.0, true},  {100, 100, 50.0, 10.0, true},
        {100, 100, 10.0, 49.0, true},       {100, 100, 10.0, 49.5, false},   {2048, 2048, 0.0, 64.0, false},
        {2048, 2048, 64.0, 0.5, false},     {2048, 2048, 1e10, 64.0, false},
    };
    for (const auto& c : carried)
        EXPECT_EQ(bandedBlurFits(c.width, c.height, c.radiusX, c.radiusY), c.fits)
            << c.width << " x " << c.height << " radii " << c.radiusX << " " << c.radiusY;
}

TEST(BlurKernel, ZeroAndNegativeOrNanRadiusKeepTheInput)
{
    for (StorageFormat format : allStorageFormats())
        for (double intensity : {0.0, 1e-9, -4.0, std::nan("")}) {
            const NodeImage input = randomImage(13, 7, format, 5);
            NodeImage output = *NodeImage::create(13, 7, format);
            renderBlur(input, output, {intensity, {SampleAddressing::fromTilingMode(3), 1.0, 1.0}});
            EXPECT_TRUE(matchesReference(output, fromEngine(input), {0.0, 0.0}))
                << storageFormatName(format) << " intensity " << intensity;
        }
}

// A non-finite value reaches the windows that cover any part of its texel (those within
// ceil(r) texels of it, round a wrapping edge, cut at a clamped one): NaN where a NaN or both
// infinities reach, else the infinity. Every other window is the mean of its finite values, as
// of the image with those values 0; sharpen keeps them as near.
TEST(BlurKernel, NonFiniteValuesReachOnlyTheWindowsThatCoverThem)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        int x, y;
        uint32_t c;
        float value;
    } specials[] = {{0, 3, 0, inf}, {20, 5, 1, -inf}, {11, 8, 2, std::nanf("")}, {5, 5, 3, inf}, {7, 5, 3, -inf}};
    const int width = 24, height = 10;
    NodeImage input = randomImage(width, height, StorageFormat::RGBAF32, 31);
    NodeImage finite = randomImage(width, height, StorageFormat::RGBAF32, 31);
    for (const auto& s : specials) {
        input.setChannel(s.x, s.y, s.c, s.value);
        finite.setChannel(s.x, s.y, s.c, 0.0f);
    }
    for (uint32_t tiling : {0u, 3u}) {
        SCOPED_TRACE(testing::Message() << "tiling " << tiling);
        const bool wrap = tiling == 3;
        const auto near = [&](int a, int b, int n, int reach) {
            const int d = std::abs(a - b);
            return (wrap ? std::min(d, n - d) : d) <= reach;
        };
        // Radii 2.25 and 1 texels: reaches 3 and 1.
        const BlurSettings settings{16.0, {SampleAddressing::fromTilingMode(tiling), 1.5, 1.6}};
        NodeImage output = *NodeImage::create(width, height, StorageFormat::RGBAF32);
        renderBlur(input, output, settings);
        const QuelmReference::RefImage means = QuelmReference::referenceBlur(fromEngine(finite), 4, settings);
        NodeImage sharpened = *NodeImage::create(width, height, StorageFormat::RGBAF32);
        renderSharpen(input, sharpened, {1.0, false, settings.frame});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (uint32_t c = 0; c < 4; ++c) {
                    uint32_t reached = 0; // 1 +inf, 2 -inf, 4 NaN
                    bool nearSharpened = false;
                    for (const auto& s : specials)
                        if (s.c == c) {
                            if (near(x, s.x, width, 3) && near(y, s.y, height, 1))
                                reached |= std::isnan(s.value) ? 4 : s.value > 0 ? 1 : 2;
                            nearSharpened |= near(x, s.x, width, 1) && near(y, s.y, height, 1);
                        }
                    const float value = output.channel(x, y, c);
                    if (reached == 1 || reached == 2) {
                        EXPECT_EQ(value, reached == 1 ? inf : -inf) << x << ", " << y << " channel " << c;
                    } else if (reached != 0) {
                        EXPECT_TRUE(std::isnan(value)) << x << ", " << y << " channel " << c;
                    } else {
                        EXPECT_NEAR(value, means.at(x, y, c), 1e-5) << x << ", " << y << " channel " << c;
                    }
                    if (!nearSharpened) {
                        EXPECT_TRUE(std::isfinite(sharpened.channel(x, y, c))) << x << ", " << y << " channel " << c;
                    }
                }
    }
}

TEST(BlurKernel, TiledBlurKeepsTheMeanAndLargeRadiiGiveIt)
{
    const NodeImage input = randomImage(31, 12, StorageFormat::RGBAF32, 8, -0.5f, 1.5f);
    const QuelmReference::RefImage values = fromEngine(input);
    double mean[4] = {};
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 31; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                mean[c] += values.at(x, y, c) / (31.0 * 12.0);
    for (double intensity : {3.3, 50.0, 1e6}) {
        NodeImage output = *NodeImage::create(31, 12, StorageFormat::RGBAF32);
        renderBlur(input, output, {intensity, {SampleAddressing::fromTilingMode(3), 0.5, 2.0}});
        const QuelmReference::RefImage result = fromEngine(output);
        double outputMean[4] = {};
        for (uint32_t y = 0; y < 12; ++y)
            for (uint32_t x = 0; x < 31; ++x)
                for (uint32_t c = 0; c < 4; ++c) {
                    outputMean[c] += result.at(x, y, c) / (31.0 * 12.0);
                    // A window of a million texels holds whole periods but for a sliver.
                    if (intensity == 1e6) {
                        EXPECT_NEAR(result.at(x, y, c), mean[c], 1e-4);
                    }
                }
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_NEAR(outputMean[c], mean[c], 1e-5) << "intensity " << intensity << " channel " << c;
    }
}

TEST(DirectionalBlurKernel, MatchesReference)
{
    const struct {
        double intensity, angle;
    } settingsTable[] = {{0.0, 0.0}, {0.7, 0.0}, {40.0, 0.0}, {45.0, 0.125}, {60.0, 0.3}, {25.0, 0.75}, {-30.0, 0.6},
                          {20.0, 0.25}, {20.0, 0.5}};
    for (const SpatialCase& c : spatialCases()) {
        SCOPED_TRACE(c.describe());
        const NodeImage input = randomImage(c.size.width, c.size.height, c.format, 22);
        for (const auto& s : settingsTable) {
            NodeImage output = outputLike(c);
            const DirectionalBlurSettings settings{s.intensity, s.angle, c.frame()};
            renderDirectionalBlur(input, output, settings);
            EXPECT_TRUE(matchesReference(output,
                QuelmReference::referenceDirectionalBlur(fromEngine(input), output.channels(), settings),
                Tolerance::spatial()))
                << "intensity " << s.intensity << " angle " << s.angle;
        }
    }
}

// Each worker keeps its own ring of padded source rows from the first row of its range: any
// row taken from the wrong slot or padded from the wrong source row shows as a difference
// between thread counts, on both tiled and clamped axes.
TEST(DirectionalBlurKernel, ResultDoesNotDependOnTheThreadCount)
{
    const NodeImage input = randomImage(67, 150, StorageFormat::RGBAF32, 31);
    for (const uint32_t tiling : {0u, 3u}) {
        SpatialFrame frame;
        frame.addressing = SampleAddressing::fromTilingMode(tiling);
        const DirectionalBlurSettings settings{30.0, 0.2, frame};
        auto render = [&](int threads) {
            NodeImage output = *NodeImage::create(input.width(), input.height(), StorageFormat::RGBAF32);
            tbb::task_arena arena(threads);
            arena.execute([&] { renderDirectionalBlur(input, output, settings); });
            return output;
        };
        const NodeImage one = render(1);
        for (int threads : {3, 8}) {
            const NodeImage many = render(threads);
            for (uint32_t y = 0; y < one.height(); ++y)
                ASSERT_EQ(std::memcmp(one.row(y), many.row(y), one.rowBytes()), 0)
                    << "tiling " << tiling << ", " << threads << " threads, row " << y;
        }
    }
}

TEST(MotionBlurKernel, MatchesReferenceWithAndWithoutLengthInput)
{
    const struct {
        double intensity, angle;
        bool withGradient;
    } settingsTable[] = {{30.0, 0.0, false}, {50.0, 0.7, false}, {80.0, 0.4, true}, {-35.0, 0.1, true}};
    for (const SpatialCase& c : spatialCases()) {
        SCOPED_TRACE(c.describe());
        const NodeImage input = randomImage(c.size.width, c.size.height, c.format, 23);
        const NodeImage gradient = randomImage(c.size.width, c.size.height, c.grayFormat(), 24);
        const QuelmReference::RefImage gradientValues = fromEngine(gradient);
        for (const auto& s : settingsTable) {
            NodeImage output = outputLike(c);
            const MotionBlurSettings settings{s.intensity, s.angle, c.frame()};
            renderMotionBlur(input, s.withGradient ? &gradient : nullptr, output, settings);
            EXPECT_TRUE(matchesReference(output,
                QuelmReference::referenceMotionBlur(
                    fromEngine(input), s.withGradient ? &gradientValues : nullptr, output.channels(), settings),
                Tolerance::spatial()))
                << "intensity " << s.intensity << " angle " << s.angle << " gradient " << s.withGradient;
        }
    }
}

TEST(MotionBlurKernel, TrailsBehindTheMotion)
{
    // One bright texel on a clamped black row: a blur along +x spreads it to the pixels
    // after it, never before it.
    NodeImage input = *NodeImage::create(16, 1, StorageFormat::GrayF32);
    input.setChannel(4, 0, 0, 1.0f);
    NodeImage output = *NodeImage::create(16, 1, StorageFormat::GrayF32);
    renderMotionBlur(input, nullptr, output, {4.0 * 256.0 / 16.0, 0.0, {}});
    EXPECT_EQ(output.channel(3, 0, 0), 0.0f);
    EXPECT_GT(output.channel(5, 0, 0), 0.0f);
    EXPECT_GT(output.channel(8, 0, 0), 0.0f);
    EXPECT_EQ(output.channel(9, 0, 0), 0.0f);
}

TEST(SharpenKernel, MatchesReference)
{
    const struct {
        double intensity;
        bool keepAlpha;
    } settingsTable[] = {{0.0, false}, {1.5, false}, {2.0, true}, {-0.5, false}};
    for (const SpatialCase& c : spatialCases()) {
        SCOPED_TRACE(c.describe());
        const NodeImage input = randomImage(c.size.width, c.size.height, c.format, 25);
        for (const auto& s : settingsTable) {
            NodeImage output = outputLike(c);
            const SharpenSettings settings{s.intensity, s.keepAlpha, c.frame()};
            renderSharpen(input, output, settings);
            EXPECT_TRUE(matchesReference(output,
                QuelmReference::referenceSharpen(fromEngine(input), output.channels(), settings), Tolerance::spatial()))
                << "intensity " << s.intensity << " keep alpha " << s.keepAlpha;
        }
    }
}

TEST(SpatialBlurKernels, ConstantImagesStayConstant)
{
    for (StorageFormat format : allStorageFormats())
        for (uint32_t tiling : {0u, 3u}) {
            SCOPED_TRACE(testing::Message() << storageFormatName(format) << " tiling " << tiling);
            const NodeImage input = filledImage(23, 14, format, 0.3f);
            const float value = input.channel(0, 0, 0);
            const SpatialFrame frame{SampleAddressing::fromTilingMode(tiling), 0.5, 1.0};
            NodeImage output = *NodeImage::create(23, 14, format);
            renderBlur(input, output, {90.0, frame});
            EXPECT_TRUE(isUniform(output, value, 1e-6));
            renderDirectionalBlur(input, output, {70.0, 0.37, frame});
            EXPECT_TRUE(isUniform(output, value, 1e-6));
            renderMotionBlur(input, nullptr, output, {70.0, 0.81, frame});
            EXPECT_TRUE(isUniform(output, value, 1e-6));
            renderSharpen(input, output, {3.0, false, frame});
            EXPECT_TRUE(isUniform(output, value, 1e-5));
        }
}

TEST(SpatialBlurKernels, AbsurdSettingsEndWithoutUndefinedOffsets)
{
    // Non-finite and extreme intensities, angles and pixel-size pairs: lengths are limited
    // and offsets stay in range, so these end (the sanitizer build checks the arithmetic).
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const struct {
        double intensity, angle, cx, cy;
    } settingsTable[] = {{nan, 0.1, 1, 1}, {inf, 0.2, 1, 1}, {-inf, 0.3, 1, 1}, {20, nan, 1, 1}, {20, inf, 1, 1},
                         {1e32, 0.1, 1e-30, 1}, {50, 0.3, 1, 1e30}, {50, 0.3, 0, 1}};
    const NodeImage input = randomImage(9, 7, StorageFormat::RGBAF32, 6);
    for (const auto& s : settingsTable)
        for (uint32_t tiling : {0u, 3u}) {
            SCOPED_TRACE(testing::Message() << s.intensity << " " << s.angle << " (" << s.cx << ", " << s.cy << ")");
            const SpatialFrame frame{SampleAddressing::fromTilingMode(tiling), s.cx, s.cy};
            NodeImage output = *NodeImage::create(9, 7, StorageFormat::RGBA8);
            renderBlur(input, output, {s.intensity, frame});
            renderDirectionalBlur(input, output, {s.intensity, s.angle, frame});
            renderMotionBlur(input, &input, output, {s.intensity, s.angle, frame});
            renderSharpen(input, output, {s.intensity, false, frame});
        }
}

} // namespace
} // namespace QuelmEngineTest

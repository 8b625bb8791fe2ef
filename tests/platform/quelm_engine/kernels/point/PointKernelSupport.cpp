/*
 * Builds the inputs and comparisons that the point kernel tests share, mostly by forwarding to the
 * common test-image helpers with fixed value ranges and tolerances. Two checks are written out
 * here: a texel-by-texel comparison within a tolerance, and a bit-exact comparison of a whole
 * render against its rows rendered one at a time.
 */
#include "tests/platform/quelm_engine/kernels/point/PointKernelSupport.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace Vornik::QuelmCpu::PointTest {

const std::vector<TestSize>& pointSizes()
{
    // Built once, on the first call; later calls return the same vector, so references to it stay
    // valid for the whole run.
    static const std::vector<TestSize> sizes = [] {
        std::vector<TestSize> all = QuelmEngineTest::comparisonSizes();
        all.insert(all.end(), {{64, 64}, {67, 131}, {256, 256}});
        return all;
    }();
    return sizes;
}

NodeImage randomInput(uint32_t width, uint32_t height, StorageFormat format, uint32_t seed)
{
    return QuelmEngineTest::randomImage(width, height, format, seed, -0.25f, 1.25f);
}

NodeImage blankImage(uint32_t width, uint32_t height, StorageFormat format)
{
    return QuelmEngineTest::filledImage(width, height, format, 0.0f);
}

testing::AssertionResult matchesReference(const NodeImage& output, const QuelmReference::RefImage& reference)
{
    return QuelmEngineTest::matchesReference(output, reference, QuelmEngineTest::Tolerance::point());
}

testing::AssertionResult sameTexels(const NodeImage& a, const NodeImage& b, double floatTolerance)
{
    // The loops below index b with a's bounds, so the shapes must agree before any texel is read.
    if (a.width() != b.width() || a.height() != b.height() || a.format() != b.format())
        return testing::AssertionFailure() << "shapes differ";
    for (uint32_t y = 0; y < a.height(); ++y)
        for (uint32_t x = 0; x < a.width(); ++x)
            for (uint32_t c = 0; c < a.channels(); ++c) {
                const double va = a.channel(x, y, c);
                const double vb = b.channel(x, y, c);
                // The negated <= makes a NaN on either side fail, where a plain > would let it
                // pass; two equal infinities fail too, as their difference is NaN. With a
                // tolerance of 0.01, b = 50 allows a gap of 0.5, while b = 0.2 still allows 0.01.
                if (!(std::fabs(va - vb) <= floatTolerance * std::fmax(1.0, std::fabs(vb))))
                    return testing::AssertionFailure()
                           << "texel (" << x << ", " << y << ") channel " << c << ": " << va << " against " << vb;
            }
    return testing::AssertionSuccess();
}

std::string describe(StorageFormat in, StorageFormat out, TestSize size)
{
    std::ostringstream text;
    text << storageFormatName(in) << " -> " << storageFormatName(out) << " " << size.width << "x" << size.height;
    return text.str();
}

testing::AssertionResult tablesGiveTheBitsOfRows(StorageFormat in, StorageFormat out, const PointRender& render)
{
    const uint32_t width = 200;
    const uint32_t height = 400;
    const NodeImage input = randomInput(width, height, in, 61);
    NodeImage whole = blankImage(width, height, out);
    render(input, whole);
    for (uint32_t y = 0; y < height; ++y) {
        NodeImage row = blankImage(width, 1, in);
        std::memcpy(row.row(0), input.row(y), input.rowBytes());
        NodeImage mapped = blankImage(width, 1, out);
        render(row, mapped);
        // Comparing bytes is stricter than sameTexels with a zero tolerance: 0.0 and -0.0 count as
        // different here.
        if (std::memcmp(mapped.row(0), whole.row(y), whole.rowBytes()) != 0)
            return testing::AssertionFailure() << describe(in, out, {width, height}) << ": row " << y
                                               << " differs from the row mapped alone";
    }
    return testing::AssertionSuccess();
}

} // namespace Vornik::QuelmCpu::PointTest

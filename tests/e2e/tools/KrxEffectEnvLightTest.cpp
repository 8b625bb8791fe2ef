// krx-effect envlight: the preparation kernels of an environment light run on Mesa's software
// device from an equirectangular PFM image, compared with the same computation on the CPU.
#include "tests/e2e/support/KrxToolFiles.h"
#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/VulkanDriverChoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace VornikTest;

namespace {

// Runs the envlight command in a sandbox and recomputes its results in double precision from the
// same sky.pfm. One helper turns an alias table back into the distribution it samples, the other
// reads a named number from the standard output. The first test compares images, printed totals
// and both tables with a single set of luminance and mass values, so an error in that set shows in
// several checks. The second test covers two refusals, and in both tests the driver choice is
// constructed before the run that depends on it.
struct AliasEntry {
    float probability;
    uint32_t alias;
};

// The distribution f(j) = (q_j + sum over i aliasing j of (1 - q_i)) / n of n table entries.
std::vector<double> aliasDistribution(const AliasEntry* table, size_t n)
{
    // Starts at zero because each slot gathers its own share plus what other entries pass to it.
    // Entries {0.5, alias 1} and {1, alias 1} gather 0.5 and 1.5, which the division by 2 turns
    // into 0.25 and 0.75.
    std::vector<double> f(n);
    for (size_t i = 0; i < n; ++i) {
        f[i] += table[i].probability;
        // An alias outside the table fails the test here instead of writing past the end of f.
        if (table[i].alias < n)
            f[table[i].alias] += 1.0 - table[i].probability;
        else
            ADD_FAILURE() << "alias " << table[i].alias << " of entry " << i;
    }
    for (double& value : f)
        value /= double(n);
    return f;
}

// The value of the line "NAME <value>", which must be a float written with nine significant digits.
double printedValue(const QString& out, const QString& name)
{
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        // The added space keeps "sum" from matching a longer name that begins with the same
        // letters.
        if (!line.startsWith(name + QLatin1Char(' ')))
            continue;
        const QString text = line.mid(name.size() + 1);
        const double value = text.toDouble();
        // The text has to survive a round trip through float: "0.5" passes, while "0.50" has the
        // same value but fails.
        EXPECT_EQ(text, QString::asprintf("%.9g", double(float(value))));
        return value;
    }
    ADD_FAILURE() << "no line " << name.toStdString() << " in " << out.toStdString();
    // A missing line fails the caller's EXPECT_NEAR as well, since no comparison with NaN holds.
    return NAN;
}

TEST(KrxEffectEnvLight, writesTheLuminanceMassAndAliasTablesTheCpuComputes)
{
    KRX_TOOL_REQUIRE_LAVAPIPE();
    const VornikSandbox sandbox;
    const QString data = sandbox.copyData(QStringLiteral("krx/envlight"));
    const QString out = sandbox.path(QStringLiteral("out"));
    const VornikTest::VulkanDriverChoice lavapipe(QString::fromLatin1(VornikTest::lavapipeDriverFile));
    const RunResult run = sandbox.run({QStringLiteral("envlight"), data + QStringLiteral("/sky.pfm"), out},
                                      toolPath(QStringLiteral("krx-effect")));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // The CPU: luminance at the pixel centres, mass L sin(theta) per row, its sum, the normalised mass.
    const Pfm sky = readPfm(data + QStringLiteral("/sky.pfm"));
    ASSERT_EQ(sky.channels, 3);
    ASSERT_FALSE(sky.values.empty());
    const int w = sky.width, h = sky.height;
    std::vector<double> luminance(size_t(w) * h), mass(size_t(w) * h);
    double maximum = 0.0, sum = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            // Row y of the computation is row h - 1 - y of the image, so with h = 4 row 0 reads
            // row 3. The image comparisons below flip in the same way, but the alias tables are
            // indexed by y directly, so they are what pins the row order.
            const float* rgb = sky.at(x, h - 1 - y);
            luminance[i] = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
            // The half moves the angle to the pixel centre. With h = 2 both rows get sin(pi/4),
            // about 0.707; without it row 0 would have no mass.
            mass[i] = luminance[i] * std::sin(M_PI * (y + 0.5) / h);
            maximum = std::max(maximum, luminance[i]);
            sum += mass[i];
        }

    const Pfm gotLuminance = readPfm(out + QStringLiteral("/luminance.pfm"));
    const Pfm gotMass = readPfm(out + QStringLiteral("/pmf.pfm"));
    // The sizes must match before the loops below index these images with w and h.
    for (const Pfm* written : {&gotLuminance, &gotMass}) {
        ASSERT_EQ(written->channels, 1);
        ASSERT_EQ(written->width, w);
        ASSERT_EQ(written->height, h);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            // The tolerance is relative above 1 and absolute below it: a luminance of 50 may
            // differ by 5e-5, one of 0.2 by 1e-6.
            EXPECT_NEAR(*gotLuminance.at(x, h - 1 - y), luminance[i], 1e-6 * std::max(1.0, luminance[i])) << x << "," << y;
            EXPECT_NEAR(*gotMass.at(x, h - 1 - y), mass[i] / sum, 1e-6) << x << "," << y;
        }
    EXPECT_NEAR(printedValue(run.out, QStringLiteral("max_luminance")), maximum, 1e-6 * maximum);
    EXPECT_NEAR(printedValue(run.out, QStringLiteral("sum")), sum, 1e-6 * sum);
    EXPECT_EQ(run.out.count(QLatin1Char('\n')), 2) << run.out.toStdString();

    // The tables stand for the row masses and for the mass across each row.
    const QByteArray rowTable = fileBytes(out + QStringLiteral("/alias_y.bin"));
    const QByteArray columnTables = fileBytes(out + QStringLiteral("/alias_x.bin"));
    // An entry is a 4-byte float followed by a 4-byte index, as in AliasEntry. These size checks
    // also keep the memcpy calls within the vectors.
    ASSERT_EQ(rowTable.size(), 8 * h);
    ASSERT_EQ(columnTables.size(), 8 * w * h);
    // The static_cast keeps this a definition of vectors: rows(size_t(h)) would be read as a
    // function declaration.
    std::vector<AliasEntry> rows(static_cast<size_t>(h)), columns(static_cast<size_t>(w) * h);
    std::memcpy(rows.data(), rowTable.constData(), size_t(rowTable.size()));
    std::memcpy(columns.data(), columnTables.constData(), size_t(columnTables.size()));
    const std::vector<double> rowDistribution = aliasDistribution(rows.data(), size_t(h));
    for (int y = 0; y < h; ++y) {
        double rowMass = 0.0;
        for (int x = 0; x < w; ++x)
            rowMass += mass[size_t(y) * w + x] / sum;
        EXPECT_NEAR(rowDistribution[size_t(y)], rowMass, 2e-6) << "row " << y;
        // Each row has its own table of w entries, with aliases counted from the start of that
        // row.
        const std::vector<double> across = aliasDistribution(columns.data() + size_t(y) * w, size_t(w));
        for (int x = 0; x < w; ++x) {
            // Dividing by the row mass gives the distribution within the row. A row without mass
            // must have a uniform table, 0.25 per column when w = 4.
            const double expected = rowMass > 0 ? mass[size_t(y) * w + x] / sum / rowMass : 1.0 / w;
            EXPECT_NEAR(across[size_t(x)], expected, 2e-6) << "row " << y << " column " << x;
        }
    }
}

TEST(KrxEffectEnvLight, refusesATruncatedImageAndAMissingDeviceInOneLine)
{
    const VornikSandbox sandbox;
    const QString data = sandbox.copyData(QStringLiteral("krx/envlight"));
    const QString sky = data + QStringLiteral("/sky.pfm");
    const QString truncated = sandbox.path(QStringLiteral("truncated.pfm"));
    QFile file(truncated);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fileBytes(sky).chopped(10));
    file.close();
    {
        // The block ends this driver choice before the next one is constructed.
        const VornikTest::VulkanDriverChoice lavapipe(QString::fromLatin1(VornikTest::lavapipeDriverFile));
        const RunResult run = sandbox.run({QStringLiteral("envlight"), truncated, sandbox.path(QStringLiteral("out"))},
                                          toolPath(QStringLiteral("krx-effect")));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("krx-effect: "))) << run.err.toStdString();
    }
    // The intact image is used here, so that the missing device is the only reason to refuse.
    const VornikTest::VulkanDriverChoice none(QStringLiteral("/nonexistent.json"));
    const RunResult run = sandbox.run({QStringLiteral("envlight"), sky, sandbox.path(QStringLiteral("out"))},
                                      toolPath(QStringLiteral("krx-effect")));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("krx-effect: no Vulkan device\n"));
    EXPECT_TRUE(run.out.isEmpty());
}

} // namespace

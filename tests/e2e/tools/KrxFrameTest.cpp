// krx-frame cull: scene texts culled by the engine's flat and frustum culling systems, against
// bits and distances worked out by hand from the culling rules (tests/data/krx/cull/).
// krx-frame postfx: an HDR image (tests/data/krx/postfx/) through the post effects on lavapipe,
// against the main pass's operators computed here on the CPU.
#include "tests/e2e/support/KrxToolFiles.h"
#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/VulkanDriverChoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

using namespace VornikTest;

namespace {

// Gives an empty list when the file cannot be opened; the size check of expectCullOutput() then
// fails against the tool's output. Skipping empty parts drops the piece after the final newline,
// as the callers do for the output.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The header and the bits must match exactly, the distances within float rounding.
void expectCullOutput(const QStringList& actual, const QStringList& expected)
{
    // Guards the indexing below. A failed assertion leaves this helper but not the test that
    // called it, so the remaining cases still run.
    ASSERT_EQ(actual.size(), expected.size()) << actual.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(actual[0], expected[0]);
    for (qsizetype i = 1; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].toStdString());
        // A line has four fields parted by single spaces. The first three are compared as text, so
        // even a leading zero would count as a difference; the fourth is the distance.
        const QStringList got = actual[i].split(QLatin1Char(' '));
        const QStringList want = expected[i].split(QLatin1Char(' '));
        ASSERT_EQ(got.size(), 4);
        EXPECT_EQ(got.mid(0, 3), want.mid(0, 3));
        const double distance = want[3].toDouble();
        // The bound is relative: a distance of 50 may be off by 0.00005, while an expected 0 has
        // to be matched exactly.
        EXPECT_NEAR(got[3].toDouble(), distance, 1e-6 * distance);
        // Nine significant digits.
        EXPECT_LE(QString(got[3]).remove(QLatin1Char('.')).remove(QLatin1Char('-')).size(), 9);
    }
}

TEST(KrxFrame, cullPrintsTheBitsAndDistancesOfTheRules)
{
    const VornikSandbox sandbox;
    const QString data = sandbox.copyData(QStringLiteral("krx/cull"));
    struct Case {
        QStringList arguments;
        const char* expected;
    };
    // Both cases read the same scene, so the expected files differ by the culling system alone.
    const Case cases[] = {
        {{QStringLiteral("cull"), data + QStringLiteral("/scene.txt")}, "scene.expected"},
        {{QStringLiteral("cull"), QStringLiteral("--flat"), data + QStringLiteral("/scene.txt")}, "scene_flat.expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const RunResult run = sandbox.run(c.arguments, toolPath(QStringLiteral("krx-frame")));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        expectCullOutput(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                         fileLines(data + QLatin1Char('/') + QLatin1String(c.expected)));
    }
    // A single view is culled alone, where an any mask of 0 lets nothing pass.
    const RunResult one = sandbox.run({QStringLiteral("cull"), data + QStringLiteral("/one_view.txt")}, toolPath(QStringLiteral("krx-frame")));
    EXPECT_EQ(one.exitCode, 0) << one.err.toStdString();
    // The header says 3 although two handles are listed, 1 and 2: handle numbers start at 1. The
    // whole output is compared, including the last newline.
    EXPECT_EQ(one.out, QStringLiteral("handles 3 views 1\n1 0 0 0\n2 0 0 0\n"));
}

TEST(KrxFrame, cullRefusesBadScenesWithTheLineNumber)
{
    const VornikSandbox sandbox;
    const QString view = QStringLiteral(
        "view eye=0,0,0 center=0,0,-1 up=0,1,0 fovy=90 size=100,100 near=1 far=100 masks=0,1,0\n");
    struct Case {
        QString scene;
        const char* line; // the start of the one error line
    };
    const Case cases[] = {
        {QStringLiteral("# comment\n\ncube flags=1\n"), "krx-frame: line 3: unknown word 'cube'"},
        {view + QStringLiteral("sphere flags=1 center=0,0 radius=1\n"), "krx-frame: line 2: center needs 3 numbers"},
        {view + QStringLiteral("sphere flags=1 center=0,0,1,2 radius=1\n"), "krx-frame: line 2: center needs 3"},
        {QStringLiteral("sphere flags=1 center=0,0,x radius=1\n"), "krx-frame: line 1: center needs 3"},
        {QStringLiteral("sphere flags=1 center=0,0,1\n"), "krx-frame: line 1: missing radius="},
        {QStringLiteral("sphere flags=-1 center=0,0,1 radius=1\n"), "krx-frame: line 1: flags needs an unsigned"},
        {QStringLiteral("box flags=1 min=0,0,0 max=1,1,1 matrix=1,0,0\n"), "krx-frame: line 1: matrix needs 16"},
        {QStringLiteral("none flags=1 color=2\n"), "krx-frame: line 1: unknown word 'color'"},
        {QStringLiteral("none flags=1 flags=2\n"), "krx-frame: line 1: flags is given twice"},
        {QStringLiteral("view eye=0,0,0 center=0,0,-1 up=0,1,0 fovy=90 size=100 near=1 far=100 masks=0,1,0\n"),
         "krx-frame: line 1: size needs 2 numbers"},
        {QStringLiteral("view eye=0,0,0 center=0,0,-1 up=0,1,0 fovy=90 size=1,1 near=1 far=100 masks=0,1,0 wide\n"),
         "krx-frame: line 1: unknown word 'wide'"},
        {QStringLiteral("none flags=1\nremove 2\n"), "krx-frame: line 2: handle 2 is not live"},
        {QStringLiteral("none flags=1\nremove 1\nremove 1\n"), "krx-frame: line 3: handle 1 is not live"},
        {QStringLiteral("remove\n"), "krx-frame: line 1: remove needs one handle"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene.toStdString());
        const QString path = sandbox.makeFile(QStringLiteral("bad%1.txt").arg(index++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.scene.toUtf8());
        // Closing flushes the scene to disk before the tool opens it.
        file.close();
        const RunResult run = sandbox.run({QStringLiteral("cull"), path}, toolPath(QStringLiteral("krx-frame")));
        EXPECT_EQ(run.exitCode, 1);
        // Nothing may be printed before the error, even when the lines ahead of it were good: a
        // scene is accepted whole or not at all.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QLatin1String(c.line))) << lines[0].toStdString();
    }
    // The test writes no file of this name, so this is the case of an unreadable scene, which has
    // no line number to report.
    const RunResult missing = sandbox.run({QStringLiteral("cull"), sandbox.path(QStringLiteral("none.txt"))},
                                          toolPath(QStringLiteral("krx-frame")));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.startsWith(QLatin1String("krx-frame: cannot read "))) << missing.err.toStdString();
}

// ---- krx-frame postfx ----

using Rgb = std::array<double, 3>;

// The Rec. 709 weights add up to 1, so a grey (g, g, g) has the luminance g.
double luminance(const Rgb& c)
{
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

// The standard sRGB curve: a straight line near black, a power above it. 0.5 becomes about 0.214.
// Negative input takes the straight branch, so pow() gets no negative base.
double srgbToLinear(double c)
{
    return c < 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The vignette with its defaults (level 1, radius 1, ratio 1.5, feather 0.5, mid point 0.5,
// black, centred) at texture coordinate (u, v) of a w × h image.
double vignetteFactor(double u, double v, double w, double h)
{
    const double midpoint = 0.5, feather = 0.5, radius = 1, ratio = 1.5, level = 1;
    // With the mid point at 0.5 the factor 2 * midpoint - 1 is 0, so md0 is sqrt(0.5) and md is 1;
    // pin below then comes down to 2 * d - 1.
    const double md0 = 0.25 * (std::sqrt(0.5) - std::sqrt(0.2)) * (2 * midpoint - 1) * (midpoint + 3) + std::sqrt(0.5);
    const double md = (1 - md0 * md0) / (md0 * md0);
    // Dividing by ratio * h makes the shape follow the image: at a width of 1.5 times the height
    // both offsets weigh the same, and a corner has d = 4 * (0.0625 + 0.0625) = 0.5.
    const double px = 0.5 * (u - 0.5) * (w / (ratio * h)), py = 0.5 * (v - 0.5);
    const double d = std::min(4 * (px * px + py * py) / radius, 1.0);
    // With feather 0.5, f is 1.5 / 2.5 = 0.6. The power below is 2^1.6, about 3, so the minimum of
    // 8 holds, and fs is (8 / 5.2)^2, about 2.37.
    const double f = 3 * feather / (feather + 2);
    const double slope = std::max(8.0, std::pow(2.0, 4 - 4 * f));
    const double fs = std::pow(slope / (slope * f - f + 1), 2);
    const double pin = std::min(1.0, 2 * md * d / ((md - 1) * d + 1) - 1);
    // An S curve from 0 to 1 around pin = 0. At the centre d is 0, pin is -1 and ps is 0, so the
    // factor is 1 and the pixel is kept. At the corner worked out above pin is 0 and ps is 0.5,
    // and the pixel is scaled by srgbToLinear(0.5), about 0.214.
    const double ps = 0.5 * (pin > 0 ? 1 : pin < 0 ? -1 : 0) * (1 - std::pow(1 - std::abs(pin), fs)) + 0.5;
    return srgbToLinear(1 - ps * level * level);
}

// Colour correction with contrast 1.2 about 0.5, brightness 0.05, saturation 0.3, temperature
// 0.1, magenta-green -0.1 and gamma 1.1.
Rgb colorCorrection(Rgb rgb)
{
    const double pi = 3.14159265358979;
    // 0.5 becomes 0.55 and 0 becomes -0.05. Negative values are carried on and cut off just before
    // the gamma.
    for (double& c : rgb)
        c = 0.5 + 1.2 * (c - 0.5) + 0.05;
    // Taken after contrast and brightness and kept for the rest, so saturation and tint both refer
    // to this one value.
    const double l = luminance(rgb);
    // A saturation of 0 gives tan(pi / 4) = 1, no change; 0.3 gives about 1.63. Near 1 the tangent
    // grows without bound, hence the cap.
    double s = std::min(1000.0, std::tan(pi / 4 * (0.3 + 1)));
    // Lowers s so that no channel is pushed below 0. A channel under the luminance reaches 0 at s
    // = l / (l - c): with l = 0.5 and c = 0.1 that is 1.25, which replaces 1.63. For a positive l,
    // channels above it give a negative limit and are passed over.
    for (double c : rgb)
        if (const double limit = -l / (c - l); limit > 0)
            s = std::min(s, limit);
    // Directions of the magenta-green and the temperature shift. Weighted as in luminance() they
    // add up to about -0.009 and -0.001, so the tint moves the hue and hardly the brightness.
    const Rgb m1{-1.335087, 0.5070821, -1.210441}, m2{-0.9070132, 0.1607365, 1.0677497};
    for (int i = 0; i < 3; ++i) {
        rgb[i] = l + (rgb[i] - l) * s;
        rgb[i] += l * (-0.1 * m1[i] + 0.1 * m2[i]);
        // The cut at 0 has to come first: pow() of a negative number with the exponent 1.1 is not
        // a number.
        rgb[i] = std::pow(std::max(0.0, rgb[i]), 1.1);
    }
    return rgb;
}

// The postfx runs on lavapipe, over a copy of tests/data/krx/postfx/.
class KrxFramePostfx : public ::testing::Test {
protected:
    // The members are already built when this runs, in the order of their declaration: data copies
    // into sandbox, so sandbox has to stand before it. GoogleTest makes a new fixture for each
    // test, so no test sees another's output files.
    void SetUp() override { KRX_TOOL_REQUIRE_LAVAPIPE(); }
    const VornikSandbox sandbox;
    const QString data = sandbox.copyData(QStringLiteral("krx/postfx"));
    const VornikTest::VulkanDriverChoice lavapipe{QString::fromLatin1(VornikTest::lavapipeDriverFile)};
};

// A tone-mapping operator applied per channel.
Rgb perChannel(const Rgb& c, double (*op)(double))
{
    // op is a plain function pointer, so the lambdas passed in must not capture anything.
    return {op(c[0]), op(c[1]), op(c[2])};
}

// The Uncharted2 curve with the record's defaults A to F.
double uncharted2(double x)
{
    const double a = 0.15, b = 0.5, c = 0.1, d = 0.2, e = 0.02, f = 0.3;
    // Subtracting e / f brings the curve to 0 at x = 0, where the fraction is (d * e) / (d * f).
    return (x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f) - e / f;
}

Rgb aces(const Rgb& rgb)
{
    const double in[3][3] = {{0.59719, 0.35458, 0.04823}, {0.076, 0.90834, 0.01566}, {0.00284, 0.13383, 0.83777}};
    const double out[3][3] = {{1.60475, -0.53108, -0.07367}, {-0.10208, 1.10813, -0.00605}, {-0.00327, -0.07276, 1.07602}};
    Rgb c{}, result{};
    // The first loop mixes the channels and puts the result through the curve. The output matrix
    // needs all three curved values, hence the second loop.
    for (int i = 0; i < 3; ++i) {
        c[i] = in[i][0] * rgb[0] + in[i][1] * rgb[1] + in[i][2] * rgb[2];
        c[i] = ((c[i] + 0.0245786) * c[i] - 0.000090537) / ((0.983729 * c[i] + 0.432951) * c[i] + 0.238081);
    }
    // Black comes out of the curve slightly negative, at -0.000090537 / 0.238081 or about -0.0004,
    // and the clamp brings it back to 0. There is no upper clamp.
    for (int i = 0; i < 3; ++i)
        result[i] = std::max(0.0, out[i][0] * c[0] + out[i][1] * c[1] + out[i][2] * c[2]);
    return result;
}

TEST_F(KrxFramePostfx, mainPassAppliesTheOperatorsOfItsEffects)
{
    const Pfm input = readPfm(data + QStringLiteral("/gradient.pfm"));
    ASSERT_EQ(input.width, 8);
    // Each case's output pixel from the input pixel and its texture coordinate (the top row at v
    // near 0; the PFM stores the bottom row first).
    struct Case {
        const char* what;
        QStringList effects;
        std::function<Rgb(const Rgb&, double u, double v)> expected;
    };
    const double w = input.width, h = input.height;
    // The case without effects shows that the pass itself leaves the image alone, so a difference
    // in the others comes from their effect. The Exp case gives its mode as a number, the other
    // named modes as a word.
    const Case cases[] = {
        {"no effect", {}, [](const Rgb& c, double, double) { return c; }},
        {"Reinhard", {QStringLiteral("--effect"), QStringLiteral("ToneMapping:mode=Reinhard")},
         [](const Rgb& c, double, double) { return Rgb{c[0] / (1 + c[0]), c[1] / (1 + c[1]), c[2] / (1 + c[2])}; }},
        {"Atan", {QStringLiteral("--effect"), QStringLiteral("ToneMapping:mode=Atan")},
         [](const Rgb& c, double, double) {
             // The scale inside and outside gives the slope 1 at 0 and the limit 1 for bright
             // input; x = 1 becomes about 0.64.
             return perChannel(c, [](double x) { return std::atan(M_PI / 2 * x) / (M_PI / 2); });
         }},
        {"Exp", {QStringLiteral("--effect"), QStringLiteral("ToneMapping:mode=2")},
         [](const Rgb& c, double, double) { return perChannel(c, [](double x) { return 1 - std::exp(-x); }); }},
        {"Log", {QStringLiteral("--effect"), QStringLiteral("ToneMapping:mode=Log")},
         [](const Rgb& c, double, double) { return perChannel(c, [](double x) { return std::log(x + 1); }); }},
        {"ACES", {QStringLiteral("--effect"), QStringLiteral("ToneMapping:mode=ACES")},
         [](const Rgb& c, double, double) { return aces(c); }},
        {"HEJL", {QStringLiteral("--effect"), QStringLiteral("ToneMapping:mode=HEJL")},
         [](const Rgb& c, double, double) {
             return perChannel(c, [](double x) {
                 // Values up to 0.004 count as black, for which the curve below gives 0.0025 /
                 // 0.06 - 0.041666, practically 0.
                 const double y = std::max(0.0, x - 0.004);
                 return (y * (0.275 * y + 0.0375) + 0.0025) / (y * (0.22 * y + 0.3) + 0.06) - 0.041666;
             });
         }},
        {"Uncharted2", {QStringLiteral("--effect"), QStringLiteral("ToneMapping:mode=Uncharted2")},
         [](const Rgb& c, double, double) {
             // The input is doubled first, and the division makes 11.2 the white point, so an
             // input of 5.6 becomes exactly 1.
             return perChannel(c, [](double x) { return uncharted2(2 * x) / uncharted2(11.2); });
         }},
        // The default mode, Tony McMapface, reads the one-byte black dummy without a LUT of its own.
        {"Tony McMapface without a LUT", {QStringLiteral("--effect"), QStringLiteral("ToneMapping")},
         [](const Rgb&, double, double) { return Rgb{0, 0, 0}; }},
        {"colour correction",
         {QStringLiteral("--effect"),
          QStringLiteral("ColorCorrection:contrast=1.2:brightness=0.05:saturation=0.3:temperature=0.1:"
                         "magentagreen=-0.1:gamma=1.1")},
         [](const Rgb& c, double, double) { return colorCorrection(c); }},
        {"vignette", {QStringLiteral("--effect"), QStringLiteral("Vignette")},
         [w, h](const Rgb& c, double u, double v) {
             const double k = vignetteFactor(u, v, w, h);
             return Rgb{c[0] * k, c[1] * k, c[2] * k};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = sandbox.path(QStringLiteral("out.pfm"));
        QStringList arguments{QStringLiteral("postfx"), data + QStringLiteral("/gradient.pfm"), out};
        arguments << c.effects;
        const RunResult run = sandbox.run(arguments, toolPath(QStringLiteral("krx-frame")));
        // The cases share out.pfm. Stopping here keeps a failed run from being judged by the image
        // of the case before it.
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const Pfm image = readPfm(out);
        ASSERT_EQ(image.width, input.width);
        ASSERT_EQ(image.height, input.height);
        for (int row = 0; row < input.height; ++row)
            for (int x = 0; x < input.width; ++x) {
                const float* in = input.at(x, row);
                // Texture coordinates start at the top and PFM rows at the bottom, so the row is
                // turned round: the last row has v = 0.5 / h. This matters for the vignette, the
                // one case that uses u and v.
                const double u = (x + 0.5) / w, v = (input.height - 1 - row + 0.5) / h;
                const Rgb want = c.expected({in[0], in[1], in[2]}, u, v);
                // The tolerance is absolute up to 1 and relative above: an expected 8 may be off
                // by 0.0008.
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_NEAR(image.at(x, row)[channel], want[channel], 1e-4 * std::max(1.0, std::abs(want[channel])))
                        << x << "," << row << " channel " << channel;
            }
    }
}

TEST_F(KrxFramePostfx, bloomOnlyAddsLightAndKeepsSymmetry)
{
    // The lambda returns an image, so it uses EXPECT: the ASSERT macros work in void functions
    // only. The runs with one frame share a file, which is fine because each image is read into
    // memory before the next run.
    auto bloom = [&](const QString& input, const QString& frames) {
        const QString out = sandbox.path(QStringLiteral("bloom%1.pfm").arg(frames));
        const RunResult run = sandbox.run({QStringLiteral("postfx"), data + QLatin1Char('/') + input, out,
                                           QStringLiteral("--frames"), frames, QStringLiteral("--effect"),
                                           QStringLiteral("Bloom:level=2:softThreshold=0.5")},
                                          toolPath(QStringLiteral("krx-frame")));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return readPfm(out);
    };
    const Pfm black = bloom(QStringLiteral("black.pfm"), QStringLiteral("1"));
    // An image without values would pass the loop below unnoticed, so its size is checked first.
    ASSERT_EQ(black.width, 16);
    for (float value : black.values)
        EXPECT_EQ(value, 0.0f);

    const Pfm input = readPfm(data + QStringLiteral("/glow.pfm"));
    const Pfm once = bloom(QStringLiteral("glow.pfm"), QStringLiteral("1"));
    ASSERT_EQ(once.width, input.width);
    ASSERT_EQ(once.height, input.height);
    bool spread = false;
    for (int row = 0; row < input.height; ++row)
        for (int x = 0; x < input.width; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                const float in = input.at(x, row)[channel], out = once.at(x, row)[channel];
                // Light is only added; the colour target holds half floats (11 significant bits).
                EXPECT_GE(out, in - in / 1024) << x << "," << row;
                // Mirror pixels must match exactly, which needs an input that is itself symmetric
                // from left to right.
                EXPECT_EQ(out, once.at(input.width - 1 - x, row)[channel]) << x << "," << row;
                // Looks at texels darker than 1, so that a bright texel growing brighter does not
                // pass for glow. One such texel is enough.
                spread |= out > in + 1e-3f && in < 1;
            }
    EXPECT_TRUE(spread); // the bright texels glow into their neighbours
    // Every frame starts again from the input: three frames give the image of one.
    EXPECT_EQ(bloom(QStringLiteral("glow.pfm"), QStringLiteral("3")).values, once.values);
}

TEST_F(KrxFramePostfx, depthOfFieldBlursOnlyWhatIsOutOfFocus)
{
    const Pfm input = readPfm(data + QStringLiteral("/checker.pfm"));
    ASSERT_EQ(input.width, 32);
    // depth_focus.pfm holds the depth-buffer value of the focus distance 8.5 between the planes
    // 0.1 and 1000; depth_far.pfm a point about 500 away.
    auto dof = [&](const char* depth, const QString& effect) {
        // The runs write to the same file one after the other; each image is in memory before the
        // next run starts. The near and far planes given here have to be those the depth images
        // were made for.
        const QString out = sandbox.path(QStringLiteral("dof.pfm"));
        const RunResult run = sandbox.run({QStringLiteral("postfx"), data + QStringLiteral("/checker.pfm"), out,
                                           QStringLiteral("--depth"), data + QLatin1Char('/') + QLatin1String(depth),
                                           QStringLiteral("--near"), QStringLiteral("0.1"), QStringLiteral("--far"),
                                           QStringLiteral("1000"), QStringLiteral("--effect"), effect},
                                          toolPath(QStringLiteral("krx-frame")));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return readPfm(out);
    };
    const QString lens = QStringLiteral("DepthOfField:camera.focalLength=0.1:compositeStrength=1");
    // In focus, or with no composite strength, the image stays (within the half floats of the
    // colour target).
    for (const Pfm& kept : {dof("depth_focus.pfm", lens),
                            dof("depth_far.pfm", QStringLiteral("DepthOfField:camera.focalLength=0.1:compositeStrength=0"))}) {
        // The first image has full strength but a depth in focus, the second a depth out of focus
        // but no strength, so either condition alone has to keep the picture.
        ASSERT_EQ(kept.values.size(), input.values.size());
        for (size_t i = 0; i < input.values.size(); ++i)
            EXPECT_NEAR(kept.values[i], input.values[i], 2e-3) << i;
    }
    // Out of focus the 2-pixel checker is blurred: its contrast falls, its mean stays.
    const Pfm blurred = dof("depth_far.pfm", lens);
    ASSERT_EQ(blurred.values.size(), input.values.size());
    for (int channel = 0; channel < 3; ++channel) {
        float inMin = 1e9f, inMax = -1e9f, outMin = 1e9f, outMax = -1e9f;
        double inSum = 0, outSum = 0;
        // The values lie as red, green, blue per pixel, so starting at channel and stepping by 3
        // stays in one channel.
        for (size_t i = channel; i < input.values.size(); i += 3) {
            inMin = std::min(inMin, input.values[i]);
            inMax = std::max(inMax, input.values[i]);
            outMin = std::min(outMin, blurred.values[i]);
            outMax = std::max(outMax, blurred.values[i]);
            inSum += input.values[i];
            outSum += blurred.values[i];
        }
        // A channel that ran from 0 to 1 has to end with a range below 0.6. The sums may differ by
        // 1 percent, so a blur that darkens or brightens the picture fails as well.
        EXPECT_LT(outMax - outMin, 0.6f * (inMax - inMin)) << channel;
        EXPECT_NEAR(outSum, inSum, 0.01 * inSum) << channel;
    }
}

TEST_F(KrxFramePostfx, glareAndLensFlareConvolveWithoutAddingToBlack)
{
    // Without an aperture image (the one-byte black dummy) the kernels are black too: black
    // stays black, and a lit image keeps its values within the half floats of the target (and
    // the float rounding of the main pass's colour correction).
    for (const char* effect : {"Glare:resolution=128", "LensFlare:resolution=128"}) {
        for (const char* input : {"black.pfm", "glow.pfm"}) {
            // The std::string is needed for the joining, as two character pointers cannot be
            // added.
            SCOPED_TRACE(std::string(effect) + " " + input);
            const QString out = sandbox.path(QStringLiteral("fft.pfm"));
            const RunResult run = sandbox.run({QStringLiteral("postfx"), data + QLatin1Char('/') + QLatin1String(input),
                                               out, QStringLiteral("--effect"), QLatin1String(effect)},
                                              toolPath(QStringLiteral("krx-frame")));
            // fft.pfm is used by four runs, so a failed one must stop the test before an older
            // image is compared.
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            const Pfm source = readPfm(data + QLatin1Char('/') + QLatin1String(input));
            const Pfm image = readPfm(out);
            ASSERT_EQ(image.values.size(), source.values.size());
            // The relative part of the tolerance vanishes for black, which leaves 0.00001, so
            // light added to a black image shows up.
            for (size_t i = 0; i < source.values.size(); ++i)
                EXPECT_NEAR(image.values[i], source.values[i], source.values[i] / 1024 + 1e-5f) << i;
        }
    }
}

TEST(KrxFrame, postfxRefusesUnknownEffectsBadImagesAndMissingDevices)
{
    const VornikSandbox sandbox;
    const QString data = sandbox.copyData(QStringLiteral("krx/postfx"));
    const QString in = data + QStringLiteral("/gradient.pfm"), out = sandbox.path(QStringLiteral("out.pfm"));
    struct Case {
        QStringList arguments;
        const char* line;
    };
    // The expected texts are compared as the start of the error line. For the truncated depth
    // image just the program's prefix is fixed, not the reason.
    const Case cases[] = {
        {{QStringLiteral("--effect"), QStringLiteral("NoSuchKind")}, "krx-frame: unknown effect kind \"NoSuchKind\""},
        {{QStringLiteral("--effect"), QStringLiteral("Vignette:camera.aperture=2")},
         "krx-frame: unknown field \"camera.aperture\" of Vignette"},
        {{QStringLiteral("--effect"), QStringLiteral("ToneMapping:mode=Filmic")},
         "krx-frame: bad value \"Filmic\" for ToneMapping:mode"},
        {{QStringLiteral("--effect"), QStringLiteral("Vignette:center=1")}, "krx-frame: bad value \"1\" for Vignette:center"},
        {{QStringLiteral("--depth"), data + QStringLiteral("/truncated.pfm")}, "krx-frame: "},
    };
    // The cases run without a device but expect a message about their arguments, so a bad effect
    // has to be reported in place of the missing device. It also lets this test run on machines
    // without lavapipe, which is why it does not use the fixture.
    const VornikTest::VulkanDriverChoice none(QStringLiteral("/nonexistent.json"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QStringList arguments{QStringLiteral("postfx"), in, out};
        arguments << c.arguments;
        const RunResult run = sandbox.run(arguments, toolPath(QStringLiteral("krx-frame")));
        EXPECT_EQ(run.exitCode, 1);
        const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QLatin1String(c.line))) << lines[0].toStdString();
    }
    const RunResult truncated =
        sandbox.run({QStringLiteral("postfx"), data + QStringLiteral("/truncated.pfm"), out}, toolPath(QStringLiteral("krx-frame")));
    EXPECT_EQ(truncated.exitCode, 1);
    EXPECT_EQ(truncated.err.count(QLatin1Char('\n')), 1) << truncated.err.toStdString();
    // Here the image is good and no effect is given, so the missing device is what remains to be
    // refused, with this one line as the whole error output.
    const RunResult noDevice = sandbox.run({QStringLiteral("postfx"), in, out}, toolPath(QStringLiteral("krx-frame")));
    EXPECT_EQ(noDevice.exitCode, 1);
    EXPECT_EQ(noDevice.err, QStringLiteral("krx-frame: no Vulkan device\n"));
}

} // namespace

// krx-exec: the engine's shader compiler and shader cache, and compute and raster passes on its
// Vulkan device (Mesa's software device), driven from the command line.
#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/KrxToolFiles.h"
#include "tests/e2e/support/VulkanDriverChoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace VornikTest;

namespace {

// Shaders of five pipeline stages and one with nested includes must compile to a file, then three
// broken ones must be refused. Success is judged by exit code 0 and, if it can be run, by an
// outside validator; failure by exit code 1 together with a text in the error output.
TEST(KrxExec, compileWritesValidSpirvAndFailsLoudly)
{
    const VornikSandbox sandbox;
    const QString shaders = sandbox.copyData(QStringLiteral("krx/shaders"));
    const QString out = sandbox.path(QStringLiteral("out.spv"));
    // QProcess::execute() gives a negative result when the program cannot be started, so on a
    // machine without spirv-val this is false and the loop below checks the exit codes alone.
    const bool haveValidator = QProcess::execute(QStringLiteral("spirv-val"), {QStringLiteral("--version")}) == 0;
    for (const char* file : {"triangle.vert", "patch.tesc", "patch.tese", "passthrough.geom", "gradient.frag",
                             "transform.comp", "include_chain.frag"}) {
        SCOPED_TRACE(file);
        const RunResult run = sandbox.run({QStringLiteral("compile"), shaders + QLatin1Char('/') + QLatin1String(file), out},
                                          toolPath(QStringLiteral("krx-exec")));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        if (haveValidator) {
            // The shaders share one output path, so the file has to be validated here, before the
            // next turn of the loop writes over it.
            EXPECT_EQ(QProcess::execute(QStringLiteral("spirv-val"), {QStringLiteral("--target-env"),
                                                                     QStringLiteral("vulkan1.1"), out}),
                      0);
        }
    }
    struct Case {
        const char* file;
        const char* expected; // a text the error output holds
    };
    // The first text pins the reported line, 5, as well as the file. The last case is an include
    // file whose .glsl suffix names no stage.
    for (const Case& c : {Case{"syntax_error.frag", "syntax_error.frag:5:"}, Case{"angle_include.frag", "include"},
                          Case{"lib/scale.glsl", "krx-exec: cannot tell the stage of"}}) {
        SCOPED_TRACE(c.file);
        const RunResult run = sandbox.run({QStringLiteral("compile"), shaders + QLatin1Char('/') + QLatin1String(c.file), out},
                                          toolPath(QStringLiteral("krx-exec")));
        EXPECT_EQ(run.exitCode, 1);
        // The texts are matched anywhere in the error output, so a directory before the file name
        // or more detail after it does no harm.
        EXPECT_TRUE(run.err.contains(QLatin1String(c.expected))) << run.err.toStdString();
    }
}

// The steps run the same command over one cache file and build on each other, so their order
// matters: the first fills the cache, the second reads it, the third makes it stale, and the
// fourth damages what the third stored. Moved ahead of the third, the damage would hit another
// entry; without the first, there would be nothing to hit.
TEST(KrxExec, cacheAnswersHitsAndCompilesAgainAfterAChangeOrDamage)
{
    const VornikSandbox sandbox;
    const QString shaders = sandbox.copyData(QStringLiteral("krx/shaders"));
    const QString cache = sandbox.path(QStringLiteral("shader_cache"));
    const QStringList arguments{QStringLiteral("compile"), QStringLiteral("--cache"), cache,
                                shaders + QStringLiteral("/include_chain.frag"), sandbox.path(QStringLiteral("o.spv"))};
    // Reads the whole file, lets edit alter the bytes and writes them back. The ASSERT macros
    // return from the lambda alone, which therefore has to return void. The file closes when the
    // lambda ends, so the new bytes are on disk before the tool starts.
    const auto change = [&](const std::function<void(QByteArray&)>& edit, const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        edit(bytes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // before is a function, not a result, because the change must happen when its step is reached
    // and not while the table is built.
    struct Step {
        const char* what;
        std::function<void()> before;
        const char* output;
        bool corrupted;
    };
    // The third step appends a comment to an included file, not to the shader named on the command
    // line: the cache has to notice changed text even where the compiled code would be the same.
    // The fourth flips the lowest bit of the byte at offset 80, so that byte is sure to differ,
    // and needs a cache file longer than 80 bytes.
    const Step steps[] = {
        {"first run", [] {}, "cache: miss", false},
        {"same shader", [] {}, "cache: hit", false},
        {"include changed", [&] { change([](QByteArray& b) { b.append("// changed\n"); },
                                         shaders + QStringLiteral("/lib/scale.glsl")); },
         "cache: miss", false},
        {"byte flipped after 64", [&] { change([](QByteArray& b) { b[80] = char(b[80] ^ 1); }, cache); },
         "cache: miss", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        const RunResult run = sandbox.run(arguments, toolPath(QStringLiteral("krx-exec")));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The whole list is compared, so a second line of output fails the step too.
        EXPECT_EQ(run.lines(), QStringList{QLatin1String(step.output)});
        // Checked in both directions: the damaged cache has to be reported, and an ordinary miss
        // must not be called damage. Damage is no error for the caller, as the exit code stays 0.
        EXPECT_EQ(run.err.contains(QLatin1String("ShaderCache: Shader cache corrupted")), step.corrupted) << run.err.toStdString();
    }
}

TEST(KrxExec, computeWritesTheWordsTheCpuComputes)
{
    KRX_TOOL_REQUIRE_LAVAPIPE();
    const VornikSandbox sandbox;
    const QString shaders = sandbox.copyData(QStringLiteral("krx/shaders"));
    // 1000 is 15 * 64 + 40, so 16 groups are needed and the last is partly used. Rounding the
    // group count down would leave the last 40 words unwritten.
    const uint32_t elements = 1000; // not a multiple of the group size of 64
    std::vector<uint32_t> words(elements);
    // The product wraps modulo 2^32, which is well defined for unsigned numbers and spreads the
    // values over the high bits as well: i = 2 gives 5308871522 - 4294967296 = 1013904226.
    for (uint32_t i = 0; i < elements; ++i)
        words[i] = i * 2654435761u;
    const QString input = sandbox.path(QStringLiteral("in.bin"));
    {
        // The inner block closes the file, and so flushes it, before the tool reads it.
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(words.data()), qint64(words.size() * 4));
    }
    const QString output = sandbox.path(QStringLiteral("out.bin"));
    const QString shader = shaders + QStringLiteral("/transform.comp");
    RunResult run;
    {
        // The block ends this choice of driver before the one named none is made further down; run
        // is declared outside because its result is needed afterwards.
        const VornikTest::VulkanDriverChoice lavapipe(QString::fromLatin1(VornikTest::lavapipeDriverFile));
        run = sandbox.run({QStringLiteral("compute"), shader, QStringLiteral("--elements"), QString::number(elements),
                           QStringLiteral("--input"), input, output},
                          toolPath(QStringLiteral("krx-exec")));
    }
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QByteArray bytes = fileBytes(output);
    // Exactly 4000 bytes: the 24 unused places of the last group must not reach the file.
    ASSERT_EQ(bytes.size(), qsizetype(elements * 4));
    for (uint32_t i = 0; i < elements; ++i) {
        uint32_t word = 0;
        // Copied instead of cast, since the bytes of a QByteArray are not promised to be aligned
        // for a uint32_t.
        std::memcpy(&word, bytes.constData() + 4 * i, 4);
        // Both sides wrap modulo 2^32. For i = 2 the word is 1013904226 * 3 + 2 = 3041712680. The
        // assertion stops at the first wrong word instead of reporting up to 1000.
        ASSERT_EQ(word, words[i] * 3u + i) << i;
    }

    // An input of the wrong size is refused with one line; so is a run without a device.
    const RunResult wrongSize = sandbox.run({QStringLiteral("compute"), shader, QStringLiteral("--elements"),
                                             QStringLiteral("999"), QStringLiteral("--input"), input, output},
                                            toolPath(QStringLiteral("krx-exec")));
    // The input file holds 4000 bytes, while 999 elements take 3996.
    EXPECT_EQ(wrongSize.exitCode, 1);
    EXPECT_EQ(wrongSize.err.count(QLatin1Char('\n')), 1) << wrongSize.err.toStdString();
    // The driver file does not exist, so neither run below finds a device. The choice lasts until
    // the end of the test.
    const VornikTest::VulkanDriverChoice none(QStringLiteral("/nonexistent.json"));
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("compute"), shader, QStringLiteral("--elements"), QStringLiteral("10"), output},
          QStringList{QStringLiteral("raster"), shaders + QStringLiteral("/triangle.vert"),
                      shaders + QStringLiteral("/gradient.frag"), QStringLiteral("--size"), QStringLiteral("4x4"),
                      sandbox.path(QStringLiteral("o.pfm"))}}) {
        const RunResult noDevice = sandbox.run(arguments, toolPath(QStringLiteral("krx-exec")));
        EXPECT_EQ(noDevice.exitCode, 1);
        EXPECT_EQ(noDevice.err, QStringLiteral("krx-exec: no Vulkan device\n"));
    }
}

// krx-exec's compute layout holds one storage buffer at set 0, binding 0: a shader that also
// reads a constant buffer at set 1 (constant.comp), one that needs three bindings of other
// types (sample.comp), and one that reads a uniform buffer where the layout has the storage
// buffer (mismatched.comp) are refused before the driver sees them, with one line naming the
// set and the binding (the first in binding order); the tool exits 1.
TEST(KrxExec, computeRefusesAPipelineWhoseLayoutDoesNotCoverTheShader)
{
    KRX_TOOL_REQUIRE_LAVAPIPE();
    const VornikSandbox sandbox;
    const QString shaders = sandbox.copyData(QStringLiteral("krx/shaders"));
    // Has to outlive the loop: the refusal comes from pipeline creation, which is not reached
    // without a device.
    const VornikTest::VulkanDriverChoice lavapipe(QString::fromLatin1(VornikTest::lavapipeDriverFile));
    // The first case is a binding the layout lacks, the other two a binding it has with another
    // type; the wording differs accordingly.
    const struct {
        const char* shader;
        const char* refusal;
    } cases[] = {
        {"constant.comp", "uses a uniform buffer at set 1, binding 0, which the pipeline layout does not hold"},
        {"sample.comp", "uses a combined image sampler at set 0, binding 0, where the pipeline layout holds a storage buffer"},
        {"mismatched.comp", "uses a uniform buffer at set 0, binding 0, where the pipeline layout holds a storage buffer"},
    };
    for (const auto& [shader, refusal] : cases) {
        const QString output = sandbox.path(QStringLiteral("out.bin"));
        const RunResult run = sandbox.run({QStringLiteral("compute"), shaders + QLatin1Char('/') + QLatin1String(shader),
                                           QStringLiteral("--elements"), QStringLiteral("4"), output},
                                          toolPath(QStringLiteral("krx-exec")));
        EXPECT_EQ(run.exitCode, 1) << shader << "\n" << run.err.toStdString();
        // Keeps the lines that contain this text, so other messages on the error output do not
        // count. A single one must remain, even for sample.comp with its three unsuitable
        // bindings, and the check also guards front() below.
        const QStringList lines = run.err.split(QLatin1Char('\n')).filter(QStringLiteral("Pipeline creation refused: shader stage 0 "));
        ASSERT_EQ(lines.size(), 1) << shader << "\n" << run.err.toStdString();
        EXPECT_TRUE(lines.front().contains(QLatin1String(refusal))) << lines.front().toStdString();
    }
}

TEST(KrxExec, rasterWritesTheGradientAndKeepsTheImageUpright)
{
    KRX_TOOL_REQUIRE_LAVAPIPE();
    const VornikSandbox sandbox;
    const QString shaders = sandbox.copyData(QStringLiteral("krx/shaders"));
    const VornikTest::VulkanDriverChoice lavapipe(QString::fromLatin1(VornikTest::lavapipeDriverFile));
    const QString gradientFile = sandbox.path(QStringLiteral("gradient.pfm"));
    const RunResult gradientRun =
        sandbox.run({QStringLiteral("raster"), shaders + QStringLiteral("/triangle.vert"),
                     shaders + QStringLiteral("/gradient.frag"), QStringLiteral("--size"), QStringLiteral("24x16"),
                     gradientFile},
                    toolPath(QStringLiteral("krx-exec")));
    ASSERT_EQ(gradientRun.exitCode, 0) << gradientRun.err.toStdString();
    const Pfm gradient = readPfm(gradientFile);
    // Width and height differ, so an image with the two swapped is caught here.
    ASSERT_EQ(gradient.width, 24);
    ASSERT_EQ(gradient.height, 16);
    for (int row = 0; row < 16; ++row) {
        for (int x = 0; x < 24; ++x) {
            // uv is (0, 0) at the bottom-left of the image: red grows rightwards, green upwards.
            const float u = (x + 0.5f) / 24;
            // Rows count from the bottom, and the half picks the pixel's centre. Green runs from
            // 0.4707 in row 0 to 0.5293 in row 15, a step of 1/256 per row. That is far above the
            // tolerance of 1e-4, so an image upside down or off by one row fails.
            const float v = (row + 0.5f) / 16;
            EXPECT_NEAR(gradient.at(x, row)[0], u, 1e-4) << x << "," << row;
            EXPECT_NEAR(gradient.at(x, row)[1], v / 16 + 0.46875f, 1e-4) << x << "," << row;
            EXPECT_EQ(gradient.at(x, row)[2], 0.0f);
        }
    }

    // The same draw recorded by the state contexts gives the same image.
    for (const char* through : {"immediate", "streamed"}) {
        SCOPED_TRACE(through);
        const QString throughFile = sandbox.path(QStringLiteral("through.pfm"));
        const RunResult throughRun =
            sandbox.run({QStringLiteral("raster"), shaders + QStringLiteral("/triangle.vert"),
                         shaders + QStringLiteral("/gradient.frag"), QStringLiteral("--size"), QStringLiteral("24x16"),
                         QStringLiteral("--through"), QLatin1String(through), throughFile},
                        toolPath(QStringLiteral("krx-exec")));
        ASSERT_EQ(throughRun.exitCode, 0) << throughRun.err.toStdString();
        EXPECT_EQ(throughRun.err, gradientRun.err); // no message of its own
        // Compared byte for byte, without a tolerance, against the run that had no --through.
        EXPECT_EQ(fileBytes(throughFile), fileBytes(gradientFile));
    }

    const QString triangleFile = sandbox.path(QStringLiteral("triangle.pfm"));
    const RunResult triangleRun =
        sandbox.run({QStringLiteral("raster"), shaders + QStringLiteral("/lower_left.vert"),
                     shaders + QStringLiteral("/gradient.frag"), QStringLiteral("--size"), QStringLiteral("16x16"),
                     QStringLiteral("--vertices"), QStringLiteral("3"), triangleFile},
                    toolPath(QStringLiteral("krx-exec")));
    ASSERT_EQ(triangleRun.exitCode, 0) << triangleRun.err.toStdString();
    const Pfm triangle = readPfm(triangleFile);
    ASSERT_EQ(triangle.width, 16);
    // Row 0 is the bottom row. The threshold relies on the values lower_left.vert hands to
    // gradient.frag: in the full gradient above, red at the left edge is close to 0.
    auto covered = [&](int x, int rowFromBottom) { return triangle.at(x, rowFromBottom)[0] > 0.5f; };
    // The corners tell the directions apart: an image flipped vertically would cover (0, 15)
    // instead of (0, 0), one flipped horizontally (15, 0). The pixel (2, 2) shows that more than
    // the corner is filled.
    EXPECT_TRUE(covered(0, 0));
    EXPECT_TRUE(covered(2, 2));
    EXPECT_FALSE(covered(15, 15));
    EXPECT_FALSE(covered(0, 15));
    EXPECT_FALSE(covered(15, 0));
}

} // namespace

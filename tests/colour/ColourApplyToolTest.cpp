/*
 * Runs the colour-apply program as a separate process and compares its files, printed text and
 * exit codes with worked values or with the colour library called in this process. runTool carries
 * raw pixels through temporary files and returns what the process left in a ToolRun. The tests
 * cover single pixels worked by hand, a sweep over the pixel formats, printed shader passes, and
 * bad arguments. Both sides of a library comparison must be given the same settings, once as text
 * arguments and once through setters.
 */
#include "ColourTestSupport.h"

#include "colour/DisplayTransform.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cinttypes>

using namespace Zelk::ColorManagement;

namespace {

// The default exit code of -1 stands for a run that did not finish normally; it differs from the 0
// and 1 the tests expect, so a crash or timeout fails an exit code check.
struct ToolRun
{
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
    QByteArray pixels; // OUT.raw
};

// Runs colour-apply on the given input bytes; "IN" and "OUT" in the arguments stand for the
// two files.
ToolRun runTool(QStringList arguments, const QByteArray& input = {})
{
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("in.raw")), out = folder.filePath(QStringLiteral("out.raw"));
    QFile file(in);
    if (file.open(QIODevice::WriteOnly))
        file.write(input);
    file.close();
    // Just whole arguments are replaced, so a path such as /nonexistent/in.raw reaches the tool as
    // written.
    for (QString& argument : arguments) {
        if (argument == QLatin1String("IN"))
            argument = in;
        else if (argument == QLatin1String("OUT"))
            argument = out;
    }
    QProcess tool;
    tool.start(QString::fromStdString(VornikTest::binDir() + "/tools/colour-apply"), arguments);
    ToolRun run;
    // False after 60 seconds and also when the program could not be started; the caller then gets
    // the defaults, with no pixels.
    if (!tool.waitForFinished(60000))
        return run;
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.output = tool.readAllStandardOutput();
    run.errors = tool.readAllStandardError();
    QFile result(out);
    if (result.open(QIODevice::ReadOnly))
        run.pixels = result.readAll();
    return run;
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

// Bytes that give every format a mix of ordinary, extreme and non-finite values.
QByteArray patternBytes(size_t count)
{
    // 53 steps through the byte values and the shifted index alters the run every eight bytes: i =
    // 0 gives 17, i = 1 gives 70, and i = 8 gives 441 ^ 1 = 440, stored as 0xB8.
    QByteArray bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.append(char((i * 53 + 17) ^ (i >> 3)));
    return bytes;
}

} // namespace

TEST(ColourApplyTool, WorkedValuesAndUnknownFormats)
{
    const QStringList size = {"--width", "1", "--height", "1", "IN", "OUT"};
    ToolRun run = runTool(QStringList{"--display", "--format", "RGBA8", "--gain", "1.5,1,1,1", "--offset",
                                      "0,0,0.25,0"} + size,
                          bytesOf({0xC8, 0x64, 0x32, 0x80}));
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Red is 200 * 1.5 = 300, held at 255. Blue is 50 + 0.25 * 255 = 113.75 and comes out as 113
    // (0x71), so the fraction is dropped. Green and alpha have gain 1 and offset 0 and keep their
    // bytes.
    EXPECT_EQ(run.pixels, bytesOf({0xFF, 0x64, 0x71, 0x80}));

    run = runTool(QStringList{"--display", "--format", "GrayAlpha8", "--out", "premultiplied"} + size,
                  bytesOf({200, 128}));
    // Gray is multiplied by alpha: 200 * 128 / 255 is about 100.4, stored as 100, while alpha
    // itself stays 128.
    EXPECT_EQ(run.pixels, bytesOf({100, 128}));

    // A format given by a number the tool does not know is no error: the bytes come back unchanged
    // in both modes. The stride of 4 over 2 rows accounts for the eight bytes.
    const QByteArray any = bytesOf({1, 2, 3, 4, 5, 6, 7, 8});
    for (const QStringList& mode : {QStringList{"--display", "--channel", "alpha"},
                                    QStringList{"--transform", "invert", "--alpha", "premultiplied"}}) {
        run = runTool(mode + QStringList{"--format", "19", "--width", "2", "--height", "2", "--stride", "4", "IN", "OUT"},
                      any);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(run.pixels, any);
    }
}

// Every format, view and output alpha mode, with gains, exposure, offsets and a colour-space
// transform: the tool writes what the display transform writes in this process.
TEST(ColourApplyTool, DisplayAndTransformTablesMatchTheLibrary)
{
    const auto invert = std::make_shared<VornikTest::FunctionTransform>([](float* p) {
        for (int c = 0; c < 3; ++c)
            p[c] = 1.0f - p[c];
    });
    // In the order of DisplayTransform::ChannelMode, because the index is cast to that type below.
    const char* views[] = {"rgba", "red", "green", "blue", "alpha"};
    // The same values as in the tool's arguments. They are exact in binary, so reading them from
    // decimal text gives the identical floats and the outputs can be compared byte for byte.
    const float gains[4] = {0.75f, 1.5f, 0.5f, 0.875f};
    const float offsets[4] = {0.0625f, 0, -0.125f, 0.03125f};
    for (uint32_t f = 0; f < PixelFormatCount; ++f) {
        const QByteArray input = patternBytes(size_t(bytesPerPixel(PixelFormat(f))) * 5 * 2);
        for (int view = 0; view < 5; ++view) {
            for (const char* out : {"straight", "premultiplied"}) {
                SCOPED_TRACE(testing::Message() << "format " << f << " view " << views[view] << " out " << out);
                const ToolRun run = runTool({"--display", "--format", QString::number(f), "--width", "5", "--height",
                                             "2", "--transform", "invert", "--channel", views[view], "--gain",
                                             "0.75,1.5,0.5,0.875", "--exposure", "0.5", "--offset",
                                             "0.0625,0,-0.125,0.03125", "--in", "straight", "--out", out, "IN",
                                             "OUT"},
                                            input);
                ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
                DisplayTransform display(invert);
                display.setChannelMode(DisplayTransform::ChannelMode(view));
                display.setGains(gains);
                display.setOffsets(offsets);
                display.setExposure(0.5f);
                display.setOutputAlphaMode(out[0] == 'p' ? Premultiplied : Straight);
                QByteArray expected = input;
                display.apply(5, 2, PixelFormat(f), int64_t(input.size() / 2),
                              reinterpret_cast<unsigned char*>(expected.data()));
                ASSERT_EQ(run.pixels, expected);
            }
        }
        // Without --display the tool applies the transform alone, which is matched here by
        // parallelApplyTransform with the same alpha mode.
        for (const char* alpha : {"straight", "premultiplied"}) {
            const ToolRun run = runTool({"--format", QString::number(f), "--width", "5", "--height", "2",
                                         "--transform", "invert", "--alpha", alpha, "IN", "OUT"},
                                        input);
            QByteArray expected = input;
            parallelApplyTransform(5, 2, PixelFormat(f), alpha[0] == 'p' ? Premultiplied : Straight,
                                   int64_t(input.size() / 2), reinterpret_cast<unsigned char*>(expected.data()),
                                   *invert);
            ASSERT_EQ(run.pixels, expected) << "format " << f << " alpha " << alpha;
        }
    }
}

TEST(ColourApplyTool, PrintsPasses)
{
    ToolRun run = runTool({"--glsl", "--identity", "--function", "applyColorSpaceXform"});
    EXPECT_EQ(run.exitCode, 0);
    const auto identity = makeNoOpTransform()->makeGPUShaderPass({"applyColorSpaceXform", "displayTransform", 0});
    char key[64];
    std::snprintf(key, sizeof key, "key %016" PRIx64 " %016" PRIx64 "\n", identity->getCacheKey().first,
                  identity->getCacheKey().second);
    const std::string identityText = "vec4 applyColorSpaceXform(in vec4 inPixel)\n{\n    return inPixel;\n}\n";
    EXPECT_EQ(run.output.toStdString(), identityText + key);
    EXPECT_EQ(VornikTest::glslCompileErrors(identityText, "applyColorSpaceXform"), "");

    run = runTool({"--glsl", "--transform", "pass", "--channel", "red", "--function", "show", "--prefix", "view",
                   "--gain", "2,1,1,inf", "--offset", "0,0,0,nan"});
    EXPECT_EQ(run.exitCode, 0);
    // This one has no gains or offsets set, yet its source must equal the tool's: they do not
    // change the shader text and are printed as uniform values after the key.
    DisplayTransform display(makeNoOpTransform());
    display.setChannelMode(DisplayTransform::Red);
    const std::string text = display.makeGPUShaderPass({"show", "view", 0})->getShaderSource();
    const std::string printed = run.output.toStdString();
    // Has to stop the test on a mismatch, because the later substr(text.size()) throws when the
    // printed text is shorter.
    ASSERT_EQ(printed.substr(0, text.size()), text);
    const std::string innerAndBlank = "vec4 applyColorSpaceXform(in vec4 inPixel)\n{\n    return inPixel;\n}\n\n";
    EXPECT_EQ(text.substr(0, innerAndBlank.size()), innerAndBlank);
    EXPECT_EQ(std::count(text.begin() + innerAndBlank.size(), text.end(), '\n'), 12) << "the display pass's lines";
    EXPECT_NE(text.find("    outPixel = inPixel.rrra;\n"), std::string::npos);
    EXPECT_EQ(VornikTest::glslCompileErrors(printed.substr(0, text.size()), "show"), "");
    const std::string rest = printed.substr(text.size());
    EXPECT_EQ(rest.substr(0, 4), "key ");
    EXPECT_NE(rest.find("\nuniform view_scale 2 2 1 1 inf\nuniform view_offset 2 0 0 0 nan\n"), std::string::npos)
        << rest;
}

TEST(ColourApplyTool, FailuresExitOneWithOneLine)
{
    const QByteArray pixel = bytesOf({1, 2, 3, 4});
    // One RGBA8 pixel takes four bytes, so the three-byte input below is too short and a stride of
    // 8 disagrees with the four bytes given.
    const QStringList size = {"--format", "RGBA8", "--width", "1", "--height", "1"};
    const struct
    {
        QStringList arguments;
        QByteArray input;
        // Text the error line must contain, so that the message names the argument, file or size
        // at fault.
        const char* mention;
    } cases[] = {
        {size + QStringList{"--colour", "x", "IN", "OUT"}, pixel, "--colour"},
        {{"--format", "RGBA9", "--width", "1", "--height", "1", "IN", "OUT"}, pixel, "RGBA9"},
        {size + QStringList{"IN", "OUT"}, bytesOf({1, 2, 3}), "3 bytes"},
        {size + QStringList{"--stride", "8", "IN", "OUT"}, pixel, "not 8"},
        {size + QStringList{"/nonexistent/in.raw", "OUT"}, pixel, "/nonexistent/in.raw"},
        {size + QStringList{"IN", "/nonexistent/dir/out.raw"}, pixel, "/nonexistent/dir/out.raw"},
        {size + QStringList{"--gain", "1,2,3", "IN", "OUT"}, pixel, "--gain"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, 1) << c.mention;
        EXPECT_EQ(run.errors.count('\n'), 1) << run.errors.toStdString();
        EXPECT_NE(run.errors.indexOf(c.mention), -1) << run.errors.toStdString();
    }
}

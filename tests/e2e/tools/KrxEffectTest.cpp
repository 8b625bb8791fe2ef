// krx-effect: the Nimbrel effect library through the engine's effect database, built without a
// device and drawn on Mesa's software device, from the command line.
#include "tests/e2e/support/KrxToolFiles.h"
#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/VulkanDriverChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace VornikTest;

namespace {

// Drives the tool through its list, build and draw commands and checks exit codes, messages and
// the files left behind. The names printed by list feed the build loop, whose SPIR-V files go on
// to spirv-val where that program can be run. Drawn images are read back and compared pixel by
// pixel. Failing runs are recognised by exit code 1 and their text on standard error. The driver
// choices are constructed just for the draw runs whose result depends on the device, and builds
// run without one.
TEST(KrxEffect, buildCompilesEveryPassIntoValidSpirv)
{
    const VornikSandbox sandbox;
    const RunResult list = sandbox.run({QStringLiteral("list")}, toolPath(QStringLiteral("krx-effect")));
    ASSERT_EQ(list.exitCode, 0);
    const QStringList names = list.lines();
    // The exact count has to follow when an effect is added or removed. It also keeps an empty
    // list from passing the loop below without a single check.
    ASSERT_EQ(names.size(), 35);
    // execute returns a negative value when the program cannot be started, so a machine without
    // spirv-val skips the validation and still makes the other checks.
    const bool haveValidator = QProcess::execute(QStringLiteral("spirv-val"), {QStringLiteral("--version")}) == 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // A folder for each effect keeps the listing below to the files of this one build.
        const QString folder = sandbox.path(QStringLiteral("spirv/") + name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const RunResult run = sandbox.run(
            {QStringLiteral("build"), QStringLiteral("--all-passes"), QStringLiteral("--spirv"), folder, name},
            toolPath(QStringLiteral("krx-effect")));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // Without this, a build that prints nothing would pass the loop over its lines.
        ASSERT_FALSE(run.lines().isEmpty());
        // A slang pass may be reported as not supported without failing the build: the exit code
        // above must still be 0.
        for (const QString& line : run.lines())
            EXPECT_TRUE(line.endsWith(QLatin1String(" ok")) || line.endsWith(QLatin1String(" slang: not supported")))
                << line.toStdString();
        const QStringList files = QDir(folder).entryList(QDir::Files);
        EXPECT_FALSE(files.isEmpty());
        for (const QString& file : files) {
            EXPECT_TRUE(file.endsWith(QLatin1String(".spv"))) << file.toStdString();
            if (haveValidator) {
                EXPECT_EQ(QProcess::execute(QStringLiteral("spirv-val"),
                                            {QStringLiteral("--target-env"), QStringLiteral("vulkan1.2"),
                                             folder + QLatin1Char('/') + file}),
                          0)
                    << file.toStdString();
            }
        }
    }

    // One pass per technique without --all-passes, its stages named.
    const RunResult clear = sandbox.run({QStringLiteral("build"), QStringLiteral("clear")}, toolPath(QStringLiteral("krx-effect")));
    EXPECT_EQ(clear.exitCode, 0);
    // Comparing the whole list means that an additional pass line fails too.
    EXPECT_EQ(clear.lines(), QStringList{QStringLiteral("- pass 0 vs+ps ok")});
    const RunResult cdfx = sandbox.run({QStringLiteral("build"), QStringLiteral("--options"),
                                        QStringLiteral("SLANG_OPTION=1"), QStringLiteral("cdfx")},
                                       toolPath(QStringLiteral("krx-effect")));
    EXPECT_EQ(cdfx.exitCode, 0);
    // The option leads to pass 1 being reported, and the run still succeeds although that pass is
    // not compiled.
    EXPECT_EQ(cdfx.lines(), QStringList{QStringLiteral("- pass 1 slang: not supported")});
}

TEST(KrxEffect, badInputEndsTheRunWithItsLine)
{
    const VornikSandbox sandbox;
    const QString data = sandbox.copyData(QStringLiteral("krx/effects"));
    // A TOML syntax error: the parser's line with its position, then the database's.
    const RunResult broken = sandbox.run({QStringLiteral("build"), QStringLiteral("--effect-path"),
                                          data + QStringLiteral("/broken"), QStringLiteral("unfinished")},
                                         toolPath(QStringLiteral("krx-effect")));
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(broken.err.contains(QLatin1String("Error parsing toml:"))) << broken.err.toStdString();
    // The line number is pinned but the text stops before the column's value, which may therefore
    // vary.
    EXPECT_TRUE(broken.err.contains(QLatin1String("(line 3, column"))) << broken.err.toStdString();
    EXPECT_TRUE(broken.err.contains(QLatin1String("KRXEffectCache: Effect not found: unfinished")))
        << broken.err.toStdString();

    const RunResult unknown = sandbox.run({QStringLiteral("build"), QStringLiteral("nothing")}, toolPath(QStringLiteral("krx-effect")));
    EXPECT_EQ(unknown.exitCode, 1);
    // The comparison covers all of standard error, so an unknown name must not bring a parser
    // message with it, unlike the broken file above.
    EXPECT_EQ(unknown.err, QStringLiteral("KRXEffectCache: Effect not found: nothing\n"));

    // Texture files that are cut short or not PFM: one line, before any device is looked for.
    for (const char* file : {"truncated.pfm", "not_pfm.pfm"}) {
        SCOPED_TRACE(file);
        const RunResult run = sandbox.run(
            {QStringLiteral("draw"), QStringLiteral("finalize"), QStringLiteral("--size"), QStringLiteral("2x2"),
             QStringLiteral("--texture"), QStringLiteral("accumulation=") + data + QStringLiteral("/broken/") + QLatin1String(file),
             sandbox.path(QStringLiteral("o.pfm"))},
            toolPath(QStringLiteral("krx-effect")));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QLatin1String("krx-effect: "))) << run.err.toStdString();
    }

    // Constructed after the texture cases, so it is in force just for the run below, which has no
    // texture that could be refused first.
    const VornikTest::VulkanDriverChoice none(QStringLiteral("/nonexistent.json"));
    const RunResult noDevice = sandbox.run({QStringLiteral("draw"), QStringLiteral("clear"), QStringLiteral("--size"),
                                            QStringLiteral("2x2"), sandbox.path(QStringLiteral("o.pfm"))},
                                           toolPath(QStringLiteral("krx-effect")));
    EXPECT_EQ(noDevice.exitCode, 1);
    EXPECT_EQ(noDevice.err, QStringLiteral("krx-effect: no Vulkan device\n"));
}

TEST(KrxEffect, drawWritesTheEffectsColourAndAFolderOverridesTheBuiltIn)
{
    KRX_TOOL_REQUIRE_LAVAPIPE();
    const VornikSandbox sandbox;
    const QString data = sandbox.copyData(QStringLiteral("krx/effects"));
    const VornikTest::VulkanDriverChoice lavapipe(QString::fromLatin1(VornikTest::lavapipeDriverFile));
    struct Case {
        const char* what;
        QStringList extra;
        // Three channels are compared, although clearColor is given four values.
        float colour[3];
    };
    // Both cases ask for the same clearColor but expect different colours, so 0, 0.75, 0 can come
    // from the folder's effect and not from the built-in one.
    const Case cases[] = {
        {"built-in", {QStringLiteral("--push"), QStringLiteral("clearColor=0.25,0.5,0.75,1")}, {0.25f, 0.5f, 0.75f}},
        {"folder", {QStringLiteral("--effect-path"), data + QStringLiteral("/override"), QStringLiteral("--push"),
                    QStringLiteral("clearColor=0.25,0.5,0.75,1")},
         {0.0f, 0.75f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases write to the same path. An image left over from the first would fail the
        // second, because their colours differ.
        const QString out = sandbox.path(QStringLiteral("clear.pfm"));
        QStringList arguments{QStringLiteral("draw"), QStringLiteral("clear"), QStringLiteral("--size"),
                              QStringLiteral("5x3")};
        // The output path goes last, after the options of the case.
        arguments << c.extra << out;
        // The folder's "clear" has no push constants: the member is refused there.
        const bool refused = QLatin1String(c.what) == QLatin1String("folder");
        // The folder case runs twice: first with --push to see the refusal, then without it to
        // draw.
        if (refused) {
            const RunResult run = sandbox.run(arguments, toolPath(QStringLiteral("krx-effect")));
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.err.contains(QLatin1String("krx-effect: clearColor is no push constant of the effect")))
                << run.err.toStdString();
            // The value has to go before the flag, because it is found through the flag's
            // position. With --push at index 6 this removes index 7. In the opposite order indexOf
            // would return -1, and index 0, the "draw" command, would be removed.
            arguments.removeAt(arguments.indexOf(QStringLiteral("--push")) + 1);
            arguments.removeAll(QStringLiteral("--push"));
        }
        const RunResult run = sandbox.run(arguments, toolPath(QStringLiteral("krx-effect")));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const Pfm image = readPfm(out);
        // Width and height differ, so swapping them would be noticed, and both are checked before
        // the pixels are indexed.
        ASSERT_EQ(image.width, 5);
        ASSERT_EQ(image.height, 3);
        // Exact equality is possible because 0, 0.25, 0.5 and 0.75 have exact float
        // representations. A colour such as 0.1 could need a tolerance here.
        for (int row = 0; row < 3; ++row)
            for (int x = 0; x < 5; ++x)
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_EQ(image.at(x, row)[channel], c.colour[channel]) << x << "," << row;
    }

    // A push-constant member given fewer values than it has: refused, not padded with zeros.
    const RunResult shortPush = sandbox.run({QStringLiteral("draw"), QStringLiteral("clear"), QStringLiteral("--size"),
                                             QStringLiteral("2x2"), QStringLiteral("--push"),
                                             QStringLiteral("clearColor=1,2"), sandbox.path(QStringLiteral("o.pfm"))},
                                            toolPath(QStringLiteral("krx-effect")));
    EXPECT_EQ(shortPush.exitCode, 1);
    // The message names both counts, 4 expected and 2 given, and the newline in the pattern makes
    // sure that nothing follows them on the line.
    EXPECT_TRUE(shortPush.err.contains(QLatin1String("krx-effect: clearColor takes 4 values, 2 given\n")))
        << shortPush.err.toStdString();
}

} // namespace

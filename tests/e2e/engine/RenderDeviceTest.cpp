/*
 * Runs the program end to end in a sandbox and judges it by its exit code, its log lines and the
 * files it leaves. A test puts a Vulkan driver in force by holding a VulkanDriverChoice in a block
 * around the start of a run; runs started outside such a block find no device. The engine's start
 * reports on the "Internal" log channel, so the lines of that channel tell whether an engine came
 * up and with which device. The "App" channel and the output files show that the action itself did
 * its work.
 */
#include "tests/e2e/support/VornikRun.h"
#include "tests/support/Lavapipe.h"
#include "tests/e2e/support/VulkanDriverChoice.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <zip.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;
using VornikTest::VulkanDriverChoice;

namespace {

const QString lavapipeDriver = QString::fromLatin1(VornikTest::lavapipeDriverFile);

class RenderDevice : public ::testing::Test
{
protected:
    // A small archive (the marker, a stored manifest and one module) and the export fixtures.
    void SetUp() override
    {
        sandbox.copyData(QStringLiteral("mdl_export"));
        int error = 0;
        zip_t* archive =
            zip_open(sandbox.path(QStringLiteral("small.zip")).toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        // libzip reads these bytes when the archive is closed, not when a source is made from
        // them, and the final 0 given to zip_source_buffer leaves their ownership here. The array
        // must therefore outlive zip_close, and the loop binds to its elements by reference.
        const std::pair<const char*, std::string> members[] = {
            {"MANIFEST", "mdl = \"1.6\"\nexports.function = \"f\"\nversion = \"1.0.0\"\nmodule = \"::small::m\"\n"},
            {"small/m.mdl", "mdl 1.6;\n"}};
        for (const auto& [name, content] : members) {
            zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
            ASSERT_NE(source, nullptr);
            // Once added, the source belongs to the archive, so it is not freed here.
            const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
            ASSERT_GE(index, 0) << name;
            ASSERT_EQ(zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        }
        // Closing is what writes small.zip to disk; it has to come before the file is read back
        // below.
        ASSERT_EQ(zip_close(archive), 0);
        QFile zipFile(sandbox.path(QStringLiteral("small.zip")));
        QFile marked(sandbox.path(QStringLiteral("small.mdr")));
        ASSERT_TRUE(zipFile.open(QIODevice::ReadOnly) && marked.open(QIODevice::WriteOnly));
        // The length is given because the prefix holds zero bytes: without it the QByteArray would
        // end after "MDR". The zip data then starts at offset 8.
        marked.write(QByteArray("MDR\x00\x00\x01\x00\x00", 8) + zipFile.readAll());
        zipFile.remove();
    }

    RunResult archiveInfo() const { return sandbox.run({QStringLiteral("archive-info"), QStringLiteral("small.mdr")}); }
    RunResult moduleInfo() const
    {
        return sandbox.run({QStringLiteral("module-info"), QStringLiteral("--module-path"), QStringLiteral("::base"),
                            QStringLiteral("--od"), sandbox.path(QStringLiteral("info"))});
    }
    // An action that starts every service, the render engine among them.
    QStringList engineAction() const
    {
        // The arguments stand apart from engineRun because the crash test starts the process
        // itself, to read how it ended.
        const QString data = sandbox.path(QStringLiteral("mdl_export"));
        return {QStringLiteral("qlm-graph-export-preset"), data + QStringLiteral("/materials.qlm"),
                QStringLiteral("--mdl-root-dir"), data + QStringLiteral("/mdl"), QStringLiteral("--qlm-graph-url"),
                QStringLiteral("plastic_basic"), QStringLiteral("--od"), sandbox.path(QStringLiteral("preset"))};
    }
    RunResult engineRun() const { return sandbox.run(engineAction()); }

    static QStringList onChannel(const RunResult& result, const QString& channel)
    {
        // The pattern is anchored, so a channel named later in a line does not count: for "App",
        // "[INFO][App]   [1]exports.function=f" is kept and an "[INFO][Internal]" line is dropped.
        // The channel goes into the pattern unescaped and must hold no special characters.
        return result.lines().filter(QRegularExpression(QStringLiteral("^\\[[A-Z]+\\]\\[%1\\]").arg(channel)));
    }

    // Standard output holds only the application log: no line of spdlog's own pattern.
    static void expectOnlyApplicationLog(const RunResult& result)
    {
        const QRegularExpression logLine(QStringLiteral("^\\[(INFO|WARNING|ERROR)\\]\\["));
        for (const QString& line : result.lines())
            EXPECT_TRUE(logLine.match(line).hasMatch()) << line.toStdString();
        // spdlog's default pattern opens with a bracketed date and time. Standard error may hold
        // other text, so just that form is refused there.
        const QRegularExpression spdlogLine(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
        for (const QString& line : result.err.split(QLatin1Char('\n')))
            EXPECT_FALSE(spdlogLine.match(line).hasMatch()) << line.toStdString();
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's files.
    VornikSandbox sandbox;
};

TEST_F(RenderDevice, lavapipeRunCreatesTheDeviceAtSlotZero)
{
    if (!QFileInfo::exists(lavapipeDriver))
        GTEST_SKIP() << "lavapipe is not installed: no " << lavapipeDriver.toStdString();
    RunResult result;
    {
        const VulkanDriverChoice lavapipe(lavapipeDriver);
        result = engineRun();
    }
    const QStringList lines = result.lines();
    // An installed driver file does not promise a device, so a count of 0 skips the test instead
    // of failing it.
    if (lines.contains(QStringLiteral("[INFO][Internal]0 KRXAdapter(s) found:")))
        GTEST_SKIP() << "lavapipe yields no Vulkan device here";
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    expectOnlyApplicationLog(result);

    const qsizetype found = lines.indexOf(QStringLiteral("[INFO][Internal]1 KRXAdapter(s) found:"));
    ASSERT_GE(found, 0) << result.out.toStdString();
    const qsizetype details = std::size(VornikTest::adapterDetailPrefixes);
    // Guards the indexing below. With the count line at 4 and, say, 6 details, the name is at 5,
    // the details at 6 to 11, the selected device at 12 and the created device at 13, so more than
    // 13 lines are needed.
    ASSERT_GT(lines.size(), found + details + 3) << result.out.toStdString();
    // The captured name is compared with the "Selected device" line further down.
    const QRegularExpression first(QStringLiteral("^\\[INFO\\]\\[Internal\\]\t0: (.+)$"));
    const QRegularExpressionMatch adapter = first.match(lines[found + 1]);
    ASSERT_TRUE(adapter.hasMatch()) << lines[found + 1].toStdString();
    for (qsizetype i = 0; i < details; ++i)
        EXPECT_TRUE(lines[found + 2 + i].startsWith(QStringLiteral("[INFO][Internal]")
                                                    + QLatin1String(VornikTest::adapterDetailPrefixes[i])))
            << lines[found + 2 + i].toStdString();
    const qsizetype after = found + 2 + details;
    EXPECT_EQ(lines[after], QStringLiteral("[INFO][Internal]Selected device: %1.").arg(adapter.captured(1)));
    EXPECT_EQ(lines[after + 1], QStringLiteral("[INFO][Internal]Render device created (Render slot: 0)"));
    EXPECT_TRUE(VornikTest::containsInOrder(
        lines, QStringList{QStringLiteral("[INFO][Internal]Pipeline and shader cache disabled."), lines[found]}));
    EXPECT_FALSE(result.out.contains(QStringLiteral("No device found")));
}

TEST_F(RenderDevice, withoutDeviceTheRunGoesOnAsBefore)
{
    // The test entry points the Vulkan loader at a driver file that does not exist.
    const RunResult result = engineRun();
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    expectOnlyApplicationLog(result);
    // The whole list is compared, order included: a line added to this channel anywhere in the run
    // fails the test.
    EXPECT_EQ(onChannel(result, QStringLiteral("Internal")),
              QStringList({QStringLiteral("[INFO][Internal]Pipeline and shader cache disabled."),
                           QStringLiteral("[INFO][Internal]0 KRXAdapter(s) found:"), VornikTest::noDeviceLine(),
                           QStringLiteral("[INFO][Internal]No Vulkan device: graphs are rendered by the CPU engine")}));
    EXPECT_TRUE(QFileInfo::exists(sandbox.path(QStringLiteral("preset/plastic_basic_preset.mdl")))) << result.out.toStdString();
}

// The archive actions and the module descriptions work through the MDL runtime alone: no render
// engine comes up, with or without a driver, and each does its work as before.
TEST_F(RenderDevice, anMdlRuntimeActionStartsNoRenderEngine)
{
    // Each action is paired with its own proof of work: a manifest entry in the log for the
    // archive, a written file for the module description.
    const std::pair<std::function<RunResult()>, std::function<bool(const RunResult&)>> actions[] = {
        {[this] { return archiveInfo(); },
         [](const RunResult& result) {
             return onChannel(result, QStringLiteral("App")).contains(QStringLiteral("[INFO][App]   [1]exports.function=f"));
         }},
        {[this] { return moduleInfo(); },
         [this](const RunResult&) { return QFileInfo::exists(sandbox.path(QStringLiteral("info/mdl__base.json"))); }},
    };
    for (const auto& [run, didItsWork] : actions) {
        RunResult withDriver;
        if (QFileInfo::exists(lavapipeDriver)) {
            const VulkanDriverChoice lavapipe(lavapipeDriver);
            withDriver = run();
        }
        // This run() is called after the driver's block has ended, so it is the run without a
        // driver.
        for (const RunResult& result : {run(), withDriver}) {
            // Where lavapipe is not installed, withDriver is still a default result without lines
            // and is passed over.
            if (result.lines().isEmpty())
                continue;
            EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
            expectOnlyApplicationLog(result);
            // The engine's start logs here with a device and without one, so an empty channel
            // means that it was not started.
            EXPECT_EQ(onChannel(result, QStringLiteral("Internal")), QStringList()) << result.out.toStdString();
            EXPECT_TRUE(didItsWork(result)) << result.out.toStdString();
        }
    }
}

// A driver that crashes the engine's start takes the process down; what the engine logged
// before that, on its own thread and not yet delivered, still reaches standard output.
TEST_F(RenderDevice, aDriverThatCrashesTheEngineStartLeavesTheEngineLinesInTheLog)
{
    // Declared outside the block because the process outlives the driver choice, which is needed
    // just while the process starts.
    std::unique_ptr<QProcess> process;
    {
        const VulkanDriverChoice faulting(QStringLiteral(VORNIK_FAULTING_VULKAN_DRIVER));
        process = sandbox.start(engineAction());
    }
    ASSERT_TRUE(process->waitForFinished(120000));
    // CrashExit means that a signal ended the process; an orderly exit with an error code would
    // not pass.
    EXPECT_EQ(process->exitStatus(), QProcess::CrashExit);
    const QStringList lines = QString::fromUtf8(process->readAllStandardOutput()).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("[INFO][Internal]Pipeline and shader cache disabled.")))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("[INFO][Vornik]Instance Execute")));
}

// The device changes nothing of what the action does.
TEST_F(RenderDevice, actionOutputIsTheSameWithAndWithoutDevice)
{
    if (!QFileInfo::exists(lavapipeDriver))
        GTEST_SKIP() << "lavapipe is not installed: no " << lavapipeDriver.toStdString();
    // Both runs use one sandbox and the same output folder, so a path in the log reads the same in
    // both.
    const RunResult without = engineRun();
    RunResult with;
    {
        const VulkanDriverChoice lavapipe(lavapipeDriver);
        with = engineRun();
    }
    EXPECT_EQ(with.exitCode, without.exitCode);
    // The "Internal" lines are left out, since the adapter count there differs between the two
    // runs.
    EXPECT_EQ(onChannel(with, QStringLiteral("App")), onChannel(without, QStringLiteral("App")));
}

} // namespace

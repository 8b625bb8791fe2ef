// The developer tool mdl-module-dump: the MDL SDK component's module descriptions on demand.
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Result of one run of the tool. An exit code of -1 means that the tool did not start, did not
// finish in time or crashed, so it cannot be mistaken for the tool's own 0 or 1.
struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QStringList& arguments, const QString& workingFolder)
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(QString::fromStdString(VornikTest::binDir() + "/tools/mdl-module-dump"), arguments);
    ToolRun run;
    // Waits up to 120 seconds. False also covers a tool that could not be started; the run then
    // keeps its initial values.
    if (!process.waitForFinished(120000))
        return run;
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray fileText(const QString& path)
{
    QFile file(path);
    // A marker instead of empty text shows in a failure message that the file could not be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

const QString rootOption = QStringLiteral("--mdl-root-dir");

TEST(ModuleDumpTool, DescribesTheLoadedModuleIntoAFolderOrTheStandardOutput)
{
    const QTemporaryDir work;
    const QString root = QString::fromStdString(VornikTest::dataDir() + "/mdl/module_dump");
    // The relative folder "out" is resolved against the temporary working folder. The module name
    // "::m" becomes the file stem "mdl__m", and the conversions go to a second file.
    const ToolRun toFolder = runTool(
        {rootOption, root, QStringLiteral("--module-path"), QStringLiteral("::m"), QStringLiteral("--od"), QStringLiteral("out")},
        work.path());
    EXPECT_EQ(toFolder.exitCode, 0) << toFolder.err.toStdString();
    EXPECT_TRUE(fileText(work.filePath(QStringLiteral("out/mdl__m.txt"))).startsWith("Module: mdl::m \n"));
    EXPECT_TRUE(fileText(work.filePath(QStringLiteral("out/mdl__m_conversions.txt")))
                    .contains("\nConversion Constructors\n"));

    const ToolRun toOutput =
        runTool({rootOption, root, QStringLiteral("--module-path"), QStringLiteral("::m"), QStringLiteral("--stdout")},
                work.path());
    EXPECT_EQ(toOutput.exitCode, 0) << toOutput.err.toStdString();
    EXPECT_TRUE(toOutput.out.contains("Module: mdl::m \n"));
}

TEST(ModuleDumpTool, FailsWithOneLine)
{
    const QTemporaryDir work;
    // In turn: a module that cannot be found, a call that names no destination for the output, and
    // an unknown option.
    const QStringList failing[] = {
        {QStringLiteral("--module-path"), QStringLiteral("::no_such_module"), QStringLiteral("--stdout")},
        {QStringLiteral("--module-path"), QStringLiteral("::m")},
        {QStringLiteral("--unknown")},
    };
    for (const QStringList& arguments : failing) {
        const ToolRun run = runTool(arguments, work.path());
        EXPECT_EQ(run.exitCode, 1) << arguments.join(' ').toStdString();
        // One newline means one complete line of error text.
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    }
}

} // namespace

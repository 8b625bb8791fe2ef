// Every developer tool answers --help and -h with its usage on standard output and exit 0,
// without reading the option as a file or running anything.
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using VornikTest::programPath;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

TEST(ToolHelp, everyToolAnswersHelpWithItsUsage)
{
    const QDir tools(QFileInfo(programPath()).dir().filePath(QStringLiteral("tools")));
    const QFileInfoList programs = tools.entryInfoList(QDir::Files | QDir::Executable, QDir::Name);
    ASSERT_GE(programs.size(), 10) << tools.path().toStdString();
    VornikSandbox sandbox;
    for (const QFileInfo& tool : programs) {
        for (const char* option : {"--help", "-h"}) {
            const RunResult result = sandbox.run({QLatin1String(option)}, tool.absoluteFilePath());
            const QString trace = tool.fileName() + QLatin1Char(' ') + QLatin1String(option);
            EXPECT_EQ(result.exitCode, 0) << trace.toStdString() << "\n" << result.err.toStdString();
            EXPECT_TRUE(result.out.startsWith(QStringLiteral("usage: "), Qt::CaseInsensitive))
                << trace.toStdString() << "\n" << result.out.toStdString();
            EXPECT_TRUE(result.out.contains(tool.fileName())) << trace.toStdString();
            EXPECT_TRUE(result.err.isEmpty()) << trace.toStdString() << "\n" << result.err.toStdString();
        }
    }
    // After a command word too: the help is asked for, not a file named "--help".
    const RunResult render = sandbox.run({QStringLiteral("render"), QStringLiteral("--help")},
                                         tools.filePath(QStringLiteral("vornik-graph")));
    EXPECT_EQ(render.exitCode, 0) << render.err.toStdString();
    EXPECT_TRUE(render.out.contains(QStringLiteral("vornik-graph render PACKAGE"))) << render.out.toStdString();
}

} // namespace

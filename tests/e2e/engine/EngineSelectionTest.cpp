/*
 * Runs the command-line programs in a sandbox, a new one for each test, and checks which engine
 * library they bind: by default, by id or by file path. A test reads the outcome from the exit
 * code and the printed lines, and most of those on the main program also read the engine left in
 * the sandbox's settings file. The helpers build the expected paths from where the programs and
 * test data lie, so that they can be compared as text with what is printed.
 */
#include "tests/e2e/support/VornikRun.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

using VornikTest::containsInOrder;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// Taken from the program's own location: for a program /b/vornik this is
// /b/plugins/engines/quelm_sse2_blend.so. cleanPath drops redundant separators and "..", which
// would break the textual comparisons below.
QString cpuEngine()
{
    return QDir::cleanPath(QFileInfo(VornikTest::programPath()).dir().filePath(QStringLiteral("plugins/engines/quelm_sse2_blend.so")));
}

// Built beside the test programs: our CPU back end without one of its 28 entry points.
QString missingEntryEngine()
{
    // The link /proc/self/exe leads to the running test executable, so the folder does not depend
    // on the working directory. This needs Linux.
    const QString tests = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    return QDir(tests).filePath(QStringLiteral("engines/quelm_missing_blend.so"));
}

// The file exists, so a run given it passes the check for a missing package and reaches the engine
// selection.
QString minimalPackage()
{
    return QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("qlm/minimal.qlm"));
}

QString storedCurrentEngine(const VornikSandbox& sandbox)
{
    // In INI form the key's first part is the section: [0_x], then preferences\engines\current. A
    // missing file or key gives a null string, which compares equal to QString(); the tests use
    // that for "nothing stored".
    const QSettings settings(sandbox.path(QStringLiteral("config/Quorvane/Vornik.conf")), QSettings::IniFormat);
    return settings.value(QStringLiteral("0_x/preferences/engines/current")).toString();
}

// Searches all of the standard output for a fragment, where lines().contains() needs a whole line
// equal to its text. That makes it the stricter choice for asserting absence.
bool mentions(const RunResult& result, const QString& text)
{
    return result.out.contains(text);
}

TEST(EngineSelection, theDefaultEngineIsFoundInThePluginsFolderAndStored)
{
    VornikSandbox sandbox;
    const RunResult result = sandbox.run({QStringLiteral("qlm-pkg-export"), minimalPackage()});
    EXPECT_TRUE(containsInOrder(result.lines(),
                                {"[INFO][App]QLM Engine 'quelm_sse2_blend' found:",
                                 "[INFO][App]   File: '" + cpuEngine() + "'",
                                 "[INFO][App]   Version: '(Vornik CPU engine) 8.5.0-vornik commit 0x13080500'",
                                 "[INFO][App]QLM Engine 'quelm_sse2_blend' initialized"}));
    // A back end of the engines folder is stored by its file name, which every build of the
    // program resolves in its own engines folder.
    EXPECT_EQ(storedCurrentEngine(sandbox), QStringLiteral("quelm_sse2_blend.so"));
    // The fixture's format is too old to open: the run fails after the engine set-up.
    EXPECT_EQ(result.exitCode, 1);
}

TEST(EngineSelection, anUnknownIdListsTheAvailableEnginesAndFails)
{
    VornikSandbox sandbox;
    const RunResult result =
        sandbox.run({QStringLiteral("qlm-graph-distill"), minimalPackage(), QStringLiteral("--qlm-graph-url"),
                     QStringLiteral("g"), QStringLiteral("--qlm-engine"), QStringLiteral("quelm_nope")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(containsInOrder(result.lines(),
                                {"[INFO][Vornik]Engine 'quelm_nope' not found",
                                 "[ERROR][App]QLM Engine 'quelm_nope' not found", "[INFO][Vornik]Available Engines:",
                                 "[INFO][Vornik]  quelm_sse2_blend: " + cpuEngine() +
                                     " ((Vornik CPU engine) 8.5.0-vornik commit 0x13080500)"}));
    // The engines are listed once.
    EXPECT_EQ(result.lines().count(QStringLiteral("[INFO][Vornik]Available Engines:")), 1);
    // The bare word, without an engine's name, so that falling back to the default engine would
    // fail here too.
    EXPECT_FALSE(mentions(result, QStringLiteral("initialized")));
    // No package is read without an engine.
    EXPECT_FALSE(mentions(result, QStringLiteral("QLM Package")));
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    EXPECT_EQ(storedCurrentEngine(sandbox), QString());
}

TEST(EngineSelection, anAbsolutePathBindsThatFile)
{
    VornikSandbox sandbox;
    const QString engine = sandbox.path(QStringLiteral("elsewhere/quelm_copy_blend.so"));
    // QFile::copy creates no folders, so the target's must exist first.
    QDir().mkpath(QFileInfo(engine).absolutePath());
    ASSERT_TRUE(QFile::copy(cpuEngine(), engine));
    const RunResult result =
        sandbox.run({QStringLiteral("qlm-pkg-export"), minimalPackage(), QStringLiteral("--qlm-engine"), engine});
    EXPECT_TRUE(result.lines().contains("[INFO][App]QLM Engine '" + engine + "' initialized")) << result.out.toStdString();
    // The tail of the line printed for the default engine; a file given by path is bound without
    // it.
    EXPECT_FALSE(mentions(result, QStringLiteral("' found:")));
    // Stored as the full path, not the bare file name kept for an engine of the plugins folder.
    EXPECT_EQ(storedCurrentEngine(sandbox), engine);
}

TEST(EngineSelection, aLibraryMissingAnEntryPointIsNotUsable)
{
    VornikSandbox sandbox;
    // Checked first, since an absent file could also end the run with exit code 1, for another
    // reason than the missing entry point.
    ASSERT_TRUE(QFile::exists(missingEntryEngine())) << missingEntryEngine().toStdString();
    const RunResult result = sandbox.run(
        {QStringLiteral("qlm-pkg-export"), minimalPackage(), QStringLiteral("--qlm-engine"), missingEntryEngine()});
    EXPECT_EQ(result.exitCode, 1);
    // Equal only if exactly one line has this text and it is the first error printed; later errors
    // are allowed. With no error at all the left side is an empty list and the right side a list
    // of one empty string, so the test still fails.
    EXPECT_EQ(result.lines().filter("[ERROR][App]Fail to initialize QLM Engine '" + missingEntryEngine() +
                                    "': the library has no entry point '"),
              QStringList{result.lines().filter("[ERROR]").value(0)})
        << result.out.toStdString();
    EXPECT_EQ(storedCurrentEngine(sandbox), QString());
}

// The graph tool binds the file it is given: its line names why the library is not usable.
TEST(EngineSelection, theGraphToolSaysWhyAnEngineFileIsNotUsable)
{
    VornikSandbox sandbox;
    const QString package = QDir(sandbox.copyData(QStringLiteral("engine/e2e"))).filePath(QStringLiteral("point.qlm"));
    const RunResult run = sandbox.run(
        {QStringLiteral("render"), package, QStringLiteral("--graph"), QStringLiteral("point"), QStringLiteral("--od"),
         sandbox.path(QStringLiteral("o")), QStringLiteral("--engine"), missingEntryEngine()},
        VornikTest::toolPath(QStringLiteral("vornik-graph")));
    EXPECT_EQ(run.exitCode, 1);
    // This tool reports on the error stream, and startsWith demands that nothing is written there
    // before the message.
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("vornik-graph: cannot start the engine %1: the library has no entry "
                                                  "point 'quelmHandleSetMaxNodeSize'")
                                       .arg(missingEntryEngine())))
        << run.err.toStdString();
}

TEST(EngineSelection, aMissingPackageFileStopsBeforeTheEngine)
{
    VornikSandbox sandbox;
    const RunResult result = sandbox.run({QStringLiteral("qlm-pkg-export"), QStringLiteral("absent.qlm")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.lines().contains("[ERROR][App]QLM File not found 'absent.qlm'"));
    EXPECT_FALSE(mentions(result, QStringLiteral("Instance Execute")));
    // The opening quote lets this match the found, initialized and not found lines alike,
    // whichever engine they name.
    EXPECT_FALSE(mentions(result, QStringLiteral("QLM Engine '")));
}

} // namespace

// Input that does not work is named with what is wrong with it: the package file, the MDL
// modules and folders a run is given, the output folder it cannot make, the runtime and engine
// it is pointed at. Fixtures: tests/data/user_messages (README.md there).
#include "tests/e2e/support/VornikRun.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using VornikTest::containsInOrder;
using VornikTest::linesWith;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// The package file is judged before anything starts: one error line, exit code 1.
TEST(InputMessages, aPackageFileThatCannotBeReadIsOneLineBeforeTheStart)
{
    VornikSandbox sandbox;
    ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("folder.qlm"))));
    const struct
    {
        const char* file;
        const char* line;
    } cases[] = {
        {"absent.qlm", "[ERROR][App]QLM File not found 'absent.qlm'"},
        {"folder.qlm", "[ERROR][App]QLM File 'folder.qlm' is a folder, not a package file"},
    };
    for (const auto& c : cases) {
        const RunResult result = sandbox.run({QStringLiteral("qlm-graph-export-mdle"), QLatin1String(c.file),
                                              QStringLiteral("--qlm-graph-url"), QStringLiteral("g")});
        EXPECT_EQ(result.exitCode, 1) << c.file;
        EXPECT_EQ(result.lines(), QStringList{QLatin1String(c.line)}) << result.out.toStdString();
    }
}

// Whoever may read every file (root) cannot be refused one: as root, the run drops to the
// user "nobody" (util-linux's setpriv) on a package in a folder that user may enter.
TEST(InputMessages, anUnreadablePackageGivesTheSystemsReason)
{
    QStringList prefix;
    QString program = VornikTest::programPath();
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            GTEST_SKIP() << "root reads every file, and setpriv is missing to run as another user";
        prefix = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"), program};
        program = setpriv;
    }
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                         QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString package = folder.filePath(QStringLiteral("modules.qlm"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/user_messages/modules.qlm"), package));
    ASSERT_TRUE(QFile::setPermissions(package, QFileDevice::WriteOwner));
    const VornikSandbox sandbox;
    const RunResult result = sandbox.run(prefix + QStringList{QStringLiteral("qlm-pkg-export"), package}, program);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.lines().value(0), "[ERROR][App]QLM File '" + package + "' cannot be read: Permission denied")
        << result.out.toStdString();
    EXPECT_TRUE(linesWith(result, QStringLiteral("Instance Execute")).isEmpty()) << result.out.toStdString();
}

// A file that is no package says what it is instead, in the run's one error line.
TEST(InputMessages, aFileThatIsNoPackageSaysWhatItIs)
{
    VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("user_messages"));
    const struct
    {
        const char* file;
        const char* cause;
    } cases[] = {
        {"empty.qlm", "the file is empty: a package is an XML document with a format version"},
        {"text.qlm", "the file is not XML: a package is an XML document with a format version"},
        {"image.qlm", "the file is a PNG image, not XML: a package is an XML document with a format version"},
        {"material.qlm", "the file is an MDLE file, not XML: a package is an XML document with a format version"},
        {"unversioned.qlm", "the file is XML without a format version: no \"formatVersion\" element"},
    };
    for (const auto& c : cases) {
        const QString file = QDir(folder).filePath(QLatin1String(c.file));
        const RunResult result = sandbox.run({QStringLiteral("qlm-pkg-export"), file, QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
        EXPECT_EQ(result.exitCode, 1) << c.file;
        EXPECT_EQ(VornikTest::errorLines(result), QStringList{"[ERROR][Vornik]'" + file + "' is not a package: " + QLatin1String(c.cause)})
            << result.out.toStdString();
        EXPECT_TRUE(linesWith(result, QStringLiteral("[WARNING][Vornik]")).isEmpty()) << result.out.toStdString();
    }
}

// A definition whose module did not load says why on the same line: no search folder holds the
// module (the folders searched, the option that adds one), or its file does not compile (with
// the compiler's reason, and never "do not exist").
TEST(InputMessages, aDefinitionOfAModuleThatDidNotLoadSaysWhy)
{
    VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("user_messages"));
    const QString root = folder + QStringLiteral("/mdl");
    const auto exportGraph = [&](const QString& graph, const QString& mdlRoot) {
        return sandbox.run({QStringLiteral("qlm-graph-export-mdle"), folder + QStringLiteral("/modules.qlm"), QStringLiteral("--mdl-root-dir"),
                            mdlRoot, QStringLiteral("--qlm-graph-url"), graph, QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    };
    const RunResult absent = exportGraph(QStringLiteral("absent_module"), root);
    EXPECT_EQ(absent.exitCode, 1);
    const QStringList absentLines = linesWith(absent, QStringLiteral("[ERROR][MDLE Exporter]MDL Graph 'absent_module': node 1 uses the MDL "
                                                                    "definition 'mdl::nowhere::matte(color)', which is not loaded. No MDL "
                                                                    "search folder holds 'nowhere.mdl' (searched: "));
    ASSERT_EQ(absentLines.size(), 1) << absent.out.toStdString();
    EXPECT_TRUE(absentLines.front().endsWith(", " + root + "): add the folder that holds it with --mdl-root-dir <folder>"))
        << absentLines.front().toStdString();

    const RunResult broken = exportGraph(QStringLiteral("broken_module"), root);
    EXPECT_EQ(broken.exitCode, 1);
    // Read with its root, the module is one warning; used, it fails the run with the compiler's reason.
    const QString syntaxError = root + "/broken.mdl(7,95): syntax error: expected ')' but found ';'";
    EXPECT_TRUE(containsInOrder(broken.lines(),
                                {"[WARNING][IRay]MDL module '::broken' of an MDL root folder does not compile and is "
                                 "left out: " +
                                     syntaxError,
                                 QStringLiteral("[WARNING][IRay]IRay module 'mdl::broken' does not compile"),
                                 "[ERROR][MDLE Exporter]MDL Graph 'broken_module': node 1 uses the MDL definition "
                                 "'mdl::broken::matte(color)', which is not loaded. The module 'mdl::broken' ('" +
                                     root + "/broken.mdl') does not compile: " + syntaxError}))
        << broken.out.toStdString();
    EXPECT_EQ(VornikTest::errorLines(broken).size(), 2) << broken.out.toStdString();
    EXPECT_TRUE(linesWith(broken, QStringLiteral("'mdl::broken' do not exist")).isEmpty()) << broken.out.toStdString();

    const RunResult described = sandbox.run({QStringLiteral("module-info"), QStringLiteral("--mdl-root-dir"), root, QStringLiteral("--module-path"),
                                             QStringLiteral("::broken"), QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    EXPECT_EQ(described.exitCode, 1);
    EXPECT_EQ(VornikTest::errorLines(described),
              QStringList({"[ERROR][SDK/COMPILER/CORE]" + root + "/broken.mdl(7,95): syntax error: expected ')' but found ';'",
                           "[ERROR][App]The module 'mdl::broken' ('" + root + "/broken.mdl') does not compile"}));

    // A root folder that does not exist: one warning.
    const QString missing = sandbox.path(QStringLiteral("no_such_root"));
    const RunResult unrooted = exportGraph(QStringLiteral("absent_module"), missing);
    EXPECT_EQ(linesWith(unrooted, missing).filter(QStringLiteral("[WARNING]")), QStringList{"[WARNING][IRay]MDL search dir path not found '" + missing + "'"})
        << unrooted.out.toStdString();
}

// An output folder below a regular file cannot be made: the actions that make theirs say so
// once, with the system's reason, and write nothing.
TEST(InputMessages, anOutputFolderThatCannotBeMadeGivesTheSystemsReasonOnce)
{
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_export"));
    const QString target = sandbox.makeFile(QStringLiteral("blocker")) + QStringLiteral("/x");
    const QString root = sandbox.path(QStringLiteral("mdl_export/mdl"));
    const QStringList runs[] = {
        {"qlm-graph-export-mdle", "mdl_export/materials.qlm", "--mdl-root-dir", root, "--qlm-graph-url", "plastic_basic", "--od", target},
        {"qlm-graph-distill", "mdl_export/distill.qlm", "--mdl-root-dir", root, "--qlm-graph-url", "coated", "--od", target},
        {"module-info", "--module-path", "::base", "--od", target},
    };
    for (const QStringList& arguments : runs) {
        const RunResult result = sandbox.run(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments.front().toStdString();
        // A machine without a device says so as information: the two lines are the only errors.
        const QStringList expected{QStringLiteral("[ERROR][App]Fail To Create Output Directory"),
                                   "[ERROR][App]'" + target + "': Not a directory"};
        EXPECT_EQ(linesWith(result, QStringLiteral("[ERROR]")), expected) << result.out.toStdString();
    }
}

// The package export refuses a graph whose root returns no material with the MDLE action's text.
TEST(InputMessages, aPackageExportOfARootThatReturnsNoMaterialSaysSo)
{
    VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("mdl_control"));
    // Its operand of a type no module declares is given a known one: the export refuses an
    // unknown type before it looks at the roots.
    QFile package(folder + QStringLiteral("/controls.qlm"));
    ASSERT_TRUE(package.open(QIODevice::ReadWrite));
    const QByteArray text = package.readAll().replace("mdl::no_such_type", "mdl::int");
    ASSERT_TRUE(package.resize(0) && package.write(text) == text.size());
    package.close();
    const RunResult result = sandbox.run({QStringLiteral("qlm-pkg-export"), QStringLiteral("mdl_control/controls.qlm"), QStringLiteral("--mdl-root-dir"),
                                          sandbox.path(QStringLiteral("mdl_control/mdl")), QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(linesWith(result, QStringLiteral("which returns no material")),
              QStringList{"[ERROR][MDL Exporter]MDL Graph 'overloads': the root node 2 calls 'mdl::ctl::scale(float,float)', which "
                          "returns no material: there is no material to export (make a node that returns a material the graph's "
                          "output)"})
        << result.out.toStdString();
    EXPECT_TRUE(linesWith(result, QStringLiteral("The prototype '")).isEmpty()) << result.out.toStdString();
}

// A runtime library that does not start: the action does not run, and one error line says so.
TEST(InputMessages, aBadRuntimeLibraryIsOneLineSayingTheActionDidNotRun)
{
    VornikSandbox sandbox;
    const QString library = sandbox.path(QStringLiteral("no_such_runtime.so"));
    const RunResult result = sandbox.run({QStringLiteral("--sdk-library"), library, QStringLiteral("module-info"),
                                          QStringLiteral("--module-path"), QStringLiteral("::base"), QStringLiteral("--od"),
                                          sandbox.path(QStringLiteral("out"))});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(VornikTest::errorLines(result),
              QStringList{"[ERROR][App]The action module-info did not run: the MDL runtime library '" + library +
                          "' (--sdk-library) does not exist"});
}

} // namespace

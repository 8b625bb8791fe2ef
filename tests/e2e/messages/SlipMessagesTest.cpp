// The slips a user makes on a first run are refused before any work, each with one line that
// names the option or the graph and what it takes: an empty folder, a file where a folder goes,
// a compositing graph where an MDL graph goes, a settings file that cannot be read.

#include "tests/e2e/support/VornikRun.h"

#include "tests/support/TestPaths.h"

#include <QDir>

#include <gtest/gtest.h>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

QString examplePackage(const char* file)
{
    return QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples/") + QLatin1String(file));
}

// Each run writes nothing into the working folder (the sandbox), and its one error line says why.
TEST(SlipMessages, aSlipOnTheCommandLineIsOneLineAndNothingIsWritten)
{
    VornikSandbox sandbox;
    const QString file = sandbox.makeFile(QStringLiteral("notes.txt"));
    const QString ceramic = examplePackage("ceramic.qlm");
    const QStringList exportCeramic{QStringLiteral("qlm-graph-export-mdle"), ceramic, QStringLiteral("--qlm-graph-url"),
                                    QStringLiteral("ceramic")};
    const struct
    {
        QStringList arguments;
        QString line;
    } cases[] = {
        {exportCeramic + QStringList{"--od", ""},
         "[ERROR][App]Option '--od' is given an empty path: name a folder ('.' for the working folder)"},
        {{"module-info", "--module-path", "::base", "--output-dir", ""},
         "[ERROR][App]Option '--output-dir' is given an empty path: name a folder ('.' for the working folder)"},
        {exportCeramic + QStringList{"--mdl-root-dir", ""},
         "[ERROR][App]Option '--mdl-root-dir' is given an empty path: name a folder ('.' for the working folder)"},
        {exportCeramic + QStringList{"--mdl-root-dir", file, "--od", "out"},
         "[ERROR][App]Option '--mdl-root-dir' names '" + file + "', which is a file, not a folder"},
        {exportCeramic + QStringList{"--qlm-library", file, "--od", "out"},
         "[ERROR][App]Option '--qlm-library' names '" + file + "', which is a file, not a folder"},
        // A compositing graph gets the list any other name that is no MDL graph gets.
        {{"qlm-graph-export-mdle", ceramic, "--qlm-graph-url", "glaze", "--od", "out"},
         "[ERROR][App]Fail to find MDL Graph from relative path 'glaze': it names a compositing graph; the package's MDL "
         "graphs are 'ceramic'"},
        {{"qlm-graph-distill", ceramic, "--qlm-graph-url", "glaze", "--od", "out"},
         "[ERROR][App]Fail to find MDL Graph from relative path 'glaze': it names a compositing graph; the package's MDL "
         "graphs are 'ceramic'"},
    };
    for (const auto& c : cases) {
        const RunResult result = sandbox.run(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(VornikTest::errorLines(result), QStringList{c.line}) << result.out.toStdString();
        EXPECT_EQ(QDir(sandbox.path(QString())).entryList({QStringLiteral("*.mdle"), QStringLiteral("out")}), QStringList())
            << c.arguments.join(' ').toStdString();
    }
}

// QSettings replaces a file it cannot read at its next write: the run says so first, once.
TEST(SlipMessages, aSettingsFileThatCannotBeReadIsOneLine)
{
    const QString settings = QStringLiteral("config/Quorvane/Vornik.conf");
    const QStringList exportCeramic{QStringLiteral("qlm-graph-export-mdle"), examplePackage("ceramic.qlm"),
                                    QStringLiteral("--qlm-graph-url"), QStringLiteral("ceramic"), QStringLiteral("--od"),
                                    QStringLiteral("out")};

    // A file Qt cannot parse, and one of bytes that are not text, which Qt would read keys out of.
    QByteArray noise(300, Qt::Uninitialized);
    quint32 state = 2463534242u;
    for (char& byte : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    for (const QByteArray& bytes : {QByteArray("[0_x\npreferences\n"), noise}) {
        VornikSandbox damaged;
        QFile file(damaged.makeFile(settings));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const RunResult kept = damaged.run(exportCeramic);
        EXPECT_EQ(kept.exitCode, 0) << kept.out.toStdString();
        const QString path = damaged.path(settings);
        EXPECT_EQ(VornikTest::linesWith(kept, QStringLiteral("[DefaultSettings]")),
                  QStringList{"[WARNING][DefaultSettings]Unreadable settings file '" + path + "' kept as '" + path + ".unreadable'"});
        EXPECT_EQ(VornikTest::fileBytes(path + QStringLiteral(".unreadable")), bytes);
    }

    // A folder where the file goes cannot be read, whoever runs the test.
    VornikSandbox blocked;
    ASSERT_TRUE(QDir().mkpath(blocked.path(settings)));
    const RunResult defaults = blocked.run(exportCeramic);
    EXPECT_EQ(defaults.exitCode, 0) << defaults.out.toStdString();
    EXPECT_EQ(VornikTest::linesWith(defaults, QStringLiteral("[DefaultSettings]")),
              QStringList{"[WARNING][DefaultSettings]Settings file '" + blocked.path(settings) +
                          "' cannot be read (file to open is a directory): the run takes the default settings"});
}

} // namespace

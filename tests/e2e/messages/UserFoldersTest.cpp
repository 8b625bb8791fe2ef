#include "tests/e2e/support/VornikRun.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// Everything below a folder of the sandbox, folders included, by relative path.
QStringList entriesUnder(const VornikSandbox& sandbox, const QString& folder)
{
    const QString root = sandbox.path(folder);
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

// The inode and the modification time: a rewrite (QSettings saves to a new file) changes both.
std::pair<ino_t, long long> identity(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {0, 0};
    return {status.st_ino, status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
}

// Runs write under the user's folders only what they change: the settings file when a setting
// changes (the first choice of an engine), a documents or data folder only when something is
// saved there. A run that only reads leaves them as they were.
TEST(UserFolders, RunsThatChangeNoSettingLeaveTheHomeAsItWas)
{
    VornikSandbox sandbox;
    const QString example =
        QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples/ceramic.qlm"));
    const QStringList exportRun{QStringLiteral("qlm-pkg-export"), example,
                                QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))};
    ASSERT_EQ(sandbox.run(exportRun).exitCode, 0);
    const QString settingsFile = sandbox.path(QStringLiteral("config/Quorvane/Vornik.conf"));
    EXPECT_EQ(entriesUnder(sandbox, QStringLiteral("config")),
              QStringList({QStringLiteral("Quorvane"), QStringLiteral("Quorvane/Vornik.conf")}));
    EXPECT_EQ(entriesUnder(sandbox, QStringLiteral("home")), QStringList());
    EXPECT_EQ(entriesUnder(sandbox, QStringLiteral("data")), QStringList());

    const auto written = identity(settingsFile);
    QFile file(settingsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray settings = file.readAll();
    file.close();
    // The same package at another path: its graphs' session values are their defaults, which
    // are not stored.
    const QString copy = sandbox.path(QStringLiteral("elsewhere/ceramic.qlm"));
    ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::copy(example, copy));
    EXPECT_FALSE(settings.contains("thumbnail_mode")) << settings.toStdString();
    const QStringList reading[] = {
        exportRun,
        {QStringLiteral("qlm-pkg-export"), copy, QStringLiteral("--od"), sandbox.path(QStringLiteral("out2"))},
        {QStringLiteral("module-info"), QStringLiteral("--module-path"), QStringLiteral("::base"),
         QStringLiteral("--od"), sandbox.path(QStringLiteral("info"))},
    };
    for (const QStringList& arguments : reading) {
        SCOPED_TRACE(arguments.first().toStdString());
        EXPECT_EQ(sandbox.run(arguments).exitCode, 0);
        EXPECT_EQ(identity(settingsFile), written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), settings);
        file.close();
        EXPECT_EQ(entriesUnder(sandbox, QStringLiteral("home")), QStringList());
        EXPECT_EQ(entriesUnder(sandbox, QStringLiteral("data")), QStringList());
    }
}

// A second build of the program (another checkout; here the same files linked into another
// folder) stores the engine it starts as the first build does: runs of the two builds, one
// after the other, leave the settings file as the first run wrote it.
TEST(UserFolders, RunsOfAnotherBuildLeaveTheSettingsAsTheyWere)
{
    VornikSandbox sandbox;
    const QString secondBuild = sandbox.path(QStringLiteral("second-build"));
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-al"), QFileInfo(VornikTest::programPath()).absolutePath(), secondBuild});
    ASSERT_TRUE(copy.waitForFinished() && copy.exitCode() == 0) << copy.readAllStandardError().toStdString();
    const QString secondProgram = QDir(secondBuild).filePath(QFileInfo(VornikTest::programPath()).fileName());

    const QString example =
        QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples/ceramic.qlm"));
    const auto exportInto = [&](const QString& out) {
        return QStringList{QStringLiteral("qlm-pkg-export"), example, QStringLiteral("--od"), sandbox.path(out)};
    };
    ASSERT_EQ(sandbox.run(exportInto(QStringLiteral("out"))).exitCode, 0);
    const QString settingsFile = sandbox.path(QStringLiteral("config/Quorvane/Vornik.conf"));
    const auto written = identity(settingsFile);
    const QByteArray settings = VornikTest::fileBytes(settingsFile);
    ASSERT_FALSE(settings.isEmpty());
    for (const QString& program : {secondProgram, QString()}) {
        SCOPED_TRACE(program.toStdString());
        EXPECT_EQ(sandbox.run(exportInto(QStringLiteral("again")), program).exitCode, 0);
        EXPECT_EQ(identity(settingsFile), written);
        EXPECT_EQ(VornikTest::fileBytes(settingsFile), settings);
    }
}

} // namespace

/*
 * Checks where the application keeps its settings and folders, how a file is looked up, and how
 * folder trees are collected, copied and removed. The fixture's tests work on process-wide
 * singletons for settings, version and temporary folder, and those that change the version or the
 * temporary folder put it back before they end. The test that destroys the settings does not
 * restore them and comes last in its suite. Each fixture test records the log afresh, so the exact
 * lines of a failure can be compared. The FileSystemUtils tests work in temporary folders of their
 * own.
 */
#include "core/settings/ApplicationSettings.h"
#include "core/settings/ApplicationSettingsDefaultDelegate.h"
#include "core/versions/ApplicationVersion.h"
#include "core/settings/DefaultSettings.h"
#include "core/folders/FolderTrees.h"
#include "core/folders/TempFiles.h"
#include "tests/core/IsolatedEnvironment.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

using namespace Zelk::Core;
using App::Core::ApplicationVersion;
using VornikTest::LoggedMessage;
using VornikTest::LogRecorder;

namespace {

class ApplicationSettingsTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The version set here decides the expected
    // names below: major 0 gives the group "0_x" and the folder suffix "/0".
    static void SetUpTestSuite()
    {
        VornikTest::isolatedEnvironment();
        ApplicationVersion::instance().setVersion(0, 1, 0, 0, "");
    }

    void SetUp() override { guard = std::make_unique<Log::ScopedPushLogDelegate>(recorder); }

    // Declared before the guard, so it is destroyed after it: the guard goes first and the
    // recorder outlives its time as log delegate.
    QSharedPointer<LogRecorder> recorder = QSharedPointer<LogRecorder>::create();
    std::unique_ptr<Log::ScopedPushLogDelegate> guard;
};

using VornikTest::writeFile;

// A file that cannot be opened reads as empty, so compare the result only with content that is not
// empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ApplicationSettingsTest, OneUserStoreUnderTheVersionGroup)
{
    auto& settings = ApplicationSettings::instance();
    auto store = settings.getUserPreferences();
    ASSERT_TRUE(store);
    // These compare shared pointers, so they ask for the very same store object and not merely for
    // equal content. The name passed in makes no difference.
    EXPECT_EQ(settings.getSettings("anything"), store);
    EXPECT_EQ(settings.getDefaultSettings(), store);
    EXPECT_EQ(settings.getAllSettingsReversed(), QList<QSharedPointer<ISettings>>{store});
    EXPECT_EQ(store->group(), "0_x");

    store->setValue("preferences/engines/current", "sse2");
    store->sync();
    // The store has its group open, so the short key set above lands below "0_x/". This second
    // QSettings has no group open and must spell the whole key.
    QSettings raw("Quorvane", "Vornik");
    EXPECT_EQ(raw.value("0_x/preferences/engines/current").toString(), "sse2");
}

TEST_F(ApplicationSettingsTest, FoldersFollowNamesAndVersion)
{
    auto& settings = ApplicationSettings::instance();
    const QString documents = settings.getDocumentsDir().absolutePath();
    // The organisation and application names are spelled out only for the documents folder. Qt's
    // data and cache locations are already specific to the application, so only the major version
    // is added to them.
    EXPECT_EQ(documents, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Quorvane/Vornik/0");
    const QString data = settings.getAppDataDir().absolutePath();
    EXPECT_EQ(data, QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/0");
    EXPECT_EQ(settings.getCacheDir().absolutePath(),
              QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/0");
    EXPECT_EQ(settings.getInstallDir(), QDir(QCoreApplication::applicationDirPath()));
    EXPECT_EQ(settings.getSearchDirectories().size(), 1);

    // Asking for a folder creates nothing: only what saves a file there makes it.
    settings.init();
    EXPECT_FALSE(QDir(documents).exists());
    EXPECT_FALSE(QDir(data).exists());
}

TEST_F(ApplicationSettingsTest, DelegateForAVersionAboveSixOpensNoGroup)
{
    // The version is a singleton, so each delegate below is built after the version it is meant to
    // see, and the suite's version must be set again at the end.
    auto& version = ApplicationVersion::instance();
    version.setVersion(7, 2, 0, 0, "");
    {
        ApplicationSettingsDefaultDelegate delegate;
        EXPECT_TRUE(delegate.getSettings("")->group().isEmpty());
        EXPECT_EQ(delegate.getCacheDir().absolutePath(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
        // An explicitly asked version keeps its own folder, "/3" here, even while the current
        // version 7 adds no suffix to the cache folder.
        EXPECT_EQ(delegate.getAppDataDirForVersion(3, 0).absolutePath(),
                  QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/3");
    }
    // A version that was never set counts like major 0 and opens "0_x" too.
    version = ApplicationVersion();
    {
        ApplicationSettingsDefaultDelegate unset;
        EXPECT_EQ(unset.getSettings("")->group(), "0_x");
    }
    // The checks above are EXPECTs, which do not leave the test, so a failed one still reaches
    // this line and later tests find version 0.1 again.
    version.setVersion(0, 1, 0, 0, "");
}

TEST_F(ApplicationSettingsTest, FindFileAndResources)
{
    auto& settings = ApplicationSettings::instance();
    QTemporaryDir dir;
    const QString file = dir.filePath("x.txt");
    writeFile(file, "x");
    // The "/./" part is gone from the answer: the path comes back normalised, not as it was typed.
    EXPECT_EQ(settings.findFile(dir.path() + "/./x.txt"), file);
    EXPECT_TRUE(recorder->messages.isEmpty());

    EXPECT_EQ(settings.findFile("no-such-file"), std::nullopt);
    EXPECT_EQ(recorder->messages,
              (QList<LoggedMessage>{{1, "ApplicationSettings", "File not found: no-such-file"}}));
    // Cleared so that the next check sees only what the quiet lookup logs, which must be nothing
    // although the answer is the same.
    recorder->messages.clear();
    EXPECT_EQ(settings.findFileQuiet("no-such-file"), std::nullopt);
    EXPECT_TRUE(recorder->messages.isEmpty());

    // The test binary's folder has no "resources": none, never the working folder.
    const bool hasResources = QDir(QCoreApplication::applicationDirPath()).exists("resources");
    const std::optional<QDir> resources = settings.getResourcesDir();
    if (!hasResources) {
        EXPECT_EQ(resources, std::nullopt);
        EXPECT_EQ(recorder->messages.last(), (LoggedMessage{1, "ApplicationSettings", "Resources Path not found"}));
    }
}

TEST_F(ApplicationSettingsTest, InitLogsTheFolders)
{
    auto& settings = ApplicationSettings::instance();
    settings.init();
    const QStringList texts = recorder->texts();
    // Stops the test here if too few lines came, because first() must not be called on an empty
    // list.
    ASSERT_GE(texts.size(), 4);
    EXPECT_EQ(texts.first(), "ApplicationInstallDir: " + QCoreApplication::applicationDirPath());
    EXPECT_TRUE(texts.contains("ApplicationDocumentsDir: " + settings.getDocumentsDir().absolutePath()));
    // Which of the two lines appears depends on whether plugin folders exist where the test runs,
    // so either one is accepted.
    EXPECT_TRUE(texts.contains("Plugins Directories:") || texts.contains("No Plugins path found !"));
}

TEST_F(ApplicationSettingsTest, UniqueTempFoldersAreNumbered)
{
    auto& settings = ApplicationSettings::instance();
    const QDir temp = settings.getTempDir();
    EXPECT_TRUE(temp.exists());
    // An empty prefix becomes "tmp", and each prefix has its own count from 0. The exact numbers
    // hold only while nothing has asked for these prefixes in this folder before, so another test
    // that does so first would shift them.
    EXPECT_EQ(settings.createUniqueTempDir("").absolutePath(), temp.absoluteFilePath("tmp0"));
    EXPECT_EQ(settings.createUniqueTempDir("").absolutePath(), temp.absoluteFilePath("tmp1"));
    EXPECT_EQ(settings.createUniqueTempDir("bake").absolutePath(), temp.absoluteFilePath("bake0"));
    EXPECT_TRUE(temp.exists("tmp1"));
}

TEST_F(ApplicationSettingsTest, ATempFolderThatCannotBeMadeFallsBackToTheSystemsWithALine)
{
    TempFiles& temp = TempFiles::instance();
    const QString previous = temp.tempDir();
    QTemporaryDir root;
    const QString blocked = root.filePath("temp");
    QString reason;
    ASSERT_TRUE(temp.setTempDir(blocked, reason)) << reason.toStdString();
    // The folder becomes a file: it can be neither found nor made again.
    ASSERT_TRUE(QDir(blocked).removeRecursively());
    writeFile(blocked, "not a folder");
    recorder->messages.clear();
    const QDir fallback = ApplicationSettingsDefaultDelegate().getTempDir();
    // Copied before the previous folder is put back, so that nothing logged by that call enters
    // the comparison. The restore itself comes before the checks on the fallback.
    const QList<LoggedMessage> lines = recorder->messages;
    EXPECT_TRUE(temp.setTempDir(previous, reason)) << reason.toStdString();
    EXPECT_EQ(fallback.absolutePath(), QDir::temp().absolutePath());
    EXPECT_EQ(lines,
              (QList<LoggedMessage>{{1, "TempFiles",
                                     "Fail to create temp path '" + blocked + "': the system's temporary folder '" +
                                         QDir::tempPath() + "' is used"}}));
}

// A second destroy must do no harm, and getters then answer with null or an empty list. The shared
// instance keeps no store afterwards, so a fixture test that needs one has to be declared above
// this.
TEST_F(ApplicationSettingsTest, DestroyLeavesEmptyAnswers)
{
    auto& settings = ApplicationSettings::instance();
    settings.destroy();
    settings.destroy();
    EXPECT_FALSE(settings.getUserPreferences());
    EXPECT_TRUE(settings.getAllSettings().isEmpty());
}

TEST(FileSystemUtils, CollectAndCopyFolders)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("src");
    writeFile(source + "/a.txt", "a");
    writeFile(source + "/sub/b.txt", "b");
    writeFile(source + "/sub/deeper/c.txt", "c");
    // A link back up the tree must not make the walk endless.
    ASSERT_TRUE(QFile::link(source, source + "/sub/loop"));

    QStringList files;
    collectFiles(files, source, CollectRecursive);
    // The order in which a folder lists its entries is not fixed, so the list is sorted before it
    // is compared.
    files.sort();
    EXPECT_EQ(files, QStringList({source + "/a.txt", source + "/sub/b.txt", source + "/sub/deeper/c.txt"}));

    files.clear();
    // Without CollectRecursive a folder yields nothing, not even a.txt directly inside it, while a
    // path that is itself a file is still collected.
    collectFiles(files, source, 0);
    EXPECT_TRUE(files.isEmpty());
    collectFiles(files, source + "/a.txt", 0);
    EXPECT_EQ(files, QStringList({source + "/a.txt"}));

    QDir::root().mkpath(dir.filePath(".hidden"));
    writeFile(dir.filePath(".hidden/h.txt"), "h");
    files.clear();
    // The dot rule applies to the starting folder as well, not just to folders met during the
    // walk.
    collectFiles(files, dir.filePath(".hidden"), CollectRecursive | CollectSkipDotFolder);
    EXPECT_TRUE(files.isEmpty());

    // One file already at the target: it is the reason, the others are copied.
    const QString target = dir.filePath("out/target");
    writeFile(target + "/sub/b.txt", "old");
    QString reason;
    EXPECT_FALSE(copyDirectory(source, target, reason));
    EXPECT_EQ(reason, "cannot copy '" + source + "/sub/b.txt' to '" + target + "/sub/b.txt'");
    EXPECT_EQ(readFile(target + "/a.txt"), "a");
    EXPECT_EQ(readFile(target + "/sub/b.txt"), "old");
    EXPECT_EQ(readFile(target + "/sub/deeper/c.txt"), "c");
    // The source still contains the loop link, so success here also shows that the link neither
    // fails the copy nor makes it endless.
    EXPECT_TRUE(copyDirectory(source, dir.filePath("out/fresh"), reason));
}

TEST(FileSystemUtils, EmptyPathIsNeverRemoved)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("keep.txt"), "k");
    const QString previous = QDir::currentPath();
    // Qt takes an empty path as the current folder. A throwaway folder is made current first, so a
    // removal that did happen would hit keep.txt and not the folder the tests were started from.
    QDir::setCurrent(dir.path());
    QString reason;
    EXPECT_FALSE(removeDirectoryRecursively("", reason));
    EXPECT_EQ(reason, "an empty path names the working folder");
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFile::exists(dir.filePath("keep.txt")));
    // A folder that does not exist counts as removed: the call succeeds.
    EXPECT_TRUE(removeDirectoryRecursively(dir.filePath("missing"), reason));
}

} // namespace

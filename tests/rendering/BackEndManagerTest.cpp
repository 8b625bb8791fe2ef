/*
 * Checks how BackEndManager finds engine files, judges their versions, remembers those outside the
 * engines folder and starts one, going back to the current one if that fails. The outcome is read
 * from return values, the user preferences and the engineChanged() signal. Preferences and binding
 * are shared by the process, so the fixture clears the engine settings before each test and
 * unbinds after it. Engines are copied into a temporary folder, where tests can name and delete
 * them freely.
 */
#include "core/settings/ApplicationSettings.h"
#include "rendering/engine/BackEndManager.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "rendering/engine/EngineSignals.h"
#include "tests/rendering/EngineFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Dyx::Engine::DynLoad;
using RenderingTest::cpuEnginePath;
using RenderingTest::missingEntryEnginePath;

namespace {

// Holds one value per remembered file: the key is a four-digit hexadecimal number, the value the
// path.
const QString recentlyUsedGroup = QStringLiteral("preferences/engines/MRU");

QSharedPointer<Zelk::Core::ISettings> preferences()
{
    return Zelk::Core::ApplicationSettings::instance().getUserPreferences();
}

class BackEndManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(preferences());
        // Stored settings outlast a test. Removing the whole group drops the current choice and
        // the remembered files, so the keys start at 0001 again.
        preferences()->remove(QStringLiteral("preferences/engines"));
    }
    void TearDown() override { unbindBackEnd(); }

    // Gives the remembered files as "key=path", in the order in which the settings list the keys.
    QStringList recentlyUsed() const
    {
        QStringList values;
        preferences()->beginGroup(recentlyUsedGroup);
        for (const QString& key : preferences()->childKeys())
            values << key + QLatin1Char('=') + preferences()->value(key).toString();
        // The settings object is shared, so without this later keys would be looked up below the
        // group.
        preferences()->endGroup();
        return values;
    }

    // A copy of the CPU engine outside the engines folder.
    QString copiedEngine(const QString& name)
    {
        const QString path = folder.filePath(name);
        // An ASSERT cannot be used here, as it returns without a value; a failed copy is reported
        // and the path still returned.
        EXPECT_TRUE(QFile::copy(cpuEnginePath(), path));
        return path;
    }

    QTemporaryDir folder;
    BackEndManager manager;
};

// An identifier is a folder and the start of a file name. "quelm_sse2_blend" fits both copies,
// ending in _a.so and _b.so; they are tried in name order and the first acceptable one is the
// answer.
TEST_F(BackEndManagerTest, resolvesAnIdentifierToTheFirstAcceptableFileInNameOrder)
{
    // The broken library sorts first and is skipped.
    ASSERT_TRUE(QFile::copy(missingEntryEnginePath(), folder.filePath(QStringLiteral("quelm_sse2_blend_a.so"))));
    const QString good = copiedEngine(QStringLiteral("quelm_sse2_blend_b.so"));
    EXPECT_EQ(manager.findEngineFile(folder.filePath(QStringLiteral("quelm_sse2_blend"))), good);
    // The name is matched ignoring case, and its own wildcards are the pattern's.
    EXPECT_EQ(manager.findEngineFile(folder.filePath(QStringLiteral("QUELM_SSE2_Blend"))), good);
    // The set fits a and b alike, so this too has to pass over the broken library.
    EXPECT_EQ(manager.findEngineFile(folder.filePath(QStringLiteral("quelm_sse2_blend_[ab]"))), good);
    EXPECT_EQ(manager.findEngineFile(folder.filePath(QStringLiteral("quelm_?se2"))), good);
    // The dot narrows the match to the broken library, and with no other candidate the answer is
    // empty.
    EXPECT_EQ(manager.findEngineFile(folder.filePath(QStringLiteral("quelm_sse2_blend_a."))), QString());
    EXPECT_EQ(manager.findEngineFile(folder.filePath(QStringLiteral("quelm_other"))), QString());
    // An empty identifier names nothing; it does not match every file.
    EXPECT_EQ(manager.findEngineFile(QString()), QString());
    EXPECT_TRUE(manager.isAcceptable(good));
    EXPECT_FALSE(manager.isAcceptable(missingEntryEnginePath()));
}

// The test program's folders hold no engines folder: a library of the working folder is no
// engine, listed or resolved, where the working folder stood in for the missing one.
TEST_F(BackEndManagerTest, withoutAnEnginesFolderTheWorkingFolderIsNotScanned)
{
    // The rest of the test means something only if there is no engines folder.
    ASSERT_FALSE(manager.enginesDirectory());
    copiedEngine(QStringLiteral("quelm_sse2_blend.so"));
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const auto scanned = manager.scanEnginesDirectory();
    const QString resolved = manager.findEngineFile(QStringLiteral("quelm_sse2_blend"));
    // The working folder belongs to the whole process, so it is put back before the results are
    // checked. Nothing between the two changes may leave the test early, which is why the results
    // are first kept in variables.
    ASSERT_TRUE(QDir::setCurrent(working));
    EXPECT_TRUE(scanned.empty());
    EXPECT_EQ(resolved, QString());
}

// The letters a to d in the file names fix the order in which the fakes are tried, so each one
// skipped stands before or beside the one that is wanted.
TEST_F(BackEndManagerTest, versionRecordsDecideResolutionListingAndUse)
{
    const QDir fakes(RenderingTest::fakeEnginesFolder());
    const QString oldVersion = fakes.filePath(QStringLiteral("quelm_fake_blend_a_old.so"));
    const QString current = fakes.filePath(QStringLiteral("quelm_fake_blend_b_current.so"));
    const QString oldApi = fakes.filePath(QStringLiteral("quelm_fake_blend_c_oldapi.so"));
    const QString refusing = fakes.filePath(QStringLiteral("quelm_fake_blend_d_refusing.so"));

    // 8.4.2 sorts first and is skipped; 8.4.3 is the oldest an identifier takes.
    EXPECT_EQ(manager.findEngineFile(fakes.filePath(QStringLiteral("quelm_fake_blend"))), current);
    // Narrowed to the old API alone, the identifier finds nothing, although the same file starts
    // below by its full path.
    EXPECT_EQ(manager.findEngineFile(fakes.filePath(QStringLiteral("quelm_fake_blend_c"))), QString());

    const auto scanned = manager.scanDirectory(fakes.path());
    // A scan takes what can be probed and does not apply the version limits of findEngineFile(),
    // so the 8.4.2 library passed over above still counts.
    EXPECT_EQ(scanned.size(), 3u); // the refusing one does not probe
    EXPECT_EQ(scanned.count(refusing), 0u);
    EXPECT_FALSE(isBackEndUsable(refusing));
    EXPECT_TRUE(isBackEndUsable(oldVersion));

    // An old API is listed nowhere and never remembered, but binds by its path.
    QuelmVersion_ version{};
    EXPECT_FALSE(manager.addToRecentlyUsed(oldApi, version));
    EXPECT_TRUE(manager.start(oldApi));
    const QList<BackEndInfo> list = manager.listEngines();
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [&](const BackEndInfo& info) { return info.path == oldApi; }));
    unbindBackEnd();
    QString reason;
    EXPECT_FALSE(manager.start(refusing, &reason));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("the back end refuses the program's API version ")))
        << reason.toStdString();
}

TEST_F(BackEndManagerTest, backEndInfoTexts)
{
    BackEndInfo info;
    ASSERT_TRUE(probeBackEnd(cpuEnginePath(), info.version));
    EXPECT_TRUE(info.isCompatible());
    EXPECT_TRUE(info.isRecentEnough());
    EXPECT_EQ(info.versionText(), QStringLiteral("8.5.0-vornik"));
    // The last three bytes are the version 8.5.0 as 08 05 00; the first is the number that the
    // cases below use as engineId.
    EXPECT_EQ(info.hexCodeText(), QStringLiteral("0x13080500"));
    EXPECT_EQ(info.kindDescription(), QStringLiteral("Software Engine with SSE2 optimizations"));

    struct Case
    {
        uint32_t engineId, apiVersion, level, major, minor, patch;
        bool compatible, recentEnough;
    };
    // The rows stand at the limits. API 0x10008 with level 14 is compatible; 0x10007 or level 13
    // is not, and neither is engine 0x42 with good values otherwise. 8.4.3 is recent enough and
    // 8.4.2 is not. 7.9.9 fails on its major number, whatever follows it, and 9.0.0 passes
    // although its minor and patch are lower. The second row shows that the two answers are
    // independent.
    for (const Case& c : std::vector<Case>{{0x13, 0x10008, 14, 8, 4, 3, true, true},
                                           {0x13, 0x10007, 14, 9, 0, 0, false, true},
                                           {0x13, 0x1000C, 13, 8, 4, 2, false, false},
                                           {0x42, 0x1000C, 14, 7, 9, 9, false, false},
                                           {0x10, 0x1000C, 14, 8, 5, 0, true, true}}) {
        BackEndInfo other;
        other.version.engineId = c.engineId;
        other.version.apiVersion = c.apiVersion;
        other.version.platformLevel = c.level;
        other.version.major = c.major;
        other.version.minor = c.minor;
        other.version.patch = c.patch;
        EXPECT_EQ(other.isCompatible(), c.compatible) << c.engineId << " " << c.apiVersion << " " << c.level;
        EXPECT_EQ(other.isRecentEnough(), c.recentEnough) << c.major << "." << c.minor << "." << c.patch;
    }
    BackEndInfo software;
    software.version.engineId = QuelmEngineID_SoftwareCpu;
    // A kind without a description gives an empty text, so a caller has to expect one.
    EXPECT_TRUE(software.kindDescription().isEmpty());
}

TEST_F(BackEndManagerTest, remembersBackEndsOutsideTheEnginesFolderOnce)
{
    const QString engine = copiedEngine(QStringLiteral("quelm_copy_blend.so"));
    QuelmVersion_ version{};
    EXPECT_TRUE(manager.addToRecentlyUsed(engine, version));
    // The version is filled in by the call, so a caller gets it without a probe of its own.
    EXPECT_EQ(version.engineId, uint32_t(QuelmEngineID_Sse2Cpu));
    // The path is already stored. False therefore covers a duplicate as well as an unusable file,
    // which is tried next.
    EXPECT_FALSE(manager.addToRecentlyUsed(engine, version));
    EXPECT_FALSE(manager.addToRecentlyUsed(missingEntryEnginePath(), version));
    EXPECT_EQ(recentlyUsed(), QStringList{QStringLiteral("0001=") + engine});

    // The next key follows the last one listed, in hexadecimal.
    preferences()->setValue(recentlyUsedGroup + QStringLiteral("/000a"), QStringLiteral("/gone/quelm_blend.so"));
    const QString second = copiedEngine(QStringLiteral("quelm_second_blend.so"));
    EXPECT_TRUE(manager.addToRecentlyUsed(second, version));
    // The keys are 0001 and 000a, so the next is 0x000a + 1 = 000b; the gap from 0002 to 0009 is
    // not filled.
    EXPECT_TRUE(recentlyUsed().contains(QStringLiteral("000b=") + second));

    EXPECT_TRUE(manager.removeFromRecentlyUsed(second));
    // False tells that the path was no longer stored.
    EXPECT_FALSE(manager.removeFromRecentlyUsed(second));
}

TEST_F(BackEndManagerTest, listingDropsRememberedFilesThatAreGone)
{
    const QString engine = copiedEngine(QStringLiteral("quelm_listed_blend.so"));
    QuelmVersion_ version{};
    ASSERT_TRUE(manager.addToRecentlyUsed(engine, version));
    // Two entries that have to go for different reasons: 0002 names no file, 0003 names a file
    // that exists but cannot be used. Listing changes the stored preferences, and only 0001 is
    // left afterwards.
    preferences()->setValue(recentlyUsedGroup + QStringLiteral("/0002"), folder.filePath(QStringLiteral("gone.so")));
    preferences()->setValue(recentlyUsedGroup + QStringLiteral("/0003"), missingEntryEnginePath());

    const QList<BackEndInfo> list = manager.listEngines();
    const auto listed = std::find_if(list.begin(), list.end(), [&](const BackEndInfo& info) { return info.path == engine; });
    // Must stop the test here, as the iterator is dereferenced next.
    ASSERT_NE(listed, list.end());
    EXPECT_FALSE(listed->fromEnginesDirectory);
    EXPECT_EQ(recentlyUsed(), QStringList{QStringLiteral("0001=") + engine});
}

TEST_F(BackEndManagerTest, startStoresTheChoiceAndFallsBackToTheCurrentBackEnd)
{
    std::vector<std::pair<QString, bool>> changes;
    // The slot writes to the local vector. Being declared after it, the connection is destroyed
    // first, also when an assertion leaves the test early.
    const boost::signals2::scoped_connection connection = engineChanged().connect(
        [&](const QString& path, bool ok) { changes.emplace_back(path, ok); });

    const QString engine = copiedEngine(QStringLiteral("quelm_started_blend.so"));
    ASSERT_TRUE(manager.start(engine));
    EXPECT_EQ(BackEndManager::currentPath(), engine);
    EXPECT_EQ(preferences()->value(QStringLiteral("preferences/engines/current")).toString(), engine);

    // The same path again: not written again.
    preferences()->setValue(QStringLiteral("preferences/engines/current"), QStringLiteral("marker"));
    EXPECT_TRUE(manager.start(engine));
    EXPECT_EQ(preferences()->value(QStringLiteral("preferences/engines/current")).toString(), QStringLiteral("marker"));

    EXPECT_FALSE(manager.start(missingEntryEnginePath()));
    EXPECT_TRUE(isBackEndBound()); // the current one bound again
    // The preference held only the marker when this start failed, so the path to go back to is not
    // taken from there.
    EXPECT_EQ(BackEndManager::currentPath(), engine);

    QString reason;
    // An empty path is a failed start like any other: it gives its own reason, and the current
    // back end stays in use.
    EXPECT_FALSE(manager.start(QString(), &reason));
    EXPECT_EQ(reason, QStringLiteral("no back end is named"));
    EXPECT_TRUE(isBackEndBound());

    // The current file is gone: the fallback fails too and the stored choice is cleared.
    unbindBackEnd();
    // With the file deleted and nothing bound, there is nothing left to go back to.
    ASSERT_TRUE(QFile::remove(engine));
    EXPECT_FALSE(manager.start(missingEntryEnginePath()));
    EXPECT_FALSE(isBackEndBound());
    EXPECT_EQ(BackEndManager::currentPath(), QString());
    EXPECT_EQ(preferences()->value(QStringLiteral("preferences/engines/current")).toString(), QString());

    // Ends the recording, so that the last start below adds no entry.
    connection.disconnect();
    // One entry per start: the first, the repeated one, the broken library, the empty path, and
    // the failure without a way back. The path is the back end current after the attempt, while
    // the flag tells whether the requested one started; {engine, false} therefore means that the
    // request failed and the earlier engine is in use.
    const std::vector<std::pair<QString, bool>> expected{
        {engine, true}, {engine, true}, {engine, false}, {engine, false}, {QString(), false}};
    EXPECT_EQ(changes, expected);
    EXPECT_FALSE(manager.start(QStringLiteral("quelm_nowhere"), &reason));
    EXPECT_EQ(reason, QStringLiteral("no usable back end file resolves 'quelm_nowhere'"));
}

} // namespace

/*
 * Checks the settings stores that share one interface: ini, XML and native ones built on
 * QSettings, and VariantSettings, which is built without a file. The tests fill a store, then look
 * at its keys, groups, arrays and values, and for ini files also at whether the file was really
 * saved. The scope guards are tried on both a plain QSettings and a shared store, since they have
 * to close what they opened on the right one. Fixture tests get a new temporary folder each, while
 * the VariantSettings tests need none.
 */
#include "core/settings/DefaultSettings.h"
#include "core/settings/SettingsScopes.h"
#include "core/settings/VariantSettings.h"
#include "tests/core/IsolatedEnvironment.h"
#include "tests/support/QtPrint.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

using namespace Zelk::Core;

namespace {

// QSettings saves its file under a new name and renames it: each write gives a new inode.
ino_t inode(const QString& path)
{
    struct stat status {};
    // A file that cannot be examined gives 0, so the callers must make sure the file exists before
    // they take a number to compare with.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

class SettingsStores : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { VornikTest::isolatedEnvironment(); }

    QTemporaryDir dir;
};

// Minimal store that keeps the interface's own defaults.
class BareSettings : public VariantSettings
{
public:
    // The qualified calls go straight to the interface's own versions, past whatever
    // VariantSettings answers, so that the defaults can be checked on an object that can be
    // created.
    QString getFilePath() const override { return ISettings::getFilePath(); }
    bool isCaseSensitive() const override { return ISettings::isCaseSensitive(); }
};

TEST_F(SettingsStores, KindsReportCaseSensitivityAndFile)
{
    const QString iniPath = dir.filePath("a.ini");
    // The ini store accepts a file URL as well as a plain path. getFilePath must give the local
    // path in both cases, without the "file:" scheme.
    IniSettingsFile ini(QUrl::fromLocalFile(iniPath).toString());
    XmlSettingsFile xml(dir.filePath("a.xml"));
    DefaultSettings native("Quorvane", "Vornik");
    BareSettings bare;

    EXPECT_TRUE(ini.isCaseSensitive());
    EXPECT_FALSE(xml.isCaseSensitive());
    EXPECT_TRUE(native.isCaseSensitive());
    EXPECT_TRUE(bare.isCaseSensitive());

    EXPECT_EQ(ini.getFilePath(), iniPath);
    EXPECT_EQ(ini.kind(), DefaultSettings::Ini);
    EXPECT_EQ(native.kind(), DefaultSettings::Native);
    EXPECT_TRUE(bare.getFilePath().isEmpty());

    // The numbers are the kinds themselves: 1 is ini and 2 is XML, while 0 has no suffix. A number
    // that is no kind, such as 7, gives an invalid format instead of falling back to a usable one.
    EXPECT_EQ(DefaultSettings::suffixForKind(1), "ini");
    EXPECT_EQ(DefaultSettings::suffixForKind(2), "xml");
    EXPECT_EQ(DefaultSettings::suffixForKind(0), "");
    EXPECT_EQ(DefaultSettings::formatForKind(7), QSettings::InvalidFormat);
    EXPECT_EQ(DefaultSettings::formatForKind(2), DefaultSettings::xmlFormat());
}

TEST_F(SettingsStores, ValuesCopyMoveAndClear)
{
    IniSettingsFile source(dir.filePath("s.ini"));
    source.setValues({{"a", 1}, {"g/b", 2}, {"g/c", 3}});
    // On an ini store a second setValues adds to what is there: three keys and then two make five.
    source.setValues({{"d", 4}, {"e", 5}});
    EXPECT_EQ(source.allKeys().size(), 5);

    source.beginGroup("g");
    // Inside a group the keys come back relative to it, "b" and not "g/b".
    EXPECT_EQ(source.getValues(), (QMap<QString, QVariant>{{"b", 2}, {"c", 3}}));
    source.endGroup();

    VariantSettings target;
    // Moving empties the source. The group was closed before, so the whole store goes over, with
    // full keys such as "g/b".
    source.moveTo(target);
    EXPECT_TRUE(source.allKeys().isEmpty());
    EXPECT_EQ(target.allKeys(), QStringList({"a", "d", "e", "g/b", "g/c"}));

    target.clear();
    EXPECT_TRUE(target.allKeys().isEmpty());
}

// A store's file is written only for a value that changes: setting what it already holds,
// of any type a text store reads back as text, writes nothing, not even a missing file.
TEST_F(SettingsStores, UnchangedValuesWriteNothing)
{
    const QString path = dir.filePath("u.ini");
    const QVariant values[] = {QVariant(QStringLiteral("text")), QVariant(3), QVariant(7u), QVariant(true),
                               QVariant(0.25), QVariant(QStringList{"a", "b"})};
    {
        IniSettingsFile store(path);
        for (int i = 0; i < int(std::size(values)); ++i)
            store.setValue(QStringLiteral("g/k%1").arg(i), values[i]);
        store.sync();
    }
    ASSERT_TRUE(QFile::exists(path));
    const ino_t written = inode(path);
    {
        // Opened again so that the old values come from the file as text: the number 3 is compared
        // with "3" and must count as unchanged.
        IniSettingsFile store(path);
        for (int i = 0; i < int(std::size(values)); ++i)
            store.setValue(QStringLiteral("g/k%1").arg(i), values[i]);
        store.sync();
        EXPECT_EQ(inode(path), written) << "the file is saved anew on each write";
        store.setValue(QStringLiteral("g/k1"), 4);
        store.sync();
        EXPECT_NE(inode(path), written) << "a changed value is written";
    }

    const QString never = dir.filePath("never.ini");
    {
        IniSettingsFile store(never);
        // Neither removing a key that is missing nor reading one with a default may cause a save.
        // The default 5 is returned but not stored.
        store.remove(QStringLiteral("missing"));
        EXPECT_EQ(store.value(QStringLiteral("missing"), 5).toInt(), 5);
        store.sync();
    }
    EXPECT_FALSE(QFile::exists(never));
}

TEST_F(SettingsStores, SettingsVersion)
{
    QSharedPointer<ISettings> store = QSharedPointer<IniSettingsFile>::create(dir.filePath("v.ini"));
    // No version entry reads as version 0, which differs from an entry that is no number: that
    // gives nullopt further down.
    EXPECT_EQ(readSettingsVersion(store), 0u);

    writeSettingsVersion(store, 3);
    EXPECT_EQ(readSettingsVersion(store), 3u);
    EXPECT_TRUE(store->contains("settingsInfo/version"));
    EXPECT_TRUE(store->group().isEmpty()) << "the guard closes its group";

    store->setValue("settingsInfo/version", "three");
    EXPECT_EQ(readSettingsVersion(store), std::nullopt);
}

TEST_F(SettingsStores, ScopeGuardsEndOnTheStoreTheyOpened)
{
    QSettings plain(dir.filePath("plain.ini"), QSettings::IniFormat);
    {
        ScopedSettingsWriteArray array(&plain, "list");
        plain.setArrayIndex(0);
        plain.setValue("x", 1);
        plain.setArrayIndex(1);
        plain.setValue("x", 2);
    }
    EXPECT_TRUE(plain.group().isEmpty());
    // The guard ends the array when its scope closes, which is when the size is settled: the
    // highest index 1 plus one gives 2.
    EXPECT_EQ(plain.value("list/size").toInt(), 2);
    {
        ScopedSettingsReadArray array(&plain, "list");
        EXPECT_EQ(array.size(), 2);
    }

    QSharedPointer<ISettings> store = QSharedPointer<VariantSettings>::create();
    {
        // Both guards are open at once on different stores. Each must close its group on its own
        // store, so neither may rely on which one was used last.
        ScopedSettingsGroup group(store, "outer");
        ScopedSettingsGroup inner(&plain, "other");
        EXPECT_EQ(store->group(), "outer");
        EXPECT_EQ(plain.group(), "other");
    }
    EXPECT_TRUE(store->group().isEmpty());
    EXPECT_TRUE(plain.group().isEmpty());
}

TEST(VariantSettings, CaseFoldingStore)
{
    // The argument 0 makes the store ignore letter case: keys and group names are kept in lower
    // case, so "A" with "Key" is listed as "a/key".
    VariantSettings store(0);
    store.setValue("Key", 1);
    EXPECT_EQ(store.value("key").toInt(), 1);
    store.beginGroup("A");
    store.setValue("Key", 2);
    EXPECT_EQ(store.value("KEY").toInt(), 2);
    EXPECT_EQ(store.allKeys(), QStringList({"key"}));
    store.endGroup();
    EXPECT_EQ(store.allKeys(), QStringList({"a/key", "key"}));

    // Outside a group, setValues on this store replaces everything: "key" and "a/key" are gone.
    // Inside a group it adds instead, as the listing test below shows.
    store.setValues({{"Only", 1}});
    EXPECT_EQ(store.getValues(), (QMap<QString, QVariant>{{"only", 1}}));
    EXPECT_FALSE(store.isCaseSensitive());
}

TEST(VariantSettings, ArraysBehaveAsInQSettings)
{
    VariantSettings store;
    store.beginWriteArray("list");
    store.setArrayIndex(0);
    store.setValue("x", 1);
    store.setArrayIndex(1);
    store.setValue("x", 2);
    store.endArray();
    // Indices count from 0 in calls but from 1 in the stored keys, so index 0 is kept as
    // "list/1/x" and index 1 as "list/2/x".
    EXPECT_EQ(store.allKeys(), QStringList({"list/1/x", "list/2/x", "list/size"}));
    EXPECT_EQ(store.value("list/size"), QVariant(2));
    EXPECT_EQ(store.beginReadArray("list"), 2);
    store.setArrayIndex(1);
    EXPECT_EQ(store.value("x").toInt(), 2);
    store.endArray();
    // An array that does not exist has size 0 but is still opened, so it needs its endArray like
    // the others.
    EXPECT_EQ(store.beginReadArray("missing"), 0);
    store.endArray();

    struct Case
    {
        int size;
        std::vector<int> indices;
        int expected;
    };
    // A given size stands only if no index was set: 5 stays 5. Otherwise the highest index plus
    // one decides, so 0, 1, 2 turn the given 5 into 3, and 2 followed by 0 also gives 3.
    const Case cases[] = {
        {5, {}, 5},
        {5, {0, 1, 2}, 3},
        // Every element written stays reachable, whatever order the indices came in.
        {-1, {2, 0}, 3},
    };
    for (const auto& c : cases) {
        VariantSettings sized;
        sized.beginWriteArray("list", c.size);
        for (int i : c.indices)
            sized.setArrayIndex(i);
        sized.endArray();
        EXPECT_EQ(sized.value("list/size").toInt(), c.expected) << c.size;
    }
}

TEST(VariantSettings, ListingsAndRemoval)
{
    VariantSettings store;
    store.setValues({{"a", 0}, {"a/b", 1}, {"a/b/c", 2}, {"ab", 3}, {"a/x", 4}, {"b", 5}});
    // "a" is a value and a group at once and appears in both lists. "ab" is no part of the group,
    // because membership goes by "a/" and not by the bare prefix.
    EXPECT_EQ(store.childGroups(), QStringList({"a"}));
    EXPECT_EQ(store.childKeys(), QStringList({"a", "ab", "b"}));

    store.beginGroup("a");
    EXPECT_EQ(store.childKeys(), QStringList({"b", "x"}));
    EXPECT_EQ(store.childGroups(), QStringList({"b"}));
    // An empty key names nothing inside the group: the group stays.
    store.remove("");
    // QSettings would clear the current group on an empty key, so code moved from it to this store
    // cannot count on that.
    EXPECT_EQ(store.allKeys(), QStringList({"b", "b/c", "x"}));
    store.setValues({{"y", 6}});
    EXPECT_EQ(store.allKeys().size(), 4);
    store.endGroup();

    // Takes the value "a" and everything below "a/", and leaves "ab" alone.
    store.remove("a");
    EXPECT_EQ(store.allKeys(), QStringList({"ab", "b"}));
    EXPECT_EQ(store.value("gone", "default").toString(), "default");
    EXPECT_FALSE(store.contains("a/x"));
}

} // namespace

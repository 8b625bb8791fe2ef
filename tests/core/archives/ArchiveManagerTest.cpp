#include "core/archives/ArchiveManager.h"
#include "core/urls/Url.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Zelk::Archive::ArchiveManager;

TEST(ArchiveManager, UrlsNormaliseAndJoinAsRegistered)
{
    const struct
    {
        const char* url;
        const char* normalised;
    } normalise[] = {
        {"", ""},
        {"file:///C:/data/", "file:///C:/data"},
        {"file:///", "file://"},
        {"file://", "file://"},
        {"x/?a&b=1", "x?a=&b=1"},
        {"x?", "x"},
        {"c:/x", "C:/x"},
        {"file:///c:/x", "file:///c:/x"},
    };
    for (const auto& c : normalise)
        EXPECT_EQ(ArchiveManager::normalizeUrl(QString::fromLatin1(c.url)), QString::fromLatin1(c.normalised)) << c.url;

    const struct
    {
        const char* base;
        const char* child;
        const char* joined;
    } join[] = {
        {"", "a", "a"},
        {"b", ".", "b"},
        {"zip:///", "x", "zip:///x"},
        {"pkg:///a", "/x", "pkg:///a/x"},
        {"pkg:///a", "x?k=v", "pkg:///a/x?k=v"},
        {"p:///a", "x", "P:///a/x"}, // a one-letter alias reads as a drive letter
    };
    for (const auto& c : join)
        EXPECT_EQ(ArchiveManager::joinUrl(QString::fromLatin1(c.base), QString::fromLatin1(c.child)),
                  QString::fromLatin1(c.joined))
            << c.base << " + " << c.child;
}

TEST(ArchiveManager, TheDefaultArchiveServesLocalFiles)
{
    QTemporaryDir temp;
    const QString file = temp.filePath(QStringLiteral("wood.tar.png"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("pixels");
    }
    ArchiveManager manager;
    const int flags = ArchiveManager::AllowDefaultArchive;
    const QString url = Zelk::Core::Url::fromLocalFile(file);

    const auto entry = manager.openFile(url, flags);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, QStringLiteral("wood.tar"));
    EXPECT_EQ(entry->suffix, QStringLiteral("png"));
    EXPECT_TRUE(entry->isFile);
    EXPECT_FALSE(entry->isRoot);
    EXPECT_TRUE(entry->archiveUrl.isEmpty());
    EXPECT_EQ(entry->url, url);
    EXPECT_GT(entry->lastModified, 0);
    EXPECT_FALSE(manager.openFile(url, 0)) << "local files need the default archive";
    const auto device = manager.openDevice(url, flags);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->readAll(), QByteArray("pixels"));

    const auto folder = manager.openFile(Zelk::Core::Url::fromLocalFile(temp.path()) + u'/', flags);
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->isFile);
    EXPECT_EQ(folder->name, QDir(temp.path()).dirName());
    EXPECT_TRUE(folder->suffix.isEmpty());
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("bark")));
    EXPECT_EQ(manager.listFiles(folder->url, flags),
              (QStringList{ArchiveManager::joinUrl(folder->url, QStringLiteral("bark")),
                           ArchiveManager::joinUrl(folder->url, QStringLiteral("wood.tar.png"))}));
    EXPECT_TRUE(manager.listFiles(folder->url, 0).isEmpty()) << "local folders need the default archive";

    const auto root = manager.openFile(QString(), 0);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isRoot);
    EXPECT_FALSE(root->isFile);
    EXPECT_TRUE(manager.exists(QString(), 0));
    EXPECT_FALSE(manager.openDevice(QString(), flags));

    for (const QString& missing : {Zelk::Core::Url::fromLocalFile(temp.filePath(QStringLiteral("none.png"))),
                                   QStringLiteral("lib://wood.png")}) {
        EXPECT_FALSE(manager.openFile(missing, flags)) << missing.toStdString();
        EXPECT_FALSE(manager.openDevice(missing, flags)) << missing.toStdString();
    }

    // No factory: nothing can be registered, and the default archive stays.
    int added = 0;
    QObject::connect(&manager, &ArchiveManager::urlAdded, [&] { ++added; });
    EXPECT_FALSE(manager.addUrl(url, QString(), {}, false));
    manager.removeUrl(QString());
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(manager.registeredUrls().isEmpty());
    EXPECT_TRUE(manager.openFile(url, flags));
}

TEST(ArchiveManager, FiltersHideEntriesOnlyWhenAsked)
{
    QTemporaryDir temp;
    const QDir folder(temp.path());
    for (const char* name : {"a.PNG", "b.jpg"}) {
        QFile out(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    const QString png = Zelk::Core::Url::fromLocalFile(folder.filePath(QStringLiteral("a.PNG")));
    const QString jpg = Zelk::Core::Url::fromLocalFile(folder.filePath(QStringLiteral("b.jpg")));
    const QString dir = Zelk::Core::Url::fromLocalFile(temp.path());
    ArchiveManager manager;
    manager.addAllowedExtensions({QStringLiteral("png")});
    manager.setIgnorePatterns({QStringLiteral(".*/b"), QStringLiteral(".*/b\\.jpg")});
    const int base = ArchiveManager::AllowDefaultArchive;
    const int extensions = base | ArchiveManager::ApplyExtensionFilters;
    const int ignore = base | ArchiveManager::ApplyIgnorePattern;

    EXPECT_TRUE(manager.openFile(png, extensions));
    EXPECT_FALSE(manager.openFile(jpg, extensions));
    EXPECT_TRUE(manager.openFile(dir, extensions)) << "directories pass the extension set";
    EXPECT_TRUE(manager.openFile(jpg, base));
    // The first alternative matches only a prefix: the whole URL must be covered by it.
    EXPECT_TRUE(manager.openFile(jpg, ignore));

    manager.setIgnorePatterns({QStringLiteral(".*/b\\.jpg")});
    EXPECT_FALSE(manager.openFile(jpg, ignore));
    manager.setIgnorePatterns({QStringLiteral("(")});
    EXPECT_TRUE(manager.openFile(jpg, ignore)) << "an invalid pattern ignores nothing";
    EXPECT_FALSE(manager.openFile(png, ArchiveManager::RegisteredArchivesOnly));
    EXPECT_TRUE(manager.openFile(png, ArchiveManager::RegisteredArchivesOnly | base));
}

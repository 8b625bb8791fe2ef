// The resources directory beside a package file, copies into it, and the small data,
// path and clipboard-file helpers.

#include "package/content/edits/MimeDataFiles.h"
#include "package/content/resources/ResourceFiles.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

using namespace Zelk::QLMData;

using VornikTest::writeFile;

TEST(ResourceFiles, DirectoryNamesBesideThePackage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("mat.resources")), "a plain file");
    const std::pair<const char*, const char*> cases[] = {
        {"mat.qlm", "mat.resources"},
        {"a.qlm.bak", "a.resources.bak"},
        {"noext", "noext.resources"},
        {"x.qlm.qlm", "x.qlm.resources"},
    };
    for (const auto& [package, expected] : cases) {
        const QDir resources = resourcesDirectory(dir.filePath(QString::fromUtf8(package)));
        EXPECT_EQ(resources.absolutePath(), QDir(dir.filePath(QString::fromUtf8(expected))).absolutePath()) << package;
        EXPECT_TRUE(QFileInfo(resources.absolutePath()).isDir()) << package;
    }
}

TEST(ResourceFiles, CopiesAreNumberedUnlessOverwriting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString package = dir.filePath(QStringLiteral("mat.qlm"));
    const QString source = dir.filePath(QStringLiteral("tex.png"));
    writeFile(source, "one");
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names.append(QFileInfo(copyFileToResources(package, source, false)).fileName());
    EXPECT_EQ(names, (QStringList{QStringLiteral("tex.png"), QStringLiteral("1-tex.png"), QStringLiteral("2-tex.png")}));

    writeFile(source, "two");
    const QString replaced = copyFileToResources(package, source, true);
    EXPECT_EQ(QFileInfo(replaced).fileName(), QStringLiteral("tex.png"));
    EXPECT_EQ(readFileContents(replaced), QByteArray("two"));
    EXPECT_EQ(readFileContents(dir.filePath(QStringLiteral("missing"))), QByteArray());
}

TEST(ResourceFiles, CompressionAndPaths)
{
    EXPECT_TRUE(compressData(QByteArray()).isEmpty());
    EXPECT_FALSE(compressDataWithLevel(QByteArray(), 9).isEmpty());
    const QByteArray data(1000, 'x');
    EXPECT_EQ(uncompressRawData(compressData(data)), data);
    EXPECT_EQ(uncompressRawData(compressDataWithLevel(data, 1)), data);

    EXPECT_EQ(fromNativePath(QStringLiteral("rel/a")), QStringLiteral("rel/a"));
    EXPECT_EQ(toNativePath(QStringLiteral("/abs/b")), QStringLiteral("/abs/b"));
    EXPECT_TRUE(QDateTime::fromString(currentDateTimeText(), Qt::ISODate).isValid());
}

TEST(MimeDataFiles, LocalPackageFiles)
{
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/p/a.png")), QUrl(QStringLiteral("https://h/x.qlm")),
                   QUrl::fromLocalFile(QStringLiteral("/p/B.QLM"))});
    EXPECT_EQ(localFilesFromMimeData(files), (QStringList{QStringLiteral("/p/a.png"), QStringLiteral("/p/B.QLM")}));
    EXPECT_FALSE(mimeDataHasPackageFile(files));
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/p/mat.qlm"))});
    EXPECT_TRUE(mimeDataHasPackageFile(files));

    QMimeData text;
    text.setText(QStringLiteral("file:///p/mat.qlm"));
    EXPECT_TRUE(localFilesFromMimeData(text).isEmpty());
    EXPECT_FALSE(mimeDataHasPackageFile(text));
}

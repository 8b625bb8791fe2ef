/*
 * Copies a small file into the resources of an unsaved package twice, then tries a missing source
 * and an object that belongs to no package, checking the path returned each time.
 */
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageResourceFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Zelk::Data::BaseObject;
using Zelk::Data::DataPointerBox;

// A package never saved keeps its copies in the temporary-files root; a copy never lands
// over another file unless asked, and a failure is an empty path.
TEST(PackageResourceFiles, CopiesBesideTheFilesThereAndFailsWithAnEmptyPath)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("rock.png"));
    {
        // The inner scope closes the file, so its bytes are written out before the first copy
        // reads it.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("pixels");
    }
    Zelk::QLMData::Content::Package package;
    const QString first = Zelk::QLMData::copyFileToPackageResources(DataPointerBox<BaseObject>(&package), source, false);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(QFileInfo(first).isFile());
    const QString second = Zelk::QLMData::copyFileToPackageResources(DataPointerBox<BaseObject>(&package), source, false);
    EXPECT_NE(second, first);
    // With overwriting off, the name already taken gets the prefix "1-" and the first copy stays
    // as it was.
    EXPECT_EQ(QFileInfo(second).fileName(), "1-" + QFileInfo(first).fileName());
    EXPECT_EQ(Zelk::QLMData::copyFileToPackageResources(DataPointerBox<BaseObject>(&package), dir.filePath("missing.png"), false),
              QString());
    Zelk::QLMData::Content::Graph loose;
    EXPECT_EQ(Zelk::QLMData::copyFileToPackageResources(DataPointerBox<BaseObject>(&loose), source, false), QString());
    // The copies lie outside `dir`, whose clean-up therefore does not reach them.
    QFile::remove(first);
    QFile::remove(second);
}

#include "core/folders/TempFiles.h"
#include "control/qlm/controllers/elements/PackageController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A package without a file keeps copied resources in this run's own temporary folder, never
// in a shared folder of a name others can guess.
TEST(ResourceCopy, WithoutPackageFileTheCopyGoesToTheRunsTemporaryFolder)
{
    QTemporaryDir source;
    ASSERT_TRUE(source.isValid());
    const QString file = source.filePath(QStringLiteral("tile.png"));
    {
        QFile original(file);
        ASSERT_TRUE(original.open(QIODevice::WriteOnly));
        original.write("pixels");
    }
    const QString copy = Zelk::QLMDataControl::copyFileNextToPackage({}, file, false);
    const QString own = QDir(Zelk::Core::TempFiles::instance().tempDir()).absolutePath();
    EXPECT_TRUE(copy.startsWith(own + QLatin1Char('/'))) << copy.toStdString() << " outside " << own.toStdString();
    QFile copied(copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly)) << copy.toStdString();
    EXPECT_EQ(copied.readAll(), "pixels");
}

} // namespace

#include "core/folders/TempFiles.h"
#include "control/qlm/controllers/elements/PackageController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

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
    QString reason;
    const std::optional<QString> copy = Zelk::QLMDataControl::copyFileNextToPackage({}, file, false, reason);
    ASSERT_TRUE(copy) << reason.toStdString();
    const QString own = QDir(Zelk::Core::TempFiles::instance().tempDir()).absolutePath();
    EXPECT_TRUE(copy->startsWith(own + QLatin1Char('/'))) << copy->toStdString() << " outside " << own.toStdString();
    QFile copied(*copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly)) << copy->toStdString();
    EXPECT_EQ(copied.readAll(), "pixels");
}

// A file that cannot be copied gives no path: a path of no copy would be taken for one.
TEST(ResourceCopy, AFileThatCannotBeCopiedGivesNoPath)
{
    QTemporaryDir source;
    ASSERT_TRUE(source.isValid());
    QString reason;
    const QString missing = source.filePath(QStringLiteral("gone.png"));
    EXPECT_EQ(Zelk::QLMDataControl::copyFileNextToPackage({}, missing, false, reason), std::nullopt);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("cannot copy it to '"))) << reason.toStdString();
}

} // namespace

#include "core/files/ProcessTemporaries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Which leftovers a run removes: only names of the prefix's form whose process no longer runs.
TEST(ProcessTemporaries, onlyTheEntriesOfProcessesThatNoLongerRunGo)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // No process has an id above the kernel's largest; this process runs.
    const QString self = QString::number(::getpid());
    const std::pair<QString, bool> entries[] = {
        {".temp_99999999", false},
        {".temp_99999999_3", false},
        {".temp_" + self, true},
        {".temp_" + self + "_0", true},
        {".temp_1", true},          // never a run's own id
        {".temp_0", true},
        {".temp_", true},           // no id
        {".temp", true},
        {".temp_99999999x", true},  // not of the form
        {".temp_x99999999", true},
        {".tempo_99999999", true},  // another prefix
        {"w.png", true},
    };
    for (const auto& [name, kept] : entries)
        ASSERT_TRUE(QDir(root.path()).mkpath(name + "/inner")) << name.toStdString();
    ASSERT_TRUE(QFile(root.filePath(".temp_99999998")).open(QIODevice::WriteOnly)); // a file goes as well

    Zelk::Core::removeStaleTemporaries(root.path().toStdString(), ".temp_");
    for (const auto& [name, kept] : entries)
        EXPECT_EQ(QFileInfo::exists(root.filePath(name)), kept) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.filePath(".temp_99999998")));
    EXPECT_EQ(Zelk::Core::processTemporaryName(".temp_"), (".temp_" + self).toStdString());
    // A folder that does not exist is no error.
    Zelk::Core::removeStaleTemporaries(root.filePath("missing").toStdString(), ".temp_");
}

} // namespace

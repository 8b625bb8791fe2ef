// The record of the files a module save placed in its resource folder: the next save removes
// only the recorded files it no longer places, never a file nobody recorded, a link or a name
// that leads out of the folder.
#include "mdl/wrapper/saving/ResourceFolderRecord.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

void writeFile(const fs::path& path, const std::string& text = "x")
{
    std::ofstream(path) << text;
}

TEST(ResourceFolderRecord, ASaveRemovesOnlyWhatAnEarlierSaveRecordedAndNoLongerPlaces)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const fs::path root(temporary.path().toStdString());
    const fs::path folder = root / "module";
    fs::create_directories(folder);
    for (const char* name : {"old.png", "kept.png", "user.png"})
        writeFile(folder / name);
    writeFile(root / "outside.png");
    fs::create_symlink(root / "outside.png", folder / "link.png");
    std::string reason;

    ASSERT_TRUE(Zelk::IRay::updateResourceFolderRecord(folder, {"old.png", "kept.png"}, reason));
    EXPECT_EQ(Zelk::IRay::listResourceFiles(folder), (Names{"kept.png", "old.png", "user.png"}));

    // A record that names a link and a path out of the folder: neither is touched.
    std::ofstream(folder / ".vornik-export", std::ios::app) << "link.png\n../outside.png\n";
    writeFile(folder / "new.png");
    ASSERT_TRUE(Zelk::IRay::updateResourceFolderRecord(folder, {"kept.png", "new.png"}, reason));
    EXPECT_EQ(Zelk::IRay::listResourceFiles(folder), (Names{"kept.png", "new.png", "user.png"}));
    EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
    EXPECT_TRUE(fs::exists(root / "outside.png"));

    // Nothing placed: the recorded files and the record go, the user's file stays.
    ASSERT_TRUE(Zelk::IRay::updateResourceFolderRecord(folder, {}, reason));
    EXPECT_EQ(Zelk::IRay::listResourceFiles(folder), (Names{"user.png"}));
    EXPECT_FALSE(fs::exists(folder / ".vornik-export"));
}

} // namespace

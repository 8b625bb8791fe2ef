// The record of the files a module save placed in its resource folder: the next save removes
// only the recorded files it no longer places, never a file nobody recorded, a link or a name
// that leads out of the folder.
#include "mdl/wrapper/saving/ResourceFolderRecord.h"

#include "core/files/OutputStage.h"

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

// The update as a save makes it: through a stage of the folder above, put in place after.
bool updateRecord(const fs::path& folder, const Names& placed)
{
    Zelk::Core::OutputStage stage;
    std::string reason;
    return stage.open(folder.parent_path().string()) && Zelk::IRay::updateResourceFolderRecord(stage, folder, placed, reason) &&
           stage.commit();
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

    ASSERT_TRUE(updateRecord(folder, {"old.png", "kept.png"}));
    EXPECT_EQ(Zelk::IRay::listResourceFiles(folder), (Names{"kept.png", "old.png", "user.png"}));

    // A record that names a link and a path out of the folder: neither is touched.
    std::ofstream(folder / ".vornik-export", std::ios::app) << "link.png\n../outside.png\n";
    writeFile(folder / "new.png");
    ASSERT_TRUE(updateRecord(folder, {"kept.png", "new.png"}));
    EXPECT_EQ(Zelk::IRay::listResourceFiles(folder), (Names{"kept.png", "new.png", "user.png"}));
    EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
    EXPECT_TRUE(fs::exists(root / "outside.png"));

    // Nothing placed: the recorded files and the record go, the user's file stays.
    ASSERT_TRUE(updateRecord(folder, {}));
    EXPECT_EQ(Zelk::IRay::listResourceFiles(folder), (Names{"user.png"}));
    EXPECT_FALSE(fs::exists(folder / ".vornik-export"));
}

} // namespace

// What a new extraction keeps of the folder an earlier one left: every entry no extraction wrote
// (nested, links as links) and every recorded file edited since, where the archive holds nothing
// of its path; never a recorded file as written, a stage of a run or the earlier record.
#include "mdl/wrapper/archives/EarlierExtraction.h"

#include "core/files/StageMarker.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class EarlierExtractionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        // The earlier extraction wrote a.mdl, textures/t.png, old.txt and edited.txt, and recorded them.
        for (const char* name : {"a.mdl", "textures/t.png", "old.txt", "edited.txt"})
            writeFile(earlier / name, std::string("written ") + name);
        std::string reason;
        ASSERT_TRUE(Zelk::Core::writeWrittenFilesRecord((earlier / Zelk::IRay::extractionRecordName).string(),
                                                        Zelk::IRay::extractedFiles(earlier), reason, "wood.mdr"));
        // The new archive holds a.mdl and textures/t.png again.
        for (const char* name : {"a.mdl", "textures/t.png"})
            writeFile(staged / name, std::string("new ") + name);
    }

    QTemporaryDir temporary;
    fs::path earlier = fs::path(temporary.path().toStdString()) / "out/wood";
    fs::path staged = fs::path(temporary.path().toStdString()) / "stage/wood";
};

TEST_F(EarlierExtractionTest, keepsWhatNoExtractionWroteAndWhatWasEditedSince)
{
    writeFile(earlier / "edited.txt", "the user's edit");
    writeFile(earlier / "notes/deep/n.txt", "the user's");
    writeFile(earlier / "textures/mine.png", "the user's");
    writeFile(earlier / "a.mdl", "the user's edit of a member");
    fs::create_symlink("notes/deep/n.txt", earlier / "link");
    // A running run's stage is not carried; a folder of the user's named like one is.
    const std::optional<Zelk::Core::MarkedStage> running = Zelk::Core::createMarkedStage(earlier.string());
    ASSERT_TRUE(running);
    writeFile(fs::path(running->path) / "staged.txt", "another run's");
    writeFile(earlier / ".vornik-stage-notes/n.txt", "the user's");

    // Looked for first without carrying anything, then carried: the same files.
    Zelk::IRay::EarlierFiles found, files;
    std::string reason;
    ASSERT_TRUE(Zelk::IRay::keepEarlierFiles(earlier, staged, "wood.mdr", found, reason, false)) << reason;
    EXPECT_EQ(Zelk::IRay::extractedFiles(staged).size(), 2u);
    ASSERT_TRUE(Zelk::IRay::keepEarlierFiles(earlier, staged, "wood.mdr", files, reason)) << reason;
    EXPECT_EQ(files.kept, (Names{".vornik-stage-notes/n.txt", "link", "notes/deep/n.txt", "textures/mine.png"}));
    EXPECT_EQ(files.changed, Names{"edited.txt"});
    EXPECT_EQ(found.kept, files.kept);
    EXPECT_EQ(found.changed, files.changed);
    EXPECT_EQ(Zelk::IRay::extractedFiles(staged).size(), 6u);
    EXPECT_EQ(fs::read_symlink(staged / "link"), "notes/deep/n.txt");
    // A kept file is the same file: a second link to it.
    EXPECT_TRUE(fs::equivalent(staged / "notes/deep/n.txt", earlier / "notes/deep/n.txt"));
    // The archive's member wins over what stood at its path.
    std::ifstream member(staged / "a.mdl");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(member), {}), "new a.mdl");
    EXPECT_FALSE(fs::exists(staged / "old.txt"));
    EXPECT_FALSE(fs::exists(staged / fs::path(running->path).filename()));
    EXPECT_FALSE(fs::exists(staged / Zelk::IRay::extractionRecordName));
}

TEST_F(EarlierExtractionTest, refusesAnEntryItCannotKeep)
{
    ASSERT_EQ(::mkfifo((earlier / "pipe").c_str(), 0600), 0);
    Zelk::IRay::EarlierFiles files;
    std::string reason;
    for (const bool carry : {false, true}) {
        EXPECT_FALSE(Zelk::IRay::keepEarlierFiles(earlier, staged, "wood.mdr", files, reason, carry));
        EXPECT_EQ(reason, "'" + (earlier / "pipe").string() +
                              "' is no file, folder or link: it cannot be kept in the new extraction");
    }
}

// The files another archive's extraction wrote there ("wood.old.mdr" and "wood.mdr" both name the
// folder "wood") are not this archive's to remove: refused, naming that archive.
TEST_F(EarlierExtractionTest, refusesAFolderAnotherArchiveFilled)
{
    Zelk::IRay::EarlierFiles files;
    std::string reason;
    EXPECT_FALSE(Zelk::IRay::keepEarlierFiles(earlier, staged, "wood.new.mdr", files, reason, false));
    EXPECT_EQ(reason, "it holds the files that the archive 'wood.mdr' extracted, whose name gives the folder 'wood' "
                      "too: they are kept");
    EXPECT_EQ(Zelk::IRay::extractedFiles(staged).size(), 2u);
}

} // namespace

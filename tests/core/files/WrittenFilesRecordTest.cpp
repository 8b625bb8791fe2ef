// The record of the files a writer placed in a folder: the next run removes only the recorded
// files it no longer places that still hold what was written, never a file nobody recorded, one
// the user edited since (named instead), a link or a name that leads out of the folder.
#include "core/files/WrittenFilesRecord.h"

#include "core/files/OutputStage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Zelk::Core::listRegularFiles;

const std::string recordName = ".vornik-export";

void writeFile(const fs::path& path, const std::string& text = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The line naming a recorded file kept because it changed since.
std::string changedLine(const fs::path& path)
{
    return "The texture '" + path.string() +
           "' that an earlier export wrote has changed since: it is kept, and no longer recorded as the export's";
}

// A run's update: the placed files written into a stage of the folder above, the record brought
// up to date, the stage put in place (`placedFine` false: its commit fails); the notes of the
// commit. `between` runs after the record is written and before the commit.
Names runPlacing(const fs::path& folder, const Names& placed, const std::function<void()>& between = {},
                 bool placedFine = true)
{
    Zelk::Core::OutputStage stage;
    EXPECT_TRUE(stage.open(folder.parent_path().string()));
    for (const std::string& name : placed)
        writeFile(stage.stagedPath((folder / name).string()), "written " + name);
    std::string reason;
    EXPECT_TRUE(Zelk::Core::updateWrittenFilesRecord(stage, folder, recordName, placed, {"texture", "export"}, reason))
        << reason;
    if (between)
        between();
    EXPECT_EQ(stage.commit(), placedFine) << stage.reason();
    return placedFine ? stage.notes() : Names{stage.failedPath(), stage.reason()};
}

TEST(WrittenFilesRecord, ARunRemovesOnlyWhatAnEarlierRunRecordedAndNoLongerPlaces)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const fs::path root(temporary.path().toStdString());
    const fs::path folder = root / "module";
    writeFile(folder / "user.png");
    writeFile(root / "outside.png");
    fs::create_symlink(root / "outside.png", folder / "link.png");

    EXPECT_EQ(runPlacing(folder, {"old.png", "kept.png"}), Names());
    EXPECT_EQ(listRegularFiles(folder, recordName), (Names{"kept.png", "old.png", "user.png"}));

    // A record that names a link and a path out of the folder, with the digests they hold:
    // neither is touched.
    const std::string outsideDigest = *Zelk::Core::fileDigest((root / "outside.png").string());
    std::ofstream(folder / recordName, std::ios::app) << outsideDigest << " link.png\n"
                                                      << outsideDigest << " ../outside.png\n";
    EXPECT_EQ(runPlacing(folder, {"kept.png", "new.png"}), Names());
    EXPECT_EQ(listRegularFiles(folder, recordName), (Names{"kept.png", "new.png", "user.png"}));
    EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
    EXPECT_TRUE(fs::exists(root / "outside.png"));

    // Nothing placed: the recorded files and the record go, the user's file stays.
    EXPECT_EQ(runPlacing(folder, {}), Names());
    EXPECT_EQ(listRegularFiles(folder, recordName), (Names{"user.png"}));
    EXPECT_FALSE(fs::exists(folder / recordName));
}

// A recorded file edited since, and one an earlier version recorded by name alone (no digest to
// tell), stay when the run no longer places them, are named, and are recorded no more.
TEST(WrittenFilesRecord, AFileChangedSinceItWasWrittenStaysAndIsNamed)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const fs::path folder = fs::path(temporary.path().toStdString()) / "module";
    EXPECT_EQ(runPlacing(folder, {"edited.png", "stale.png", "kept.png"}), Names());
    writeFile(folder / "edited.png", "the user's edit");
    EXPECT_EQ(runPlacing(folder, {"kept.png"}), Names{changedLine(folder / "edited.png")});
    EXPECT_EQ(listRegularFiles(folder, recordName), (Names{"edited.png", "kept.png"}));
    EXPECT_EQ(runPlacing(folder, {"kept.png"}), Names());

    std::ofstream(folder / recordName) << "kept.png\n";
    EXPECT_EQ(runPlacing(folder, {}), Names{changedLine(folder / "kept.png")});
    EXPECT_EQ(listRegularFiles(folder, recordName), (Names{"edited.png", "kept.png"}));
}

// A file at a name the run writes that no record names (the user's own, or one kept above as
// changed) stays: the commit fails naming it, and the folder is as it was.
TEST(WrittenFilesRecord, AFileNoRecordNamesIsNeverReplaced)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const fs::path folder = fs::path(temporary.path().toStdString()) / "module";
    writeFile(folder / "mine.png", "the user's");
    EXPECT_EQ(
        runPlacing(folder, {"mine.png", "other.png"}, {}, false),
        (Names{(folder / "mine.png").string(),
               "the file there is no texture an earlier export wrote (yours, or one it kept as changed since): it "
               "is kept; move it away for the export to write its own"}));
    EXPECT_EQ(listRegularFiles(folder, recordName), Names{"mine.png"});
    EXPECT_FALSE(fs::exists(folder / recordName));
}

// What goes of the recorded files is decided from the record the commit finds: a run that
// committed after this one recorded its set (while this one waited for the folder) has its files
// removed as stale, and a file edited meanwhile stays, named.
TEST(WrittenFilesRecord, TheCommitDecidesFromTheRecordItFinds)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const fs::path folder = fs::path(temporary.path().toStdString()) / "module";
    EXPECT_EQ(runPlacing(folder, {"a.png", "edited.png"}), Names());
    const Names notes = runPlacing(folder, {"a.png"}, [&] {
        EXPECT_EQ(runPlacing(folder, {"a.png", "other.png", "edited.png"}), Names());
        writeFile(folder / "edited.png", "the user's edit");
    });
    EXPECT_EQ(notes, Names{changedLine(folder / "edited.png")});
    EXPECT_EQ(listRegularFiles(folder, recordName), (Names{"a.png", "edited.png"}));
    EXPECT_EQ(Zelk::Core::readWrittenFilesRecord(folder / recordName).size(), 1u);
}

// The digests of files read side by side are each file's, in the files' order; a file that cannot
// be read has none and leaves the others theirs.
TEST(WrittenFilesRecord, FilesReadSideBySideKeepTheirOwnDigests)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const fs::path folder(temporary.path().toStdString());
    Names paths;
    for (int i = 0; i < 7; ++i) {
        paths.push_back((folder / ("map" + std::to_string(i) + ".exr")).string());
        if (i != 3)
            writeFile(paths.back(), std::string(std::size_t(1) << (10 + i), char('a' + i)));
    }
    writeFile(paths[0], "abc");
    const std::vector<std::optional<std::string>> digests = Zelk::Core::fileDigests(paths);
    ASSERT_EQ(digests.size(), paths.size());
    EXPECT_EQ(digests[0], "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(digests[3], std::nullopt);
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(digests[i], Zelk::Core::fileDigest(paths[i])) << paths[i];
    EXPECT_TRUE(Zelk::Core::fileDigests({}).empty());
}

} // namespace

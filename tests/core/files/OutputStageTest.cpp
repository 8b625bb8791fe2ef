// The output set of a run: staged files go into place together, deeper ones first, with the
// stale files of the set removed and whole folders replaced; a set that cannot go into place
// changes nothing, not even a folder it would have made.
#include "core/files/OutputStage.h"
#include "core/files/CommitPlan.h"
#include "core/files/RunInputs.h"
#include "core/files/WrittenFilesRecord.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using VornikTest::bytesOf;
using VornikTest::treeOf;
using VornikTest::writeFile;
using Zelk::Core::OutputStage;

// Makes a file immutable while it lives, where the file system and the user's rights allow it:
// not even its owner can then remove it.
class ImmutableFile
{
public:
    explicit ImmutableFile(const std::string& path)
        : m_path(path)
    {
        m_held = setImmutable(true);
    }
    ~ImmutableFile() { release(); }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool held() const { return m_held; }
    void release()
    {
        if (m_held)
            m_held = !setImmutable(false);
    }

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
        return done;
    }

    std::string m_path;
    bool m_held = false;
};

// The removal of the stale texture a set's commit carries out, as recorded with its bytes.
Zelk::Core::CommitRemoval staleRemoval(const QString& path)
{
    return {path.toStdString(), Zelk::Core::fileDigest(path.toStdString()).value_or(""), "texture", "export"};
}

// Writes a staged file of the set.
void stage(const OutputStage& set, const QString& path, const QByteArray& bytes)
{
    writeFile(QString::fromStdString(set.stagedPath(path.toStdString())), bytes);
}

class OutputStageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        out = root.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(out + "/module"));
        ASSERT_TRUE(QDir().mkpath(out + "/tree/old"));
        writeFile(out + "/module.mdl", "old module");
        writeFile(out + "/module/stale.png", "stale");
        writeFile(out + "/module/user.png", "the user's");
        writeFile(out + "/tree/old/file", "old tree");
    }

    QString at(const QString& relative) const { return out + u'/' + relative; }

    QTemporaryDir root;
    QString out;
};

TEST_F(OutputStageTest, aCommitPutsTheWholeSetInPlace)
{
    OutputStage set;
    ASSERT_TRUE(set.open(out.toStdString()));
    EXPECT_TRUE(set.covers(at("module.mdl").toStdString()));
    EXPECT_FALSE(set.covers(root.filePath("elsewhere").toStdString()));
    EXPECT_FALSE(set.covers(set.stagedPath(at("module.mdl").toStdString())));
    const std::string staged = set.stagedPath(at("module.mdl").toStdString());
    EXPECT_EQ(set.namingFinalPaths("cannot write '" + staged + "'"), "cannot write '" + at("module.mdl").toStdString() + "'");

    stage(set, at("module.mdl"), "new module");
    stage(set, at("module/new.png"), "new texture");
    stage(set, at("deep/er/file"), "deep");
    stage(set, at("tree/new/file"), "new tree");
    set.replaceWhole(at("tree").toStdString());
    set.removeAtCommit(staleRemoval(at("module/stale.png")));
    // Nothing is in place before the commit.
    EXPECT_EQ(bytesOf(at("module.mdl")), "old module");
    ASSERT_TRUE(set.commit()) << set.failedPath() << ": " << set.reason();
    EXPECT_EQ(treeOf(out), (QStringList{"deep", "deep/er", "deep/er/file=deep", "module", "module.mdl=new module",
                                           "module/new.png=new texture", "module/user.png=the user's", "tree", "tree/new",
                                           "tree/new/file=new tree"}));
}

TEST_F(OutputStageTest, aSetThatCannotGoInPlaceChangesNothing)
{
    const QStringList before = treeOf(out);
    const QString outside = root.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, at("linked")));
    ASSERT_TRUE(QDir().mkpath(at("folder.png")));
    const QStringList planted = treeOf(out);
    struct Blocked
    {
        const char* file;
        const char* failed;
        const char* reason;
    };
    for (const Blocked& blocked : {Blocked{"linked/texture.png", "linked", "a link stands there"},
                                   Blocked{"module.mdl/inside", "module.mdl", "Not a directory"},
                                   Blocked{"folder.png", "folder.png", "Is a directory"},
                                   // Two names a file system that ignores case takes for one.
                                   Blocked{"Other.mdl", "other.mdl",
                                           "it and 'Other.mdl' are one name compared case-folded and normalised: a run "
                                           "writes no two such files"},
                                   Blocked{"new/SUB/file", "new/sub",
                                           "it and 'new/SUB' are one name compared case-folded and normalised: a run "
                                           "writes no two such files"}}) {
        SCOPED_TRACE(blocked.file);
        OutputStage set;
        ASSERT_TRUE(set.open(out.toStdString()));
        stage(set, at("other.mdl"), "new module");
        stage(set, at("new/sub/file"), "would make two folders");
        stage(set, at(blocked.file), "blocked");
        set.removeAtCommit(staleRemoval(at("module/stale.png")));
        EXPECT_FALSE(set.commit());
        EXPECT_EQ(set.failedPath(), at(blocked.failed).toStdString());
        EXPECT_EQ(set.reason(), blocked.reason);
        EXPECT_EQ(treeOf(out), planted);
        EXPECT_TRUE(treeOf(outside).isEmpty());
    }
    EXPECT_EQ(planted.size(), before.size() + 2);
}

// A decision made holding the folder fails the commit as the checks do, leaving the folder as it
// was, and its note is only given for a set that went in place.
TEST_F(OutputStageTest, aDecisionAtCommitPlacesOrFailsTheSetWhole)
{
    const QStringList before = treeOf(out);
    for (const bool decided : {false, true}) {
        SCOPED_TRACE(decided);
        OutputStage set;
        ASSERT_TRUE(set.open(out.toStdString()));
        stage(set, at("new/sub/file"), "would make two folders");
        set.removeAtCommit(staleRemoval(at("module/stale.png")));
        const std::string refused = at("module/user.png").toStdString();
        set.decideAtCommit([&](std::string& failedPath, std::string& reason) {
            set.noteAtCommit("decided");
            failedPath = refused;
            reason = "it is kept";
            return decided;
        });
        EXPECT_EQ(set.commit(), decided);
        EXPECT_EQ(set.notes(), decided ? std::vector<std::string>{"decided"} : std::vector<std::string>{});
        if (decided)
            continue;
        EXPECT_EQ(set.failedPath(), refused);
        EXPECT_EQ(set.reason(), "it is kept");
        EXPECT_EQ(treeOf(out), before);
    }
    EXPECT_FALSE(QFileInfo::exists(at("module/stale.png")));
}

// A file the run read is never replaced: not by a file of the set, nor with a folder replaced
// whole that holds it, whatever spelling of its path was noted.
TEST_F(OutputStageTest, aSetNeverReplacesAFileTheRunRead)
{
    writeFile(at("read.png"), "read");
    writeFile(at("held/read.txt"), "read");
    Zelk::Core::noteRunInput(at("read.png").toStdString());
    Zelk::Core::noteRunInput(at("held/./read.txt").toStdString());
    const QStringList before = treeOf(out);
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "a folder replaced whole" : "a file");
        OutputStage set;
        ASSERT_TRUE(set.open(out.toStdString()));
        stage(set, at("other.mdl"), "new module");
        stage(set, at(whole ? "held/new.txt" : "read.png"), "new");
        if (whole)
            set.replaceWhole(at("held").toStdString());
        EXPECT_FALSE(set.commit());
        EXPECT_EQ(set.failedPath(), at(whole ? "held/read.txt" : "read.png").toStdString());
        EXPECT_EQ(set.reason(), "it is one of the run's inputs");
        EXPECT_EQ(treeOf(out), before);
    }
}

// A stage of a killed run (no process has an id above the kernel's largest), with its marker.
const QString deadStage = QStringLiteral(".vornik-stage-99999999_Ab3dEf");

void markDeadStage(const QString& stage)
{
    writeFile(stage + "/.vornik-stage-marker", "vornik-stage 1 99999999 Ab3dEf\n");
}

// A stage that is discarded, or whose owner is gone, leaves nothing; one that killed runs left
// is removed by the next, with its marker, cut before it was written or lost by a removal cut
// short, and a folder of the user's named like a stage, without the marker its run writes and
// without the name a run makes, is left alone.
TEST_F(OutputStageTest, aDiscardedStageLeavesNothing)
{
    const QStringList before = treeOf(out);
    {
        OutputStage set;
        ASSERT_TRUE(set.open(out.toStdString()));
        stage(set, at("module.mdl"), "new module");
    }
    EXPECT_EQ(treeOf(out), before);
    writeFile(at(deadStage + "/module.mdl"), "killed");
    markDeadStage(at(deadStage));
    ASSERT_TRUE(QDir().mkpath(at(".vornik-stage-99999998_Xy")));
    // Killed between making its marker and writing it.
    writeFile(at(".vornik-stage-99999997_Cut/.vornik-stage-marker"), "");
    writeFile(at(".vornik-stage-99999999_user/mine"), "the user's");
    // A removal that took the marker first left the files a commit exchanged into its stage.
    writeFile(at(".vornik-stage-99999996_Gh5jKl/module/old.png"), "exchanged");
    // Of any name, with a commit's plan.
    writeFile(at(".vornik-stage-99999995_cut/.vornik-stage-plan"), "cut short");
    writeFile(at(".vornik-stage-99999995_cut/module.mdl"), "exchanged");
    OutputStage set;
    ASSERT_TRUE(set.open(out.toStdString()));
    set.discard();
    // A plan that cannot be read keeps its stage: what it held may be a replaced file's only copy.
    QStringList kept =
        before + QStringList{".vornik-stage-99999999_user", ".vornik-stage-99999999_user/mine=the user's",
                             ".vornik-stage-99999995_cut", ".vornik-stage-99999995_cut/.vornik-stage-plan=cut short",
                             ".vornik-stage-99999995_cut/module.mdl=exchanged"};
    kept.sort();
    EXPECT_EQ(treeOf(out), kept);
    std::vector<std::string> notes = set.notes();
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes,
              (std::vector<std::string>{
                  "'" + at(".vornik-stage-99999996_Gh5jKl").toStdString() +
                      "' is taken for a killed run's stage by its name and what it holds (it has no marker): it is "
                      "settled and removed, with 'module/old.png'",
                  "The commit plan '" + at(".vornik-stage-99999995_cut").toStdString() +
                      "/.vornik-stage-plan' of a killed run is damaged and not followed; its stage '" +
                      at(".vornik-stage-99999995_cut").toStdString() + "' is kept, holding 'module.mdl'"}));
}

// A stage that cannot be removed whole keeps its marker and says so, so that the next run
// removes it once it can: without the marker no run would touch it again.
TEST_F(OutputStageTest, aStageThatCannotBeRemovedStaysMarkedForTheNextRun)
{
    OutputStage set;
    ASSERT_TRUE(set.open(out.toStdString()));
    stage(set, at("module.mdl"), "new module");
    const std::string staged = set.stagedPath(at("module.mdl").toStdString());
    const std::filesystem::path folder = std::filesystem::path(staged).parent_path();
    ImmutableFile pinned(staged);
    if (!pinned.held())
        GTEST_SKIP() << "this file system or user cannot make a file immutable";
    set.discard();
    ASSERT_EQ(set.notes().size(), 1u);
    const std::string& note = set.notes().front();
    EXPECT_EQ(note.rfind("The run's stage '" + folder.string() + "' cannot be removed whole ('" + staged + "': ", 0),
              0u)
        << note;
    EXPECT_NE(note.find("it stays, marked, for the next run to remove"), std::string::npos) << note;
    EXPECT_TRUE(std::filesystem::exists(folder / ".vornik-stage-marker"));

    pinned.release();
    OutputStage next;
    ASSERT_TRUE(next.open(out.toStdString()));
    EXPECT_TRUE(next.notes().empty());
    next.discard();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A killed run's commit is finished by the next run from the plan in its stage, whichever
// of its renames were done, and what a rename replaced goes with the stage.
TEST_F(OutputStageTest, theNextRunFinishesACommitThatAKillCut)
{
    const QString stageFolder = at(deadStage);
    writeFile(stageFolder + "/module.mdl", "new module");
    writeFile(stageFolder + "/module/new.png", "new texture");
    writeFile(stageFolder + "/deep/file", "deep");
    markDeadStage(stageFolder);
    Zelk::Core::CommitPlan plan;
    for (const char* path : {"module/new.png", "deep/file", "module.mdl"})
        plan.steps.push_back({path, path});
    // The user's file holds other bytes than those its removal was recorded with (written there
    // after the kill): it stays, named.
    for (const char* removed : {"module/stale.png", "module/user.png"}) {
        Zelk::Core::CommitRemoval removal = staleRemoval(at(removed));
        removal.path = removed;
        plan.removed.push_back(removal);
    }
    plan.removed.back().digest = *Zelk::Core::fileDigest(at("module/stale.png").toStdString());
    ASSERT_TRUE(Zelk::Core::writeCommitPlan(stageFolder.toStdString(), plan));
    // The run was killed after its first rename.
    ASSERT_TRUE(QFile::rename(stageFolder + "/module/new.png", at("module/new.png")));
    OutputStage set;
    ASSERT_TRUE(set.open(out.toStdString()));
    EXPECT_EQ(set.notes(), std::vector<std::string>{"The texture '" + at("module/user.png").toStdString() +
                                                    "' that an earlier export wrote has changed since: it is kept, "
                                                    "and no longer recorded as the export's"});
    set.discard();
    EXPECT_EQ(treeOf(out), (QStringList{"deep", "deep/file=deep", "module", "module.mdl=new module",
                                           "module/new.png=new texture", "module/user.png=the user's", "tree",
                                           "tree/old", "tree/old/file=old tree"}));
}

// A killed run's commit that a file in the way stops is undone, or cannot be undone when the
// kill had moved the replaced file aside: either way the run fails on a line naming the file
// and the reason, the stage and its plan stay, and the next run finishes the commit once the
// way is clear.
TEST_F(OutputStageTest, aKilledCommitThatCannotBeFinishedKeepsItsStage)
{
    const QString stageFolder = at(deadStage);
    for (const bool movedAside : {false, true}) {
        SCOPED_TRACE(movedAside ? "the replaced file moved aside" : "nothing moved yet");
        writeFile(stageFolder + "/a", "new a");
        markDeadStage(stageFolder);
        Zelk::Core::CommitPlan plan;
        ASSERT_EQ(Zelk::Core::readCommitPlan(stageFolder.toStdString(), plan), Zelk::Core::PlanReading::Missing);
        plan.steps.push_back({"a", "f/a"});
        ASSERT_TRUE(Zelk::Core::writeCommitPlan(stageFolder.toStdString(), plan));
        if (movedAside)
            writeFile(stageFolder + "/.vornik-stage-replaced-0", "old a");
        // A file where the folder of the target was.
        writeFile(at("f"), "in the way");
        const QStringList before = treeOf(out);
        {
            OutputStage set;
            EXPECT_FALSE(set.open(out.toStdString()));
            EXPECT_EQ(set.failedPath(), at("f/a").toStdString());
            EXPECT_EQ(
                set.reason(),
                movedAside
                    ? "an earlier run's unfinished commit can be neither finished ('" + at("f/a").toStdString() +
                          "': Not a directory) nor undone (Not a directory); its stage '" + stageFolder.toStdString() +
                          "' keeps what was not put back: the earlier '" + at("f/a").toStdString() + "' as '" +
                          stageFolder.toStdString() + "/.vornik-stage-replaced-0'; once what stands in the way of '" +
                          at("f/a").toStdString() + "' is moved away, the next run into the folder finishes the commit"
                    : "an earlier run's unfinished commit cannot be finished (Not a directory); its "
                      "stage '" +
                          stageFolder.toStdString() +
                          "' is kept, and the next run into the folder finishes it once what stands in "
                          "its way is moved");
        }
        EXPECT_EQ(treeOf(out), before);
        ASSERT_TRUE(QFile::remove(at("f")));
        OutputStage set;
        ASSERT_TRUE(set.open(out.toStdString())) << set.failedPath() << ": " << set.reason();
        set.discard();
        EXPECT_EQ(bytesOf(at("f/a")), "new a");
        EXPECT_FALSE(QFileInfo::exists(stageFolder));
        ASSERT_TRUE(QDir(at("f")).removeRecursively());
    }
}

// A plan is outside input: one that is incomplete or names a path out of its folder is no
// plan (its stage is kept, on a line naming the plan and what the stage holds), and a link on
// the way of a staged entry is never followed.
TEST_F(OutputStageTest, aHostilePlanMovesNothingOutOfItsFolder)
{
    const QString outside = root.filePath("outside");
    writeFile(outside + "/secret", "outside");
    const QStringList before = treeOf(out);
    struct Hostile
    {
        const char* name;
        const char* staged;
        const char* target;
        // Bytes of the written plan changed to others.
        const char* from;
        const char* to;
    };
    for (const Hostile& hostile :
         {Hostile{"a target that climbs", "module.mdl", "../escaped", nullptr, nullptr},
          Hostile{"an absolute target", "module.mdl", "/tmp/escaped", nullptr, nullptr},
          Hostile{"a staged path through a link", "link/secret", "stolen", nullptr, nullptr},
          Hostile{"a checksum that fails", "module.mdl", "module.mdl", "mdl module.mdl", "mdl escaped"},
          Hostile{"another version", "module.mdl", "module.mdl", "plan 3", "plan 4"},
          Hostile{"no end", "module.mdl", "module.mdl", "\nend ", "\nEND "}}) {
        SCOPED_TRACE(hostile.name);
        const QString stageFolder = at(deadStage);
        writeFile(stageFolder + "/module.mdl", "forged");
        markDeadStage(stageFolder);
        ASSERT_TRUE(QFile::link(outside, stageFolder + "/link"));
        const QString staged = stageFolder + u'/' + QLatin1String(hostile.staged);
        Zelk::Core::CommitPlan plan;
        plan.steps.push_back({hostile.staged, hostile.target});
        ASSERT_TRUE(Zelk::Core::writeCommitPlan(stageFolder.toStdString(), plan));
        if (hostile.from) {
            QByteArray text = bytesOf(stageFolder + "/.vornik-stage-plan");
            ASSERT_TRUE(text.contains(hostile.from));
            writeFile(stageFolder + "/.vornik-stage-plan", text.replace(hostile.from, hostile.to));
        }
        const bool damaged = hostile.from || hostile.target[0] == '/' || hostile.target[0] == '.';
        Zelk::Core::CommitPlan read;
        EXPECT_EQ(Zelk::Core::readCommitPlan(stageFolder.toStdString(), read),
                  damaged ? Zelk::Core::PlanReading::Damaged : Zelk::Core::PlanReading::Read);
        OutputStage set;
        ASSERT_TRUE(set.open(out.toStdString()));
        EXPECT_EQ(set.notes(),
                  damaged
                      ? std::vector<std::string>{"The commit plan '" + stageFolder.toStdString() +
                                                 "/.vornik-stage-plan' of a killed run is damaged and not "
                                                 "followed; its stage '" +
                                                 stageFolder.toStdString() + "' is kept, holding 'link', 'module.mdl'"}
                      : std::vector<std::string>{});
        set.discard();
        // A damaged plan's stage stays whole, for what its steps had set aside.
        EXPECT_EQ(QFileInfo::exists(stageFolder + "/module.mdl"), damaged);
        ASSERT_TRUE(QDir(stageFolder).removeRecursively());
        EXPECT_EQ(treeOf(out), before);
        EXPECT_EQ(treeOf(outside), QStringList{"secret=outside"});
        EXPECT_FALSE(QFileInfo::exists(root.filePath("escaped")));
    }
}

} // namespace

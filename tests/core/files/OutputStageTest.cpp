// The output set of a run: staged files go into place together, deeper ones first, with the
// stale files of the set removed and whole folders replaced; a set that cannot go into place
// changes nothing, not even a folder it would have made.
#include "core/files/OutputStage.h"
#include "core/files/RunInputs.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>

namespace {

using VornikTest::bytesOf;
using VornikTest::treeOf;
using VornikTest::writeFile;
using Zelk::Core::OutputStage;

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
    set.removeAtCommit(at("module/stale.png").toStdString());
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
                                   Blocked{"folder.png", "folder.png", "Is a directory"}}) {
        SCOPED_TRACE(blocked.file);
        OutputStage set;
        ASSERT_TRUE(set.open(out.toStdString()));
        stage(set, at("other.mdl"), "new module");
        stage(set, at("new/sub/file"), "would make two folders");
        stage(set, at(blocked.file), "blocked");
        set.removeAtCommit(at("module/stale.png").toStdString());
        EXPECT_FALSE(set.commit());
        EXPECT_EQ(set.failedPath(), at(blocked.failed).toStdString());
        EXPECT_EQ(set.reason(), blocked.reason);
        EXPECT_EQ(treeOf(out), planted);
        EXPECT_TRUE(treeOf(outside).isEmpty());
    }
    EXPECT_EQ(planted.size(), before.size() + 2);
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

// A stage that is discarded, or whose owner is gone, leaves nothing; one that killed runs left
// is removed by the next.
TEST_F(OutputStageTest, aDiscardedStageLeavesNothing)
{
    const QStringList before = treeOf(out);
    {
        OutputStage set;
        ASSERT_TRUE(set.open(out.toStdString()));
        stage(set, at("module.mdl"), "new module");
    }
    EXPECT_EQ(treeOf(out), before);
    // No process has an id above the kernel's largest.
    writeFile(at(".vornik-stage-99999999_Ab3dEf/module.mdl"), "killed");
    OutputStage set;
    ASSERT_TRUE(set.open(out.toStdString()));
    set.discard();
    EXPECT_EQ(treeOf(out), before);
}

} // namespace

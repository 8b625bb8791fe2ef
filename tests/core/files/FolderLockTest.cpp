// The turns runs take over folders: a commit into a folder holds back those who make folders
// inside it or commit into it or below it, never those beside it or above it.
#include "core/files/FolderLock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

using Zelk::Core::FolderLock;

TEST(FolderLock, aCommitHoldsBackRunsIntoItsFolderAndBelowItOnly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char* folder : {"out/wood/sub", "beside"})
        ASSERT_TRUE(QDir().mkpath(root.filePath(QString::fromLatin1(folder))));
    const auto path = [&](const char* relative) { return root.filePath(QString::fromLatin1(relative)).toStdString(); };
    ::setenv("VORNIK_COMMIT_WAIT_SECONDS", "1", 1);
    const FolderLock commit(path("out"), FolderLock::Kind::Commit);
    ASSERT_TRUE(commit.held());
    // Another descriptor of the process conflicts as another run's does.
    const struct
    {
        const char* folder;
        FolderLock::Kind kind;
        bool held;
    } turns[] = {
        {"out", FolderLock::Kind::Commit, false},          {"out", FolderLock::Kind::MakingBelow, false},
        {"out/wood/sub", FolderLock::Kind::Commit, false}, {"out/wood", FolderLock::Kind::MakingBelow, false},
        {"beside", FolderLock::Kind::Commit, true},        {".", FolderLock::Kind::MakingBelow, true},
    };
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.folder);
        const FolderLock other(path(turn.folder), turn.kind);
        EXPECT_EQ(other.held(), turn.held);
        if (!turn.held) {
            EXPECT_EQ(other.reason(), "another run holds the folder in its commit and did not end it within 1 s (a "
                                      "stopped run is ended or resumed with SIGCONT)");
        }
    }
    ::unsetenv("VORNIK_COMMIT_WAIT_SECONDS");
}

} // namespace

#pragma once
// Folder helpers: collecting the files under a path, copying and removing a folder tree.

#include <QString>
#include <QStringList>

namespace Zelk::Core {

enum CollectFilesFlag {
    CollectRecursive = 1,       // descend into folders
    CollectSkipDotFolder = 2,   // skip the starting folder when its name begins with "."
};

// Appends the absolute paths of all files at or under path. Folders reached through a
// symbolic link are not entered, so a link loop cannot recurse without end.
void collectFiles(QStringList& files, const QString& path, int flags);
// Copies every file under source to the same relative place under target; a file that cannot
// be copied (one already at the target among them) is passed over and the copy goes on. False
// when one was, `reason` naming the first.
[[nodiscard]] bool copyDirectory(const QString& source, const QString& target, QString& reason);
// Removes the folder with everything below it; true for a folder that is not there. Refused:
// an empty path (it would name the working folder) and a folder holding the system's or the
// user's own folders. False, `reason` saying why, when the folder stays.
[[nodiscard]] bool removeDirectoryRecursively(const QString& path, QString& reason);

} // namespace Zelk::Core

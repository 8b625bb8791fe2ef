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
// Copies every file under source to the same relative place under target; failures are
// logged and the copy goes on. Always true.
bool copyDirectory(const QString& source, const QString& target);
// An empty path is refused: it would name the working folder.
bool removeDirectoryRecursively(const QString& path);

} // namespace Zelk::Core

/*
 * Lists, copies and removes folder trees through Qt. Copying first gathers its files with the same
 * recursive walk that collectFiles offers, then rebuilds each one's relative place under the
 * target. Removal checks the path against protected folders and leaves the deleting to QDir.
 */
#include "core/folders/FolderTrees.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Zelk::Core {

namespace {

void collectFilesBelow(QStringList& files, const QFileInfo& info, int flags, bool isStart)
{
    if (info.isFile()) {
        files.append(info.absoluteFilePath());
        return;
    }
    if (!(flags & CollectRecursive) || !info.isDir())
        return;
    // A starting path that is a link to a folder is still entered; links to files were already
    // taken above, as isFile follows them.
    if (!isStart && info.isSymLink())
        return;
    if ((flags & CollectSkipDotFolder) && info.fileName().startsWith(QLatin1Char('.')))
        return;
    const QFileInfoList entries =
        QDir(info.absoluteFilePath()).entryInfoList(QDir::AllEntries | QDir::Readable | QDir::NoDotAndDotDot, QDir::NoSort);
    // Only CollectRecursive is passed down, so the dot test applies to the starting folder alone.
    for (const QFileInfo& entry : entries)
        collectFilesBelow(files, entry, CollectRecursive, false);
}

} // namespace

void collectFiles(QStringList& files, const QString& path, int flags)
{
    collectFilesBelow(files, QFileInfo(path), flags, true);
}

bool copyDirectory(const QString& source, const QString& target, QString& reason)
{
    // An empty reason is what counts as success at the end, so text left by the caller would turn
    // it into a failure.
    reason.clear();
    QStringList files;
    // The list is complete before the first copy, so a target inside the source does not feed its
    // new files back in.
    collectFiles(files, source, CollectRecursive);
    const QDir sourceDir(source);
    const QDir targetDir(target);
    for (const QString& file : files) {
        const QString relative = sourceDir.relativeFilePath(file);
        const QString destination = targetDir.absoluteFilePath(relative);
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : relative.left(slash);
        const QString destinationFolder = folder.isEmpty() ? targetDir.absolutePath() : targetDir.absoluteFilePath(folder);
        if (!QDir::root().mkpath(destinationFolder)) {
            if (reason.isEmpty())
                reason = QStringLiteral("cannot make the folder '%1'").arg(destinationFolder);
        } else if (!QFile::copy(file, destination) && reason.isEmpty()) {
            reason = QStringLiteral("cannot copy '%1' to '%2'").arg(file, destination);
        }
    }
    return reason.isEmpty();
}

bool removeDirectoryRecursively(const QString& path, QString& reason)
{
    if (path.isEmpty()) {
        reason = QStringLiteral("an empty path names the working folder");
        return false;
    }
    // Never empty a folder that holds the system's or the user's own folders.
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const QString& kept : {QDir::rootPath(), QDir::tempPath(), QDir::homePath()}) {
        const QString protectedPath = QDir::cleanPath(kept);
        // The added slash makes the match end at a folder name: with the home "/home/u", "/home"
        // is refused but "/ho" is not.
        if (protectedPath == target || protectedPath.startsWith(target + QLatin1Char('/'))) {
            reason = QStringLiteral("it holds the system's or the user's folder '%1'").arg(protectedPath);
            return false;
        }
    }
    if (QDir(path).removeRecursively())
        return true;
    // QDir goes on past an entry it cannot remove, so the folder may be partly emptied by now.
    reason = QStringLiteral("an entry below it cannot be removed");
    return false;
}

} // namespace Zelk::Core

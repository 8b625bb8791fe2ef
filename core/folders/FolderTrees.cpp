#include "core/folders/FolderTrees.h"

#include "core/log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Zelk::Core {

namespace {

const Log::ChannelLogger s_folderLog("System");

void collectFilesBelow(QStringList& files, const QFileInfo& info, int flags, bool isStart)
{
    if (info.isFile()) {
        files.append(info.absoluteFilePath());
        return;
    }
    if (!(flags & CollectRecursive) || !info.isDir())
        return;
    if (!isStart && info.isSymLink())
        return;
    if ((flags & CollectSkipDotFolder) && info.fileName().startsWith(QLatin1Char('.')))
        return;
    const QFileInfoList entries =
        QDir(info.absoluteFilePath()).entryInfoList(QDir::AllEntries | QDir::Readable | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries)
        collectFilesBelow(files, entry, CollectRecursive, false);
}

bool makePath(const QString& absolutePath)
{
    if (QDir::root().mkpath(absolutePath))
        return true;
    s_folderLog.info(QStringLiteral("Fail to make path file: %1").arg(absolutePath));
    return false;
}

} // namespace

void collectFiles(QStringList& files, const QString& path, int flags)
{
    collectFilesBelow(files, QFileInfo(path), flags, true);
}

bool copyDirectory(const QString& source, const QString& target)
{
    QStringList files;
    collectFiles(files, source, CollectRecursive);
    const QDir sourceDir(source);
    const QDir targetDir(target);
    for (const QString& file : files) {
        const QString relative = sourceDir.relativeFilePath(file);
        const QString destination = targetDir.absoluteFilePath(relative);
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : relative.left(slash);
        if (!folder.isEmpty()) {
            if (!targetDir.exists(folder))
                makePath(targetDir.absoluteFilePath(folder));
        } else if (!targetDir.exists()) {
            makePath(targetDir.absolutePath());
        }
        if (!QFile::copy(file, destination)) {
            s_folderLog.info(QStringLiteral("Unable to copy file:"));
            s_folderLog.info(QStringLiteral("   from:") + file);
            s_folderLog.info(QStringLiteral("   to  :") + destination);
        }
    }
    return true;
}

bool removeDirectoryRecursively(const QString& path)
{
    // An empty path would name the working folder.
    if (path.isEmpty())
        return false;
    // Never empty a folder that holds the system's or the user's own folders.
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const QString& kept : {QDir::rootPath(), QDir::tempPath(), QDir::homePath()}) {
        const QString protectedPath = QDir::cleanPath(kept);
        if (protectedPath == target || protectedPath.startsWith(target + QLatin1Char('/'))) {
            s_folderLog.warning(QStringLiteral("Refusing to delete the folder '%1'").arg(target));
            return false;
        }
    }
    return QDir(path).removeRecursively();
}

} // namespace Zelk::Core

/*
 * Gives the process one temporary folder and hands out paths inside it. The constructor settles
 * which folder this run owns by trying a lock file, empties that folder, registers it for removal
 * on a stop signal and then makes it current through setTempDir. Sub-folders and file paths are
 * built from the current folder on each call, so they follow a later setTempDir. The destructor
 * undoes the constructor's work while the lock is still held.
 */
#include "core/folders/TempFiles.h"

#include "core/files/StopSignalRemovals.h"
#include "core/folders/FolderTrees.h"
#include "core/log/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace Zelk::Core {

namespace {

const Log::ChannelLogger s_tempLog("TempFiles");
const QString kTimestamp = QStringLiteral("%TIMESTAMP%");

} // namespace

TempFiles& TempFiles::instance()
{
    // Built on the first call, which reads the organisation and application names: they must be
    // set before it, or the run gets the unnamed folder.
    static TempFiles tempFiles(namedDefaultTempDir());
    return tempFiles;
}

QString TempFiles::namedDefaultTempDir()
{
    const QDir dir = QDir::temp();
    const QString organisation = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    // Without both names the folder would be the system temporary folder itself (or a
    // folder that other programs share), which is emptied at start and exit: such a
    // process gets a folder of its own.
    if (organisation.isEmpty() || application.isEmpty())
        return dir.absoluteFilePath(QStringLiteral("unnamed-%1").arg(QCoreApplication::applicationPid()));
    return QDir(dir.absoluteFilePath(organisation)).absoluteFilePath(application);
}

TempFiles::TempFiles(const QString& defaultTempDir)
    : m_defaultTempDir(QFileInfo(defaultTempDir).absoluteFilePath())
{
    // Runs share the default folder; the lock tells whether another live run uses it.
    // A lock left by a run that died is stale and taken over.
    QDir::root().mkpath(QFileInfo(m_defaultTempDir).absolutePath());
    m_lock = std::make_unique<QLockFile>(m_defaultTempDir + QStringLiteral(".lock"));
    // Zero turns off expiry by age, so a run that lasts for days keeps its lock; only a lock whose
    // process is gone counts as stale.
    m_lock->setStaleLockTime(0);
    m_ownedDir = m_defaultTempDir;
    if (!m_lock->tryLock(0)) {
        // Process 4711 finding /tmp/Org/App held takes /tmp/Org/App-4711. The null lock then marks
        // a folder that no other run competes for.
        m_ownedDir = m_defaultTempDir + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
        m_lock.reset();
    }
    if (QString reason; !removeDirectory(m_ownedDir, reason))
        s_tempLog.warning(QStringLiteral("Cannot empty the temporary folder '%1': %2").arg(m_ownedDir, reason));
    // A stop signal removes the folder and the lock as the exit does.
    // A temporary the table has no room for is what the next run removes, as after a kill.
    (void)removeOnStopSignal(m_ownedDir.toStdString());
    if (m_lock)
        (void)removeOnStopSignal(m_lock->fileName().toStdString());
    // Comes after the emptying, since it makes the folder again. m_tempDir is still empty here, so
    // the early return for an unchanged path cannot skip that.
    if (QString reason; !setTempDir(m_ownedDir, reason))
        s_tempLog.warning(reason);
}

TempFiles::~TempFiles()
{
    QString reason;
    // A folder chosen later through setTempDir is not this run's to delete. The lock is released
    // only when m_lock is destroyed after this body, so no other run can take the folder during
    // the removal.
    if (!m_tempDir.isEmpty() && m_tempDir == m_ownedDir && !removeDirectory(m_tempDir, reason))
        s_tempLog.warning(QStringLiteral("Cannot remove the temporary folder '%1': %2").arg(m_tempDir, reason));
    keepOnStopSignal(m_ownedDir.toStdString());
    if (m_lock)
        keepOnStopSignal(m_lock->fileName().toStdString());
}

bool TempFiles::setTempDir(const QString& path, QString& reason)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Setting the current folder again succeeds without a check on disk and without a signal.
    if (absolute == m_tempDir)
        return true;

    const QFileInfo info(absolute);
    if (info.exists()) {
        if (!info.isDir()) {
            reason = QStringLiteral("Can't set the file path '%1' as temporary directory").arg(absolute);
            return false;
        }
        if (!info.isWritable()) {
            reason = QStringLiteral("Can't set a non writable directory as temporary directory ('%1')").arg(absolute);
            return false;
        }
    } else if (!QDir::root().mkpath(absolute)) {
        reason = QStringLiteral("Fail to create directory '%1'").arg(absolute);
        return false;
    }

    // Reached only once the folder is accepted, so a refusal keeps the previous one. Assigned
    // before the signal, so that slots calling tempDir() see the new path.
    m_tempDir = absolute;
    s_tempLog.info(QStringLiteral("Set new temporary directory to '%1'").arg(absolute));
    signalTempDirChanged();
    return true;
}

std::optional<QString> TempFiles::createSubDirectory(const QString& name, QString& reason)
{
    const QString path = QDir(m_tempDir).absoluteFilePath(name);
    if (QFileInfo(path).isDir())
        return path;
    if (QDir::root().mkpath(path))
        return path;
    reason = QStringLiteral("Fail to create temp path '%1'").arg(path);
    return std::nullopt;
}

QString TempFiles::usableTempDir()
{
    QString reason;
    if (const std::optional<QString> folder = createSubDirectory(QString(), reason))
        return *folder;
    s_tempLog.warning(QStringLiteral("%1: the system's temporary folder '%2' is used").arg(reason, QDir::tempPath()));
    return QDir::tempPath();
}

QString TempFiles::expandTimestamp(const QString& pattern, qint64 msecsSinceEpoch)
{
    QString name = pattern;
    const qsizetype at = name.indexOf(kTimestamp);
    // With 255 milliseconds, "log-%TIMESTAMP%.txt" becomes "log-ff.txt"; a pattern without the
    // marker is returned unchanged.
    if (at >= 0)
        name.replace(at, kTimestamp.size(), QString::number(msecsSinceEpoch, 16));
    return name;
}

std::optional<QString> TempFiles::getTempFilePath(const QString& pattern, const QString& subDirectory)
{
    QString reason;
    const std::optional<QString> folder = createSubDirectory(subDirectory, reason);
    if (!folder) {
        s_tempLog.error(reason);
        return std::nullopt;
    }
    // Calls with the same pattern and sub-folder within one millisecond return the same path.
    return QDir(*folder).absoluteFilePath(expandTimestamp(pattern, QDateTime::currentMSecsSinceEpoch()));
}

bool TempFiles::removeDirectory(const QString& path, QString& reason)
{
    s_tempLog.info(QStringLiteral("Delete directory '%1'").arg(path));
    const bool removed = removeDirectoryRecursively(path, reason);
    s_tempLog.info(removed ? QStringLiteral("   Done.") : QStringLiteral("   Failed."));
    return removed;
}

} // namespace Zelk::Core

#pragma once
// The process's own temporary folder, emptied at start and removed at exit.

#include <QString>

#include <boost/signals2/signal.hpp>

#include <memory>
#include <optional>

class QLockFile;

namespace Zelk::Core {

// The process's temporary folder: <system temp>/<organisation>/<application>, emptied when
// the service starts and removed at exit. A run that finds the folder held by another
// live run uses a folder of its own beside it, so runs never delete each other's files.
class TempFiles
{
public:
    static TempFiles& instance();

    // Takes defaultTempDir as the folder to own; instance() passes the named default.
    explicit TempFiles(const QString& defaultTempDir);
    ~TempFiles();
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;

    static QString namedDefaultTempDir();

    // Takes the folder (made when missing) as the temporary folder; false, `reason` saying
    // why, for a file, a folder that cannot be written or made.
    [[nodiscard]] bool setTempDir(const QString& path, QString& reason);
    QString tempDir() const { return m_tempDir; }
    QString defaultTempDir() const { return m_defaultTempDir; }

    // The sub-folder (the temporary folder itself for an empty name), created when missing;
    // none when it cannot be made, `reason` naming it.
    [[nodiscard]] std::optional<QString> createSubDirectory(const QString& name, QString& reason);
    // The temporary folder, created when missing; the system's when it cannot be, said in a
    // warning line: never the working folder an empty path would name.
    QString usableTempDir();
    // Path of a file named after pattern in the sub-folder; the first "%TIMESTAMP%" becomes
    // the current time in milliseconds, lower-case hexadecimal. The file is not created. None
    // when the sub-folder cannot be made, logged with createSubDirectory's reason.
    [[nodiscard]] std::optional<QString> getTempFilePath(const QString& pattern, const QString& subDirectory);

    // removeDirectoryRecursively, logged.
    [[nodiscard]] static bool removeDirectory(const QString& path, QString& reason);
    static QString expandTimestamp(const QString& pattern, qint64 msecsSinceEpoch);

    boost::signals2::signal<void()> signalTempDirChanged;

private:
    QString m_defaultTempDir;
    QString m_tempDir;
    QString m_ownedDir; // the folder this run removes at exit
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace Zelk::Core

#pragma once
// Follows one file's status (exists, writable, modified, size), one signal per changed property.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Zelk::Core {

// The path and its parents, up to and including the first existing folder (or the root):
// what to watch to notice a file whose folder may not exist yet.
QStringList getPathChainToDirectory(const QString& path);

// Follows one file's status (exists, writable, last modification, size). Every change
// notification about the file or its folder starts a check on Qt's global thread pool; the
// result comes back to this object's thread and one signal goes out per changed property.
class FileStatusWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FileStatusWatcher(QObject* parent = nullptr);
    FileStatusWatcher(const QString& filePath, QObject* parent);
    ~FileStatusWatcher() override;

    // Moves the watch and computes the status at once, without any signal.
    void setFilePath(const QString& path);
    const QString& getFilePath() const;
    // Debounce delay of the notifications, in milliseconds (0: none).
    void setDelay(int milliseconds);

    // Defaults while no path was set: exists, writable, null time, size -1.
    bool exists() const;
    bool isWritable() const;
    QDateTime lastModified() const;
    qint64 fileSize() const;

    // Drops the watches of the file and its folder; the status stays.
    void stopWatching();

signals:
    void lastModifiedChanged();
    void existChanged(bool exists);
    void isWritableChanged(bool writable);
    void fileSizeChanged(qint64 size);
    // The size or the modification time changed; at most once per check.
    void fileContentChanged();

private slots:
    void onEvalFileStatusFinished();
    void onFileChanged(const QString& filePath);
    void onDirectoryChanged(const QString& directoryPath);

private:
    struct Private;

    void watch();
    void startCheck();

    Private* d;
};

} // namespace Zelk::Core

#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <optional>

namespace Zelk::Core {

// Watches one file's status (exists, writable, last modification, size). Changes of the
// file or of its folder are re-evaluated on Qt's global thread pool; the result comes back
// to the watcher's thread, where the signals are emitted.
class FileStatusWatcher : public QObject
{
    Q_OBJECT

public:
    struct Status
    {
        bool exists = false;
        bool writable = false;
        QDateTime lastModified;
        qint64 size = 0;
    };

    explicit FileStatusWatcher(const QString& filePath, QObject* parent = nullptr);
    ~FileStatusWatcher() override;

    const QString& getFilePath() const { return m_filePath; }
    // Moves the watch and recomputes the status at once, without any signal.
    void setFilePath(const QString& filePath);
    // True while no status is known.
    bool isWritable() const;
    const std::optional<Status>& status() const { return m_status; }

    static Status evaluate(const QString& filePath);

signals:
    void isWritableChanged(bool writable);
    void fileContentChanged();

private:
    void startEvaluation();
    void applyStatus(const QString& filePath, const Status& status);

    QString m_filePath;
    std::optional<Status> m_status;
    QFileSystemWatcher m_watcher;
};

} // namespace Zelk::Core

#pragma once
// Archive entries (file, directory or root), and the interfaces of archives and their factories.

#include <QByteArray>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>

class QIODevice;

namespace Zelk::Archive {

// One entry of an archive: a file, a directory or the root of all archives.
struct FileEntry
{
    struct Attachment
    {
        QString text;
        QByteArray data;
        int64_t number = 0;
    };

    QStringList labels;
    QString name;   // a file's complete base name; a directory's name
    QString suffix; // a file's last suffix without the dot
    bool isRoot = false;
    bool isFile = false;
    int32_t lastModified = 0; // seconds since the Unix epoch
    QString archiveUrl;
    QMap<QString, QVariant> metadata;
    Attachment attachment;
    QString url;

    bool getIsFile() const { return isFile; }
    void setArchiveUrl(QString&& value) { archiveUrl = std::move(value); }
    void setUrl(QString&& value) { url = std::move(value); }
    // Compares the identity fields only, not the location or the metadata.
    bool operator==(const FileEntry& other) const;
};

using FileEntryPtr = QSharedPointer<FileEntry>;

class IArchive;

class IArchiveListener
{
public:
    virtual ~IArchiveListener() = default;
    virtual void archiveChanged(IArchive* archive, const QString& path) = 0;
};

// An archive; paths are relative to its own URL (whole URLs for the default archive).
class IArchive
{
public:
    virtual ~IArchive() = default;
    virtual std::shared_ptr<IArchive> parentArchive() const = 0;
    virtual std::shared_ptr<QIODevice> open(const QString& path) = 0;
    virtual QStringList listFiles(const QString& path) = 0;
    virtual FileEntryPtr fileEntry(const QString& path) = 0;
    virtual void setListener(IArchiveListener* listener) = 0;
    virtual bool exists(const QString& path) { return !fileEntry(path).isNull(); }
};

// Recognises archive files inside other archives and opens them.
class IArchiveFactory
{
public:
    virtual ~IArchiveFactory() = default;
    virtual bool canOpen(const std::shared_ptr<IArchive>& parent, const QString& path) = 0;
    virtual std::shared_ptr<IArchive> createArchive(const std::shared_ptr<IArchive>& parent, const QString& path,
                                                    const QString& url, bool implicit) = 0;
};

} // namespace Zelk::Archive

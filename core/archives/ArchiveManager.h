#pragma once
// Reads files addressed by URL through the default archive and any registered ones.

#include "core/archives/ArchiveEntry.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

namespace Zelk::Archive {

// Reads files addressed by URL: plain "file" URLs through the default archive (registered
// under the empty URL, never removed), entries of registered archives, and archives nested
// in them through factories. This program installs no factory, so every lookup ends at the
// default archive.
class ArchiveManager : public QObject
{
    Q_OBJECT

public:
    enum LookupFlag {
        ApplyIgnorePattern = 1,
        ApplyExtensionFilters = 2,
        AllowDefaultArchive = 4,
        RegisteredArchivesOnly = 8,
    };

    ArchiveManager();
    ~ArchiveManager() override;

    static ArchiveManager& instance();

    bool addUrl(const QString& url, const QString& wildcard, const QStringList& excludedExtensions, bool implicit);
    void removeUrl(const QString& url);
    QStringList registeredUrls() const;
    void addArchiveFactory(const std::shared_ptr<IArchiveFactory>& factory);
    void setIgnorePatterns(const QStringList& patterns);
    void addAllowedExtensions(const QStringList& extensions);

    FileEntryPtr openFile(const QString& url, int flags) const;
    bool exists(const QString& url, int flags) const;
    std::shared_ptr<QIODevice> openDevice(const QString& url, int flags) const;
    QStringList listFiles(const QString& url, int flags) const;

    // The URL texts the manager registers and compares under, and how it joins them.
    static QString normalizeUrl(const QString& url);
    static QString joinUrl(const QString& base, const QString& child);

signals:
    void urlAdded(const QString& url);
    void urlRemoved(const QString& url);
    void urlChanged(const QString& url);

private:
    class Impl;
    Impl* d;
};

} // namespace Zelk::Archive

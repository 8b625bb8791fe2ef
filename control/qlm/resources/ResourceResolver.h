#pragma once
// Resolves a resource's raw bytes for one tile, follows its file on disk and writes changes back.

#include "control/qlm/resources/Resolver.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace Zelk::Core {
class FileStatusWatcher;
}

namespace Zelk::QLMDataControl {

class ResourceListener;

// Resolves a resource's raw bytes for one tile: the linked file, the external copy or the
// data embedded in the package. Loads on first use, follows the file on disk (the file and
// its parents up to the first existing folder) and writes modified bytes back. Main thread.
class ResourceResolver : public QObject, public Resolver
{
    Q_OBJECT

public:
    ResourceResolver(const ResourceBox& resource, const Core::UVTileCoordinate& tile);
    ~ResourceResolver() override;

    // Loads on first use; logs "Unreachable resource" when that fails.
    const QByteArray& getData();
    // Empty for embedded data.
    QString getFilePath() const;
    bool fileExists() const;
    bool isAvailable() const;
    ResourceListener* getResourceListener() const;
    bool hasData() const { return !data.isEmpty(); }
    bool isFileBased() const;

    // False when the resource gives no data (an unreadable or missing file, nothing embedded).
    [[nodiscard]] bool load();
    // Loads anew, telling a change when it did.
    [[nodiscard]] bool reload();
    // Drops the data, telling a change when some was held and `notify` says so.
    void unload(bool notify);
    void setData(const QByteArray& bytes);
    // Writes data set since the load back to its file or into the package; false when the file
    // cannot be written whole, or no modification of the package can be made, failure() saying
    // which (the system's words for the file).
    [[nodiscard]] bool commit();
    const QString& failure() const { return commitFailure; }

    void startWatching();
    void stopWatching();

    // The watched paths, for tests.
    QStringList watchedPaths() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int sourceKind() const;
    void refreshWatchers();
    void onFileContentChanged();
    void onFileExistChanged(bool exists);

    QByteArray data;
    bool dirty = false;
    QString commitFailure;
    std::vector<std::shared_ptr<Core::FileStatusWatcher>> watchers;
    int timerId = 0;
};

// The resource's file path for the tile ("$(udim)" expanded); empty for a gone resource.
QString resolveResourceFilePath(const Core::UVTileCoordinate& tile, const Resolver::ResourceBox& resource);
// Qt's uncompression of the bytes; an empty input stays empty.
QByteArray uncompressData(const QByteArray& data);
// Reads a plain path or an aliased URL whole through the archive manager.
bool readResourceFile(const QString& path, QByteArray& bytes);

} // namespace Zelk::QLMDataControl

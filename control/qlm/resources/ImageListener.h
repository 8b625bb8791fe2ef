#pragma once
// The decoded images of one bitmap resource, one shared resolver per UV tile.

// moc cannot read <compare>, which the tile type needs; moc only needs its name.
#ifndef Q_MOC_RUN
#include "core/UVTileCoordinate.h"
#endif
#include "data/listener/Listener.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/resources/Resolver.h"
#include "control/qlm/resources/UVTileOperations.h"

#include <QObject>
#include <QString>

#include <memory>

namespace Zelk::QLMDataControl {

// True for a live resource of type exactly "bitmap".
bool isBitmapResource(const Data::DataPointerBox<Data::BaseObject>& object);

// Entry point to the decoded images of one bitmap resource: one shared image resolver per
// tile, the ones of tiles in use kept alive, their changes turned into imageChanged.
// Attached to the resource and deleted with it.
class ImageListener : public QObject, public Data::ListenerDeaf
{
    Q_OBJECT

public:
    explicit ImageListener(const Data::DataPointerBox<QLMData::Content::Resource>& resource);
    ~ImageListener() override;

    // Null unless the object is a live "bitmap" resource.
    static ImageListener* sGetListener(const Data::DataPointerBox<Data::BaseObject>& object);

    // Never empty: holds an ImageResolver.
    ResolverHandle getImageResolver(const Core::UVTileCoordinate& tile);
    bool isUdim() const;
    QString getIdentifier() const;
    // Writes every edited image back into its resource.
    void commitImages();

signals:
    void imageChanged();

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Zelk::QLMDataControl

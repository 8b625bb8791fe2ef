#pragma once
// The thread-safe loaded image of a bitmap resource.

#include "image/surfaces/Surface.h"

#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

namespace Zelk::Image::Core {
class CachedSurface;
}

namespace Zelk::Resource {

// Thread-safe holder of the loaded image of a bitmap resource: its owner replaces the
// cached surface on every load, readers on any thread take the surface or its size.
class ResourceImage : public QObject
{
    Q_OBJECT

public:
    ResourceImage() = default;

    std::shared_ptr<Image::Core::CachedSurface> getCachedSurface() const;
    // The pixels, reloaded when the cache swapped them out; empty without a cached surface.
    std::shared_ptr<Surfaces::Surface> getSurface() const;
    Surfaces::SurfaceDesc getSurfaceDesc() const;
    // Invalid (-1 x -1) without a cached surface.
    QSize getSize() const;
    bool isValid() const;
    QString getIccProfileName() const;
    void setIccProfileName(const QString& name);
    // Emits modified after unlocking, when the held surface changed.
    void setCachedSurface(const std::shared_ptr<Image::Core::CachedSurface>& surface);

signals:
    void modified();

private:
    mutable QMutex mutex;
    std::shared_ptr<Image::Core::CachedSurface> cachedSurface;
    QString iccProfileName;
};

} // namespace Zelk::Resource

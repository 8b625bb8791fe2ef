/*
 * Guards one cached surface and one profile name with a single mutex that every accessor takes.
 * Size, description and validity come from the surface's description, so only getSurface asks the
 * cache for pixels. A reader gets its own shared pointer, which keeps the surface alive after a
 * later replacement.
 */
#include "image/surfaces/ResourceImage.h"

#include "image/surfaces/CachedSurface.h"

namespace Zelk::Resource {

std::shared_ptr<Image::Core::CachedSurface> ResourceImage::getCachedSurface() const
{
    QMutexLocker lock(&mutex);
    return cachedSurface;
}

std::shared_ptr<Surfaces::Surface> ResourceImage::getSurface() const
{
    QMutexLocker lock(&mutex);
    return cachedSurface ? cachedSurface->acquireSurface(true, true) : nullptr;
}

Surfaces::SurfaceDesc ResourceImage::getSurfaceDesc() const
{
    QMutexLocker lock(&mutex);
    return cachedSurface ? cachedSurface->getDesc() : Surfaces::SurfaceDesc();
}

QSize ResourceImage::getSize() const
{
    QMutexLocker lock(&mutex);
    if (!cachedSurface)
        return QSize();
    const Surfaces::SurfaceDesc& desc = cachedSurface->getDesc();
    return QSize(static_cast<int>(desc.width), static_cast<int>(desc.height));
}

bool ResourceImage::isValid() const
{
    QMutexLocker lock(&mutex);
    // Judged by the description alone, without acquiring pixels: a held surface of 0 x 10 is not
    // valid.
    return cachedSurface && cachedSurface->getDesc().width != 0 && cachedSurface->getDesc().height != 0;
}

QString ResourceImage::getIccProfileName() const
{
    QMutexLocker lock(&mutex);
    return iccProfileName;
}

void ResourceImage::setIccProfileName(const QString& name)
{
    QMutexLocker lock(&mutex);
    iccProfileName = name;
}

void ResourceImage::setCachedSurface(const std::shared_ptr<Image::Core::CachedSurface>& surface)
{
    std::shared_ptr<Image::Core::CachedSurface> old;
    {
        QMutexLocker lock(&mutex);
        // The same pointer again returns early, so listeners of modified see real replacements
        // only.
        if (surface == cachedSurface)
            return;
        old = std::exchange(cachedSurface, surface);
        old.reset();
    }
    emit modified();
}

} // namespace Zelk::Resource

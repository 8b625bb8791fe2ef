/*
 * Decodes image files through the codec manager and compares the results; a file that cannot be
 * decoded comes back as null, which callers must test before use.
 */
#include "tests/e2e/support/ImageFiles.h"

#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/surfaces/Surface.h"
#include "image/codecs/SurfaceCodecManager.h"

#include <cstring>
#include <mutex>

std::shared_ptr<Zelk::Surfaces::Surface> readImage(const QString& path)
{
    // The manager is shared by the whole process, so the factory is added once, however many
    // images are read and from whichever thread.
    static std::once_flag registered;
    std::call_once(registered, [] {
        Zelk::Image::Codec::SurfaceCodecManager::instance()->addFactory(
            QSharedPointer<Zelk::Image::Codec::SurfaceCodecFactory>(new Zelk::Image::Codec::FreeimageSurfaceCodecFactory({})));
    });
    const auto surface = Zelk::Image::Codec::SurfaceCodecManager::instance()->load(path, nullptr);
    return surface && surface->hasPixels() ? surface : nullptr;
}

std::shared_ptr<Zelk::Surfaces::Surface> readImageAsRgbaFloats(const QString& path)
{
    const auto file = readImage(path);
    if (!file)
        return nullptr;
    auto rgba = std::make_shared<Zelk::Surfaces::Surface>();
    file->convert(*rgba, Zelk::Surfaces::PF_RGBA32F, Zelk::Surfaces::DitherMask());
    return rgba->hasPixels() ? rgba : nullptr;
}

bool samePixels(const Zelk::Surfaces::Surface& first, const Zelk::Surfaces::Surface& second)
{
    // Equal layouts come first: they keep the row loop within both images. The comparison is of
    // bytes, so 0.0f and -0.0f count as different.
    if (!(first.desc == second.desc))
        return false;
    for (uint32_t y = 0; y < first.desc.height; ++y)
        if (std::memcmp(first.row(y), second.row(y), first.getRowSize()) != 0)
            return false;
    return true;
}

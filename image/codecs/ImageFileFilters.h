#pragma once
// The codec manager's formats as file-dialog filters, and one file's plain load and save.

#include "core/FileFilter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Zelk::Surfaces {
class Surface;
}

namespace Zelk::Image::Codec {

class SurfaceCodecOptions;

// The codec manager's formats as file-dialog filters, one per description, sorted by it.
// access: 1 readable, 2 writable, 3 both (an id in both lists then appears twice).
QList<Zelk::Core::FileFilter> imageFileFilters(int access);
QList<Zelk::Core::FileFilter> readableImageFileFilters();
QList<Zelk::Core::FileFilter> writableImageFileFilters();
QList<Zelk::Core::FileFilter> allImageFileFilters();
// "Name (a b)" per readable format: extensions without "*.".
QStringList readableImageFormatTexts();
QStringList writableImageFilterTexts();
// The writable format listing "png"; empty when there is none.
Zelk::Core::FileFilter defaultWritableImageFileFilter();

bool canReadImageFile(const QString& path);
std::shared_ptr<Surfaces::Surface> loadImageFile(const QString& path);
bool saveImageFile(const std::shared_ptr<Surfaces::Surface>& surface, const QString& path,
                   const SurfaceCodecOptions* options);

} // namespace Zelk::Image::Codec

#pragma once
// What one FreeImage codec factory keeps: the EXR decoding lock and the write format order.

#include "image/surfaces/SurfaceFormat.h"

#include <QList>
#include <QMutex>
#include <QSharedPointer>

#include <map>
#include <utility>

namespace Zelk::Image::Codec {

// What one factory keeps about FreeImage: the lock serialising EXR decoding and the
// fallback order of surface formats when writing. The library itself is FreeImageLibrary's.
class FreeImageContext
{
public:
    FreeImageContext();
    FreeImageContext(const FreeImageContext&) = delete;
    FreeImageContext& operator=(const FreeImageContext&) = delete;

    // The FreeImage image type and surface format in which a surface of this format is
    // written to the given file format; false when there is none.
    [[nodiscard]] bool chooseExportType(int fif, Surfaces::SurfaceFormat format, int& imageType,
                          Surfaces::SurfaceFormat& chosen) const;
    // Whether the file format takes that FreeImage image type; PNG is answered without
    // loading FreeImage.
    static bool supportsExportType(int fif, int imageType);
    // Locks the context for EXR (FreeImage's EXR decoding is not re-entrant); empty otherwise.
    QSharedPointer<QMutexLocker<QMutex>> lockForFormat(int fif);

private:
    QMutex mutex;
    std::map<uint32_t, QList<Surfaces::SurfaceFormat>> priorityMap;
};

// FreeImage image types in which a surface format can be handed over, best first.
QList<int> exportTypesForFormat(Surfaces::SurfaceFormat format);

// The FreeImage image type and bits per pixel holding pixels of a surface format;
// (FIT_UNKNOWN, 0) for none.
std::pair<int, int> bitmapLayoutFor(Surfaces::SurfaceFormat format);

} // namespace Zelk::Image::Codec

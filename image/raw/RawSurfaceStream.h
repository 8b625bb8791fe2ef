#pragma once
// The lossless stream of one surface: its description, then its pixel block.

#include "image/surfaces/Surface.h"

#include <QString>

#include <memory>

class QIODevice;

namespace Zelk::Surfaces {

// Lossless stream of one surface: a big-endian header repeating its description, then the
// pixel block as it lies in memory. An empty pointer is stored as the header start alone.
[[nodiscard]] bool writeRawSurface(QIODevice* device, const std::shared_ptr<Surface>& surface);
// Refuses (false, output untouched, `reason` saying which) a wrong magic, an unknown version,
// a header whose block does not match its fields, or a block longer than the device still holds.
[[nodiscard]] bool readRawSurface(QIODevice* device, std::shared_ptr<Surface>& surface, QString& reason);

} // namespace Zelk::Surfaces

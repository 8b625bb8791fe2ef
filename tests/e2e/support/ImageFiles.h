#pragma once
// Image files written by the program, decoded as the program decodes them, for the end-to-end
// tests.

#include <QString>

#include <memory>

namespace Zelk::Surfaces {
class Surface;
}

// The image file decoded through the codec manager, as the program decodes it; empty when it
// cannot be read.
std::shared_ptr<Zelk::Surfaces::Surface> readImage(const QString& path);
// The same converted to RGBA floats; empty when it cannot be read.
std::shared_ptr<Zelk::Surfaces::Surface> readImageAsRgbaFloats(const QString& path);
// The same layout and the same bytes in every row.
bool samePixels(const Zelk::Surfaces::Surface& first, const Zelk::Surfaces::Surface& second);

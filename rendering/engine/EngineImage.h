#pragma once
// Engine image records of surfaces, borrowing the surfaces' packed pixel rows.

#include "image/surfaces/Surface.h"
#include "quelm/QuelmEngineApi.h"

#include <functional>
#include <memory>

namespace Dyx::Engine {

// An engine image of a surface: it borrows the pixels of the surface it holds, which are
// always packed rows, top row first. Formats without an engine code, and sizes the
// record cannot hold, leave the image empty (null pixels, zero sizes).
struct SurfaceImage
{
    explicit SurfaceImage(const std::shared_ptr<Zelk::Surfaces::Surface>& source);

    std::shared_ptr<Zelk::Surfaces::Surface> surface;
    QuelmImage_ image{};
};

// A view of an engine image as a surface that leaves the engine's memory alone.
struct EngineImageView
{
    explicit EngineImageView(const QuelmImage_& source);

    QuelmImage_ image;
    std::shared_ptr<Zelk::Surfaces::Surface> surface;
};

// The surface description of an engine image: packed rows of its format.
Zelk::Surfaces::SurfaceDesc imageSurfaceDesc(const QuelmImage_& image);

// Takes an engine output image over: the surface owns the engine's memory and frees it
// with `release`, or, for a channel order the surfaces cannot express, holds a reordered
// copy and `release` has run. `image` is cleared either way.
[[nodiscard]] std::shared_ptr<Zelk::Surfaces::Surface> surfaceFromImage(QuelmImage_& image, std::function<void()> release);

// Byte k of each 4-byte destination group comes from byte positions[k] of the source group.
void swizzleRGBA8(const unsigned positions[4], const unsigned char* source, unsigned char* destination,
                  uint64_t byteCount);

} // namespace Dyx::Engine

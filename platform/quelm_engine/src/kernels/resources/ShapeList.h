#pragma once
// The shape list of an SVG record: point runs, paints and gradients in UV, parsed and checked.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vornik::QuelmCpu {

class RecordReader;

// A point of a shape in UV: (0, 0) the top-left corner of the image, (1, 1) the
// bottom-right one.
struct ShapePoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Point runs: a triangle strip (triangles i, i + 1, i + 2; degenerate ones join pieces) or
// an open polyline drawn one pixel wide.
enum class ShapeKind : uint8_t { Strip = 1, Polyline = 2 };

// How a linear gradient continues outside [0, 1] (the codes of the list).
enum class GradientSpread : uint8_t { Repeat = 1, Reflect = 2, Pad = 3 };

struct GradientStop {
    float position = 0.0f; // 0..1
    Texel color{};         // straight RGBA
};

// What a shape is filled with. Before the first paint item shapes are opaque white.
struct ShapePaint {
    enum class Kind : uint8_t { Solid, LinearGradient, RadialGradient };
    Kind kind = Kind::Solid;
    Texel color{1.0f, 1.0f, 1.0f, 1.0f}; // solid colours are opaque
    // Gradients: the stops of gradients[gradient], continued by the spread.
    uint32_t gradient = 0;
    GradientSpread spread = GradientSpread::Pad;
    // Linear: t = c0 u + c1 v + c2 at the pixel's UV.
    std::array<float, 3> coefficients{};
    // Radial: the pixel's UV mapped by `frame` (two rows of three) into the gradient's frame,
    // where t is the size of the circle, grown from the focus (t = 0) to the circle of `centre`
    // and `radius` (t = 1), that passes through it.
    std::array<float, 6> frame{};
    ShapePoint centre;
    ShapePoint focus;
    float radius = 1.0f;
};

struct Shape {
    ShapeKind kind = ShapeKind::Strip;
    uint32_t paint = 0; // index into ShapeList::paints
    std::vector<ShapePoint> points;
};

// A shape list as the linker writes it for SVG nodes and blend masks: point runs, each drawn
// with the paint set last before it. Gradient stops are sorted by position.
struct ShapeList {
    std::vector<std::vector<GradientStop>> gradients;
    std::vector<ShapePaint> paints; // paints[0] is the opaque white of the list's start
    std::vector<Shape> shapes;
};

// Parses a shape-list piece: items up to the end item (kind 0). Damage (an item running past
// the bytes, an unknown kind, a gradient paint naming no defined gradient, an unknown spread,
// a point or coefficient that is not finite, a radial focus not inside its circle) gives false
// and a message in error.
bool parseShapeList(const uint8_t* data, std::size_t size, ShapeList& list, std::string& error);

// Reads a piece reference from the record and parses the shape list it points to; failures
// go to the reader (the first one wins).
bool readShapeList(RecordReader& reader, ShapeList& list);

// The paint's colour at UV (u, v): solid colours as they are, gradients at their t (linear:
// c0 u + c1 v + c2; radial: as ShapePaint says) after the spread (pad clamps to [0, 1], repeat takes fract(t),
// reflect folds every other period back), stops interpolated linearly in straight RGBA,
// the first or last stop's colour outside them, the right stop where two positions are equal.
Texel paintColor(const ShapeList& list, const ShapePaint& paint, float u, float v);

} // namespace Vornik::QuelmCpu

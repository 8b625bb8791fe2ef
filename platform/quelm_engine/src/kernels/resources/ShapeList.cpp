/*
 * Turns the bytes of a shape list into checked shapes, paints and gradients, and later answers
 * what colour a paint has at a UV point. readShapeList finds the bytes through the record reader
 * and hands them to parseShapeList, which walks them item by item with a bounds-checked cursor.
 * Shapes refer to paints, and paints to gradients, by index into the vectors of the same
 * ShapeList. paintColor follows those indices without checking them, so it needs the list its
 * paint was parsed into, and relies on the parser having sorted the stops and refused empty
 * gradients.
 */
#include "platform/quelm_engine/src/kernels/resources/ShapeList.h"

#include "platform/quelm_engine/src/EngineError.h"
#include "platform/quelm_engine/src/records/RecordReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vornik::QuelmCpu {

namespace {

// Item kinds of the list; 7 never reaches the engine (the linker drops it).
enum : uint8_t {
    ItemEnd = 0,
    ItemStrip = 1,
    ItemPolyline = 2,
    ItemSolid = 3,
    ItemStops = 4,
    ItemLinear = 5,
    ItemRadial = 6
};

// Reads forward through bytes it does not own, so they must outlive it. position_ never passes
// size_, which keeps the subtraction in remaining() from wrapping.
class ListCursor {
public:
    ListCursor(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool take(void* out, std::size_t count)
    {
        // Compared with what is left rather than by adding to position_, so a huge count cannot
        // overflow. A refused read moves nothing.
        if (count > size_ - position_)
            return false;
        // Copying lets a value start at an address not aligned for its type.
        std::memcpy(out, data_ + position_, count);
        position_ += count;
        return true;
    }
    bool u32(uint32_t& value) { return take(&value, sizeof value); }
    // False means either too few bytes or an infinity or NaN; in the latter case the cursor has
    // already moved on.
    bool f32(float& value) { return take(&value, sizeof value) && std::isfinite(value); }
    std::size_t remaining() const { return size_ - position_; }
    std::size_t position() const { return position_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

bool fail(std::string& error, std::size_t at, const char* what)
{
    error = formatText("shape list item at byte %zu: %s", at, what);
    return false;
}

} // namespace

// Stops at the first end item and ignores what follows it. On failure the list keeps the items
// parsed so far, so its contents count only when the result is true.
bool parseShapeList(const uint8_t* data, std::size_t size, ShapeList& list, std::string& error)
{
    list = ShapeList{};
    // currentPaint starts at 0, so this entry has to exist before the first shape.
    list.paints.emplace_back();
    // Gradient paints name their stops by an 8-bit number: the latest definition with it.
    int32_t gradientOfNumber[256];
    // -1 marks a number that no gradient has defined yet.
    std::fill(std::begin(gradientOfNumber), std::end(gradientOfNumber), -1);
    uint32_t definitions = 0;
    uint32_t currentPaint = 0;

    ListCursor cursor(data, size);
    for (;;) {
        // Taken before the item's head is read, so messages point at the item's first byte.
        const std::size_t at = cursor.position();
        uint8_t head[4];
        if (!cursor.take(head, 4))
            return fail(error, at, "the list ends without its end item");
        switch (head[0]) {
        case ItemEnd:
            return true;
        case ItemStrip:
        case ItemPolyline: {
            uint32_t count = 0;
            // A point takes 8 bytes, so 20 remaining bytes allow 2 points. Checking before the
            // resize keeps a damaged count from asking for a huge allocation.
            if (!cursor.u32(count) || count > cursor.remaining() / 8)
                return fail(error, at, "point count past the end of the list");
            Shape shape;
            shape.kind = head[0] == ItemStrip ? ShapeKind::Strip : ShapeKind::Polyline;
            shape.paint = currentPaint;
            shape.points.resize(count);
            // The count check has shown that the bytes are there, so only a non-finite value can
            // fail here.
            for (ShapePoint& point : shape.points)
                if (!cursor.f32(point.x) || !cursor.f32(point.y))
                    return fail(error, at, "a point is not finite");
            list.shapes.push_back(std::move(shape));
            break;
        }
        case ItemSolid: {
            ShapePaint paint;
            // The colour sits in the head itself, so a solid item is just 4 bytes long.
            paint.color = {head[1] / 255.0f, head[2] / 255.0f, head[3] / 255.0f, 1.0f};
            list.paints.push_back(paint);
            currentPaint = static_cast<uint32_t>(list.paints.size() - 1);
            break;
        }
        case ItemStops: {
            uint32_t count = 0;
            // A stop takes 6 bytes: a 16-bit position and four colour bytes. This check is why the
            // reads in the loop below can ignore their results.
            if (!cursor.u32(count) || count > cursor.remaining() / 6)
                return fail(error, at, "gradient stop count past the end of the list");
            if (count == 0)
                return fail(error, at, "a gradient without stops");
            std::vector<GradientStop> stops(count);
            for (GradientStop& stop : stops) {
                uint16_t position = 0;
                uint8_t rgba[4];
                cursor.take(&position, sizeof position);
                cursor.take(rgba, sizeof rgba);
                stop.position = position / 65535.0f;
                stop.color = {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
            }
            // An odd count leaves the item 2 bytes short of a multiple of four: 3 stops take 18
            // bytes, and the padding makes 20.
            if (count % 2 != 0) {
                uint16_t padding = 0;
                if (!cursor.take(&padding, sizeof padding))
                    return fail(error, at, "gradient stops past the end of the list");
            }
            // Stable, so stops at one position keep their list order and a hard colour edge keeps
            // its two sides.
            std::stable_sort(stops.begin(), stops.end(),
                             [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
            // Numbers wrap: definition 257 takes number 0 again. Paints read earlier are
            // unaffected, since they hold an index into list.gradients and not the number.
            gradientOfNumber[definitions % 256] = static_cast<int32_t>(list.gradients.size());
            ++definitions;
            list.gradients.push_back(std::move(stops));
            break;
        }
        case ItemLinear:
        case ItemRadial: {
            ShapePaint paint;
            paint.kind = head[0] == ItemLinear ? ShapePaint::Kind::LinearGradient : ShapePaint::Kind::RadialGradient;
            if (gradientOfNumber[head[1]] < 0)
                return fail(error, at, "a gradient paint names no defined gradient");
            paint.gradient = static_cast<uint32_t>(gradientOfNumber[head[1]]);
            // Checked before the cast, so the enum only ever holds a value that spreadPosition
            // handles.
            if (head[2] < 1 || head[2] > 3)
                return fail(error, at, "unknown gradient spread");
            paint.spread = static_cast<GradientSpread>(head[2]);
            if (head[0] == ItemLinear) {
                for (float& coefficient : paint.coefficients)
                    if (!cursor.f32(coefficient))
                        return fail(error, at, "gradient coefficients missing or not finite");
            } else {
                for (float& value : paint.frame)
                    if (!cursor.f32(value))
                        return fail(error, at, "gradient coefficients missing or not finite");
                if (!cursor.f32(paint.centre.x) || !cursor.f32(paint.centre.y) || !cursor.f32(paint.focus.x) ||
                    !cursor.f32(paint.focus.y) || !cursor.f32(paint.radius))
                    return fail(error, at, "gradient coefficients missing or not finite");
                // The focus strictly inside the circle keeps every pixel's t finite.
                if (!(paint.radius > 0.0f) ||
                    !(std::hypot(paint.focus.x - paint.centre.x, paint.focus.y - paint.centre.y) < paint.radius))
                    return fail(error, at, "a radial focus not inside its circle");
            }
            list.paints.push_back(paint);
            currentPaint = static_cast<uint32_t>(list.paints.size() - 1);
            break;
        }
        // Items carry no length of their own, so an unknown one cannot be skipped.
        default:
            return fail(error, at, "unknown item kind");
        }
    }
}

bool readShapeList(RecordReader& reader, ShapeList& list)
{
    uint32_t offset = 0;
    if (!reader.pieceReference(offset, 4))
        return false;
    const AlignedBytes& bytes = reader.graph().bytes;
    std::string error;
    // The size passed is everything from the offset to the end of the graph's bytes; the end item
    // marks where the list stops.
    if (!parseShapeList(bytes.data() + offset, bytes.size() - offset, list, error))
        return reader.fail(error);
    return true;
}

namespace {

// t folded into [0, 1] by the spread.
float spreadPosition(float t, GradientSpread spread)
{
    switch (spread) {
    // -0.25 gives 0.75, and exactly 1 wraps to 0.
    case GradientSpread::Repeat: return t - std::floor(t);
    case GradientSpread::Reflect: {
        // 1.25 stays 1.25 and folds to 0.75; -0.25 becomes 1.75 and folds to 0.25.
        const float period = t - 2.0f * std::floor(t * 0.5f); // [0, 2)
        return period > 1.0f ? 2.0f - period : period;
    }
    case GradientSpread::Pad: break;
    }
    return std::clamp(t, 0.0f, 1.0f);
}

float gradientPosition(const ShapePaint& paint, float u, float v)
{
    if (paint.kind == ShapePaint::Kind::LinearGradient)
        return paint.coefficients[0] * u + paint.coefficients[1] * v + paint.coefficients[2];
    // The circle of t: centre f + t (c - f), radius t r; solved for the pixel's point p,
    // (e.e - r^2) t^2 - 2 (d.e) t + d.d = 0 with d = p - f, e = c - f, and the focus inside.
    const double px =
        static_cast<double>(paint.frame[0]) * u + static_cast<double>(paint.frame[1]) * v + paint.frame[2];
    const double py =
        static_cast<double>(paint.frame[3]) * u + static_cast<double>(paint.frame[4]) * v + paint.frame[5];
    const double dx = px - paint.focus.x;
    const double dy = py - paint.focus.y;
    const double ex = static_cast<double>(paint.centre.x) - paint.focus.x;
    const double ey = static_cast<double>(paint.centre.y) - paint.focus.y;
    const double a = ex * ex + ey * ey - static_cast<double>(paint.radius) * paint.radius;
    const double b = dx * ex + dy * ey;
    const double c = dx * dx + dy * dy;
    // With the focus inside the circle a is negative, so the root is real and this choice of sign
    // gives the t that is not negative. For centre and focus (0.5, 0.5), radius 0.5 and p = (1,
    // 0.5): a = -0.25, b = 0, c = 0.25, so t = -0.25 / -0.25 = 1.
    return static_cast<float>((b - std::sqrt(b * b - a * c)) / a);
}

} // namespace

Texel paintColor(const ShapeList& list, const ShapePaint& paint, float u, float v)
{
    if (paint.kind == ShapePaint::Kind::Solid)
        return paint.color;
    const std::vector<GradientStop>& stops = list.gradients[paint.gradient];
    const float t = spreadPosition(gradientPosition(paint, u, v), paint.spread);
    // Written as a negation so that a NaN t also ends here and never reaches the search.
    if (!(t >= stops.front().position))
        return stops.front().color;
    // A gradient with a single stop is always settled by this test or the one before it.
    if (t >= stops.back().position)
        return stops.back().color;
    // The segment with p_i <= t < p_i+1; equal positions never hold t, so the right one wins.
    const auto next = std::upper_bound(stops.begin(), stops.end(), t,
                                       [](float value, const GradientStop& stop) { return value < stop.position; });
    const GradientStop& right = *next;
    const GradientStop& left = *(next - 1);
    // The divisor is above zero because left.position <= t < right.position. Stops at 0.2 and 0.6
    // with t = 0.3 give w = 0.25.
    const float w = (t - left.position) / (right.position - left.position);
    Texel out;
    for (int c = 0; c < 4; ++c)
        out[c] = left.color[c] + w * (right.color[c] - left.color[c]);
    return out;
}

} // namespace Vornik::QuelmCpu

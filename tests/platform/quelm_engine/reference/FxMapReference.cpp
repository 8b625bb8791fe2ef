/*
 * Expands a tree of nodes into a flat list of pattern instances, and paints such a list into an
 * image by plain exhaustive loops. The walk evaluates node functions, carries position, number and
 * seed down the tree and appends instances in visiting order. The raster applies them at each
 * pixel centre in list order, so that order is also the paint order. Calculations use doubles,
 * narrowed to float where values go to node functions or into an instance. The raster also marks
 * pixels so close to a jump that rounding could change their value.
 */
#include "tests/platform/quelm_engine/reference/FxMapReference.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace QuelmReference {

using Vornik::QuelmCpu::FxBlend;
using Vornik::QuelmCpu::FxImageFiltering;
using Vornik::QuelmCpu::FxMapClassWords;
using Vornik::QuelmCpu::FxMapEvaluationSettings;
using Vornik::QuelmCpu::FxMapTree;
using Vornik::QuelmCpu::FxPatternClass;
using Vornik::QuelmCpu::FxPatternInstance;
using Vornik::QuelmCpu::FxTreeNode;

namespace {

constexpr double pi = 3.14159265358979323846;
// Measured in pattern units for edges and in texels or periods for nearInteger.
constexpr double steadyMargin = 1e-4;

double clamp01(double x)
{
    return std::min(1.0, std::max(0.0, x));
}

// Falls smoothly from 1 at the centre through 0.5 at r = 0.5 to 0 at r = 1, so it meets the zero
// outside without a step.
double bell(double r)
{
    return r < 1.0 ? (1.0 + std::cos(pi * r)) / 2.0 : 0.0;
}

// Anti-aliased hard edge: f positive inside, e one pixel.
double edge(double f, double e)
{
    // The ramp is centred on the outline: f = 0 gives 0.5, f = e / 2 gives 1 and f = -e / 2 gives
    // 0.
    return clamp01(f / e + 0.5);
}

// Returns the weight of texel i1; i0 has the rest. With n = 4, q = 0.5 lies between texels 1 and 2
// with weight 0.5. At q = 0 both indices clamp to texel 0, so the border texel is extended.
double texelAxis(double q, uint32_t n, bool nearest, uint32_t& i0, uint32_t& i1)
{
    // Clamped while still a double, because converting a negative double to an unsigned integer is
    // undefined.
    auto clampIndex = [n](double i) { return uint32_t(std::min(double(n - 1), std::max(0.0, i))); };
    if (nearest) {
        i0 = i1 = clampIndex(std::floor(q * n));
        return 0.0;
    }
    const double p = q * n - 0.5;
    const double f = std::floor(p);
    i0 = clampIndex(f);
    i1 = clampIndex(f + 1.0);
    return p - f;
}

// Interpolates the four channels independently as stored; the caller divides by alpha afterwards
// if the image is premultiplied.
std::array<double, 4> sampleClamped(const RefImage& image, double qu, double qv, bool nearest)
{
    uint32_t x0, x1, y0, y1;
    const double fx = texelAxis(qu, image.width, nearest, x0, x1);
    const double fy = texelAxis(qv, image.height, nearest, y0, y1);
    std::array<double, 4> out{};
    for (uint32_t c = 0; c < 4; ++c) {
        const double top = image.color(x0, y0, c) * (1.0 - fx) + image.color(x1, y0, c) * fx;
        const double bottom = image.color(x0, y1, c) * (1.0 - fx) + image.color(x1, y1, c) * fx;
        out[c] = top * (1.0 - fy) + bottom * fy;
    }
    return out;
}

bool nearInteger(double t)
{
    return std::fabs(t - std::round(t)) < steadyMargin;
}

} // namespace

// Value of a shape at (u, v), where the pattern's square spans -1..1 on both axes, w is the
// variation and e is one pixel in those units. Several shapes, such as 8 and 9, don't end at the
// square's border, so the caller must reject points outside it. An unlisted number fills the
// square with 1.
double referenceFxShape(uint32_t shape, double u, double v, double w, double e)
{
    const double r = std::sqrt(u * u + v * v);
    const double m = std::max(std::fabs(u), std::fabs(v));
    switch (shape) {
    case 1:
        return edge(1.0 - r, e);
    case 2:
        return std::max(0.0, 1.0 - r * r);
    case 3:
        return bell(r);
    case 4:
        return std::exp(-4.5 * r * r);
    case 5:
        return std::pow(std::max(0.0, 1.0 - r), 2.0 + 6.0 * w);
    case 6:
        return std::max(0.0, 1.0 - m);
    case 7:
        // The half side shrinks from 0.95 at w = 0 to 0.5 at w = 1.
        return edge(1.0 - (0.05 + 0.45 * w) - m, e);
    case 8:
        return (u + 1.0) / 2.0;
    case 9:
        // Across the square this makes one cosine period at w = 0 and eight at w = 1.
        return (1.0 + std::cos(pi * (1.0 + 7.0 * w) * u)) / 2.0;
    case 10:
        return v <= 0.0 ? bell(r) : 0.0;
    case 11:
        // Peaks where the bell is 0.5, at r = 0.5, and is 0 at the centre and the rim: a soft
        // ring.
        return 1.0 - std::fabs(2.0 * bell(r) - 1.0);
    case 12: {
        // A crescent: the unit disc minus a disc of radius 0.9 whose centre moves from u = 0.3 to
        // 0.7 with w. The factor 0.9 in the second edge turns its scaled distance back into
        // pattern units, so both outlines are equally soft.
        const double u2 = (u - 0.3 - 0.4 * w) / 0.9, v2 = v / 0.9;
        return std::max(0.0, edge(1.0 - r, e) - edge(0.9 * (1.0 - std::sqrt(u2 * u2 + v2 * v2)), e));
    }
    case 13: {
        // Distance to the segment from (-w/2, 0) to (w/2, 0).
        const double a = -w / 2.0, b = w / 2.0;
        const double nearestU = std::min(b, std::max(a, u));
        const double d = std::sqrt((u - nearestU) * (u - nearestU) + v * v);
        // The radius shrinks by the half length of the segment, so the capsule reaches u = -1 and
        // 1 for w in 0..1; w = 0 is the full disc.
        return edge(1.0 - w / 2.0 - d, e);
    }
    case 14:
        return std::max(0.0, 1.0 - r);
    case 15: {
        // The variation shifts the ramp's phase, and the floor wraps it: u = 0.5 and w = 0.5 give
        // 1.25, then 0.25.
        const double t = (u + 1.0) / 2.0 + w;
        return t - std::floor(t);
    }
    case 16:
        return std::sqrt(std::max(0.0, 1.0 - r * r));
    default:
        return 1.0;
    }
}

RefImage referenceFxMapRaster(const std::vector<FxPatternInstance>& instances, const FxRasterScene& scene,
                              std::vector<uint8_t>& unsteady)
{
    RefImage out(scene.width, scene.height, scene.channels);
    // Holds one flag per pixel, row by row; previous contents are discarded.
    unsteady.assign(std::size_t(scene.width) * scene.height, 0);
    const bool wrapX = (scene.tiling & 1u) != 0, wrapY = (scene.tiling & 2u) != 0;
    for (uint32_t y = 0; y < scene.height; ++y)
        for (uint32_t x = 0; x < scene.width; ++x) {
            const double px = (x + 0.5) / scene.width, py = (y + 0.5) / scene.height;
            double value[4];
            for (uint32_t c = 0; c < scene.channels; ++c)
                value[c] = scene.backgroundColour[c];
            // The right and bottom limits are excluded. Pixels outside keep the background and are
            // never flagged.
            const bool inRegion = px >= scene.renderRegion[0] && px < scene.renderRegion[1]
                                  && py >= scene.renderRegion[2] && py < scene.renderRegion[3];
            for (std::size_t k = 0; k < instances.size() && inRegion; ++k) {
                const FxPatternInstance& p = instances[k];
                const double hx = p.halfX, hy = p.halfY;
                // Both half sizes are divisors below. A negative one is allowed and mirrors the
                // pattern, hence the absolute values here and in e and reach.
                if (std::fabs(hx) < 1e-12 || std::fabs(hy) < 1e-12)
                    continue;
                const double angle = 2.0 * pi * p.rotation;
                const double cr = std::cos(angle), sr = std::sin(angle);
                // One pixel in pattern units, on the axis where it is larger: at width 256 and hx
                // = 0.125 the pattern is 64 pixels wide for 2 units, so a pixel is 1/32.
                const double e = std::max(1.0 / (scene.width * std::fabs(hx)), 1.0 / (scene.height * std::fabs(hy)));
                // A rotated corner lies no farther from the centre than the two half sizes added,
                // so this range covers each wrapped copy that can touch the image. The surplus
                // copies fail the u, v test. Without wrapping only copy 0 is tried.
                const double reach = std::fabs(hx) + std::fabs(hy) + 2.0;
                const int kx0 = wrapX ? int(std::floor(-p.centreX - reach)) : 0;
                const int kx1 = wrapX ? int(std::ceil(1.0 - p.centreX + reach)) : 0;
                const int ky0 = wrapY ? int(std::floor(-p.centreY - reach)) : 0;
                const int ky1 = wrapY ? int(std::ceil(1.0 - p.centreY + reach)) : 0;
                for (int ky = ky0; ky <= ky1; ++ky)
                    for (int kx = kx0; kx <= kx1; ++kx) {
                        const double dx = px - (p.centreX + kx), dy = py - (p.centreY + ky);
                        // Turns the offset back by the pattern's rotation, then scales it so that
                        // the pattern's edges lie at -1 and 1.
                        const double u = (cr * dx + sr * dy) / hx;
                        const double v = (-sr * dx + cr * dy) / hy;
                        // Computed before the rejection below, so pixels just outside an edge are
                        // flagged as well as those just inside.
                        bool near = std::fabs(std::fabs(u) - 1.0) < steadyMargin
                                    || std::fabs(std::fabs(v) - 1.0) < steadyMargin;
                        if (std::fabs(u) > 1.0 || std::fabs(v) > 1.0) {
                            unsteady[std::size_t(y) * scene.width + x] |= near;
                            continue;
                        }
                        // The pattern's value, and for Alpha Blend its straight colour and coverage.
                        double pattern[4];
                        double paint[4];
                        double coverage = 0.0;
                        if (p.image) {
                            const RefImage& image = scene.images.at(p.shapeOrImage);
                            const bool nearest = p.imageFiltering == FxImageFiltering::Nearest;
                            const double qu = (u + 1.0) / 2.0, qv = (v + 1.0) / 2.0;
                            // Nearest sampling switches texel where the scaled coordinate is an
                            // integer; the bilinear sample has no such jump.
                            if (nearest)
                                near = near || nearInteger(qu * image.width) || nearInteger(qv * image.height);
                            std::array<double, 4> t = sampleClamped(image, qu, qv, nearest);
                            // Unpremultiplied after filtering, since premultiplied colours are the
                            // ones that interpolate correctly. Zero alpha gives black instead of a
                            // division by zero.
                            if (p.imagePremultiplied)
                                for (int c = 0; c < 3; ++c)
                                    t[c] = t[3] > 0.0 ? t[c] / t[3] : 0.0;
                            if (scene.channels == 1) {
                                pattern[0] = paint[0] = (t[0] + t[1] + t[2]) / 3.0 * p.colour[0];
                                coverage = t[3];
                            } else {
                                for (uint32_t c = 0; c < 4; ++c)
                                    pattern[c] = paint[c] = t[c] * p.colour[c];
                                coverage = t[3] * p.colour[3];
                            }
                        } else {
                            const uint32_t shape = p.shapeOrImage;
                            // Shape 10 is cut off at v = 0 and shape 15 jumps where its ramp
                            // wraps; both lie inside the square, where the edge test can't see
                            // them.
                            if (shape == 10)
                                near = near || std::fabs(v) < steadyMargin;
                            if (shape == 15)
                                near = near || nearInteger((u + 1.0) / 2.0 + p.variation);
                            const double s = referenceFxShape(shape, u, v, p.variation, e);
                            for (uint32_t c = 0; c < scene.channels; ++c) {
                                // The shape's value goes into pattern but not into paint, because
                                // Alpha Blend applies it through the coverage. White at s = 0.5
                                // over black thus gives 0.5, not 0.25.
                                pattern[c] = s * p.colour[c];
                                paint[c] = p.colour[c];
                            }
                            // A shape is a white of alpha s.
                            coverage = scene.channels == 1 ? s : s * p.colour[3];
                        }
                        unsteady[std::size_t(y) * scene.width + x] |= near;
                        for (uint32_t c = 0; c < scene.channels; ++c) {
                            if (p.blend == FxBlend::Max)
                                value[c] = std::max(value[c], pattern[c]);
                            else if (p.blend == FxBlend::AddSub)
                                value[c] += pattern[c];
                            else
                                value[c] = value[c] * (1.0 - coverage) + coverage * (c == 3 ? 1.0 : paint[c]);
                        }
                    }
            }
            for (uint32_t c = 0; c < scene.channels; ++c)
                out.at(x, y, c) = value[c];
        }
    return out;
}

namespace {

// State of one walk. The tree, settings and functions are held by reference and must outlive it;
// everything that changes from node to node is passed by value, so one branch can't disturb its
// siblings, and only out is shared.
struct RefWalk {
    const FxMapTree& tree;
    const FxMapEvaluationSettings& settings;
    const std::function<FxReferenceFunction(uint32_t)>& functions;
    std::vector<FxPatternInstance> out;

    // Slots hold raw 32-bit words, so the bits are reinterpreted as a float, not converted.
    double f(const std::array<uint32_t, 16>& slots, uint32_t i) const { return std::bit_cast<float>(slots[i]); }

    // The cell at (row, column) of level depth; number as the functions see it.
    void walk(int32_t index, uint32_t depth, double row, double column, double number, double branchX,
              double branchY, uint32_t seed)
    {
        // A negative index stands for an absent node and ends this branch.
        if (index < 0)
            return;
        const FxTreeNode& node = tree.nodes.at(std::size_t(index));
        const double left = settings.tilingRegion[0], top = settings.tilingRegion[2];
        // Cells halve with each level: a region 1 wide has cells of 0.125 at depth 3.
        const double cellW = (settings.tilingRegion[1] - settings.tilingRegion[0]) / std::pow(2.0, depth);
        const double cellH = (settings.tilingRegion[3] - settings.tilingRegion[2]) / std::pow(2.0, depth);
        FxMapClassWords words;
        words.depth = float(depth);
        words.depthPow2 = float(std::pow(2.0, depth));
        words.number = float(number);
        words.posX = float(left + (column + 0.5) * cellW);
        words.posY = float(top + (row + 0.5) * cellH);
        if (node.kind == FxTreeNode::Kind::Switch) {
            const float selector = std::bit_cast<float>(functions(node.select.selector.offset)(words, seed)[0]);
            const auto& children = node.select.children;
            // A two-way switch takes child 1 for any non-zero selector. Otherwise the selector is
            // rounded, 1.5 to 2, and a pick outside the children draws nothing.
            long pick = node.select.twoWay ? (selector != 0.0f ? 1 : 0) : std::lround(selector);
            if (pick >= 0 && pick < long(children.size()))
                walk(children[std::size_t(pick)], depth, row, column, number, branchX, branchY, seed);
            return;
        }
        if (node.kind == FxTreeNode::Kind::Iteration) {
            const auto& it = node.iteration;
            // A count of zero or less runs no instance, but the second child is still walked.
            long count = it.count;
            if (it.countIsFunction)
                count = std::lround(std::bit_cast<float>(functions(it.countFunction.offset)(words, seed)[0]));
            for (long i = 0; i < count; ++i) {
                // Jenkins' one-at-a-time over the seed and the instance number.
                uint32_t h = seed;
                h += h << 10;
                h ^= h >> 6;
                h += uint32_t(i);
                h += h << 10;
                h ^= h >> 6;
                h += h << 3;
                h ^= h >> 11;
                h += h << 15;
                // Each instance stays in the same cell with the same branch offset. Only its
                // number and its hashed seed differ, so variation between instances has to come
                // from functions that use them.
                walk(it.first, depth, row, column, double(i), branchX, branchY, h);
            }
            // Continues with the incoming number and seed, and comes after the loop, so its
            // patterns are painted over the iterated ones.
            walk(it.second, depth, row, column, number, branchX, branchY, seed);
            return;
        }
        const auto& q = node.quadrant;
        // Parameters are layered and the order matters: stored constants, then code that replaces
        // all 16 slots, then single functions that overwrite their own lanes. One with firstSlot 8
        // and two lanes changes slots 8 and 9 only.
        std::array<uint32_t, 16> slots = q.slots;
        if (q.hasCode)
            slots = functions(q.code.offset)(words, seed);
        for (const auto& fn : q.functions) {
            const std::array<uint32_t, 16> lanes = functions(fn.function.offset)(words, seed);
            for (uint32_t l = 0; l < fn.lanes; ++l)
                slots[fn.firstSlot + l] = lanes[l];
        }
        // Slots 12 and 13 move this node's pattern and everything below it, while slots 6 and 7,
        // used further down, move the pattern alone.
        branchX += f(slots, 12);
        branchY += f(slots, 13);
        if (q.patternClass != FxPatternClass::None) {
            FxPatternInstance p;
            const double cx = words.posX + branchX + f(slots, 6), cy = words.posY + branchY + f(slots, 7);
            p.centreX = float(cx);
            p.centreY = float(cy);
            // Sizes are relative to the cell, unlike the offsets: a cell 0.25 wide with slot 8 at
            // 1 gives a half size of 0.125, which just fills it.
            p.halfX = float(cellW * f(slots, 8) / 2.0);
            p.halfY = float(cellH * f(slots, 9) / 2.0);
            p.rotation = float(f(slots, 10));
            p.variation = float(f(slots, 11));
            // Opacity changes by the factor hurst per level: hurst 0.5 at depth 2 with multiplier
            // 1 gives 0.25.
            const double scale = std::pow(double(settings.hurst), double(depth)) * settings.opacityMultiplier;
            // Alpha Blend in colour: the scale on the alpha, the coverage, alone.
            if (settings.color)
                for (uint32_t c = 0; c < 4; ++c)
                    p.colour[c] = float(f(slots, c) * (q.blend == FxBlend::Alpha && c < 3 ? 1.0 : scale));
            else
                p.colour[0] = float(f(slots, 3) * scale);
            p.blend = q.blend;
            // Culling looks at the centre alone, limits included, so a pattern centred outside is
            // dropped even if it would overlap the region.
            bool keep = !settings.culling
                        || (cx >= settings.tilingRegion[0] && cx <= settings.tilingRegion[1]
                            && cy >= settings.tilingRegion[2] && cy <= settings.tilingRegion[3]);
            if (q.patternClass == FxPatternClass::Image) {
                // Slot 14 is read as an integer, and 0 means the node's own patternByte. An index
                // not below imageCount drops the pattern even with culling off; the children are
                // still walked.
                const uint32_t index = slots[14] != 0 ? slots[14] : q.patternByte;
                keep = keep && index < settings.imageCount;
                p.image = true;
                p.shapeOrImage = index;
                p.imagePremultiplied = q.imagePremultiplied;
                p.imageFiltering = q.imageFiltering;
            } else {
                p.shapeOrImage = q.patternByte;
            }
            if (keep)
                out.push_back(p);
        }
        for (uint32_t i = 0; i < 4 && q.childCount != 0; ++i) {
            // A single child is repeated in all four quadrants. Bit 0 of i selects the right
            // column and bit 1 the lower row.
            const int32_t child = q.childCount == 1 ? q.children[0] : q.children[i];
            const double r = 2.0 * row + (i >= 2 ? 1.0 : 0.0), c = 2.0 * column + (i % 2 == 1 ? 1.0 : 0.0);
            // The number counts cells row by row in the child level: i = 2 below row 1, column 0
            // of depth 1 gives row 3, column 0 and number 3 * 4 + 0 = 12. The seed passes on
            // unchanged. Only missing or absent children end the descent, so the links must not
            // form a cycle.
            walk(child, depth + 1, r, c, r * std::pow(2.0, depth + 1) + c, branchX, branchY, seed);
        }
    }
};

} // namespace

std::vector<FxPatternInstance> referenceFxMapWalk(const FxMapTree& tree, const FxMapEvaluationSettings& settings,
                                                  const std::function<FxReferenceFunction(uint32_t offset)>& functions)
{
    RefWalk walk{tree, settings, functions, {}};
    // The root's cell is the whole tiling region, with number 0 and no branch offset.
    walk.walk(tree.root, 0, 0.0, 0.0, 0.0, 0.0, 0.0, settings.seed);
    return walk.out;
}

} // namespace QuelmReference

// Resource kernels through the shared harness at 2048² (by storage format and worker count,
// against the memcpy of the same bytes): SVG shapes of a scene built here, a bitmap stretched
// to the node's size (bilinear and nearest) and text in the test font, which is read from the
// source tree when the program starts (its row is skipped with an error when it is missing).
#include "BenchHarness.h"

#include "core/fonts/FontCheck.h"

#include "platform/quelm_engine/src/kernels/resources/BitmapDecode.h"
#include "platform/quelm_engine/src/kernels/resources/ShapeRender.h"
#include "platform/quelm_engine/src/kernels/resources/TextRaster.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace Vornik::QuelmCpu;

const std::vector<uint32_t> resourceSides = {2048};

// A drawing of the mix an SVG file gives: large ellipses under a reflected gradient, many
// small quads in solid colours and one-pixel polylines, in UV.
ShapeList benchShapes()
{
    ShapeList list;
    list.gradients.push_back({{0.0f, {1.0f, 0.2f, 0.1f, 1.0f}}, {0.5f, {0.1f, 0.8f, 0.3f, 0.6f}}, {1.0f, {0.2f, 0.3f, 1.0f, 1.0f}}});
    list.paints.resize(1); // the list's opaque white
    ShapePaint gradient;
    gradient.kind = ShapePaint::Kind::LinearGradient;
    gradient.spread = GradientSpread::Reflect;
    gradient.coefficients = {2.0f, 1.0f, -0.3f};
    list.paints.push_back(gradient);
    for (float shade : {0.2f, 0.5f, 0.8f}) {
        ShapePaint solid;
        solid.color = {shade, 1.0f - shade, 0.5f, 1.0f};
        list.paints.push_back(solid);
    }

    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Ellipses as strips zig-zagging between their upper and lower arcs.
    for (int e = 0; e < 8; ++e) {
        Shape ellipse;
        ellipse.paint = 1;
        const float cx = unit(random), cy = unit(random);
        const float rx = 0.1f + 0.2f * unit(random), ry = 0.1f + 0.2f * unit(random);
        constexpr int segments = 64;
        for (int s = 0; s <= segments; ++s) {
            const float angle = 3.14159265f * float(s) / segments;
            const float x = cx - rx * std::cos(angle);
            const float h = ry * std::sin(angle);
            ellipse.points.push_back({x, cy - h});
            ellipse.points.push_back({x, cy + h});
        }
        list.shapes.push_back(std::move(ellipse));
    }
    for (int q = 0; q < 400; ++q) {
        Shape quad;
        quad.paint = 2 + uint32_t(q % 3);
        const float x = unit(random), y = unit(random), w = 0.01f + 0.04f * unit(random), h = 0.01f + 0.04f * unit(random);
        quad.points = {{x, y}, {x + w, y + 0.3f * h}, {x - 0.3f * w, y + h}, {x + 0.7f * w, y + 1.3f * h}};
        list.shapes.push_back(std::move(quad));
    }
    for (int p = 0; p < 32; ++p) {
        Shape line;
        line.kind = ShapeKind::Polyline;
        line.paint = 2 + uint32_t(p % 3);
        ShapePoint point{unit(random), unit(random)};
        for (int n = 0; n < 48; ++n) {
            line.points.push_back(point);
            point.x += 0.05f * (unit(random) - 0.5f);
            point.y += 0.05f * (unit(random) - 0.5f);
        }
        list.shapes.push_back(std::move(line));
    }
    return list;
}

// The bitmaps to stretch: 683 x 512 (scales of 3 and 4, not whole in x) in every format, made
// when the program starts, outside the clock (9 MB).
const std::map<StorageFormat, NodeImage>& bitmaps()
{
    static const std::map<StorageFormat, NodeImage> made = [] {
        std::map<StorageFormat, NodeImage> byFormat;
        for (StorageFormat format : Bench::allFormats())
            byFormat.emplace(format, Bench::randomImage(683, 512, format, 13));
        return byFormat;
    }();
    return made;
}

void addResource(const char* family, Bench::KernelBody body, std::vector<StorageFormat> formats = Bench::allFormats())
{
    Bench::KernelBench bench;
    bench.family = family;
    bench.body = std::move(body);
    bench.formats = std::move(formats);
    bench.sides = resourceSides;
    Bench::addKernel(std::move(bench));
}

std::filesystem::path fontPath()
{
    // This file lies in bench/engine/ of the source tree.
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path()
        / "tests/data/engine/resources/text-face.ttf";
}

// The font's bytes, or the reason there are none.
std::optional<std::vector<uint8_t>> readFont(std::string& error)
{
    const std::filesystem::path path = fontPath();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "no font at " + path.string();
        return std::nullopt;
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!Zelk::Font::checkFont(bytes.data(), bytes.size(), 0, error)) {
        error = path.string() + ": " + error;
        return std::nullopt;
    }
    return bytes;
}

// Twelve lines of 48 glyphs, centred and turned by 10 degrees; the test face maps a, b and c
// only, so the lines mix those (with their kerning pairs).
TextSettings benchText(const std::vector<uint8_t>& font)
{
    TextSettings settings;
    settings.font = font.data();
    settings.fontBytes = font.size();
    const std::string line = "abcacbbcacabcbaabcacbbcacabcbaabcacbbcacabcbaabc";
    for (int n = 0; n < 12; ++n) {
        if (n > 0)
            settings.text.push_back(10u);
        settings.text.insert(settings.text.end(), line.begin(), line.end());
    }
    settings.fontSize = 0.03f;
    settings.alignment = 1;
    const float angle = 10.0f * 3.14159265f / 180.0f;
    settings.matrix = {std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle)};
    settings.frontColor = {1.0f, 0.9f, 0.2f, 0.9f};
    settings.backgroundColor = {0.1f, 0.1f, 0.3f, 1.0f};
    return settings;
}

void addText()
{
    std::string error;
    static const std::optional<std::vector<uint8_t>> font = readFont(error);
    if (!font) {
        benchmark::RegisterBenchmark("ResourceText", [error](benchmark::State& state) { state.SkipWithError(error.c_str()); });
        return;
    }
    static const TextSettings settings = benchText(*font);
    addResource(
        "ResourceText",
        [](const NodeImage&, NodeImage& out) {
            std::string unused;
            renderText(settings, out, unused); // the font was checked above
        },
        {StorageFormat::RGBA8, StorageFormat::RGBAF32});
}

const bool registered = [] {
    static const ShapeList shapes = benchShapes();
    addResource(
        "ResourceShapes",
        [](const NodeImage&, NodeImage& out) {
            ShapeRenderSettings settings;
            settings.shapes = &shapes;
            settings.backgroundColor = {0.05f, 0.05f, 0.1f, 1.0f};
            renderShapes(settings, out);
        },
        {StorageFormat::RGBA8, StorageFormat::RGBAF32});
    bitmaps();
    addResource("ResourceBitmapStretchBilinear",
                [](const NodeImage&, NodeImage& out) { resizeInto(bitmaps().at(out.format()), ResizeMethod::StretchBilinear, out); });
    addResource("ResourceBitmapStretchNearest",
                [](const NodeImage&, NodeImage& out) { resizeInto(bitmaps().at(out.format()), ResizeMethod::StretchNearest, out); });
    addText();
    return true;
}();

} // namespace

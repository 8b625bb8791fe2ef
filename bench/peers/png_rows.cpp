// png_rows [--size N] [--rounds R] [--alpha] OUT_FOLDER
// What a PNG save of an N x N RGBA8 render (default 8192) takes when its rows come band by band
// to image/png's PngRowWriter, never held whole, against the in-run reference of the same rows
// held as one surface and saved by writePng: per way, in a process of its own and the ways
// taking turns for R rounds (default 5), the median wall, user and system seconds of making the
// rows and saving them, the peak resident size above the process's size before the rows (MB),
// the file's bytes, and whether both files are the same bytes. Opaque rows (RGB files) unless
// --alpha. Threads: the program's pool, one per CPU the process may use (pin it: taskset).
#include "bench/PeakMemory.h"
#include "image/png/PngRowWriter.h"
#include "image/png/PngWriter.h"
#include "image/surfaces/Surface.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Zelk::Image::Codec;
using namespace Zelk::Surfaces;

namespace {

constexpr uint32_t bandRows = 64; // a render's band

// Row y of the render: rows that repeat the row above shifted (as blurred and graded renders
// do), with a band of noise every 512 rows, and an alpha opaque or not.
struct Render
{
    uint32_t size;
    bool alpha;
    std::vector<uint8_t> pattern;

    explicit Render(uint32_t size, bool alpha) : size(size), alpha(alpha), pattern(std::size_t(size) * 8)
    {
        uint32_t noise = 2463534242u;
        for (std::size_t at = 0; at < pattern.size(); ++at) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            const uint8_t colour = uint8_t(at / 4 % 1024 < 512 ? at / 32 : noise);
            pattern[at] = at % 4 == 3 ? uint8_t(alpha ? 255 - noise % 2 : 255) : colour;
        }
    }
    void row(uint32_t y, uint8_t* out) const
    {
        const std::size_t shift = std::size_t(y % 512 < 16 ? y * 977 : y * 7) % size * 4;
        std::memcpy(out, pattern.data() + shift, std::size_t(size) * 4);
    }
};

struct Usage
{
    double wall, user, system, peakMB;
};

double seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) * 1e-6;
}

// One way, in this process: "surface" or "rows".
int runWay(const std::string& way, uint32_t size, bool alpha, const QString& out)
{
    const Render render(size, alpha);
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const double baseline = VornikBench::startPeakMeasurement();
    const auto start = std::chrono::steady_clock::now();
    bool written = false;
    QString reason;
    if (way == "surface") {
        Surface surface(SurfaceDesc(size, size, PF_RGBA8), 64);
        for (uint32_t y = 0; y < size; ++y)
            render.row(y, surface.row(y));
        written = writePng(&file, surface, {}, {}, reason);
    } else {
        PngRowWriter writer(&file, size, size, PF_RGBA8, alpha, {}, {});
        std::vector<uint8_t> band(std::size_t(size) * 4 * bandRows);
        written = true;
        for (uint32_t y = 0; y < size && written; y += bandRows) {
            const uint32_t rows = std::min(bandRows, size - y);
            for (uint32_t r = 0; r < rows; ++r)
                render.row(y + r, band.data() + std::size_t(r) * size * 4);
            written = writer.addRows(band.data(), std::size_t(size) * 4, rows);
        }
        written = written && writer.finish();
        reason = writer.failure();
    }
    file.close();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    std::printf("%.4f %.4f %.4f %.1f\n", wall, seconds(after.ru_utime) - seconds(before.ru_utime),
                seconds(after.ru_stime) - seconds(before.ru_stime), VornikBench::peakSince(baseline) / 1e6);
    if (!written)
        std::fprintf(stderr, "png_rows: %s\n", qPrintable(reason));
    return written ? 0 : 1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    uint32_t size = 8192;
    unsigned rounds = 5;
    bool alpha = false;
    std::string way, folder;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--size" && i + 1 < argc)
            size = uint32_t(std::stoul(argv[++i]));
        else if (argument == "--rounds" && i + 1 < argc)
            rounds = unsigned(std::stoul(argv[++i]));
        else if (argument == "--alpha")
            alpha = true;
        else if (argument == "--way" && i + 1 < argc)
            way = argv[++i];
        else
            folder = argument;
    }
    if (folder.empty() || size == 0 || rounds == 0) {
        std::fprintf(stderr, "usage: png_rows [--size N] [--rounds R] [--alpha] OUT_FOLDER\n");
        return 2;
    }
    if (!way.empty())
        return runWay(way, size, alpha, QString::fromStdString(folder));

    const char* ways[] = {"surface", "rows"};
    std::vector<Usage> usages[2];
    for (unsigned round = 0; round < rounds; ++round)
        for (unsigned w = 0; w < 2; ++w) {
            const std::string command = std::string("/proc/") + std::to_string(getpid()) + "/exe --way " + ways[w] +
                                        " --size " + std::to_string(size) + (alpha ? " --alpha " : " ") + folder +
                                        "/" + ways[w] + ".png";
            FILE* child = popen(command.c_str(), "r");
            Usage usage{};
            const bool read = child && std::fscanf(child, "%lf %lf %lf %lf", &usage.wall, &usage.user, &usage.system,
                                                   &usage.peakMB) == 4;
            if (!child || pclose(child) != 0 || !read) {
                std::fprintf(stderr, "png_rows: the %s save failed\n", ways[w]);
                return 1;
            }
            usages[w].push_back(usage);
        }
    const std::string surfaceFile = bytesOf(folder + "/surface.png"), rowsFile = bytesOf(folder + "/rows.png");
    std::printf("%u x %u RGBA8%s, %u rounds, medians\n", size, size, alpha ? "" : " opaque", rounds);
    std::printf("%-8s %8s %8s %8s %10s %12s\n", "way", "wall s", "user s", "sys s", "peak MB", "file bytes");
    for (unsigned w = 0; w < 2; ++w) {
        const auto of = [&](double Usage::*field) {
            std::vector<double> values;
            for (const Usage& usage : usages[w])
                values.push_back(usage.*field);
            return median(values);
        };
        std::printf("%-8s %8.3f %8.3f %8.3f %10.1f %12zu\n", ways[w], of(&Usage::wall), of(&Usage::user),
                    of(&Usage::system), of(&Usage::peakMB), (w == 0 ? surfaceFile : rowsFile).size());
    }
    std::printf("same bytes: %s\n", surfaceFile == rowsFile ? "yes" : "NO");
    return surfaceFile == rowsFile ? 0 : 1;
}

// What the compressors take of a render's PNG on one CPU (peer_bench.py runs it each round):
// the inputs' image data inflated by ISA-L's igzip (as the render engine's reader inflates
// them), and the output's filtered rows deflated by each candidate compressor: zlib and ISA-L's
// igzip in bands of about 256 KiB of rows, each primed with the 32 KiB before it and closed by a
// sync flush, libdeflate whole or in bands joined as our PNG writer joins them. Prints one
// line per step: its name, the median seconds of ROUNDS rounds (default 1; the candidates take
// turns in each), the compressed bytes and, for the bands, whether they are the file's image data byte for byte.
//
// Usage: png_deflate [--candidates name,name,...] <output.png> [input.png ...]
#include "image/png/Adler32.h"
#include "image/png/DeflateJoin.h"
#include "image/png/PngBands.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Png
{
    uint32_t width = 0, height = 0;
    unsigned depth = 8, colour = 0;
    Bytes imageData; // the joined IDAT chunks
    std::size_t lineBytes() const
    {
        const unsigned channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : 4;
        return std::size_t(width) * channels * depth / 8 + 1;
    }
};

uint32_t bigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

Png readPng(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    const Bytes data{std::istreambuf_iterator<char>(file), {}};
    Png png;
    for (std::size_t at = 8; at + 12 <= data.size();) {
        const uint32_t length = bigEndian(&data[at]);
        const uint8_t* body = &data[at + 8];
        if (!std::memcmp(&data[at + 4], "IHDR", 4)) {
            png.width = bigEndian(body), png.height = bigEndian(body + 4);
            png.depth = body[8], png.colour = body[9];
        } else if (!std::memcmp(&data[at + 4], "IDAT", 4)) {
            png.imageData.insert(png.imageData.end(), body, body + length);
        }
        at += 12 + std::size_t(length);
    }
    if (png.width == 0) {
        std::fprintf(stderr, "png_deflate: %s is no PNG\n", path);
        std::exit(1);
    }
    return png;
}

// The rows, as our reader inflates them: the deflate data raw, its Adler-32 summed apart on wide
// registers (image/png/PngReader.cpp sums it row by row as it unfilters).
Bytes inflated(const Png& png)
{
    Bytes rows(png.lineBytes() * png.height);
    const Bytes& data = png.imageData;
    // Raw, by ISA-L's igzip, as the render engine's reader inflates the files it reads.
    bool inflatedWhole = data.size() > 6;
    if (inflatedWhole) {
        inflate_state state;
        isal_inflate_init(&state);
        state.crc_flag = ISAL_DEFLATE;
        state.next_in = const_cast<uint8_t*>(data.data() + 2);
        state.avail_in = uint32_t(data.size() - 6);
        state.next_out = rows.data();
        state.avail_out = uint32_t(rows.size());
        inflatedWhole = isal_inflate(&state) == ISAL_DECOMP_OK && state.block_state == ISAL_BLOCK_FINISH &&
                        state.avail_out == 0;
    }
    const uint8_t* trailer = data.data() + data.size() - 4;
    const uint32_t adler = uint32_t(trailer[0]) << 24 | uint32_t(trailer[1]) << 16 | uint32_t(trailer[2]) << 8 | trailer[3];
    if (!inflatedWhole || Zelk::Image::Codec::adler32Update(1, rows.data(), rows.size()) != adler) {
        std::fprintf(stderr, "png_deflate: the image data does not inflate to its rows\n");
        std::exit(1);
    }
    return rows;
}

// How one candidate deflates a band: a raw deflate stream of the band's rows primed with the
// dictionary, closed by a sync flush (or the stream's end).
struct Candidate
{
    const char* name;
    int level;
    int chain = 0; // zlib: level 1 entering every match whole, following up to `chain` links; 0: zlib's own
    bool isal = false;
};

// "zlib-greedy-128" is what image/png/PngWriter.cpp deflated with at the default compression
// before libdeflate's bands ("libdeflate-writer" below), "zlib-6" what it deflated with before that.
const Candidate candidates[] = {
    {"zlib-greedy-128", 1, 128}, {"zlib-6", 6},          {"zlib-greedy-64", 1, 64},
    {"zlib-greedy-256", 1, 256}, {"isal-1", 1, 0, true}, {"isal-3", 3, 0, true},
};

Bytes zlibBand(const Candidate& candidate, const uint8_t* dictionary, std::size_t dictionaryBytes, const uint8_t* band,
               std::size_t bytes, bool last, bool grey)
{
    z_stream stream{};
    deflateInit2(&stream, candidate.level, Z_DEFLATED, -15, 8, grey ? Z_DEFAULT_STRATEGY : Z_FILTERED);
    if (candidate.chain > 0)
        deflateTune(&stream, 4, 258, 258, candidate.chain); // as PngWriter.cpp's default before libdeflate
    if (dictionaryBytes > 0)
        deflateSetDictionary(&stream, dictionary, uInt(dictionaryBytes));
    Bytes out(deflateBound(&stream, uLong(bytes)) + 16);
    stream.next_in = const_cast<uint8_t*>(band);
    stream.avail_in = uInt(bytes);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes isalBand(const Candidate& candidate, const uint8_t* dictionary, std::size_t dictionaryBytes, const uint8_t* band,
               std::size_t bytes, bool last)
{
    thread_local Bytes levelBuffer(ISAL_DEF_LVL3_DEFAULT);
    static const uint32_t levelBytes[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                          ISAL_DEF_LVL3_DEFAULT};
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.level = uint32_t(candidate.level);
    stream.level_buf = levelBuffer.data();
    stream.level_buf_size = levelBytes[candidate.level];
    stream.flush = SYNC_FLUSH;
    stream.end_of_stream = last;
    if (dictionaryBytes > 0)
        isal_deflate_set_dict(&stream, const_cast<uint8_t*>(dictionary), uint32_t(dictionaryBytes));
    Bytes out(bytes + bytes / 8 + 1024);
    stream.next_in = const_cast<uint8_t*>(band);
    stream.avail_in = uint32_t(bytes);
    stream.next_out = out.data();
    stream.avail_out = uint32_t(out.size());
    isal_deflate(&stream);
    out.resize(stream.total_out);
    return out;
}

// The zlib stream of all bands: header, the bands, the Adler-32 of the rows.
Bytes bandedStream(const Candidate& candidate, const Png& png, const Bytes& rows)
{
    const std::size_t line = png.lineBytes();
    const uint32_t perBand = uint32_t(std::clamp<std::size_t>((std::size_t(256) << 10) / line, 1, png.height));
    const bool grey = png.colour == 0 && png.depth == 8;
    Bytes stream = {0x78, 0x01};
    for (uint32_t first = 0; first < png.height; first += perBand) {
        const uint32_t last = std::min(png.height, first + perBand);
        const std::size_t at = first * line;
        const std::size_t priming = std::min({at, (32768 + line - 1) / line * line, std::size_t(32768)});
        const std::size_t bytes = (last - first) * line;
        const Bytes band = candidate.isal ? isalBand(candidate, &rows[at - priming], priming, &rows[at], bytes,
                                                     last == png.height)
                                          : zlibBand(candidate, &rows[at - priming], priming, &rows[at], bytes,
                                                     last == png.height, grey);
        stream.insert(stream.end(), band.begin(), band.end());
    }
    const uint32_t adler = uint32_t(adler32(1, rows.data(), uInt(rows.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(uint8_t(adler >> shift));
    return stream;
}

// libdeflate's bands as image/png/PngRowWriter.cpp joins them: each deflated with the rows before
// it in front and those dropped from its stream (image/png/DeflateJoin.h), every stream
// but the last continued by an empty stored block, behind one zlib header and before the
// Adler-32 of the rows. `bandBytes` 0 cuts them as the writer does (image/png/PngBands.h, its
// level too, or `level` where that is not 0); otherwise the rows are shared out evenly among bands of about `bandBytes` (two
// from half that on).
Bytes libdeflateBands(int level, std::size_t bandBytes, const Png& png, const Bytes& rows)
{
    namespace Codec = Zelk::Image::Codec;
    const std::size_t line = png.lineBytes();
    struct Band
    {
        std::size_t at;
        int level;
    };
    std::vector<Band> bands;
    std::vector<libdeflate_compressor*> compressors(13, nullptr); // libdeflate's levels 0-12
    const auto compressor = [&](int at) {
        if (!compressors[std::size_t(at)])
            compressors[std::size_t(at)] = libdeflate_alloc_compressor(at);
        return compressors[std::size_t(at)];
    };
    if (bandBytes == 0) {
        const Codec::PngBandLayout layout = Codec::pngBandLayout(png.height, line);
        // The writer's trials deflate runs of the rows as the file has them filtered.
        Bytes out(libdeflate_deflate_compress_bound(compressor(1), std::size_t(Codec::pngTrialRunRows(line)) * line));
        Bytes dropped(out.size() + Codec::deflateDropBytes);
        const auto trialRows = [&](const Codec::PngBand& run) { return &rows[run.first * line]; };
        const auto deflatedSize = [&](int at, const uint8_t* bytes, std::size_t seen, std::size_t size) {
            if (const std::size_t bound = libdeflate_deflate_compress_bound(compressor(at), size); bound > out.size()) {
                out.resize(bound);
                dropped.resize(bound + Codec::deflateDropBytes);
            }
            const std::size_t whole = libdeflate_deflate_compress(compressor(at), bytes, size, out.data(), out.size());
            return seen == 0 ? whole
                             : Codec::dropInflatedPrefix(out.data(), whole, bytes, seen, dropped.data(), dropped.size());
        };
        for (const Codec::PngBand& region : layout.regions) {
            const Codec::PngRegionDeflate chosen = Codec::pngRegionDeflate(layout, region, line, trialRows, deflatedSize);
            for (uint32_t slot = 0; slot < chosen.cuts; ++slot)
                if (const Codec::PngBand band = Codec::pngBandOf(region, chosen.cuts, slot); !band.empty())
                    bands.push_back({band.first * line, level != 0 ? level : chosen.level});
        }
    } else {
        const std::size_t count = std::max<std::size_t>(rows.size() >= bandBytes / 2 ? 2 : 1,
                                                        (rows.size() + bandBytes / 2) / bandBytes);
        const std::size_t perBand = (png.height + count - 1) / count * line;
        for (std::size_t at = 0; at < rows.size(); at += perBand)
            bands.push_back({at, level});
    }
    bands.push_back({rows.size(), 0});
    Bytes stream = {0x78, 0x9C}, whole;
    for (std::size_t band = 0; band + 1 < bands.size(); ++band) {
        const std::size_t at = bands[band].at, bytes = bands[band + 1].at - at;
        libdeflate_compressor* deflater = compressor(bands[band].level);
        const std::size_t start = stream.size();
        // Every band but the first with the rows before it in front, dropped from its stream.
        const std::size_t seen = Codec::pngPrimingBytes({uint32_t(at / line), uint32_t((at + bytes) / line)}, line);
        whole.resize(libdeflate_deflate_compress_bound(deflater, seen + bytes));
        std::size_t size = libdeflate_deflate_compress(deflater, &rows[at - seen], seen + bytes, whole.data(), whole.size());
        stream.resize(start + size + Codec::deflateDropBytes + Codec::deflateContinuationBytes);
        if (seen > 0)
            size = Codec::dropInflatedPrefix(whole.data(), size, &rows[at - seen], seen, &stream[start],
                                             stream.size() - start - Codec::deflateContinuationBytes);
        else
            std::memcpy(&stream[start], whole.data(), size);
        if (at + bytes < rows.size())
            size = Codec::continueDeflateStream(&stream[start], size);
        stream.resize(start + size);
    }
    for (libdeflate_compressor* each : compressors)
        if (each)
            libdeflate_free_compressor(each);
    const uint32_t adler = Codec::adler32Update(1, rows.data(), rows.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(uint8_t(adler >> shift));
    return stream;
}

Bytes libdeflateWhole(int level, const Bytes& rows)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_zlib_compress_bound(compressor, rows.size()));
    out.resize(libdeflate_zlib_compress(compressor, rows.data(), rows.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

template <typename Step>
double seconds(Step&& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> chosen; // empty: every candidate
    int arg = 1;
    if (argc > 2 && std::string(argv[1]) == "--candidates") {
        for (std::string list = argv[2]; !list.empty();) {
            const std::size_t comma = list.find(',');
            chosen.push_back(list.substr(0, comma));
            list = comma == std::string::npos ? "" : list.substr(comma + 1);
        }
        arg = 3;
    }
    if (argc <= arg) {
        std::fprintf(stderr, "usage: png_deflate [--candidates a,b,...] <output.png> [input.png ...]\n");
        return 2;
    }
    const Png output = readPng(argv[arg]);
    const Bytes rows = inflated(output);
    std::vector<Png> inputs;
    for (int i = arg + 1; i < argc; ++i)
        inputs.push_back(readPng(argv[i]));
    // The reader inflates into a buffer of the rows' size, touched for the first time.
    const double inflating = seconds([&] {
        for (const Png& input : inputs)
            inflated(input);
    });
    std::printf("inflate %.4f - -\n", inflating);
    const auto wanted = [&](const std::string& name) {
        return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
    };
    const char* const given = std::getenv("ROUNDS");
    const int rounds = std::max(1, given ? std::atoi(given) : 1);
    struct Runs
    {
        std::string name;
        std::vector<double> seconds = {};
        std::size_t bytes = 0;
        const char* same = "-"; // for the bands: whether they are the file's image data
    };
    std::vector<Runs> runs;
    for (const Candidate& candidate : candidates)
        if (wanted(candidate.name))
            runs.push_back({candidate.name});
    for (const char* name : {"libdeflate-1-whole", "libdeflate-6-whole"})
        if (wanted(name))
            runs.push_back({name});
    // libdeflate in bands, named "libdeflate-<level>-<KiB of rows a band>k", "libdeflate-writer":
    // what the writer does at the default compression, or "libdeflate-writer-<level>": the
    // writer's bands at that level.
    const auto bandedLibdeflate = [](const std::string& name, int& level, std::size_t& bandBytes) {
        bandBytes = 0;
        if (name == "libdeflate-writer")
            return true;
        if (std::sscanf(name.c_str(), "libdeflate-writer-%d", &level) == 1)
            return level >= 1 && level <= 12;
        unsigned kib = 0;
        char k = 0;
        if (std::sscanf(name.c_str(), "libdeflate-%d-%u%c", &level, &kib, &k) != 3 || k != 'k')
            return false;
        bandBytes = std::size_t(kib) << 10;
        return true;
    };
    for (const std::string& name : chosen) {
        int level = 0;
        std::size_t bandBytes = 0;
        if (bandedLibdeflate(name, level, bandBytes))
            runs.push_back({name});
    }
    // The candidates take turns in each round; each prints its median.
    for (int round = 0; round < rounds; ++round)
        for (Runs& run : runs) {
            Bytes stream;
            const auto candidate = std::find_if(std::begin(candidates), std::end(candidates),
                                                [&](const Candidate& c) { return run.name == c.name; });
            int level = 0;
            std::size_t bandBytes = 0;
            if (candidate != std::end(candidates) || bandedLibdeflate(run.name, level, bandBytes)) {
                run.seconds.push_back(seconds([&] {
                    stream = candidate != std::end(candidates) ? bandedStream(*candidate, output, rows)
                                                               : libdeflateBands(level, bandBytes, output, rows);
                }));
                // The zlib header's level field aside: the writer's bands byte for byte.
                run.same = stream.size() == output.imageData.size() &&
                                   std::equal(stream.begin() + 2, stream.end(), output.imageData.begin() + 2)
                               ? "same"
                               : "diff";
            } else {
                // libdeflate compresses a whole buffer only (no dictionary, no flush): one stream, one thread.
                const int level = run.name == "libdeflate-1-whole" ? 1 : 6;
                run.seconds.push_back(seconds([&] { stream = libdeflateWhole(level, rows); }));
            }
            run.bytes = stream.size();
        }
    for (Runs& run : runs) {
        std::sort(run.seconds.begin(), run.seconds.end());
        std::printf("%s %.4f %zu %s\n", run.name.c_str(), run.seconds[run.seconds.size() / 2], run.bytes, run.same);
    }
    return 0;
}

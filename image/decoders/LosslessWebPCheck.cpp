#include "image/decoders/LosslessWebPCheck.h"

#include "image/decoders/ImageFileCheck.h"
#include "image/LsbBitReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace Zelk::Image::Checks {

namespace {

constexpr unsigned kCodeLengthCodes = 19;
constexpr unsigned kMaxCodeLength = 15;
constexpr unsigned kLiteralSymbols = 256;
constexpr unsigned kLengthSymbols = 24;
constexpr unsigned kDistanceSymbols = 40;
constexpr double kNever = std::numeric_limits<double>::infinity();

// A canonical prefix code by its code lengths: a code of one symbol costs no bits.
class PrefixCode
{
public:
    // Empty when the lengths make no code (no symbol at all).
    static std::optional<PrefixCode> of(std::vector<uint8_t> lengths)
    {
        PrefixCode code;
        code.m_lengths = std::move(lengths);
        for (unsigned symbol = 0; symbol < code.m_lengths.size(); ++symbol)
            if (code.m_lengths[symbol] != 0) {
                ++code.m_counts[code.m_lengths[symbol]];
                code.m_single = code.m_symbols.empty() ? int(symbol) : -1;
                code.m_symbols.push_back(symbol);
            }
        if (code.m_symbols.empty())
            return std::nullopt;
        std::stable_sort(code.m_symbols.begin(), code.m_symbols.end(),
                         [&](unsigned a, unsigned b) { return code.m_lengths[a] < code.m_lengths[b]; });
        return code;
    }

    // The bits a symbol costs; kNever for a symbol the code cannot give.
    double cost(unsigned symbol) const
    {
        if (m_single >= 0)
            return symbol == unsigned(m_single) ? 0 : kNever;
        return symbol < m_lengths.size() && m_lengths[symbol] != 0 ? double(m_lengths[symbol]) : kNever;
    }
    double cheapest(unsigned first, unsigned last) const
    {
        double best = kNever;
        for (unsigned symbol = first; symbol < last; ++symbol)
            best = std::min(best, cost(symbol));
        return best;
    }

    // The next symbol, its code's bits read most significant first; empty when the bits are no
    // code's (an incomplete code).
    std::optional<unsigned> decode(Codec::LsbBitReader& bits) const
    {
        if (m_single >= 0)
            return unsigned(m_single);
        uint32_t code = 0;
        uint32_t first = 0;
        std::size_t index = 0;
        for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
            code |= bits.take(1);
            if (code - first < m_counts[length])
                return m_symbols[index + (code - first)];
            index += m_counts[length];
            first = (first + m_counts[length]) << 1;
            code <<= 1;
        }
        return std::nullopt;
    }

private:
    std::vector<uint8_t> m_lengths;
    std::array<uint32_t, kMaxCodeLength + 1> m_counts{};
    std::vector<unsigned> m_symbols;
    int m_single = -1;
};

// The extra bits of a length or distance prefix, and the largest value it gives.
unsigned extraBits(unsigned prefix) { return prefix < 4 ? 0 : (prefix - 2) >> 1; }
uint32_t largestValue(unsigned prefix)
{
    const unsigned extra = extraBits(prefix);
    return prefix < 4 ? prefix + 1 : ((2 + (prefix & 1)) << extra) + (1u << extra);
}

// Why the stream is refused, or that it is left to libwebp (a form these checks do not judge).
struct Verdict
{
    std::string refusal;
    bool undecided = false;
};

class LosslessStream
{
public:
    LosslessStream(const unsigned char* bytes, std::size_t size) : m_bits(bytes, size), m_size(size) {}

    Verdict check()
    {
        if (m_bits.take(8) != 0x2F)
            return undecided();
        uint64_t width = uint64_t(m_bits.take(14)) + 1;
        const uint64_t height = uint64_t(m_bits.take(14)) + 1;
        m_bits.take(1); // alpha is used
        if (m_bits.take(3) != 0)
            return undecided();
        const uint64_t declaredWidth = width;
        unsigned seen = 0;
        while (m_bits.take(1)) {
            const unsigned type = m_bits.take(2);
            if (seen & (1u << type))
                return undecided();
            seen |= 1u << type;
            if (type == 0 || type == 1) { // predictor, colour transform: one block a pixel
                const unsigned blockBits = m_bits.take(3) + 2;
                if (Verdict v = skipImage(blocks(width, blockBits), blocks(height, blockBits), nullptr); failed(v))
                    return v;
            } else if (type == 3) { // colour indexing: the palette, then pixels packed into bytes
                const unsigned colours = m_bits.take(8) + 1;
                if (Verdict v = skipImage(colours, 1, nullptr); failed(v))
                    return v;
                width = blocks(width, colours > 16 ? 0 : colours > 4 ? 1 : colours > 2 ? 2 : 3);
            }
        }
        // The main image: its colour cache, its meta prefix codes, its groups of codes.
        const unsigned cacheSize = readCacheSize();
        if (cacheSize == kNoCache)
            return undecided();
        // The groups the meta prefix image names; all of them are read, only these priced.
        std::vector<bool> used(1, true);
        if (m_bits.take(1)) {
            const unsigned prefixBits = m_bits.take(3) + 2;
            used.assign(1, false);
            if (Verdict v = skipImage(blocks(width, prefixBits), blocks(height, prefixBits), &used); failed(v))
                return v;
        }
        double bitsPerPixel = kNever;
        for (std::size_t group = 0; group < used.size(); ++group) {
            std::optional<std::array<PrefixCode, 5>> codes = readGroup(cacheSize);
            if (m_bits.overran())
                return endsInItsCodes();
            if (!codes)
                return undecided();
            if (used[group])
                bitsPerPixel = std::min(bitsPerPixel, cheapestPixel(*codes, cacheSize));
        }
        // Whatever the order of literals, cache hits and references, the pixels cost at least this.
        const double pixels = double(width) * double(height);
        if (bitsPerPixel > 0 && pixels * bitsPerPixel > double(m_bits.bitsLeft()) * (1 + 1e-9))
            return {"damaged WebP file (its lossless stream of " + std::to_string(m_size) + " bytes cannot hold " +
                    std::to_string(declaredWidth) + "x" + std::to_string(height) + " pixels)"};
        return {};
    }

private:
    static constexpr unsigned kNoCache = ~0u;

    static bool failed(const Verdict& v) { return v.undecided || !v.refusal.empty(); }
    static Verdict undecided() { return {{}, true}; }
    static Verdict endsInItsCodes() { return {"damaged WebP file (the lossless stream ends within its codes)"}; }
    static uint64_t blocks(uint64_t size, unsigned bits) { return (size + (uint64_t(1) << bits) - 1) >> bits; }

    // 0 without a cache; kNoCache for a size the format does not have.
    unsigned readCacheSize()
    {
        if (!m_bits.take(1))
            return 0;
        const unsigned bits = m_bits.take(4);
        return bits >= 1 && bits <= 11 ? 1u << bits : kNoCache;
    }

    std::optional<PrefixCode> readCode(unsigned alphabet)
    {
        std::vector<uint8_t> lengths(alphabet, 0);
        if (m_bits.take(1)) { // one or two symbols of length 1
            const unsigned count = m_bits.take(1) + 1;
            for (unsigned i = 0; i < count; ++i) {
                const unsigned symbol = m_bits.take(i == 0 ? 1 + 7 * m_bits.take(1) : 8);
                if (symbol >= alphabet)
                    return std::nullopt;
                lengths[symbol] = 1;
            }
            return PrefixCode::of(std::move(lengths));
        }
        static constexpr uint8_t order[kCodeLengthCodes] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        std::vector<uint8_t> lengthCodeLengths(kCodeLengthCodes, 0);
        const unsigned given = 4 + m_bits.take(4);
        for (unsigned i = 0; i < given; ++i)
            lengthCodeLengths[order[i]] = uint8_t(m_bits.take(3));
        const std::optional<PrefixCode> lengthCode = PrefixCode::of(std::move(lengthCodeLengths));
        if (!lengthCode)
            return std::nullopt;
        uint32_t maxSymbol = alphabet;
        if (m_bits.take(1)) {
            maxSymbol = 2 + m_bits.take(2 + 2 * m_bits.take(3));
            if (maxSymbol > alphabet)
                return std::nullopt;
        }
        unsigned previous = 8;
        for (unsigned symbol = 0; symbol < alphabet && maxSymbol-- > 0 && !m_bits.overran();) {
            const std::optional<unsigned> length = lengthCode->decode(m_bits);
            if (!length)
                return std::nullopt;
            if (*length < 16) {
                lengths[symbol++] = uint8_t(*length);
                previous = *length != 0 ? *length : previous;
                continue;
            }
            const unsigned repeat = *length == 16 ? 3 + m_bits.take(2) : *length == 17 ? 3 + m_bits.take(3) : 11 + m_bits.take(7);
            if (symbol + repeat > alphabet)
                return std::nullopt;
            std::fill_n(lengths.begin() + symbol, repeat, uint8_t(*length == 16 ? previous : 0));
            symbol += repeat;
        }
        return PrefixCode::of(std::move(lengths));
    }

    // Green (with the length and cache symbols), red, blue, alpha, distance.
    std::optional<std::array<PrefixCode, 5>> readGroup(unsigned cacheSize)
    {
        const unsigned alphabets[5] = {kLiteralSymbols + kLengthSymbols + cacheSize, kLiteralSymbols, kLiteralSymbols,
                                       kLiteralSymbols, kDistanceSymbols};
        std::array<std::optional<PrefixCode>, 5> read;
        for (unsigned i = 0; i < 5; ++i)
            if (!(read[i] = readCode(alphabets[i])))
                return std::nullopt;
        return std::array<PrefixCode, 5>{*read[0], *read[1], *read[2], *read[3], *read[4]};
    }

    // The fewest bits a pixel of this group can cost.
    static double cheapestPixel(const std::array<PrefixCode, 5>& codes, unsigned cacheSize)
    {
        const PrefixCode& green = codes[0];
        double best = green.cheapest(0, kLiteralSymbols) + codes[1].cheapest(0, kLiteralSymbols) +
                      codes[2].cheapest(0, kLiteralSymbols) + codes[3].cheapest(0, kLiteralSymbols);
        if (cacheSize > 0)
            best = std::min(best, green.cheapest(kLiteralSymbols + kLengthSymbols, kLiteralSymbols + kLengthSymbols + cacheSize));
        double distance = kNever;
        for (unsigned prefix = 0; prefix < kDistanceSymbols; ++prefix)
            distance = std::min(distance, codes[4].cost(prefix) + extraBits(prefix));
        for (unsigned prefix = 0; prefix < kLengthSymbols; ++prefix)
            best = std::min(best, (green.cost(kLiteralSymbols + prefix) + extraBits(prefix) + distance) / largestValue(prefix));
        return best;
    }

    // Reads an entropy-coded sub-image of width x height pixels to its end, keeping no pixel.
    // `groups` marks the meta prefix codes (red and green) its pixels can name: those of its
    // literals, which references copy, and with a cache hit 0 as well (a cache entry not yet
    // filled reads as 0); it grows to the largest.
    Verdict skipImage(uint64_t width, uint64_t height, std::vector<bool>* groups)
    {
        const unsigned cacheSize = readCacheSize();
        if (cacheSize == kNoCache)
            return undecided();
        const std::optional<std::array<PrefixCode, 5>> codes = readGroup(cacheSize);
        if (m_bits.overran())
            return endsInItsCodes();
        if (!codes)
            return undecided();
        const uint64_t pixels = width * height;
        for (uint64_t pixel = 0; pixel < pixels;) {
            const std::optional<unsigned> green = (*codes)[0].decode(m_bits);
            if (!green)
                return undecided();
            if (*green < kLiteralSymbols) {
                const std::optional<unsigned> red = (*codes)[1].decode(m_bits);
                if (!red || !(*codes)[2].decode(m_bits) || !(*codes)[3].decode(m_bits))
                    return undecided();
                if (groups)
                    mark(*groups, *red << 8 | *green);
                ++pixel;
            } else if (*green < kLiteralSymbols + kLengthSymbols) {
                const unsigned prefix = *green - kLiteralSymbols;
                const uint64_t length = largestValue(prefix) - (1u << extraBits(prefix)) + m_bits.take(extraBits(prefix)) + 1;
                const std::optional<unsigned> distance = (*codes)[4].decode(m_bits);
                if (!distance)
                    return undecided();
                m_bits.take(extraBits(*distance));
                pixel += length;
            } else {
                if (groups)
                    mark(*groups, 0);
                ++pixel; // a cache hit repeats a pixel decoded before
            }
            if (m_bits.overran())
                return {"damaged WebP file (a lossless sub-image runs past the stream's end)"};
        }
        return {};
    }

    static void mark(std::vector<bool>& groups, unsigned group)
    {
        if (group >= groups.size())
            groups.resize(group + 1, false);
        groups[group] = true;
    }

    Codec::LsbBitReader m_bits;
    std::size_t m_size;
};

// The payload of the file's "VP8L" chunk, null when it has none.
const unsigned char* losslessChunk(const unsigned char* file, std::size_t size, std::size_t& payload)
{
    const HeadReader r(file, size);
    for (std::size_t at = 12; r.has(at, 8);) {
        const std::size_t length = r.le32(at + 4);
        if (std::memcmp(r.at(at), "VP8L", 4) == 0) {
            payload = std::min(length, size - at - 8);
            return r.at(at + 8);
        }
        if (length > size - at - 8)
            return nullptr;
        at += 8 + length + (length & 1);
    }
    return nullptr;
}

} // namespace

std::optional<std::string> checkLosslessWebP(const unsigned char* file, std::size_t size)
{
    std::size_t payload = 0;
    const unsigned char* stream = losslessChunk(file, size, payload);
    if (!stream)
        return std::nullopt;
    std::string refusal = LosslessStream(stream, payload).check().refusal;
    if (refusal.empty())
        return std::nullopt;
    return refusal;
}

} // namespace Zelk::Image::Checks

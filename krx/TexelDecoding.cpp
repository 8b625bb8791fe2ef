/*
 * Decodes packed texels of many pixel formats into four floats each, in the order R, G, B, A. At
 * compile time each format number gets a run decoder or null in kDecoders; most are generated by
 * parsing the component widths out of the format's name, while packed floats, sub-byte and palette
 * formats have decoders of their own. krxDecodeTexels picks the entry once, and decodeRun then
 * steps through the data and leaves the cursor after the last block read, so that the next call
 * continues there. The count is in blocks, not texels: one block of a 1-bit format writes 8
 * texels, or 32 floats.
 */
#include "krx/TexelDecoding.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "krx/PixelFormat.h"
#include "krx/PixelFormatNames.h"

namespace {
namespace texelDecoding {

// Evaluated by the compiler, so that no start of the program computes it (the compiler's
// values are glibc's pow to the bit, which the tests check).
constexpr std::array<float, 256> buildSrgbTable()
{
    std::array<float, 256> table{};
    for (int code = 0; code < 256; ++code) {
        const double c = code / 255.0;
        // The sRGB curve has a linear foot and a power part. Code 10 is 0.0392, at or below the
        // threshold, and gives 0.0392 / 12.92 = 0.00304; code 11 is 0.0431 and takes the power
        // branch.
        table[code] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return table;
}

// ---- Layouts of the formats whose components are named from the lowest bit or byte up ----

enum class Kind : uint8_t { Unorm, Snorm, Uint, Sint, Srgb, Float, BFloat };

constexpr uint8_t kPadding = 4; // a component that carries no value (X)

// Field and Layout values are used as template arguments, which requires all their members to stay
// public and of simple constant types.
struct Field {
    uint8_t channel; // 0 R, 1 G, 2 B, 3 A, kPadding
    uint8_t shift;   // first bit inside the block
    uint8_t width;
    Kind kind;
};

// Entries from fieldCount on stay zero, which reads as channel 0 (red) with width 0, so code that
// walks the fields must check fieldCount first.
struct Layout {
    uint8_t bytes;
    uint8_t fieldCount;
    Field fields[4];
};

constexpr uint8_t channelOf(char letter)
{
    switch (letter) {
    case 'R': return 0;
    case 'G': return 1;
    case 'B': return 2;
    case 'A': return 3;
    // Any letter other than R, G, B or A counts as padding: its bits still advance the shift, but
    // nothing is written for it.
    default: return kPadding;
    }
}

constexpr Kind kindOf(std::string_view suffix)
{
    if (suffix == "UNORM")
        return Kind::Unorm;
    if (suffix == "SNORM")
        return Kind::Snorm;
    if (suffix == "UINT")
        return Kind::Uint;
    if (suffix == "SINT")
        return Kind::Sint;
    if (suffix == "SRGB")
        return Kind::Srgb;
    if (suffix == "SFLOAT")
        return Kind::Float;
    // Every suffix not listed above ends up here, so a new component type needs its own test
    // before this line.
    return Kind::BFloat;
}

// "B8G8R8A8_SRGB" → B at bits 0-7, G 8-15, R 16-23, A 24-31 (alpha of an sRGB format is UNORM).
constexpr Layout layoutOf(std::string_view name)
{
    const Kind kind = kindOf(krxPixelFormatSuffix(name));
    Layout layout{};
    uint32_t shift = 0;
    // The loop has no step of its own: each pass consumes one letter and the digits after it.
    // R5G6B5_UNORM, for example, gives R at bit 0, G at bit 5 and B at bit 11.
    for (size_t i = 0; i < name.size() && name[i] != '_';) {
        const char letter = name[i++];
        uint32_t width = 0;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9')
            width = width * 10 + uint32_t(name[i++] - '0');
        const uint8_t channel = channelOf(letter);
        const Kind fieldKind = kind == Kind::Srgb && channel == 3 ? Kind::Unorm : kind;
        // A name with more than four components would write past the array; as decoderFor
        // evaluates this as a constant, that stops the build instead of corrupting memory.
        layout.fields[layout.fieldCount++] = {channel, uint8_t(shift), uint8_t(width), fieldKind};
        shift += width;
    }
    // The widths must add up to whole bytes; 5 + 6 + 5 = 16 bits gives a 2-byte block.
    layout.bytes = uint8_t(shift / 8);
    return layout;
}

// Close to 1 / (2^n - 1); 65535 × the 16-bit factor gives slightly more than 1.0.
constexpr float unormScale(uint32_t width)
{
    // The rounded factors can push the largest code a little over 1.0: 255 × 0.00392157 is about
    // 1.0000004. A caller that needs a strict upper limit has to clamp. Any width not listed uses
    // the 16-bit factor.
    switch (width) {
    case 1: return 1.0f;
    case 2: return 0.33333334f;
    case 3: return 0.14285713f;
    case 4: return 0.06666667f;
    case 5: return 0.03225806f;
    case 6: return 0.01587302f;
    case 8: return 0.00392157f;
    case 10: return 9.7752e-4f;
    default: return 1.526e-5f; // 16
    }
}

// Close to 1 / (2^(n-1) - 1), never clamped: the most negative value decodes below -1.0.
constexpr float snormScale(uint32_t width)
{
    // With 8 bits, -127 gives about -1.0 and -128 about -1.00787; with 2 bits, the lowest value -2
    // gives -2.0.
    switch (width) {
    case 2: return 1.0f;
    case 8: return 0.00787402f;
    case 10: return 0.00195695f;
    default: return 3.052e-5f; // 16
    }
}

constexpr int32_t signExtend(uint32_t value, uint32_t width)
{
    // Moves the field's sign bit to bit 31, and the arithmetic shift back copies it down. With
    // width 10, 0x3FF becomes 0xFFC00000 and then -1. The width must be at least 1.
    return width >= 32 ? int32_t(value) : int32_t(value << (32 - width)) >> (32 - width);
}

template <uint32_t Bytes>
uint32_t loadLittleEndian(const uint8_t* p)
{
    // Assembling the value byte by byte works at any address and on any host byte order, so blocks
    // need no alignment.
    uint32_t value = 0;
    for (uint32_t i = 0; i < Bytes; ++i)
        value |= uint32_t(p[i]) << (8 * i);
    return value;
}

template <Layout L, Field F>
uint32_t readField(const uint8_t* block)
{
    // Whole-byte fields are read straight from their own bytes, which lets a block be larger than
    // 32 bits: a 16-bit field at shift 48 is read from byte 6.
    if constexpr (F.shift % 8 == 0 && (F.width == 8 || F.width == 16 || F.width == 32))
        return loadLittleEndian<F.width / 8>(block + F.shift / 8);
    else {
        static_assert(L.bytes <= 4, "sub-byte fields only inside one packed word");
        const uint32_t word = loadLittleEndian<L.bytes>(block);
        // In a 5-6-5 word, the field at shift 5 with width 6 is (word >> 5) & 0x3F. A 32-bit field
        // never gets here, so the mask's shift stays below 32.
        return (word >> F.shift) & ((1u << F.width) - 1);
    }
}

template <Field F>
float convert(uint32_t v)
{
    // The kind is a template constant, so each instance contains just one of these conversions and
    // tests nothing per texel.
    if constexpr (F.kind == Kind::Unorm)
        return float(v) * unormScale(F.width);
    else if constexpr (F.kind == Kind::Snorm)
        return float(signExtend(v, F.width)) * snormScale(F.width);
    else if constexpr (F.kind == Kind::Uint)
        return float(v);
    else if constexpr (F.kind == Kind::Sint)
        return float(signExtend(v, F.width));
    else if constexpr (F.kind == Kind::Srgb)
        return krxSRGBToLinear8[v];
    else if constexpr (F.kind == Kind::Float && F.width == 16)
        return krxHalfToFloat(uint16_t(v));
    else if constexpr (F.kind == Kind::Float)
        return std::bit_cast<float>(v);
    else
        return std::bit_cast<float>(v << 16); // brain float: the upper half of a float
}

template <Layout L, size_t I>
void decodeField(const uint8_t* block, float* texel)
{
    constexpr Field field = L.fields[I];
    // The fieldCount test is what keeps an unused, zeroed entry from being taken for red and
    // overwriting it.
    if constexpr (I < L.fieldCount && field.channel != kPadding)
        texel[field.channel] = convert<field>(readField<L, field>(block));
}

template <Layout L>
void decodeLayoutBlock(const uint8_t* block, const uint32_t*, float* texel)
{
    // Channels that the format lacks, or has only as padding, keep these defaults: a two-channel R
    // and G format yields (r, g, 0, 1).
    texel[0] = texel[1] = texel[2] = 0.0f;
    texel[3] = 1.0f;
    decodeField<L, 0>(block, texel);
    decodeField<L, 1>(block, texel);
    decodeField<L, 2>(block, texel);
    decodeField<L, 3>(block, texel);
}

// ---- Formats with their own layouts ----

void writeTexel(float* texel, float r, float g, float b, float a)
{
    texel[0] = r;
    texel[1] = g;
    texel[2] = b;
    texel[3] = a;
}

// Sub-byte formats: several texels per byte, from the lowest bits up.
template <uint32_t Width>
void decodeSubByteBlock(const uint8_t* block, const uint32_t*, float* texels)
{
    constexpr uint32_t mask = (1u << Width) - 1;
    // With Width 2, the byte 0xE4 holds the codes 0, 1, 2, 3 from the low bits up and gives red
    // values of 0, 0.333, 0.667 and 1.0.
    for (uint32_t k = 0; k < 8 / Width; ++k)
        writeTexel(texels + 4 * k, float((block[0] >> (k * Width)) & mask) * unormScale(Width), 0.0f, 0.0f, 1.0f);
}

void decodeR11G11B10Block(const uint8_t* block, const uint32_t*, float* texel)
{
    const uint32_t word = loadLittleEndian<4>(block);
    // Red takes bits 0-10, green 11-21 and blue 22-31; blue needs no mask because the shift leaves
    // just its 10 bits.
    writeTexel(texel, krxUnsignedFloat11ToFloat(word & 0x7FF), krxUnsignedFloat11ToFloat((word >> 11) & 0x7FF),
               krxUnsignedFloat10ToFloat(word >> 22), 1.0f);
}

void decodeRGB9E5Block(const uint8_t* block, const uint32_t*, float* texel)
{
    krxDecodeRGB9E5(loadLittleEndian<4>(block), texel);
}

// A palette texel: `alpha` below 0 keeps the entry's (or, without palette, 1.0).
void writePaletteTexel(float* texel, const uint32_t* palette, uint32_t index, float alpha)
{
    // Palette colours come out as raw byte values from 0 to 255, not scaled to 0..1. Without a
    // palette the index itself goes into red, so a caller can do the lookup later.
    if (palette) {
        uint8_t entry[4];
        // Copying the bytes keeps their order in memory, so the first byte of an entry is red
        // whatever the host's byte order.
        std::memcpy(entry, &palette[index], 4);
        writeTexel(texel, entry[0], entry[1], entry[2], alpha < 0.0f ? float(entry[3]) : alpha);
    } else {
        writeTexel(texel, float(index), 0.0f, 0.0f, alpha < 0.0f ? 1.0f : alpha);
    }
}

void decodeP4Block(const uint8_t* block, const uint32_t* palette, float* texels)
{
    // The low four bits are the first texel of the pair, the high four the second.
    writePaletteTexel(texels, palette, block[0] & 0xF, -1.0f);
    writePaletteTexel(texels + 4, palette, block[0] >> 4, -1.0f);
}

void decodeP4A4Block(const uint8_t* block, const uint32_t* palette, float* texel)
{
    // The alpha is the raw value 0..15. It is never negative, so it cannot be mistaken for the
    // "keep the entry's alpha" mark.
    writePaletteTexel(texel, palette, block[0] & 0xF, float(block[0] >> 4));
}

void decodeP8Block(const uint8_t* block, const uint32_t* palette, float* texel)
{
    writePaletteTexel(texel, palette, block[0], -1.0f);
}

void decodeP8A8Block(const uint8_t* block, const uint32_t* palette, float* texel)
{
    writePaletteTexel(texel, palette, block[0], float(block[1]));
}

// ---- The loop: one dispatch per call, then four blocks per step and the rest one by one ----

using BlockDecoder = void (*)(const uint8_t* block, const uint32_t* palette, float* texels);
using RunDecoder = void (*)(KRXTexelCursor* cursor, uint32_t count, float* out);

// The block decoder is a template argument, not a runtime pointer, so the compiler can inline it
// into the loop. The output needs room for count × 4 × TexelsPerBlock floats.
template <uint32_t BlockBytes, uint32_t TexelsPerBlock, BlockDecoder Decode>
void decodeRun(KRXTexelCursor* cursor, uint32_t count, float* out)
{
    constexpr uint32_t outStride = 4 * TexelsPerBlock;
    const uint8_t* data = cursor->data;
    const uint32_t* palette = cursor->palette;
    uint32_t i = 0;
    // A count of 10 makes two steps of four here and leaves two blocks to the loop below; a count
    // of 0 leaves the cursor where it was.
    for (; i + 4 <= count; i += 4, data += 4 * BlockBytes, out += 4 * outStride) {
        Decode(data, palette, out);
        Decode(data + BlockBytes, palette, out + outStride);
        Decode(data + 2 * BlockBytes, palette, out + 2 * outStride);
        Decode(data + 3 * BlockBytes, palette, out + 3 * outStride);
    }
    for (; i < count; ++i, data += BlockBytes, out += outStride)
        Decode(data, palette, out);
    cursor->data = data;
}

template <uint32_t F>
constexpr RunDecoder decoderFor()
{
    // The formats with their own decoders are tested before the general range, so that none of
    // them is parsed by name as a plain layout.
    if constexpr (F == KRX_FORMAT_R1_UNORM)
        return decodeRun<1, 8, decodeSubByteBlock<1>>;
    else if constexpr (F == KRX_FORMAT_R2_UNORM)
        return decodeRun<1, 4, decodeSubByteBlock<2>>;
    else if constexpr (F == KRX_FORMAT_R4_UNORM)
        return decodeRun<1, 2, decodeSubByteBlock<4>>;
    else if constexpr (F == KRX_FORMAT_B10G11R11_UFLOAT)
        return decodeRun<4, 1, decodeR11G11B10Block>;
    else if constexpr (F == KRX_FORMAT_E5B9G9R9_UFLOAT)
        return decodeRun<4, 1, decodeRGB9E5Block>;
    else if constexpr (F == KRX_FORMAT_CLUT_P4)
        return decodeRun<1, 2, decodeP4Block>;
    else if constexpr (F == KRX_FORMAT_CLUT_P4A4)
        return decodeRun<1, 1, decodeP4A4Block>;
    else if constexpr (F == KRX_FORMAT_CLUT_P8)
        return decodeRun<1, 1, decodeP8Block>;
    else if constexpr (F == KRX_FORMAT_CLUT_P8A8)
        return decodeRun<2, 1, decodeP8A8Block>;
    else if constexpr (F >= 1 && F <= 116) {
        constexpr Layout layout = layoutOf(krxPixelFormatNames[F]);
        // A layout format always has one texel per block, and its block size comes from the parsed
        // name.
        return decodeRun<layout.bytes, 1, decodeLayoutBlock<layout>>;
    } else
        return nullptr; // 64-bit components, depth, stencil, block-compressed
}

template <size_t... F>
constexpr std::array<RunDecoder, sizeof...(F)> buildDecoders(std::index_sequence<F...>)
{
    // The pack expands in rising order, so element F belongs to format number F, as the lookup by
    // format requires.
    return {decoderFor<F>()...};
}

constexpr auto kDecoders = buildDecoders(std::make_index_sequence<KRX_PIXEL_FORMAT_COUNT>());

} // namespace texelDecoding
} // namespace

constexpr std::array<float, 256> krxSRGBToLinear8 = texelDecoding::buildSrgbTable();

float krxUnsignedFloat11ToFloat(uint32_t bits)
{
    // The argument is the number of mantissa bits: 6 here, with 5 exponent bits, and 5 for the
    // 10-bit form. Neither has a sign bit.
    return krxUnsignedSmallFloat<6>(bits);
}

float krxUnsignedFloat10ToFloat(uint32_t bits)
{
    return krxUnsignedSmallFloat<5>(bits);
}

void krxDecodeRGB9E5(uint32_t packed, float* rgba)
{
    // The three mantissas share this exponent and have no hidden leading one. With exponent 15 the
    // scale is 2^-9, so a mantissa of 256 gives 0.5; the largest value is 511 × 2^7 = 65408.
    const float scale = std::ldexp(1.0f, int(packed >> 27) - 24); // mantissa × 2^(e - 15 - 9)
    rgba[0] = float(packed & 0x1FF) * scale;
    rgba[1] = float((packed >> 9) & 0x1FF) * scale;
    rgba[2] = float((packed >> 18) & 0x1FF) * scale;
    rgba[3] = 1.0f;
}

bool krxCanDecode(uint32_t format)
{
    // The range test must come first, as it guards the table index.
    return format < KRX_PIXEL_FORMAT_COUNT && texelDecoding::kDecoders[format] != nullptr;
}

bool krxDecodeTexels(KRXTexelCursor* cursor, uint32_t format, uint32_t count, float* out)
{
    // For a format without a decoder, neither the cursor nor the output is touched.
    if (!krxCanDecode(format))
        return false;
    texelDecoding::kDecoders[format](cursor, count, out);
    return true;
}

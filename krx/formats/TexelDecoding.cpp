/*
 * Turns blocks of raw texel bytes into RGBA floats through a table, built at compile time, of one
 * function per format number. For most formats the name itself is parsed into a layout of bit
 * fields, and that layout becomes a template argument, so nothing about the format is tested while
 * texels are read. Formats that fit no such layout have block functions of their own with the same
 * signature. A call checks the format, jumps once through the table, and a shared loop then walks
 * the cursor's data and stores the advanced pointer back when it has finished.
 */
#include "krx/formats/TexelDecoding.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "krx/formats/PixelFormat.h"
#include "krx/formats/PixelFormatNames.h"

namespace {
namespace texelDecoding {

// ---- Layouts of the formats whose components are named from the lowest bit or byte up ----

enum class Kind : uint8_t { Unorm, Snorm, Uint, Sint, Srgb, Float, BFloat };

// One past the last float of a texel: a store to this index would land in the next texel's red or
// behind the output, so decodeField has to leave such fields out.
constexpr uint8_t kPadding = 4; // a component that carries no value (X)

// Fields and layouts are passed as template arguments, so they must remain plain structures with
// public members that a constant expression can build.
struct Field {
    uint8_t channel; // 0 R, 1 G, 2 B, 3 A, kPadding
    uint8_t shift;   // first bit inside the block
    uint8_t width;
    Kind kind;
};

// Entries from `fieldCount` on stay zero, which looks like a red UNORM field of width 0. The
// count, not the content, tells whether an entry is in use.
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
    default: return kPadding;
    }
}

// The last return takes every suffix not tested before it, so a format with a new kind of suffix
// needs its own test here or it is read as a brain float.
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
    return Kind::BFloat;
}

// "B8G8R8A8_SRGB" → B at bits 0-7, G 8-15, R 16-23, A 24-31 (alpha of an sRGB format is UNORM).
constexpr Layout layoutOf(std::string_view name)
{
    const Kind kind = kindOf(krxPixelFormatSuffix(name));
    Layout layout{};
    uint32_t shift = 0;
    // The loop ends at the underscore before the suffix. The index moves inside the body: once for
    // the letter, then once per digit, so "B10" gives the letter B and a width of 1, then 1 × 10 +
    // 0 = 10.
    for (size_t i = 0; i < name.size() && name[i] != '_';) {
        const char letter = name[i++];
        uint32_t width = 0;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9')
            width = width * 10 + uint32_t(name[i++] - '0');
        const uint8_t channel = channelOf(letter);
        const Kind fieldKind = kind == Kind::Srgb && channel == 3 ? Kind::Unorm : kind;
        // Padding gets a field too, because its width must still move the shift of the components
        // after it. A fifth component would index past the array, which stops the compilation
        // since layouts are computed as constants.
        layout.fields[layout.fieldCount++] = {channel, uint8_t(shift), uint8_t(width), fieldKind};
        shift += width;
    }
    layout.bytes = uint8_t(shift / 8);
    return layout;
}

// Close to 1 / (2^n - 1); 65535 × the 16-bit factor gives slightly more than 1.0.
constexpr float unormScale(uint32_t width)
{
    switch (width) {
    case 1: return 1.0f;
    case 2: return 0.33333334f;
    case 3: return 0.14285713f;
    case 4: return 0.06666667f;
    case 5: return 0.03225806f;
    case 6: return 0.01587302f;
    case 8: return 0.00392157f;
    case 10: return 9.7752e-4f;
    // Widths without a case of their own take the 16-bit factor, so a format with another width
    // needs a new case.
    default: return 1.526e-5f; // 16
    }
}

// Close to 1 / (2^(n-1) - 1), never clamped: the most negative value decodes below -1.0.
constexpr float snormScale(uint32_t width)
{
    switch (width) {
    // Two bits hold -2 to 1, so the lowest code becomes -2.0 here; with 8 bits, -128 × 0.00787402
    // is about -1.0079.
    case 2: return 1.0f;
    case 8: return 0.00787402f;
    case 10: return 0.00195695f;
    default: return 3.052e-5f; // 16
    }
}

constexpr int32_t signExtend(uint32_t value, uint32_t width)
{
    // Moves the field's sign bit up to bit 31 and lets the arithmetic right shift copy it back
    // down. For width 10, 0x3FF becomes 0xFFC00000 and then -1, while 0x1FF stays 511.
    return width >= 32 ? int32_t(value) : int32_t(value << (32 - width)) >> (32 - width);
}

// Assembles the value byte by byte, so `p` needs no alignment and the result does not depend on
// the byte order of the host.
template <uint32_t Bytes>
uint32_t loadLittleEndian(const uint8_t* p)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < Bytes; ++i)
        value |= uint32_t(p[i]) << (8 * i);
    return value;
}

template <Layout L, Field F>
uint32_t readField(const uint8_t* block)
{
    // Fields made of whole bytes are loaded from their own address, which is what lets blocks
    // exceed 32 bits: a 16-bit alpha at bit 48 is read from bytes 6 and 7. Other fields are cut
    // out of the one packed word.
    if constexpr (F.shift % 8 == 0 && (F.width == 8 || F.width == 16 || F.width == 32))
        return loadLittleEndian<F.width / 8>(block + F.shift / 8);
    else {
        static_assert(L.bytes <= 4, "sub-byte fields only inside one packed word");
        const uint32_t word = loadLittleEndian<L.bytes>(block);
        return (word >> F.shift) & ((1u << F.width) - 1);
    }
}

template <Field F>
float convert(uint32_t v)
{
    // The raw bits arrive zero-extended, so only the signed kinds extend the sign. 32-bit integers
    // above 2^24 are rounded to the nearest float. The sRGB branch indexes a table of 256 entries,
    // so sRGB fields may be at most 8 bits wide.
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
    // The test is made at compile time, so for unused entries and padding neither the read nor the
    // conversion is instantiated.
    if constexpr (I < L.fieldCount && field.channel != kPadding)
        texel[field.channel] = convert<field>(readField<L, field>(block));
}

template <Layout L>
void decodeLayoutBlock(const uint8_t* block, const uint32_t*, float* texel)
{
    // The defaults come first and the fields overwrite them, so a format with only red and green
    // yields (r, g, 0, 1). The unnamed palette parameter is there to match BlockDecoder.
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
    // Each byte fills 8 / Width texels. With Width 2, the byte 0xE4 holds the codes 0, 1, 2, 3
    // from the lowest bits up and gives reds of about 0, 0.33, 0.67 and 1.
    for (uint32_t k = 0; k < 8 / Width; ++k)
        writeTexel(texels + 4 * k, float((block[0] >> (k * Width)) & mask) * unormScale(Width), 0.0f, 0.0f, 1.0f);
}

void decodeR11G11B10Block(const uint8_t* block, const uint32_t*, float* texel)
{
    // Red takes bits 0-10, green bits 11-21 and blue the upper 10 bits; shifting by 22 leaves just
    // those, so blue needs no mask.
    const uint32_t word = loadLittleEndian<4>(block);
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
    // The index is not checked against the palette, which must therefore hold an entry for every
    // index in the data: up to 16 for the 4-bit formats, up to 256 for the 8-bit ones.
    if (palette) {
        uint8_t entry[4];
        // Copying the entry as bytes takes red from the first byte in memory whatever the host's
        // byte order; shifting the 32-bit value would not.
        std::memcpy(entry, &palette[index], 4);
        writeTexel(texel, entry[0], entry[1], entry[2], alpha < 0.0f ? float(entry[3]) : alpha);
    } else {
        writeTexel(texel, float(index), 0.0f, 0.0f, alpha < 0.0f ? 1.0f : alpha);
    }
}

void decodeP4Block(const uint8_t* block, const uint32_t* palette, float* texels)
{
    // The low nibble is the first texel: the byte 0x52 gives index 2, then index 5.
    writePaletteTexel(texels, palette, block[0] & 0xF, -1.0f);
    writePaletteTexel(texels + 4, palette, block[0] >> 4, -1.0f);
}

void decodeP4A4Block(const uint8_t* block, const uint32_t* palette, float* texel)
{
    // The high nibble is the alpha, passed on as 0 to 15 without scaling, while an alpha taken
    // from a palette entry ranges from 0 to 255.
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

// `Decode` is a template argument and not a parameter, so the calls in the loops are direct and
// can be inlined; the only indirect call is the one through the table.
template <uint32_t BlockBytes, uint32_t TexelsPerBlock, BlockDecoder Decode>
void decodeRun(KRXTexelCursor* cursor, uint32_t count, float* out)
{
    constexpr uint32_t outStride = 4 * TexelsPerBlock;
    const uint8_t* data = cursor->data;
    const uint32_t* palette = cursor->palette;
    uint32_t i = 0;
    // With a count of 7 this runs once for four blocks and leaves three to the loop below. `count`
    // is in blocks, and each block fills `outStride` floats.
    for (; i + 4 <= count; i += 4, data += 4 * BlockBytes, out += 4 * outStride) {
        Decode(data, palette, out);
        Decode(data + BlockBytes, palette, out + outStride);
        Decode(data + 2 * BlockBytes, palette, out + 2 * outStride);
        Decode(data + 3 * BlockBytes, palette, out + 3 * outStride);
    }
    for (; i < count; ++i, data += BlockBytes, out += outStride)
        Decode(data, palette, out);
    // Written once, after the last block, so that the next call goes on where this one ended; a
    // count of 0 leaves the cursor where it was.
    cursor->data = data;
}

template <uint32_t F>
constexpr RunDecoder decoderFor()
{
    // Formats with block functions of their own are tested before the numeric range, so one whose
    // number lies inside 1-116 never reaches the name parser.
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
        // Parsed during compilation. Formats whose names give equal layouts share one
        // instantiation of the decoder.
        constexpr Layout layout = layoutOf(krxPixelFormatNames[F]);
        return decodeRun<layout.bytes, 1, decodeLayoutBlock<layout>>;
    } else
        return nullptr; // 64-bit components, depth, stencil, block-compressed
}

template <size_t... F>
constexpr std::array<RunDecoder, sizeof...(F)> buildDecoders(std::index_sequence<F...>)
{
    // The sequence runs from 0 upward, so the position in the table is the format number itself.
    return {decoderFor<F>()...};
}

constexpr auto kDecoders = buildDecoders(std::make_index_sequence<KRX_PIXEL_FORMAT_COUNT>());

} // namespace texelDecoding
} // namespace

// Written out, so that no start of the program computes it and every compiler takes it (pow is
// not a constant expression): float(c / 12.92) up to code 10, float(pow((c + 0.055) / 1.055, 2.4))
// above, with c = code / 255, made with the C library's pow, which the tests check to the bit.
constexpr std::array<float, 256> krxSRGBToLinear8 = {
    0.0f, 0x1.3e4568p-12f, 0x1.3e4568p-11f, 0x1.dd681cp-11f, 0x1.3e4568p-10f, 0x1.8dd6c2p-10f,
    0x1.dd681cp-10f, 0x1.167cbap-9f, 0x1.3e4568p-9f, 0x1.660e14p-9f, 0x1.8dd6c2p-9f, 0x1.b6a31cp-9f,
    0x1.e1e31ep-9f, 0x1.07c38cp-8f, 0x1.1fcc2cp-8f, 0x1.390ffap-8f, 0x1.53936cp-8f, 0x1.6f5adep-8f,
    0x1.8c6a94p-8f, 0x1.aac6cp-8f, 0x1.ca7382p-8f, 0x1.eb74e2p-8f, 0x1.06e76cp-7f, 0x1.18c2a6p-7f,
    0x1.2b4e0ap-7f, 0x1.3e8b7cp-7f, 0x1.527cd6p-7f, 0x1.6723eep-7f, 0x1.7c8292p-7f, 0x1.929a88p-7f,
    0x1.a96d92p-7f, 0x1.c0fd68p-7f, 0x1.d94bbep-7f, 0x1.f25a44p-7f, 0x1.061552p-6f, 0x1.135f3ep-6f,
    0x1.210bb8p-6f, 0x1.2f1b8cp-6f, 0x1.3d8f84p-6f, 0x1.4c6866p-6f, 0x1.5ba6fap-6f, 0x1.6b4c04p-6f,
    0x1.7b5842p-6f, 0x1.8bcc74p-6f, 0x1.9ca958p-6f, 0x1.adefaap-6f, 0x1.bfa02p-6f, 0x1.d1bb74p-6f,
    0x1.e4425ap-6f, 0x1.f73586p-6f, 0x1.054ad4p-5f, 0x1.0f31bap-5f, 0x1.194fccp-5f, 0x1.23a55ep-5f,
    0x1.2e32c8p-5f, 0x1.38f86p-5f, 0x1.43f678p-5f, 0x1.4f2d64p-5f, 0x1.5a9d76p-5f, 0x1.664702p-5f,
    0x1.722a56p-5f, 0x1.7e47c8p-5f, 0x1.8a9fa4p-5f, 0x1.97323ap-5f, 0x1.a3ffd8p-5f, 0x1.b108dp-5f,
    0x1.be4d6cp-5f, 0x1.cbcdfap-5f, 0x1.d98ac6p-5f, 0x1.e7841cp-5f, 0x1.f5ba48p-5f, 0x1.0216cap-4f,
    0x1.096f26p-4f, 0x1.10e65cp-4f, 0x1.187c9p-4f, 0x1.2031e8p-4f, 0x1.280688p-4f, 0x1.2ffa92p-4f,
    0x1.380e2ap-4f, 0x1.404174p-4f, 0x1.489494p-4f, 0x1.5107acp-4f, 0x1.599adep-4f, 0x1.624e4ep-4f,
    0x1.6b221ep-4f, 0x1.74167p-4f, 0x1.7d2b66p-4f, 0x1.86612p-4f, 0x1.8fb7cp-4f, 0x1.992f68p-4f,
    0x1.a2c83ap-4f, 0x1.ac8256p-4f, 0x1.b65ddcp-4f, 0x1.c05aecp-4f, 0x1.ca79a8p-4f, 0x1.d4ba3p-4f,
    0x1.df1ca2p-4f, 0x1.e9a12p-4f, 0x1.f447cap-4f, 0x1.ff10bcp-4f, 0x1.04fe0cp-3f, 0x1.0a84fep-3f,
    0x1.101d44p-3f, 0x1.15c6eep-3f, 0x1.1b8208p-3f, 0x1.214ea6p-3f, 0x1.272cd4p-3f, 0x1.2d1ca2p-3f,
    0x1.331e1ep-3f, 0x1.393158p-3f, 0x1.3f566p-3f, 0x1.458d42p-3f, 0x1.4bd60ep-3f, 0x1.5230d4p-3f,
    0x1.589dap-3f, 0x1.5f1c84p-3f, 0x1.65ad8ap-3f, 0x1.6c50c4p-3f, 0x1.73063ep-3f, 0x1.79ce06p-3f,
    0x1.80a82ep-3f, 0x1.8794cp-3f, 0x1.8e93ccp-3f, 0x1.95a55ep-3f, 0x1.9cc986p-3f, 0x1.a40052p-3f,
    0x1.ab49cep-3f, 0x1.b2a60ap-3f, 0x1.ba1512p-3f, 0x1.c196f4p-3f, 0x1.c92bbep-3f, 0x1.d0d37cp-3f,
    0x1.d88e3ep-3f, 0x1.e05c0ep-3f, 0x1.e83cfcp-3f, 0x1.f03116p-3f, 0x1.f83866p-3f, 0x1.00297ep-2f,
    0x1.044072p-2f, 0x1.086116p-2f, 0x1.0c8b7p-2f, 0x1.10bf86p-2f, 0x1.14fd6p-2f, 0x1.194502p-2f,
    0x1.1d9676p-2f, 0x1.21f1bep-2f, 0x1.2656e4p-2f, 0x1.2ac5ecp-2f, 0x1.2f3edep-2f, 0x1.33c1cp-2f,
    0x1.384e98p-2f, 0x1.3ce56cp-2f, 0x1.418642p-2f, 0x1.46312p-2f, 0x1.4ae60ep-2f, 0x1.4fa51p-2f,
    0x1.546e2cp-2f, 0x1.59416cp-2f, 0x1.5e1edp-2f, 0x1.630664p-2f, 0x1.67f82ap-2f, 0x1.6cf428p-2f,
    0x1.71fa68p-2f, 0x1.770aecp-2f, 0x1.7c25bcp-2f, 0x1.814adcp-2f, 0x1.867a54p-2f, 0x1.8bb428p-2f,
    0x1.90f86p-2f, 0x1.9647p-2f, 0x1.9ba01p-2f, 0x1.a10394p-2f, 0x1.a67192p-2f, 0x1.abea1p-2f,
    0x1.b16d14p-2f, 0x1.b6faa4p-2f, 0x1.bc92c6p-2f, 0x1.c2357ep-2f, 0x1.c7e2d2p-2f, 0x1.cd9acap-2f,
    0x1.d35d6ap-2f, 0x1.d92ab6p-2f, 0x1.df02b8p-2f, 0x1.e4e57p-2f, 0x1.ead2e8p-2f, 0x1.f0cb26p-2f,
    0x1.f6ce2cp-2f, 0x1.fcdcp-2f, 0x1.017a56p-1f, 0x1.048c18p-1f, 0x1.07a34ap-1f, 0x1.0abfeep-1f,
    0x1.0de208p-1f, 0x1.11099ap-1f, 0x1.1436a8p-1f, 0x1.176932p-1f, 0x1.1aa13ep-1f, 0x1.1ddecap-1f,
    0x1.2121dep-1f, 0x1.246a7ap-1f, 0x1.27b8ap-1f, 0x1.2b0c54p-1f, 0x1.2e6598p-1f, 0x1.31c46ep-1f,
    0x1.3528dcp-1f, 0x1.3892ep-1f, 0x1.3c028p-1f, 0x1.3f77bcp-1f, 0x1.42f29ap-1f, 0x1.467318p-1f,
    0x1.49f93ep-1f, 0x1.4d850ap-1f, 0x1.511682p-1f, 0x1.54ada4p-1f, 0x1.584a78p-1f, 0x1.5becfep-1f,
    0x1.5f9538p-1f, 0x1.634328p-1f, 0x1.66f6d4p-1f, 0x1.6ab03ap-1f, 0x1.6e6f6p-1f, 0x1.723448p-1f,
    0x1.75fef4p-1f, 0x1.79cf64p-1f, 0x1.7da59ep-1f, 0x1.8181a4p-1f, 0x1.856378p-1f, 0x1.894b1cp-1f,
    0x1.8d3892p-1f, 0x1.912bdep-1f, 0x1.9525p-1f, 0x1.9923fep-1f, 0x1.9d28d8p-1f, 0x1.a13392p-1f,
    0x1.a5442cp-1f, 0x1.a95aacp-1f, 0x1.ad771p-1f, 0x1.b1995ep-1f, 0x1.b5c198p-1f, 0x1.b9efbep-1f,
    0x1.be23d4p-1f, 0x1.c25ddep-1f, 0x1.c69ddcp-1f, 0x1.cae3d2p-1f, 0x1.cf2fcp-1f, 0x1.d381aap-1f,
    0x1.d7d994p-1f, 0x1.dc377ep-1f, 0x1.e09b6ap-1f, 0x1.e5055cp-1f, 0x1.e97556p-1f, 0x1.edeb5cp-1f,
    0x1.f2676cp-1f, 0x1.f6e98cp-1f, 0x1.fb71bcp-1f, 0x1p+0f,
};

float krxUnsignedFloat11ToFloat(uint32_t bits)
{
    // Bits above the 11 used are masked off. 0x3C0 has exponent 15 and mantissa 0, which is 1.0.
    return krxUnsignedSmallFloat<6>(bits);
}

float krxUnsignedFloat10ToFloat(uint32_t bits)
{
    return krxUnsignedSmallFloat<5>(bits);
}

void krxDecodeRGB9E5(uint32_t packed, float* rgba)
{
    const float scale = std::ldexp(1.0f, int(packed >> 27) - 24); // mantissa × 2^(e - 15 - 9)
    // The mantissas have no implied leading 1: with exponent 16 the scale is 1/256, so 256 stands
    // for 1.0. Exponent 31 is an ordinary one as well, with 511 × 128 = 65408 as the largest
    // value.
    rgba[0] = float(packed & 0x1FF) * scale;
    rgba[1] = float((packed >> 9) & 0x1FF) * scale;
    rgba[2] = float((packed >> 18) & 0x1FF) * scale;
    rgba[3] = 1.0f;
}

bool krxCanDecode(uint32_t format)
{
    // The range is tested first, since the number indexes the table; a null entry marks a format
    // without a decoder.
    return format < KRX_PIXEL_FORMAT_COUNT && texelDecoding::kDecoders[format] != nullptr;
}

bool krxDecodeTexels(KRXTexelCursor* cursor, uint32_t format, uint32_t count, float* out)
{
    // Tested before anything is read or written, so that a refused format leaves both the cursor
    // and the output as they were.
    if (!krxCanDecode(format))
        return false;
    texelDecoding::kDecoders[format](cursor, count, out);
    return true;
}

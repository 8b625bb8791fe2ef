/*
 * Answers questions about pixel formats from tables computed at compile time. The traits of each
 * format are derived once from its number and its name, and a query is then a bounds-checked
 * lookup, with neutral traits for unknown values. Names are turned back into formats through a
 * sorted table of hashes. The functions are gathered in one constant interface table, which is
 * handed out directly or registered with the component manager; nothing here changes at run time.
 */
#include "krx/formats/PixelFormat.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "krx/formats/PixelFormatConversions.h"
#include "krx/formats/PixelFormatNames.h"
#include "krx/formats/TexelDecoding.h"

namespace {
namespace pixelFormats {

using std::string_view;

// Indexed by format value, so the order of the names has to follow the enumeration.
constexpr const auto& kNames = krxPixelFormatNames;

enum TraitFlag : uint16_t {
    kDepth = 1 << 0,
    kStencil = 1 << 1,
    kDepthStencil = 1 << 2,
    kColor = 1 << 3,
    kCompressed = 1 << 4,
    kPalette = 1 << 5,
    kFloat = 1 << 6,
    kNormalized = 1 << 7,
    kSigned = 1 << 8,
    kSrgb = 1 << 9,
    kInteger = 1 << 10,
    kUniform = 1 << 11,
};

// The bit count needs 16 bits because the largest block, four 64-bit components, takes 256; block
// sides reach 12 at most and fit in 8.
struct FormatTraits {
    uint16_t bitsPerBlock;
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t componentCount;
    uint16_t flags;
};

// What every value outside 0-201 answers: a neutral 32-bit single-texel colour format.
constexpr FormatTraits kUnknownTraits = {32, 1, 1, 4, kColor | kUniform};

constexpr bool inRange(uint32_t f, uint32_t first, uint32_t last)
{
    return f >= first && f <= last;
}

// Counts the bits of a whole block, not of a texel: R1_UNORM answers 8 because its block holds
// eight texels. Values that match no range fall through to 128, so a new format must be entered
// here unless that is its size.
constexpr uint32_t bitsPerBlockOf(uint32_t f)
{
    if (f == 0)
        return 0;
    if (inRange(f, 1, 12) || f == 132 || inRange(f, 198, 200))
        return 8;
    if (inRange(f, 13, 44) || f == 129 || f == 201)
        return 16;
    if (inRange(f, 45, 54))
        return 24;
    if (inRange(f, 55, 95) || f == 130 || f == 131 || f == 133 || f == 134)
        return 32;
    if (inRange(f, 96, 101))
        return 48;
    if (inRange(f, 102, 110) || inRange(f, 117, 119) || inRange(f, 135, 139) || f == 144 || f == 145 ||
        inRange(f, 152, 163) || f == 166 || f == 167)
        return 64;
    if (inRange(f, 111, 113))
        return 96;
    if (inRange(f, 123, 125))
        return 192;
    if (inRange(f, 126, 128))
        return 256;
    return 128; // 114-116, 120-122, 140-143, 146-151, 164, 165, 168-197
}

// Leaves `at` on the first character that is not a digit, so the caller can step over a separator
// and read on. Without a digit it answers 0 and does not move.
constexpr uint32_t parseNumber(string_view text, size_t& at)
{
    uint32_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + uint32_t(text[at++] - '0');
    return value;
}

// Width and height of a block; ASTC names carry them ("ASTC_10x5_UNORM").
constexpr std::pair<uint32_t, uint32_t> blockOf(uint32_t f, string_view name)
{
    if (f == 0)
        return {0, 0};
    // Formats below one byte per texel get a block wide enough to fill a byte: eight texels of 1
    // bit, four of 2 or two of 4.
    if (f == KRX_FORMAT_R1_UNORM)
        return {8, 1};
    if (f == KRX_FORMAT_R2_UNORM)
        return {4, 1};
    if (f == KRX_FORMAT_R4_UNORM || f == KRX_FORMAT_CLUT_P4)
        return {2, 1};
    // Has to precede the 4x4 range below, which also contains these four values.
    if (f == 152 || f == 154 || f == 156 || f == 158) // the 2BPP PVRTC formats
        return {8, 4};
    if (inRange(f, 136, 169))
        return {4, 4};
    if (inRange(f, 170, 197)) {
        // Starts just after "ASTC_". For "ASTC_10x5_UNORM" the first read gives 10 and stops at
        // the x, the increment skips it, and the second read gives 5.
        size_t at = 5;
        const uint32_t width = parseNumber(name, at);
        ++at;
        return {width, parseNumber(name, at)};
    }
    return {1, 1};
}

// Components named in an uncompressed name: every letter directly followed by its width
// ("R4G4B4X4" 4, "X8_D24" 2, "CLUT_P4A4" 2).
constexpr uint32_t namedComponents(string_view name)
{
    uint32_t count = 0;
    for (size_t i = 0; i + 1 < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z' && name[i + 1] >= '0' && name[i + 1] <= '9')
            ++count;
    return count;
}

constexpr uint32_t componentCountOf(uint32_t f, string_view name)
{
    if (f == 0)
        return 0;
    // Block-compressed names carry digits that are no component widths: "DXBC1_RGB" would count
    // once, for C1, instead of three times. Their counts therefore come from the switch, with 4 as
    // the default.
    if (!inRange(f, 136, 197))
        return namedComponents(name);
    switch (f) {
    case 136: case 137: case 148: case 149: case 160: case 161:
        return 3;
    case 144: case 145: case 166: case 167:
        return 1;
    case 146: case 147: case 168: case 169:
        return 2;
    default:
        return 4;
    }
}

// Decided by an explicit list, not by comparing widths: R8G8B8A8_SRGB (59) answers false although
// its four widths are equal. Format 0 and everything from 133 up answer false as well.
constexpr bool hasUniformComponentsOf(uint32_t f)
{
    return !(f == 0 || f == 12 || f == 18 || inRange(f, 20, 31) || f == 59 || f == 64 || inRange(f, 78, 95) ||
             f == 130 || inRange(f, 133, 201));
}

constexpr uint16_t flagsOf(uint32_t f, string_view name)
{
    // The undefined format counts as colour and has no other trait.
    if (f == 0)
        return kColor;
    const string_view suffix = krxPixelFormatSuffix(name);
    const bool depthStencil = inRange(f, 133, 135);
    uint16_t flags = 0;
    if (inRange(f, 129, 131))
        flags |= kDepth;
    if (f == 132)
        flags |= kStencil;
    if (depthStencil)
        flags |= kDepthStencil;
    // Colour means anything but depth and stencil, so compressed and palette formats carry this
    // flag next to their own.
    if (!inRange(f, 129, 135))
        flags |= kColor;
    if (inRange(f, 136, 197))
        flags |= kCompressed;
    if (inRange(f, 198, 201))
        flags |= kPalette;
    // A combined depth-stencil name ends in the stencil's UINT, so its depth half has to be
    // recognised by value. D32_SFLOAT_S8_UINT thus ends up float, signed and integer at once.
    if (suffix == "SFLOAT" || suffix == "SBFLOAT" || suffix == "UFLOAT" || f == KRX_FORMAT_D32_SFLOAT_S8_UINT)
        flags |= kFloat;
    if (suffix == "UNORM" || suffix == "SNORM" || suffix == "SRGB" || f == KRX_FORMAT_D16_UNORM_S8_UINT ||
        f == KRX_FORMAT_D24_UNORM_S8_UINT)
        flags |= kNormalized;
    // UFLOAT is left out on purpose of the flag: B10G11R11_UFLOAT is float but not signed.
    if (suffix == "SNORM" || suffix == "SINT" || suffix == "SFLOAT" || suffix == "SBFLOAT" ||
        f == KRX_FORMAT_D32_SFLOAT_S8_UINT)
        flags |= kSigned;
    if (suffix == "SRGB")
        flags |= kSrgb;
    if (suffix == "UINT" || suffix == "SINT" || depthStencil)
        flags |= kInteger;
    if (hasUniformComponentsOf(f))
        flags |= kUniform;
    return flags;
}

constexpr std::array<FormatTraits, KRX_PIXEL_FORMAT_COUNT> buildTraits()
{
    std::array<FormatTraits, KRX_PIXEL_FORMAT_COUNT> traits{};
    for (uint32_t f = 0; f < KRX_PIXEL_FORMAT_COUNT; ++f) {
        const string_view name = kNames[f];
        const auto [width, height] = blockOf(f, name);
        traits[f] = {uint16_t(bitsPerBlockOf(f)), uint8_t(width), uint8_t(height),
                     uint8_t(componentCountOf(f, name)), flagsOf(f, name)};
    }
    return traits;
}

// Being constexpr, the table is ready before any dynamic initialisation, so code that runs early
// can query it.
constexpr std::array<FormatTraits, KRX_PIXEL_FORMAT_COUNT> kTraits = buildTraits();

// The trait queries all read through here, which keeps an unknown value from indexing past the
// table.
constexpr const FormatTraits& traitsOf(uint32_t format)
{
    return format < KRX_PIXEL_FORMAT_COUNT ? kTraits[format] : kUnknownTraits;
}

// fromString compares 64-bit FNV-1a hashes only. Bytes are taken as signed characters and
// sign-extended, so names outside ASCII hash as they always have.
constexpr uint64_t nameHash(const char* name)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (; *name; ++name) {
        // A byte of 0xC3 is -61 as a signed character and enters as 0xFFFFFFFFFFFFFFC3, so it also
        // flips the upper bits. Hashing it as unsigned would give such names another value.
        hash ^= uint64_t(int64_t(static_cast<signed char>(*name)));
        hash *= 0x100000001B3ull;
    }
    return hash;
}

struct NameHash {
    uint64_t hash;
    uint32_t format;
};

constexpr std::array<NameHash, KRX_PIXEL_FORMAT_COUNT> buildNameHashes()
{
    std::array<NameHash, KRX_PIXEL_FORMAT_COUNT> hashes{};
    for (uint32_t f = 0; f < KRX_PIXEL_FORMAT_COUNT; ++f)
        hashes[f] = {nameHash(kNames[f]), f};
    // Sorted by hash for the binary search in fromString; each entry carries its format because
    // sorting loses the index.
    std::sort(hashes.begin(), hashes.end(), [](const NameHash& a, const NameHash& b) { return a.hash < b.hash; });
    return hashes;
}

constexpr std::array<NameHash, KRX_PIXEL_FORMAT_COUNT> kNameHashes = buildNameHashes();

constexpr bool nameHashesAreDistinct()
{
    // Comparing neighbours is enough, since equal hashes stand side by side after the sort.
    for (size_t i = 1; i < kNameHashes.size(); ++i)
        if (kNameHashes[i].hash == kNameHashes[i - 1].hash)
            return false;
    return true;
}
static_assert(nameHashesAreDistinct(), "two format names share a hash: fromString could not tell them apart");

const char* toString(uint32_t format)
{
    return format < KRX_PIXEL_FORMAT_COUNT ? kNames[format] : "The_Format_With_No_Name";
}

uint32_t fromString(const char* name)
{
    if (!name || !*name)
        return KRX_FORMAT_UNDEFINED;
    const uint64_t hash = nameHash(name);
    const auto it = std::lower_bound(kNameHashes.begin(), kNameHashes.end(), hash,
                                     [](const NameHash& entry, uint64_t value) { return entry.hash < value; });
    // lower_bound gives the first hash not below the wanted one, so equality still has to be
    // checked. A miss answers 0, just as the name of format 0 does, and callers cannot tell the
    // two apart.
    return it != kNameHashes.end() && it->hash == hash ? it->format : KRX_FORMAT_UNDEFINED;
}

// One instance per flag gives each query a plain function address for the interface table. An
// unknown format answers 1 for colour and uniform components and 0 for the rest.
template <uint16_t Flag>
uint32_t hasFlag(uint32_t format)
{
    return (traitsOf(format).flags & Flag) ? 1 : 0;
}

uint32_t getBlockWidth(uint32_t format)
{
    return traitsOf(format).blockWidth;
}

uint32_t getBlockHeight(uint32_t format)
{
    return traitsOf(format).blockHeight;
}

// ASTC_10x5 gives 50 and R1_UNORM 8. The undefined format gives 0, so check before dividing by the
// result.
uint32_t getTexelsPerBlock(uint32_t format)
{
    return getBlockWidth(format) * getBlockHeight(format);
}

uint32_t getBitsPerBlock(uint32_t format)
{
    return traitsOf(format).bitsPerBlock;
}

// DXBC1_RGB_UNORM fills in 16 texels, 8 bytes and a 4 by 4 block; an unknown value gives 1 texel,
// 4 bytes and 1 by 1. `out` is written without a check and must not be null.
KRXPixelFormatBlockInfo* getBlockInfo(KRXPixelFormatBlockInfo* out, uint32_t format)
{
    *out = {getTexelsPerBlock(format), getBitsPerBlock(format) >> 3, getBlockWidth(format), getBlockHeight(format)};
    return out;
}

uint32_t getComponentCount(uint32_t format)
{
    return traitsOf(format).componentCount;
}

// The decoder's own table answers, so the two cannot disagree.
uint32_t canDecode(uint32_t format)
{
    return krxCanDecode(format) ? 1 : 0;
}

// No byte length is passed in, so the caller must supply `count` whole blocks of data and enough
// room in `out` for their texels.
uint32_t decodeTexels(uint32_t format, const void* data, uint32_t count, float* out)
{
    KRXTexelCursor cursor{static_cast<const uint8_t*>(data), nullptr};
    return krxDecodeTexels(&cursor, format, count, out) ? 1 : 0;
}

// The order must match the fields of IKRXPixelFormatHelpers exactly. Many entries share one
// signature, so two swapped functions would still compile and answer each other's question.
constexpr IKRXPixelFormatHelpers kHelpers = {
    toString,
    fromString,
    hasFlag<kDepth>,
    hasFlag<kStencil>,
    hasFlag<kDepthStencil>,
    hasFlag<kColor>,
    hasFlag<kCompressed>,
    hasFlag<kPalette>,
    hasFlag<kFloat>,
    hasFlag<kNormalized>,
    hasFlag<kSigned>,
    hasFlag<kSrgb>,
    hasFlag<kUniform>,
    getBlockWidth,
    getBlockHeight,
    getTexelsPerBlock,
    getBitsPerBlock,
    getBlockInfo,
    getComponentCount,
    krxToVkFormat,
    krxToDXGIFormat,
    krxToMTLPixelFormat,
    krxToMTLVertexFormat,
    krxFromVkFormat,
    krxFromDXGIFormat,
    krxFromMTLPixelFormat,
    canDecode,
    decodeTexels,
    hasFlag<kInteger>,
};

} // namespace pixelFormats
} // namespace

const IKRXPixelFormatHelpers* krxPixelFormatHelpers()
{
    return &pixelFormats::kHelpers;
}

// Phase 0 registers the same table that krxPixelFormatHelpers returns, phase 1 removes it, and
// other phases do nothing. The table is static, so the registered pointer does not expire while
// the module is loaded.
void krxPixelFormatHelpersModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0)
        manager->registerInterface("IKRXPixelFormatHelpers", sizeof(IKRXPixelFormatHelpers), &pixelFormats::kHelpers);
    else if (phase == 1)
        manager->unregisterInterface("IKRXPixelFormatHelpers", sizeof(IKRXPixelFormatHelpers));
}

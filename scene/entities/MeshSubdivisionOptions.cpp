/*
 * Converts the values of four subdivision enums to their texts and USD tokens and back. One small
 * table per enum pairs text with token, and an entry's position in the table is the enum's number,
 * so every conversion is either an index or a linear search. The tables are rebuilt on each call
 * but hold only pointers into two shared sets of strings and tokens, which is why references can
 * be returned. An unknown text gives an empty optional, while an unknown token gives value 0.
 */
#include "scene/entities/MeshSubdivisionOptions.h"

#include "scene/usd/StaticTokenSet.h"

#include <array>
#include <span>

namespace Zelk::SceneGraph {

namespace {

// The twelve option texts, each held once for the whole run.
struct OptionTexts {
    // The texts join words with underscores where the tokens below use camel case, so
    // "catmull_clark" and "catmullClark" are not interchangeable.
    const std::string none{"none"}, catmullClark{"catmull_clark"}, loop{"loop"}, bilinear{"bilinear"},
        smooth{"smooth"}, all{"all"}, boundaries{"boundaries"}, cornersOnly{"corners_only"},
        cornersPlus1{"corners_plus1"}, cornersPlus2{"corners_plus2"}, edgeOnly{"edge_only"},
        edgeAndCorner{"edge_and_corner"};
};

const OptionTexts& texts()
{
    // Made on first use and never deleted, so the references handed out by toString stay valid
    // even while static objects are being destroyed.
    static const OptionTexts* t = new OptionTexts;
    return *t;
}

// The geometry schema's subdivision tokens.
struct SubdivisionTokensType {
    const TfToken none{"none"}, catmullClark{"catmullClark"}, loop{"loop"}, bilinear{"bilinear"},
        edgeOnly{"edgeOnly"}, edgeAndCorner{"edgeAndCorner"}, cornersOnly{"cornersOnly"},
        cornersPlus1{"cornersPlus1"}, cornersPlus2{"cornersPlus2"}, boundaries{"boundaries"}, all{"all"},
        smooth{"smooth"};
};
// constinit demands compile-time initialisation, so the set can be used from dynamic initialisers
// in other translation units whatever their order.
constinit const StaticTokenSet<SubdivisionTokensType> SubdivisionTokens;

// One option: its text and its token, in value order.
struct Option {
    const std::string* text;
    const TfToken* token;
};

// The order must match the enumerators: Loop is 2, so its entry is the third. A new enumerator
// needs its entry at the same position.
std::array<Option, 4> schemeOptions()
{
    const OptionTexts& t = texts();
    const SubdivisionTokensType& k = *SubdivisionTokens;
    return {{{&t.none, &k.none}, {&t.catmullClark, &k.catmullClark}, {&t.loop, &k.loop}, {&t.bilinear, &k.bilinear}}};
}

std::array<Option, 3> boundaryOptions()
{
    const OptionTexts& t = texts();
    const SubdivisionTokensType& k = *SubdivisionTokens;
    return {{{&t.none, &k.none}, {&t.edgeOnly, &k.edgeOnly}, {&t.edgeAndCorner, &k.edgeAndCorner}}};
}

std::array<Option, 6> faceVaryingOptions()
{
    const OptionTexts& t = texts();
    const SubdivisionTokensType& k = *SubdivisionTokens;
    return {{{&t.none, &k.none},
             {&t.cornersOnly, &k.cornersOnly},
             {&t.cornersPlus1, &k.cornersPlus1},
             {&t.cornersPlus2, &k.cornersPlus2},
             {&t.boundaries, &k.boundaries},
             {&t.all, &k.all}}};
}

std::array<Option, 3> triangleOptions()
{
    const OptionTexts& t = texts();
    const SubdivisionTokensType& k = *SubdivisionTokens;
    return {{{&t.none, &k.none}, {&t.catmullClark, &k.catmullClark}, {&t.smooth, &k.smooth}}};
}

const Option& optionAt(std::span<const Option> options, int value)
{
    // The sign is tested before the cast, since a negative int would turn into a huge index. Zero,
    // negatives and values past the end share entry 0: with four options, 7 gives "none".
    return value > 0 && std::size_t(value) < options.size() ? options[std::size_t(value)] : options[0];
}

// The match is exact and case-sensitive: among the schemes "loop" gives 2 and "Loop" gives
// nothing.
std::optional<int> valueOfText(std::span<const Option> options, const std::string& text)
{
    for (std::size_t i = 0; i < options.size(); ++i)
        if (*options[i].text == text)
            return int(i);
    return std::nullopt;
}

int valueOfToken(std::span<const Option> options, const TfToken& token)
{
    for (std::size_t i = 0; i < options.size(); ++i)
        if (*options[i].token == token)
            return int(i);
    // An unknown token and the token "none" both give 0, so a caller cannot tell them apart.
    return 0;
}

// E is named by the caller and Options deduced. The cast is in range because a found index is
// below the table size, which equals the number of enumerators.
template<class E, class Options>
std::optional<E> fromText(const Options& options, const std::string& text)
{
    std::optional<int> value = valueOfText(options, text);
    return value ? std::optional<E>(E(*value)) : std::nullopt;
}

} // namespace

// The temporary table lives until the end of the full expression; the returned reference is to the
// lasting string behind the entry's pointer, not to the table.
const std::string& toString(USDMeshSubdivisionScheme value) { return *optionAt(schemeOptions(), int(value)).text; }
const std::string& toString(USDMeshInterpolateBoundary value) { return *optionAt(boundaryOptions(), int(value)).text; }
const std::string& toString(USDMeshFaceVaryingLinearInterpolation value)
{
    return *optionAt(faceVaryingOptions(), int(value)).text;
}
const std::string& toString(USDMeshTriangleSubdivisionRule value)
{
    return *optionAt(triangleOptions(), int(value)).text;
}

std::optional<USDMeshSubdivisionScheme> usdMeshSubdivisionSchemeFromString(const std::string& text)
{
    return fromText<USDMeshSubdivisionScheme>(schemeOptions(), text);
}
std::optional<USDMeshInterpolateBoundary> usdMeshInterpolateBoundaryFromString(const std::string& text)
{
    return fromText<USDMeshInterpolateBoundary>(boundaryOptions(), text);
}
std::optional<USDMeshFaceVaryingLinearInterpolation>
usdMeshFaceVaryingLinearInterpolationFromString(const std::string& text)
{
    return fromText<USDMeshFaceVaryingLinearInterpolation>(faceVaryingOptions(), text);
}
std::optional<USDMeshTriangleSubdivisionRule> usdMeshTriangleSubdivisionRuleFromString(const std::string& text)
{
    return fromText<USDMeshTriangleSubdivisionRule>(triangleOptions(), text);
}

const TfToken& toUSDToken(USDMeshSubdivisionScheme value) { return *optionAt(schemeOptions(), int(value)).token; }
const TfToken& toUSDToken(USDMeshInterpolateBoundary value) { return *optionAt(boundaryOptions(), int(value)).token; }
const TfToken& toUSDToken(USDMeshFaceVaryingLinearInterpolation value)
{
    return *optionAt(faceVaryingOptions(), int(value)).token;
}
const TfToken& toUSDToken(USDMeshTriangleSubdivisionRule value)
{
    return *optionAt(triangleOptions(), int(value)).token;
}

USDMeshSubdivisionScheme usdMeshSubdivisionSchemeFromUSDToken(const TfToken& token)
{
    return USDMeshSubdivisionScheme(valueOfToken(schemeOptions(), token));
}
USDMeshInterpolateBoundary usdMeshInterpolateBoundaryFromUSDToken(const TfToken& token)
{
    return USDMeshInterpolateBoundary(valueOfToken(boundaryOptions(), token));
}
USDMeshFaceVaryingLinearInterpolation usdMeshFaceVaryingLinearInterpolationFromUSDToken(const TfToken& token)
{
    return USDMeshFaceVaryingLinearInterpolation(valueOfToken(faceVaryingOptions(), token));
}
// Only this enum's own table is searched, so the token "loop", valid as a scheme, gives None here.
USDMeshTriangleSubdivisionRule usdMeshTriangleSubdivisionRuleFromUSDToken(const TfToken& token)
{
    return USDMeshTriangleSubdivisionRule(valueOfToken(triangleOptions(), token));
}

} // namespace Zelk::SceneGraph

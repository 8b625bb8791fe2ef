/*
 * Looks up fixed default values by filter and parameter name in one compile-time table. The lookup
 * is a binary search, so it works only while the rows stay in the order that the comparison
 * function defines; a row added out of place can hide itself or its neighbours. One lookup returns
 * a pointer and tells a missing pair apart by null, and the other builds on it and returns a copy,
 * with zeros for a missing pair. The table is constant and nothing here writes shared state, so
 * calls need no order.
 */
#include "platform/quelm_engine/src/records/ParameterDefaults.h"

#include <algorithm>

namespace Vornik::QuelmCpu {

namespace {

// Sorted by filter, then parameter, for the binary search below. Enumerations give the
// value of their default choice (0 when none is marked).
constexpr ParameterDefault table[] = {
    {"bitmap", "resizemethod", {0, 0, 0, 0}},
    {"blend", "alphablending", {1, 0, 0, 0}},
    {"blend", "blendingmode", {0, 0, 0, 0}},
    {"blend", "colorblending", {0, 0, 0, 0}},
    {"blend", "maskrectangle", {0, 1, 0, 1}},
    {"blend", "opacitymult", {1, 0, 0, 0}},
    {"blur", "intensity", {10, 0, 0, 0}},
    {"curve", "addressingrepeat", {0, 0, 0, 0}},
    {"curve", "exposecurve", {0, 0, 0, 0}},
    {"directionalwarp", "intensity", {10, 0, 0, 0}},
    {"directionalwarp", "intensityoffset", {0, 0, 0, 0}},
    {"directionalwarp", "warpangle", {0, 0, 0, 0}},
    {"directionalwarp", "warpfilter", {0, 0, 0, 0}},
    {"dirmotionblur", "intensity", {10, 0, 0, 0}},
    {"dirmotionblur", "mblurangle", {0, 0, 0, 0}},
    {"distance", "combinedistance", {1, 0, 0, 0}},
    {"distance", "distance", {10, 0, 0, 0}},
    {"distance", "distancemode", {0, 0, 0, 0}},
    {"dyngradient", "addressingrepeat", {0, 0, 0, 0}},
    {"dyngradient", "coordinate", {0, 0, 0, 0}},
    {"dyngradient", "uvselector", {0, 0, 0, 0}},
    {"emboss", "highlightcolor", {1, 1, 1, 1}},
    {"emboss", "intensity", {5, 0, 0, 0}},
    {"emboss", "lightangle", {0, 0, 0, 0}},
    {"emboss", "shadowcolor", {0, 0, 0, 0}},
    {"fxmaps", "background", {0, 0, 0, 0}},
    {"fxmaps", "blendingmode", {0, 0, 0, 0}},
    {"fxmaps", "branchoffset", {0, 0, 0, 0}},
    {"fxmaps", "culling", {0, 0, 0, 0}},
    {"fxmaps", "frameoffset", {0, 0, 0, 0}},
    {"fxmaps", "hurst", {1, 0, 0, 0}},
    {"fxmaps", "imagefiltering", {0, 0, 0, 0}},
    {"fxmaps", "imageindex", {0, 0, 0, 0}},
    {"fxmaps", "imagepremul", {0, 0, 0, 0}},
    {"fxmaps", "numberadded", {1, 0, 0, 0}},
    {"fxmaps", "opacity", {1, 1, 1, 1}},
    {"fxmaps", "opacitymult", {1, 0, 0, 0}},
    {"fxmaps", "patternrotation", {0, 0, 0, 0}},
    {"fxmaps", "patternsize", {1, 1, 0, 0}},
    {"fxmaps", "patternsuppl", {0, 0, 0, 0}},
    {"fxmaps", "patterntype", {0, 0, 0, 0}},
    {"fxmaps", "renderroi", {0, 1, 0, 1}},
    {"fxmaps", "tilingroi", {0, 1, 0, 1}},
    {"gradient", "addressingrepeat", {0, 0, 0, 0}},
    {"gradient", "interpmode", {0, 0, 0, 0}},
    {"gradient", "midpoint", {0.5f, 0, 0, 0}},
    {"gradient", "smoothness", {0.5f, 0, 0, 0}},
    {"grayscaleconversion", "alphamult", {0, 0, 0, 0}},
    {"grayscaleconversion", "channelsweights", {0.33f, 0.33f, 0.33f, 0}},
    {"grayscaleconversion", "mattelevel", {1, 0, 0, 0}},
    {"hsl", "hue", {0.5f, 0, 0, 0}},
    {"hsl", "luminosity", {0.5f, 0, 0, 0}},
    {"hsl", "saturation", {0.5f, 0, 0, 0}},
    {"levels", "clampinterm", {1, 0, 0, 0}},
    {"levels", "levelinhigh", {1, 1, 1, 1}},
    {"levels", "levelinlow", {0, 0, 0, 0}},
    {"levels", "levelinmid", {0.5f, 0.5f, 0.5f, 0.5f}},
    {"levels", "levelouthigh", {1, 1, 1, 1}},
    {"levels", "leveloutlow", {0, 0, 0, 0}},
    {"motionblur", "intensity", {1, 0, 0, 0}},
    {"motionblur", "shiftangle", {0, 0, 0, 0}},
    {"normal", "input2alpha", {1, 0, 0, 0}},
    {"normal", "intensity", {1, 0, 0, 0}},
    {"normal", "inversedy", {0, 0, 0, 0}},
    {"sharpen", "intensity", {1, 0, 0, 0}},
    {"sharpen", "punchthrough", {0, 0, 0, 0}},
    {"shuffle", "channelalpha", {3, 0, 0, 0}},
    {"shuffle", "channelblue", {2, 0, 0, 0}},
    {"shuffle", "channelgreen", {1, 0, 0, 0}},
    {"shuffle", "channelred", {0, 0, 0, 0}},
    {"svg", "background", {0, 0, 0, 0}},
    {"text", "alignment", {1, 0, 0, 0}},
    {"text", "background", {0, 0, 0, 1}},
    {"text", "fontsize", {0.25f, 0, 0, 0}},
    {"text", "frontcolor", {1, 1, 1, 1}},
    {"text", "matrix22", {1, 0, 0, 1}},
    {"text", "position", {0, 0, 0, 0}},
    {"transformation", "filtering", {0, 0, 0, 0}},
    {"transformation", "manualmiplevel", {0, 0, 0, 0}},
    {"transformation", "matrix22", {1, 0, 0, 1}},
    {"transformation", "mattecolor", {0, 0, 0, 0}},
    {"transformation", "mipmapmode", {0, 0, 0, 0}},
    {"transformation", "offset", {0, 0, 0, 0}},
    {"uniform", "outputcolor", {0, 0, 0, 1}},
    {"warp", "intensity", {1, 0, 0, 0}},
    {"warp", "warpfilter", {0, 0, 0, 0}},
};

// Tells whether a row sorts ahead of the wanted pair. The parameter counts only when the filters
// are equal: blend/opacitymult comes before blur/intensity because "blend" is less than "blur",
// although "opacitymult" is greater than "intensity". The comparison is by character code, so
// names must match the table's lower case exactly.
bool before(const ParameterDefault& entry, std::string_view filter, std::string_view parameter)
{
    return entry.filter != filter ? entry.filter < filter : entry.parameter < parameter;
}

} // namespace

// The span views the static table itself, so it stays valid for the whole run and lists the rows
// in search order.
std::span<const ParameterDefault> parameterDefaults()
{
    return table;
}

// The returned pointer refers into the static table: the caller must not free it, and it never
// goes stale.
const Value4* findParameterDefault(std::string_view filter, std::string_view parameter)
{
    const auto* end = std::end(table);
    // The search value 0 is a dummy that the lambda ignores; the real key is the captured filter
    // and parameter. The result is the first row not ahead of that key, which is the match if
    // there is one and otherwise the place where it would be inserted.
    const auto* at = std::lower_bound(std::begin(table), end, 0, [&](const ParameterDefault& entry, int) {
        return before(entry, filter, parameter);
    });
    // A missing pair still lands somewhere, so both names are compared again. For example,
    // blur/radius stops at curve/addressingrepeat and gives null, while a key past warp/warpfilter
    // gives the end, which must be tested first because it can't be dereferenced.
    if (at == end || at->filter != filter || at->parameter != parameter)
        return nullptr;
    return &at->value;
}

// Zeros for a missing pair look the same as a stored zero default such as warp/warpfilter, so a
// misspelt name passes silently here. Code that must notice a missing pair needs the pointer form.
Value4 parameterDefault(std::string_view filter, std::string_view parameter)
{
    const Value4* value = findParameterDefault(filter, parameter);
    return value ? *value : Value4{};
}

} // namespace Vornik::QuelmCpu

/*
 * Answers lookups from two constant tables: a node colour by filter kind, and a markup name by
 * value or the value by name. Table position is the key in both, so entries must stay in the order
 * of their enums. Input outside a table gets a fallback instead of an error.
 */
#include "package/nodes/FilterColors.h"

#include <array>

namespace Zelk::QLMData::Desc {

namespace {

struct Rgb
{
    int red, green, blue;
};

// By FiltersEnum value.
constexpr std::array<Rgb, 27> colors = {{
    {64, 99, 37},    // GRADIENT
    {200, 200, 200}, // BLEND
    {89, 104, 148},  // TRANSFORMATION
    {128, 128, 128}, // GRAYSCALECONVERSION
    {70, 63, 50},    // SHUFFLE
    {40, 40, 40},    // FXMAPS
    {136, 102, 123}, // SVG
    {135, 57, 70},   // UNIFORM
    {89, 127, 134},  // WARP
    {112, 98, 140},  // EMBOSS
    {117, 110, 76},  // MOTIONBLUR
    {148, 143, 116}, // BLUR
    {102, 94, 56},   // DIRMOTIONBLUR
    {59, 105, 112},  // DIRECTIONALWARP
    {196, 168, 101}, // SHARPEN
    {102, 130, 81},  // HSL
    {128, 170, 126}, // LEVELS
    {115, 75, 100},  // BITMAP
    {166, 137, 153}, // TEXT
    {128, 128, 255}, // NORMAL
    {135, 57, 70},   // COMPINSTANCE
    {32, 45, 18},    // DYNGRADIENT
    {10, 10, 10},    // PIXELPROCESSOR
    {168, 196, 101}, // DISTANCE
    {88, 124, 27},   // CURVE
    {10, 10, 10},    // VALUEPROCESSOR
    {255, 0, 255},   // PASSTHROUGH
}};

constexpr std::array<std::string_view, 2> markupNames = {"none", "html"};

} // namespace

bool getFilterColor(const FiltersEnum& kind, int& red, int& green, int& blue, int& alpha)
{
    // Checked before indexing: 26 is the last kind with a row, so 27 or -1 gives black.
    const bool known = kind >= 0 && kind < static_cast<int>(colors.size());
    const Rgb color = known ? colors[kind] : Rgb{0, 0, 0};
    red = color.red;
    green = color.green;
    blue = color.blue;
    alpha = 255;
    return true;
}

std::string getTextMarkupName(GUIObject::TextMarkup markup)
{
    if (markup < 0 || markup >= static_cast<int>(markupNames.size()))
        return {};
    return std::string(markupNames[markup]);
}

GUIObject::TextMarkup getTextMarkup(std::string_view name)
{
    // The index found is the enum value: "html" sits at 1 and gives Html. Case counts, so "HTML"
    // ends in None, just as "none" does.
    for (std::size_t i = 0; i < markupNames.size(); ++i)
        if (markupNames[i] == name)
            return static_cast<GUIObject::TextMarkup>(i);
    return GUIObject::None;
}

} // namespace Zelk::QLMData::Desc

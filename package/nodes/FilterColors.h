#pragma once

// Presentation values of the descriptions: node colours and the markup names of GUI
// object descriptions.

#include "package/content/descriptions/DescFilter.h"

#include <string>
#include <string_view>

namespace Zelk::QLMData::Desc {

// Opaque RGB colour of a filter kind's nodes; black for a value outside the kinds. Always true.
bool getFilterColor(const FiltersEnum& kind, int& red, int& green, int& blue, int& alpha);

struct GUIObject
{
    // The markup of a GUI object's description text.
    enum TextMarkup : int { None = 0, Html = 1 };
};

// "none" or "html"; empty for a value outside the markups.
std::string getTextMarkupName(GUIObject::TextMarkup markup);
// The markup named exactly so; None for any other name.
GUIObject::TextMarkup getTextMarkup(std::string_view name);

} // namespace Zelk::QLMData::Desc

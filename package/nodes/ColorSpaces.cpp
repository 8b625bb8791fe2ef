/*
 * Looks up colour-space names and works out the default colour space of an output usage. For a
 * default, a usage name becomes a usage index, then a usage code, a colour-space code, a list
 * position and at last a name. The functions that take `names` expect the six names in the order
 * of getColorSpaceNames and return references into that list, so it must outlive the result.
 */
#include "package/nodes/ColorSpaces.h"

#include "package/nodes/OutputUsage.h"

#include "core/text/NoCaseCompare.h"

namespace Zelk::QLMData::Desc {

namespace {

constexpr int passthruIndex = 2;
// Must equal the number of names in the list: getColorSpaceName tests its index against this count
// and not against the size of the vector it is given.
constexpr int colorSpaceCount = 6;

// Colour-space codes of the default rule.
enum Code : unsigned int { Linear = 0, SRGB = 1, Passthru = 2, SNorm = 3, NormalXYZRight = 5 };

} // namespace

const std::vector<std::string>& getColorSpaceNames()
{
    static const std::vector<std::string> names = {"sRGB",  "Linear",        "Passthru",
                                                   "SNorm", "NormalXYZLeft", "NormalXYZRight "};
    return names;
}

const std::string* findColorSpaceName(const std::string& name)
{
    // Both sides are trimmed because one known name ends in a blank: "NormalXYZRight" finds
    // "NormalXYZRight ". Only spaces are cut, not tabs. For " sRGB " the first letter is at 1 and
    // the last at 4, which gives a length of 4.
    const auto trimmed = [](const std::string& text) {
        const std::size_t first = text.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
    };
    const std::string wanted = trimmed(name);
    for (const std::string& known : getColorSpaceNames())
        if (Core::equalsNoCase(trimmed(known), wanted))
            return &known;
    return nullptr;
}

const std::string& getColorSpaceName(const std::vector<std::string>& names, int index)
{
    return index >= 0 && index < colorSpaceCount ? names[index] : names[passthruIndex];
}

const std::string& getPassthruColorSpace(const std::vector<std::string>& names)
{
    return names[passthruIndex];
}

int getColorSpaceCode(int index)
{
    // The list starts with sRGB, the codes with Linear, so 0 and 1 trade places. The swap is its
    // own inverse, which lets the same function turn a code back into a position.
    if (index == 0 || index == 1)
        return 1 - index;
    return index > 1 && index < colorSpaceCount ? index : colorSpaceCount;
}

unsigned int defaultColorSpaceOfUsage(unsigned int usageCode, bool flag)
{
    switch (usageCode) {
    case 0:  // diffuse
    case 1:  // baseColor
    case 3:  // emissive
    case 14: // specular
    case 22: // transmissive
    case 27: // coatColor
        // With the flag, "baseColor" gives code 0, which is position 1, "Linear"; without it, code
        // 1 gives position 0, "sRGB".
        return flag ? Linear : SRGB;
    case 8:  // normal
    case 31: // coatNormal
        return NormalXYZRight;
    case 10: // height
    case 13: // displacement
        return flag ? Passthru : SNorm;
    default:
        return Passthru;
    }
}

const std::string& getDefaultColorSpace(const std::vector<std::string>& names, const std::string& usage, bool flag)
{
    int index = 0;
    // A name that is no usage leaves no index to go on, so the lookup ends here with Passthru.
    if (!OutputUsage::instance().indexOf(usage, index))
        return getPassthruColorSpace(names);
    return getDefaultColorSpaceByIndex(names, index, flag);
}

const std::string& getDefaultColorSpaceByIndex(const std::vector<std::string>& names, int usageIndex, bool flag)
{
    // An index outside the usages has the code "UNKNOWN", which the rule gives Passthru.
    const unsigned int code = defaultColorSpaceOfUsage(static_cast<unsigned int>(getUsageCode(usageIndex)), flag);
    // The swap of the first two positions turns a code back into a list index.
    return getColorSpaceName(names, getColorSpaceCode(static_cast<int>(code)));
}

} // namespace Zelk::QLMData::Desc

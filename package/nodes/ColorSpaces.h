#pragma once

// The colour spaces that a usage entry of a graph output can state, and the default colour
// space of each usage.

#include <string>
#include <vector>

namespace Zelk::QLMData::Desc {

// "sRGB", "Linear", "Passthru", "SNorm", "NormalXYZLeft", "NormalXYZRight " (with its blank).
const std::vector<std::string>& getColorSpaceNames();
// The name of the list that `name` names, compared without regard to case or surrounding
// blanks ("srgb" names "sRGB"); null for a name outside the list.
const std::string* findColorSpaceName(const std::string& name);
// The name at index; "Passthru" outside the list.
const std::string& getColorSpaceName(const std::vector<std::string>& names, int index);
const std::string& getPassthruColorSpace(const std::vector<std::string>& names);
// A list index as a colour-space code (0 and 1 swapped); 6 outside the list.
int getColorSpaceCode(int index);

// The colour-space code of a usage code (the enumeration of getUsageCode), given the
// caller's flag: colour channels are sRGB or, with the flag, Linear; normals NormalXYZRight;
// height and displacement SNorm or, with the flag, Passthru; everything else Passthru.
unsigned int defaultColorSpaceOfUsage(unsigned int usageCode, bool flag);

// The default colour-space name of a usage name or usage index; "Passthru" for a name that
// is not a usage.
const std::string& getDefaultColorSpace(const std::vector<std::string>& names, const std::string& usage, bool flag);
const std::string& getDefaultColorSpaceByIndex(const std::vector<std::string>& names, int usageIndex, bool flag);

} // namespace Zelk::QLMData::Desc

#pragma once

#include <string>

namespace Zelk::QLMData::Desc {

// The description of a function node.
struct Function
{
    std::string identifier;
    int typeId = 0;
    unsigned int type = 0; // the type code that a function node copies
    std::string label;     // may hold '/'-separated parts
    std::string helpText;
};

} // namespace Zelk::QLMData::Desc

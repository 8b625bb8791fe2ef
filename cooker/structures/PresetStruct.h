#pragma once
// A preset of a graph and the values it gives the graph's inputs.

#include "cooker/structures/IntermStruct.h"
#include "cooker/structures/ParamValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::Cooker::Detail {

// The value of one graph input in a preset.
struct PresetInputStruct : IntermStruct
{
    std::uint32_t uid = 0;
    const char* identifier = nullptr;
    std::uint32_t engineType = 0;
    std::uint32_t type = 0; // type code of value; 0x4000 for a string
    ParamValue value;
    int spotColor = 0; // only for Float3 and Float4 values
    std::string spotColorName;
};

// One preset of a graph.
struct PresetStruct : IntermStruct
{
    const char* label = nullptr;
    const char* userTags = nullptr;
    std::vector<std::shared_ptr<PresetInputStruct>> inputs;
};

} // namespace Zelk::Cooker::Detail

#pragma once
// One input of a graph while it is cooked, with its GUI properties.

#include "cooker/structures/ParamStruct.h"
#include "cooker/structures/UsageView.h"

#include <boost/container/small_vector.hpp>

#include <string>
#include <utility>

namespace Zelk::Cooker::Detail {

// One input of a graph.
struct ParamInputStruct : IntermStruct,
                          boost::intrusive_ref_counter<ParamInputStruct, boost::thread_unsafe_counter>
{
    GraphStruct* graph = nullptr;
    std::uint32_t uid = 0;
    const char* identifier = nullptr;
    std::uint32_t engineType = 0; // engineTypeOf(type)
    std::uint32_t type = 0;
    std::uint32_t imageFormat = 0; // of an image input; below 2 "fixed", else "float"
    ParamStructPtr defaultValue;   // empty when the content gives none or it could not be read
    // Position in the content's input list; the graph's input count for bridge inputs; -1
    // for inputs the cook passes create.
    int index = 0;
    int spotColor = 0;
    std::string spotColorName;
    const char* group = nullptr;
    const char* visibleIf = nullptr;
    const char* label = nullptr;
    const char* description = nullptr;
    const char* userTags = nullptr;
    const char* widget = nullptr;
    boost::container::small_vector<UsageView, 1> usages;
    // (name, value), sorted by name in name order once loaded.
    boost::container::small_vector<std::pair<const char*, const char*>, 8> guiProperties;
    bool showAsPin = false; // a pin rather than a tweak

    // The value of the GUI property name (binary search), else fallback.
    const char* findGuiProperty(const char* name, const char* fallback) const;
};

using ParamInputStructPtr = boost::intrusive_ptr<ParamInputStruct>;

} // namespace Zelk::Cooker::Detail

/*
 * Describes a filter that fills each output channel from a chosen channel of one of two inputs.
 * The four channel parameters offer the same eight sources and differ in the one marked as
 * default, so a single compile-time function produces their lists.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace ShuffleRows {

using namespace Table;
using namespace Type;

// The eight source channels; each channel parameter defaults to the same channel of "input1".
constexpr std::array<Choice, 8> sourceChannels(int defaultChoice)
{
    // The order carries meaning: indexes 0 to 3 are red to alpha of input 1 and 4 to 7 those of
    // input 2, and callers pick the default by index. The outer braces are for std::array and the
    // inner ones for the array inside it; with one pair, the first entry would be taken for the
    // whole inner array.
    std::array<Choice, 8> choices{{
        {"input1red", "Input 1 Red Channel", "Input 1-red channel"},
        {"input1green", "Input 1 Green Channel", "Input 1-green channel"},
        {"input1blue", "Input 1 Blue Channel", "Input 1-blue channel"},
        {"input1alpha", "Input 1 Alpha Channel", "Input 1-alpha channel"},
        {"input2red", "Input 2 Red Channel", "Input 2-red channel"},
        {"input2green", "Input 2 Green Channel", "Input 2-green channel"},
        {"input2blue", "Input 2 Blue Channel", "Input 2-blue channel"},
        {"input2alpha", "Input 2 Alpha Channel", "Input 2-alpha channel"},
    }};
    // Marks one entry as the default. The index must be 0 to 7; since the lists below are
    // constexpr, an index outside that range fails to compile.
    choices[defaultChoice].flags = 0xC00;
    return choices;
}
// sourceChannels(0) marks "input1red", and the next three mark green, blue and alpha, so with the
// defaults the output takes its four channels from input 1 in their own order.
constexpr auto redSources = sourceChannels(0);
constexpr auto greenSources = sourceChannels(1);
constexpr auto blueSources = sourceChannels(2);
constexpr auto alphaSources = sourceChannels(3);

constexpr Param parameters[] = {
    {"input1", "Input 1", COLOR | GRAYSCALE, In, 0x20, none, {}, {}, "Primary input image"},
    {"input2", "Input 2", COLOR | GRAYSCALE, In, 0, none, {}, {}, "Secondary input image"},
    {"channelred", "Red Channel", INTEGER1, Val, 0x400004, none, {}, redSources,
     "Choose the source channel to be inserted into the output image's Red channel"},
    {"channelgreen", "Green Channel", INTEGER1, Val, 0x400004, none, {}, greenSources,
     "Choose the source channel to be inserted into the output image's Green channel"},
    {"channelblue", "Blue Channel", INTEGER1, Val, 0x400004, none, {}, blueSources,
     "Choose the source channel to be inserted into the output image's Blue channel"},
    {"channelalpha", "Alpha Channel", INTEGER1, Val, 0x400004, none, {}, alphaSources,
     "Choose the source channel to be inserted into the output image's Alpha channel"},
};
constexpr Set sets[] = {mainSet("Channel shuffle specific parameters", parameters)};
constexpr FilterRow filter{"shuffle", SHUFFLE, COLOR, 0, "Channels Shuffle", "ChS",
                           "Rearranges the color channels of one or two input images into the output image.", sets};

} // namespace ShuffleRows

const Table::FilterRow shuffleFilterRow = ShuffleRows::filter;

} // namespace Zelk::QLMData::Desc

#include "package/nodes/UnlinkedReadings.h"

#include "package/content/descriptions/DescFilter.h"

namespace Zelk::QLMData::Desc {

namespace {

struct UnlinkedReading
{
    const char* filter;
    const char* input;
    const char* reading;
};

// The inputs the cook leaves unlinked (an optional or numbered one, a background that is also
// a value) and the two a parameter makes unread; the cook gives every other one a zero image.
constexpr const char* backgroundValue = "its value, set as a parameter (a colour, or one float for grey)";
constexpr const char* numberedInputs =
    "nothing: the numbered inputs are those linked, and a function that samples one left unlinked fails the run";
constexpr UnlinkedReading readings[] = {
    {"blend", "opacity", "the opacity `opacitymult` alone, over the whole image"},
    {"curve", "input1",
     "nothing, when `exposecurve` is 1 (the output is the curve itself); with `exposecurve` 0 it must be linked"},
    {"distance", "source", "nothing: the output is the distance gradient of the mask"},
    {"fxmaps", "background", backgroundValue},
    {"fxmaps", "inputpattern", "nothing: the numbered inputs are those linked, for the image patterns to draw"},
    {"pixelprocessor", "input", numberedInputs},
    {"shuffle", "input2",
     "nothing, while every channel is taken from input 1; a channel taken from input 2 needs it linked"},
    {"svg", "background", backgroundValue},
    {"text", "background", backgroundValue},
    {"valueprocessor", "input", numberedInputs},
};

} // namespace

void addUnlinkedReadings(Filter& filter)
{
    for (const UnlinkedReading& reading : readings) {
        if (filter.identifier != reading.filter)
            continue;
        for (const auto& set : filter.parametersSets())
            for (const auto& parameter : set->parameters())
                if (parameter->identifier == reading.input)
                    parameter->unlinked = reading.reading;
    }
}

} // namespace Zelk::QLMData::Desc

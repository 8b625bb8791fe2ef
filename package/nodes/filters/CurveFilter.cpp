/*
 * Describes the curve filter and builds it in code. The main set comes from a table, as a filter
 * row; makeCurveFilter builds that row, then adds one key set per entry of the channel table. The
 * key sets share one table of key parameters and differ in name, label and the channel word put
 * into their texts.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace CurveRows {

using namespace Table;
using namespace Type;

// label0 names the false state and label1 the true one, so the default false of "exposecurve"
// shows as "Apply curve".
constexpr Property exposeButtons[] = {{"label0", "Apply curve", Tr},
                                      {"label1", "Expose curve", Tr},
                                      {"disableFunction", "1"},
                                      {"booleditortype", "enumbuttons"}};

// "input1" and "exposecurve" are also matched as text by the unlinked input check, and "input1" by
// the table of unlinked readings, so a rename has to reach those places as well.
constexpr Param parameters[] = {
    {"input1", "Input", COLOR | GRAYSCALE, In, 0x23, none, {}, {}, "Primary Input Image. Image to be processed"},
    {"exposecurve",
     "Apply / Expose curve",
     BOOLEAN,
     Val,
     0x4,
     boolean(false),
     exposeButtons,
     {},
     "The <b>Apply / Expose curve</b> parameter allows to copy the user curve to the output instead of applying it "
     "to the input image: a grey ramp through the curve, while input1 is not linked (with input1 linked the curve "
     "is applied to it, and the render warns)"},
    {"addressingrepeat",
     "Curve Addressing",
     BOOLEAN,
     Val,
     0x4,
     boolean(false),
     addressingProperties,
     {},
     "This parameter determines how out of 0..1 range <b>HDR</b> pixels of the input are handled: clamped or fold up "
     "to 0..1."},
};

// One key of a curve; "%1" is the channel word of the curve's set.
constexpr Param keyParameters[] = {
    {"position", "%1 Position", FLOAT2, Val, 0x4, none, {}, {}, "%1 position"},
    {"isLocked",
     "%1 Locked",
     BOOLEAN,
     Val,
     0x4,
     boolean(true),
     {},
     {},
     "%1 locked: the editor keeps the point's two handles in line; the render reads the handles alone"},
    {"left", "%1 Left Tangent Handle", FLOAT2, Val, 0x4, none, {}, {}, "%1 left tangent handle"},
    {"isLeftBroken",
     "%1 Left Broken",
     BOOLEAN,
     Val,
     0x4,
     boolean(false),
     {},
     {},
     "%1 left broken: the left handle is dropped, the segment before the point ending straight at it"},
    {"right", "%1 Right Tangent Handle", FLOAT2, Val, 0x4, none, {}, {}, "%1 right tangent handle"},
    {"isRightBroken",
     "%1 Right Broken",
     BOOLEAN,
     Val,
     0x4,
     boolean(false),
     {},
     {},
     "%1 right broken: the right handle is dropped, the segment after the point leaving straight from it"},
};

// One curve of the filter: the identifier and label of its parameter set, and the word that
// replaces "%1" in the key texts.
struct CurveChannelRow
{
    const char* name;
    const char* label;
    const char* word;
};
// makeCurveFilter adds the sets in this order, after the main set; a new row here is enough to add
// another curve.
constexpr CurveChannelRow curves[] = {
    {"curveluminance", "Curve luminance", "Luminance"},
    {"curvered", "Curve red", "Red"},
    {"curvegreen", "Curve Green", "Green"},
    {"curveblue", "Curve blue", "Blue"},
    {"curvealpha", "Curve Alpha", "Alpha"},
};

constexpr Set sets[] = {mainSet("Curve specific parameters", parameters)};
constexpr FilterRow filter{"curve", CURVE, COLOR | GRAYSCALE, 0x1000, "Curve", "Cur",
                           "Remaps the values in an image using a custom curve.", sets};

} // namespace CurveRows

// Wraps the shared key table in an array cell set. With the word "Red", the label "%1 Position"
// becomes "Red Position", while identifiers such as "position" stay the same in every curve.
std::shared_ptr<ParametersSet> makeCurveKeyParametersSet(const char* name, const char* label, const char* word)
{
    return buildSet(
        Table::Set{ParametersSet::ArrayCell, name, label, "", 0, "curve_key", {CurveRows::keyParameters}, word});
}

std::shared_ptr<Filter> makeCurveFilter()
{
    auto curve = buildFilter(CurveRows::filter);
    for (const CurveRows::CurveChannelRow& key : CurveRows::curves)
        curve->addParametersSet(makeCurveKeyParametersSet(key.name, key.label, key.word));
    return curve;
}

} // namespace Zelk::QLMData::Desc

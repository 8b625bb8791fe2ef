/*
 * Describes the FX-map filter together with the kinds of node that its inner graph is built from.
 * The main set holds the settings of the filter as a whole, and the other sets describe one node
 * kind apiece. Node sets are put together from small groups of rows, so that kinds with the same
 * rows name the same group. Links between nodes are themselves parameters, of type
 * FXMAP_PARAMETER, and drawing follows them from node to node. A change to a shared group
 * therefore reaches every set that lists it.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace FxMapsRows {

using namespace Table;
using namespace Type;

// The range goes below zero so that a pattern can subtract: with Add Sub, a value of -0.25 drawn
// over 0.75 leaves 0.5.
constexpr Property opacityProperties[] = {{"label0", "R", Tr}, {"label1", "G", Tr}, {"label2", "B", Tr},
                                          {"label3", "A", Tr}, {"min", "-1.0"}, {"max", "1.0"}};
constexpr Property sizeLabels[] = {{"label0", "Width", Tr}, {"label1", "Height", Tr}};
// label0 names the false state and label1 the true one, so the default false of "imagepremul"
// reads as Straight.
constexpr Property alphaButtons[] = {
    {"label0", "Straight", Tr}, {"label1", "Premultiplied", Tr}, {"booleditortype", "enumbuttons"}};
// Left stands for a false selector and so for output0, Right for true and output1; swapping the
// labels would make the buttons contradict the links.
constexpr Property selectorButtons[] = {
    {"label0", "Left", Tr}, {"label1", "Right", Tr}, {"booleditortype", "pushbuttons"}};

// The rows of quadrantImage matter only with image_entry; the shapes ignore them.
constexpr Choice patternTypes[] = {
    {"null", "No Pattern", "No pattern"},
    {"image_entry", "Input Image", "Input image"},
    {"square", "Square", "Square"},
    {"disc", "Disc", "Disc"},
    {"paraboloid", "Paraboloid", "Paraboloid"},
    {"bell", "Bell", "Bell"},
    {"gaussian", "Gaussian", "Gaussian"},
    {"thorn", "Thorn", "Thorn"},
    {"pyramid", "Pyramid", "Pyramid"},
    {"brick", "Brick", "Brick"},
    {"gradation", "Gradation", "Gradation"},
    {"waves", "Waves", "Waves"},
    {"halfbell", "Half Bell", "Half bell"},
    {"ridgebell", "Ridged Bell", "Ridged bell"},
    {"crescent", "Crescent", "Crescent"},
    {"capsule", "Capsule", "Capsule"},
    {"cone", "Cone", "Cone"},
    {"gradoffset", "Gradation w. Offset", "Gradation w. Offset"},
    {"hemisphere", "Hemisphere", "Hemisphere"},
};
// For a value of 0.25 drawn over 0.5, Add Sub gives 0.75 and Max keeps 0.5. Alpha Blend with a
// coverage of 0.5 gives 0.5 x 0.5 + 0.5 x 0.25 = 0.375. Because Alpha Blend depends on what is
// already there, the order in which nodes are drawn shows in its result.
constexpr Choice blendingModes[] = {
    {"addsub", "Add Sub", "", 0x800},
    {"max", "Max", ""},
    {"alphablend", "Alpha Blend", "", 0x401},
};
constexpr Choice imageFilterings[] = {
    {"bilinearmipmaps", "Bilinear + Mipmaps", "", 0xC00},
    {"bilinear", "Bilinear", ""},
    {"nearest", "Nearest", ""},
};

// Both regions are ordered left, right, top, bottom, so the default 0, 1, 0, 1 covers the whole
// unit square. Read as left, top, right, bottom, the same numbers would make an empty region. For
// example, 0.25, 0.75, 0, 1 is the middle half of the width at full height. The background takes
// either an image or a plain value, and its default is zero in all four channels.
constexpr Param parameters[] = {
    colorModeRow(true),
    {"background",
     "Background",
     COLOR | GRAYSCALE | FLOAT1 | FLOAT4,
     In,
     0x23,
     floats(0.0f, 0.0f, 0.0f, 0.0f),
     colorInputProperties,
     {},
     "The <b>Background</b> parameter sets an optional color or grayscale input background image"},
    {"inputpattern", "Input Image 0", COLOR | GRAYSCALE, In, 0x1000, none, {}, {}, "Input Image 0"},
    {"renderroi",
     "Render Region",
     FLOAT4,
     Val,
     0x40,
     floats(0.0f, 1.0f, 0.0f, 1.0f),
     rectangleLabels,
     {},
     "The <b>Render Region</b> parameter sets the region to render (left, right, top, bottom)"},
    {"tilingroi",
     "Tiling Region",
     FLOAT4,
     Val,
     0x40,
     floats(0.0f, 1.0f, 0.0f, 1.0f),
     rectangleLabels,
     {},
     "The <b>Tiling Region</b> parameter sets a region of the FX-Map to tile (left, right, top, bottom)"},
    {"culling",
     "Cull Outside",
     BOOLEAN,
     Val,
     0x4,
     boolean(false),
     {},
     {},
     "Activate <b>Cull Outside</b> parameter in order to discard all patterns w/ centers outside the tiling region"},
    {"hurst",
     "Roughness",
     FLOAT1,
     Val,
     0x240,
     floats(1.0f),
     {},
     {},
     "The <b>Roughness</b> parameter calculates the roughness value (the depth and opacity multiplier) and applies a "
     "bias to the FX-Map's blending process"},
    {"opacitymult",
     "Global Opacity",
     FLOAT1,
     Val,
     0x40,
     floats(1.0f),
     {},
     {},
     "The <b>Global Opacity</b> parameter is an opacity multiplier applied to each Fx-Map's patterns (by Alpha "
     "Blend in colour, to their coverage alone)"},
};

// Rows that several FX-map node kinds share.
constexpr Param randomRows[] = {
    {"randomseed",
     "Random Seed",
     INTEGER1,
     Val,
     0x240,
     uint(0),
     {},
     {},
     "Random seed of the node's functions, handed on to the nodes it links"},
    {"randominherited",
     "Inherit Random",
     BOOLEAN,
     Val,
     0x4,
     boolean(true),
     noYesLabels,
     {},
     "When set, the random seed value is relative to the parent's random seed (the FX-map node's at the root): "
     "the two add up. When not set, the node's seed replaces its parent's, so that the copies of an Iterate above "
     "draw alike"},
};
// Holds the upper two links of a Quadrant; lastOutputs adds the lower two. When all four link one
// node, each level multiplies the copies by four: 1, then 4, then 16.
constexpr Param quadrantOutputs[] = {
    {"output0",
     "Output 0",
     FXMAP_PARAMETER,
     In,
     0,
     none,
     {},
     {},
     "Output 0: the node drawn in the top-left quarter, one level deeper (in all four quarters where the four "
     "outputs link one node)"},
    {"output1", "Output 1", FXMAP_PARAMETER, In, 0, none, {}, {}, "Output 1: the node drawn in the top-right quarter"},
};
// Switch and Multi-Switch both list this group, so its texts must hold for a boolean and for an
// integer selector. An integer selector of 5 does not reach output1, though for a boolean any
// value but 0 does.
constexpr Param switchOutputs[] = {
    {"output0", "Output 0", FXMAP_PARAMETER, In, 0, none, {}, {}, "Output 0: the node drawn when the selector is 0"},
    {"output1",
     "Output 1",
     FXMAP_PARAMETER,
     In,
     0,
     none,
     {},
     {},
     "Output 1: the node drawn when the selector is 1 (a Switch's selector: any value but 0)"},
};
// Only output1 is repeated: with "numberadded" at 5 its node is drawn five times and the node on
// output0 once. Since each copy has its own $number and seed, functions below can place and colour
// the copies differently.
constexpr Param iterateOutputs[] = {
    {"output0",
     "Output 0",
     FXMAP_PARAMETER,
     In,
     0,
     none,
     {},
     {},
     "Output 0: the background, drawn once after the copies"},
    {"output1",
     "Output 1",
     FXMAP_PARAMETER,
     In,
     0,
     none,
     {},
     {},
     "Output 1: the node repeated, drawn \"numberadded\" times, copy i with $number i and a seed of its own"},
};

// The two offsets differ in reach. "branchoffset" moves this node's pattern and the nodes linked
// below it, while "frameoffset" moves the pattern alone, so with both set the pattern shifts by
// their sum and the linked nodes by the first only. "patterntype" is the one row here with a
// further value after its help text, fxMapFirstImagePattern; a new row copied from it would carry
// that along.
constexpr Param quadrantPattern[] = {
    {"opacity",
     "Color / Luminosity",
     FLOAT1 | FLOAT4,
     Val,
     0x800000,
     floats(1.0f, 1.0f, 1.0f, 1.0f),
     opacityProperties,
     {},
     "Pattern <B>Color / Luminosity</B> multiplier"},
    {"branchoffset",
     "Branch Offset",
     FLOAT2,
     Val,
     0x40,
     none,
     xyLabels,
     {},
     "<b>Branch Offset</b>. This value will be applied to the entire branch, beginning with this Parameter Set"},
    {"patterntype",
     "Pattern",
     INTEGER1,
     Val,
     0x400004,
     none,
     {},
     patternTypes,
     "Select pattern",
     fxMapFirstImagePattern},
    {"frameoffset",
     "Pattern  Offset",
     FLOAT2,
     Val,
     0x40,
     none,
     xyLabels,
     {},
     "<b>Pattern  Offset</b> in 2D space. This value will apply only to this Parameter Set"},
    {"patternsize", "Pattern Size", FLOAT2, Val, 0x40, floats(1.0f, 1.0f), sizeLabels, {}, "Morphlet pattern size"},
    {"patternrotation", "Pattern Rotation", FLOAT1, Val, 0x100, none, angleProperties, {}, "Morphlet pattern rotation"},
    {"patternsuppl",
     "Pattern Variation",
     FLOAT1,
     Val,
     0,
     none,
     {},
     {},
     "<b>Pattern Variation</b> parameter. Applies to:\nBrick, Gradation, Waves, Half Bell, Crescent, Capsule, "
     "Gradation w. Offset. Here Brick reads it as its bevel, Waves as their number, Crescent as the inner disc's "
     "offset, Capsule as its length, Gradation w. Offset as the offset, and Thorn as its steepness; Gradation and "
     "Half Bell draw alike at every value"},
    {"blendingmode",
     "Blending Mode",
     INTEGER1,
     Val,
     0x400004,
     none,
     {},
     blendingModes,
     "Blending mode of the node's pattern over what was drawn before it (the background, the patterns before): Add "
     "Sub adds its value (a negative colour subtracts), Max keeps the larger value per channel, Alpha Blend lays "
     "it over by its coverage a, out (1 - a) + a colour: a shape's value times its colour's alpha (a grey FX-map: "
     "the shape's value), an image's alpha times the colour's; in colour the opacities (Global Opacity, the "
     "Hurst factor) scale a alone"},
};
constexpr Param quadrantImage[] = {
    {"imageindex", "Input Image Index", INTEGER1, Val, 0x200, uint(0), {}, {},
     "Input Image Pattern only: zero based index of the input plugged to FX-Map node."},
    {"imagepremul", "Input Image Alpha", BOOLEAN, Val, 0x4, boolean(false), alphaButtons, {},
     "Color Input Image Pattern only: alpha channel interpretation"},
    {"imagefiltering", "Input Image Filtering", INTEGER1, Val, 0x400004, none, {}, imageFilterings,
     "Input Image Pattern only: filtering mode"},
};
// With quadrantOutputs the links run row by row from the top left: output n lies in column n % 2
// and row n / 2, so output 3 is column 1, row 1.
constexpr Param lastOutputs[] = {
    {"output2",
     "Output 2",
     FXMAP_PARAMETER,
     In,
     0,
     none,
     {},
     {},
     "Output 2: the node drawn in the bottom-left quarter"},
    {"output3",
     "Output 3",
     FXMAP_PARAMETER,
     In,
     0,
     none,
     {},
     {},
     "Output 3: the node drawn in the bottom-right quarter"},
};
// Has the same identifier as the row in multiSwitchRow but another type, so "switch" alone doesn't
// settle how its value is read; the node kind, "markov2" or "markovn", does.
constexpr Param switchRow[] = {
    {"switch", "Selector", BOOLEAN, Val, 0, none, selectorButtons, {}, "Selector"},
};
// No range is given as a property, so this row itself doesn't hold the selector to 0, 1 or 2.
constexpr Param multiSwitchRow[] = {
    {"switch", "Selector", INTEGER1, Val, 0, none, {}, {}, "Selector"},
};
// Completes switchOutputs for the Multi-Switch: 0 and 1 go to the first two links, 2 comes here,
// and 3 draws nothing.
constexpr Param multiSwitchOutput[] = {
    {"outputn",
     "Output N",
     FXMAP_PARAMETER,
     In,
     0x1000,
     none,
     {},
     {},
     "Output n: the node drawn when the selector is 2 (another selector draws nothing)"},
};
// The default of 1 draws the node once. The limit, 2^20 - 1, stands here only as help text, so
// editing this row doesn't move it; the text and the code that enforces the limit have to be
// changed together.
constexpr Param iterateRow[] = {
    {"numberadded",
     "Iterations",
     INTEGER1,
     Val,
     0x240,
     uint(1),
     {},
     {},
     "Number of times the node linked on output1 is drawn: at most 1048575 (a larger count is held to it, with "
     "a warning)"},
};
// The single link of the graph's own Dot node, which has no pattern, selector or seed.
constexpr Param dotRow[] = {
    {"output", "Output", FXMAP_PARAMETER, In, 0, none, {}, {}, "Output"},
};

// Marks the five node sets below as descriptions of graph nodes, apart from the main set, which
// describes the filter itself.
constexpr int FxNode = ParametersSet::FxMapNode;
// Row groups are listed in the order in which their rows follow one another, so quadrantOutputs
// must come before lastOutputs to keep outputs 0 to 3 in sequence. Four of the five node kinds
// take randomRows; the Dot doesn't. As an example of those rows, a node with seed 3 under a parent
// with seed 5 works with 8 when it inherits and with 3 when it doesn't.
constexpr Set sets[] = {
    mainSet("Fx map specific parameters", parameters),
    {FxNode,
     "paramset",
     "Quadrant",
     "Takes input image(s), positions them, and, if defined, also renders the node's own pattern or image",
     0,
     "",
     {quadrantPattern, randomRows, quadrantImage, quadrantOutputs, lastOutputs}},
    {FxNode,
     "markov2",
     "Switch",
     "Switches between primary and secondary outputs",
     0,
     "",
     {switchRow, randomRows, switchOutputs}},
    {FxNode,
     "markovn",
     "Multi-Switch",
     "Switches between several outputs",
     0x80000,
     "",
     {multiSwitchRow, randomRows, switchOutputs, multiSwitchOutput}},
    {FxNode,
     "addnode",
     "Iterate",
     "Takes the secondary (right) output and duplicates it over the optional background (left), as many times as "
     "specified",
     0,
     "",
     {iterateRow, randomRows, iterateOutputs}},
    {FxNode, "passthrough", "Dot", "The <b>Dot</b> node is not doing anything", 0, "", {dotRow}},
};
constexpr FilterRow filter{"fxmaps", FXMAPS, COLOR | GRAYSCALE, 0x2000, "FX-Map", "FxM",
                           "Builds procedural noises and patterns by following the instructions of an Fx-Map graph.",
                           sets};

} // namespace FxMapsRows

// A const at namespace scope has internal linkage unless an earlier declaration makes it extern,
// so its name and type must keep matching that declaration for other files to link to it.
const Table::FilterRow fxMapsFilterRow = FxMapsRows::filter;

} // namespace Zelk::QLMData::Desc

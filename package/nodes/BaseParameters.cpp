/*
 * Describes the parameters common to filter nodes, and those of a graph-input node, as constant
 * tables and builds parameter sets from them on request. The small property and choice tables are
 * named by rows of the parameter tables, which in turn are named by the two set records at the
 * end. The make functions pass a record to buildSet, and addBaseParameters hands a base set built
 * this way to a filter.
 */
#include "package/nodes/BaseParameters.h"

#include "package/nodes/FilterTable.h"
#include "package/content/descriptions/DescType.h"

namespace Zelk::QLMData::Desc {

namespace {

using namespace Table;
using namespace Type;

// The bounds are text and hold for a relative size, as offsets in log2. sizeFault in
// CompGraphReadCheck.cpp turns "min" and "max" of the "outputsize" description into integers, so
// they must stay whole numbers. A size that is set is held to LargestOutputSizeLog2 instead.
constexpr Property outputSizeProperties[] = {{"valueInterpretation", "sizepow2"}, {"min", "-12"}, {"max", "12"}};
constexpr Property pixelSizeProperties[] = {{"label0", "Width", Tr}, {"label1", "Height", Tr}};
constexpr Property randomSeedProperties[] = {{"isRandomizable", "1"}};

// In each of the three choice tables one entry carries 0xC00, here the first. The parameters that
// use these tables give `none` as their default value.
constexpr Choice formats[] = {
    {"8_bits_per_channel", "8 Bits per Channel", "8 Bits per channel", 0xC00},
    {"16_bits_per_channel", "16 Bits per Channel", "16 Bits per channel"},
    {"hdr_low_precision", "HDR Low Precision (16F)", "HDR low precision"},
    {"hdr_high_precision", "HDR High Precision (32F)", "HDR high precision"},
};
constexpr Choice pixelRatios[] = {
    {"stretch", "Stretch", "Stretch the pixel size's aspect ratio to match the output size's aspect ratio"},
    {"square", "Square", "Force 1:1 (square) pixel size's aspect ratio regardless of the output size's aspect ratio",
     0xC00},
};
constexpr Choice tilings[] = {
    {"no_tiling", "No Tiling", "No tiling"},
    {"horizontal_tiling", "Horizontal Tiling", "Horizontal tiling"},
    {"vertical_tiling", "Vertical Tiling", "Vertical tiling"},
    {"h_and_v_tiling", "H and V Tiling", "Horizontal and vertical tiling", 0xC00},
};

// A row fills either the properties or the choices and leaves {} for the other. "outputsize"
// defaults to 8 8, the log2 of 256 x 256 pixels. The identifiers are looked up as text: if
// "outputsize" were renamed here alone, sizeFault would find no description of it and would pass
// over every size.
constexpr Param baseParameters[] = {
    {"outputsize",
     "Output Size",
     INTEGER2,
     Val,
     0x20008,
     ints(8, 8),
     outputSizeProperties,
     {},
     "The <b>Output Size</b> parameter defines the horizontal and vertical size of the output image as a power of "
     "2. Parameter can be <i>inherited</i> from parent object, or set to an <i>absolute</i> value"},
    {"format",
     "Output Format",
     INTEGER1,
     Val,
     0x40000C,
     none,
     {},
     formats,
     "The <b>Output Format</b> parameter sets the output image format. Parameter can be <i>inherited</i> from "
     "parent object, or set to an <i>absolute</i> value"},
    {"pixelsize",
     "Pixel Size",
     FLOAT2,
     Val,
     0x140248,
     floats(1.0f, 1.0f),
     pixelSizeProperties,
     {},
     "The <b>Pixel Size</b> parameter defines the horizontal and vertical size of a pixel. This</b> parameter is "
     "used by the non-local</b> filters: Blur, Sharpen, Transformation 2D, Directional Motion Blur, and Directional "
     "Warp. Parameter can be <i>inherited</i> from parent object, or set to an <i>absolute</i> value. Here Motion "
     "Blur, Warp, Emboss, Normal and Distance read it too, and Transformation 2D reads its height to width ratio "
     "alone (it places its image in image units; the ratio keeps its matrix's rotation and shear true on pixels "
     "that are not square)"},
    {"pixelratio",
     "Pixel Ratio",
     INTEGER1,
     Val,
     0x40000C,
     none,
     {},
     pixelRatios,
     "The <b>Pixel Ratio</b> parameter defines the behavior of the pixel size's aspect ratio with respect to the "
     "output size's aspect ratio. The parameter is used by non-local filters. Parameter can be <i>inherited</i> "
     "from parent object, or set to an <i>absolute</i> value"},
    {"tiling",
     "Tiling Mode",
     INTEGER1,
     Val,
     0x40000C,
     none,
     {},
     tilings,
     "The <b>Tiling</b> parameter defines the input\u2019s tiling behavior. The parameter is used by the non-local "
     "filters, the FX-Map and the text (which wraps round the image along its tiled axes). Parameter can be "
     "<i>inherited</i> from parent object, or set to an <i>absolute</i> value"},
    {"randomseed",
     "Random Seed",
     INTEGER1,
     Val,
     0x20248,
     uint(0),
     randomSeedProperties,
     {},
     "The <b>Random Seed</b> parameter defines the random seed of the filter node. This parameter is used by all "
     "random generators. Random seed is cumulative if the inherited qualifier is set. The final random seed is the "
     "sum of the random seeds of all of filters of its hierarchy. Parameter can be <i>inherited</i> from parent "
     "object, or set to an <i>absolute</i> value"},
};

constexpr Param inputParameters[] = {
    {"bitmapresourcepath", "PKG Resource Path", PATH, Val, 0x1000004, none, {}, {},
     "The <b>PKG Resource Path</b> parameter displays the bitmap's location in your package"},
};

// The kind, Common here and Main for the input set, keeps both out of the cell and FX-map checks,
// which pick sets by the kinds ArrayCell and FxMapNode.
constexpr Set baseSet{ParametersSet::Common, "Common_parameters", "Base Parameters", "Base parameters", 0, "",
                      {baseParameters}};
constexpr Set inputSet{ParametersSet::Main, "Input_parameters", "Specific Parameters", "Input specific parameters",
                       0, "", {inputParameters}};

} // namespace

std::shared_ptr<ParametersSet> makeBaseParametersSet()
{
    return buildSet(baseSet);
}

std::shared_ptr<ParametersSet> makeInputParametersSet()
{
    return buildSet(inputSet);
}

// The filter is dereferenced at once, so it must not be null. The order in which sets are added
// matters: findFilterParameter takes the first set that knows a name, so a base parameter hides
// one of the same name in a later set.
void addBaseParameters(const std::shared_ptr<Filter>& filter)
{
    filter->addParametersSet(makeBaseParametersSet());
}

} // namespace Zelk::QLMData::Desc

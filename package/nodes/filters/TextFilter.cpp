/*
 * Describes the text node as constant tables: property and choice lists are attached to parameter
 * rows, the rows form one set, and the set ends up in the filter row copied out at the bottom.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace TextRows {

using namespace Table;
using namespace Type;

// The anchor is measured from the centre with the edges at 0.5, so this range lets it go half an
// image past either edge. On an axis of 1024 pixels, 0.25 lies 256 pixels from the centre; on a
// tiled axis, 0.75 draws as -0.25.
constexpr Property positionProperties[] = {{"label0", "X", Tr}, {"label1", "Y", Tr}, {"min", "-1.0"}, {"max", "1.0"}};
// TransformationRows has a list of the same name with other contents; the enclosing namespaces
// keep the two apart.
constexpr Property matrixProperties[] = {{"editorID", "transformation"}};
constexpr Property fontProperties[] = {{"valueInterpretation", "font"}, {"disableFunction", "1"}};

// Center is the choice that the parameter's help calls the default, while the parameter row itself
// gives none as its value. A change of default therefore has to reach the help text too.
constexpr Choice alignments[] = {
    {"left", "Left", "<i>No description</i>"},
    {"center", "Center", "<i>No description</i>", 0xC00},
    {"right", "Right", "<i>No description</i>"},
};

// The font size scales with the image: at 0.25, an image 1024 pixels high gets 256 pixels from
// ascent to descent, and one 512 pixels high gets 128. Adjacent literals in the help texts are
// joined with nothing between them, so a piece that continues needs its own trailing space.
constexpr Param parameters[] = {
    colorModeRow(false),
    {"text", "Text", STRING, Val, 0, none, {}, {}, "The <b>Text</b> parameter determines the text description"},
    {"fontdata",
     "Font",
     STRING,
     Val,
     0x2000004,
     none,
     fontProperties,
     {},
     "The <b>Font</b> resource used to render the <b>Text</b>"},
    {"fontsize",
     "Font Size",
     FLOAT1,
     Val,
     0x80,
     floats(0.25f),
     {},
     {},
     "The <b>Font Size</b> parameter sets the font size of the text in points. Here it is a fraction of the "
     "image's height (the face's ascent to descent), not points"},
    {"alignment",
     "Alignment",
     INTEGER1,
     Val,
     0x400000,
     none,
     {},
     alignments,
     "The <b>Alignment</b> parameter sets the text alignment as left, center (default), or right: each line's "
     "advance box (its glyphs' advances) starts, is centred or ends at the position"},
    {"matrix22",
     "Transformation",
     FLOAT4,
     Val,
     0,
     floats(1.0f, 0.0f, 0.0f, 1.0f),
     matrixProperties,
     {},
     "The 2x2 <b>Transformation</b> matrix applied to the rendered text"},
    {"position",
     "Position",
     FLOAT2,
     Val,
     0x40,
     floats(0.0f, 0.0f),
     positionProperties,
     {},
     "The <b>Position</b> parameter determines the position of the text in the output image: its anchor, in image "
     "widths and heights from the centre (0.5 at the edges). Along a tiled axis (the base parameter tiling) the "
     "text wraps round the image, so that 1 draws as 0; along an untiled one it is cut at the edge"},
    {"background",
     "Background",
     COLOR | GRAYSCALE | FLOAT1 | FLOAT4,
     In,
     0x23,
     floats(0.0f, 0.0f, 0.0f, 1.0f),
     colorInputProperties,
     {},
     "The <b>Background</b> input/parameter sets the output image's background color"},
    {"frontcolor",
     "Font Color",
     FLOAT1 | FLOAT4,
     Val,
     0,
     floats(1.0f, 1.0f, 1.0f, 1.0f),
     colorProperties,
     {},
     "The <b>Font Color</b> parameter sets the color of the text"},
};
constexpr Set sets[] = {mainSet("Text specific parameters", parameters)};
constexpr FilterRow filter{"text", TEXT, COLOR | GRAYSCALE, 0x2000, "Text", "Txt",
                           "Renders custom text in an image, using system fonts or font resources in the package.",
                           sets};

} // namespace TextRows

const Table::FilterRow textFilterRow = TextRows::filter;

} // namespace Zelk::QLMData::Desc

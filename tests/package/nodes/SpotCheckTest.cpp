// Parameters, choices and function kinds checked one by one against their documented values.

#include "DescriptionText.h"

#include "package/nodes/DataDescAccessor.h"

#include <gtest/gtest.h>

using namespace Zelk::QLMData::Desc;
using Zelk::QLMDataControl::DataDescAccessor;

namespace {

// Gives null when the filter, the set or the parameter is missing, so a test can report the path
// instead of crashing. The result is a raw pointer that outlives the local handles, so it relies
// on the accessor's library to keep the description alive.
const DescParameter* findParameter(const char* filter, const char* set, const char* identifier)
{
    const auto description = DataDescAccessor::instance()->getFilters().getFilterByIdentifier(filter);
    if (!description)
        return nullptr;
    const auto parameters = description->getParametersSet(set);
    return parameters ? parameters->find(identifier) : nullptr;
}

} // namespace

// Each row is one parameter compared field by field with exact equality. The rows are samples
// chosen across filters and sets, so a parameter without a row is not checked here.
TEST(FilterSpotChecks, ParametersHoldTheirDocumentedValues)
{
    const struct
    {
        const char* filter;
        // The set is part of the key because identifiers repeat between sets: switch has type 0x4
        // in markov2 but 0x10 in markovn, and a lookup by filter and identifier alone could not
        // tell them apart.
        const char* set;
        const char* identifier;
        unsigned int type;
        // Tells apart parameters that look the same in the interface: blend has two labelled
        // Opacity, of which opacity can be connected and opacitymult cannot.
        int isConnectable;
        unsigned int flags;
        // The stored value with its kind in front, or an empty text for none. The kind says more
        // than the type field does: randomseed and interpmode both have type 0x10, yet their
        // defaults are uint:0 and i1:0.
        const char* defaultValue;
        // Key=value pairs joined by semicolons in key order, so a new row must list its keys
        // sorted: booleditortype, then disableFunction, then label0.
        const char* properties;
        // Compared with its spacing, so the two blanks in the fxmaps Pattern  Offset row are part
        // of the expected value and must not be tidied away.
        const char* label;
    } cases[] = {
        {"blend", "__common__", "outputsize", 0x20, 0, 0x20008, "i2:8,8", "max=12;min=-12;valueInterpretation=sizepow2",
         "Output Size"},
        {"blend", "__common__", "pixelsize", 0x200, 0, 0x140248, "f2:1,1", "label0=Width;label1=Height", "Pixel Size"},
        {"blend", "__common__", "randomseed", 0x10, 0, 0x20248, "uint:0", "isRandomizable=1", "Random Seed"},
        {"blend", "__common__", "format", 0x10, 0, 0x40000C, "", "", "Output Format"},
        {"blend", "__main__", "source", 0x3, 1, 0x3, "", "", "Foreground"},
        {"blend", "__main__", "destination", 0x3, 1, 0x23, "", "", "Background"},
        {"blend", "__main__", "opacity", 0x2, 1, 0x10002, "", "", "Opacity"},
        {"blend", "__main__", "opacitymult", 0x100, 0, 0x2, "f1:1", "", "Opacity"},
        {"blend", "__main__", "alphablending", 0x4, 0, 0x80004, "bool:true", "label0=No;label1=Yes", "Alpha Blending"},
        {"blend", "__main__", "maskrectangle", 0x800, 0, 0, "f4:0,1,0,1",
         "label0=Left;label1=Right;label2=Top;label3=Bottom", "Cropping Area"},
        {"blend", "__main__", "maskvectorresourcepath", 0x8000, 0, 0x80010, "", "", "Cropping Shape"},
        {"transformation", "__main__", "matrix22", 0x800, 0, 0x40, "f4:1,0,0,1", "valueInterpretation=matrix",
         "Transform matrix"},
        {"transformation", "__main__", "offset", 0x200, 0, 0x40, "f2:0,0", "label0=X;label1=Y;max=0.5;min=-0.5",
         "Offset"},
        {"transformation", "__main__", "manualmiplevel", 0x10, 0, 0x240, "uint:0", "", "Mipmap Level"},
        {"transformation", "__main__", "mattecolor", 0x900, 0, 0, "f4:0,0,0,0", "valueInterpretation=color",
         "Matte Color"},
        {"fxmaps", "__main__", "background", 0x903, 1, 0x23, "f4:0,0,0,0",
         "showInProperties=1;valueInterpretation=color", "Background"},
        {"fxmaps", "__main__", "inputpattern", 0x3, 1, 0x1000, "", "", "Input Image 0"},
        {"fxmaps", "__main__", "hurst", 0x100, 0, 0x240, "f1:1", "", "Roughness"},
        {"fxmaps", "paramset", "opacity", 0x900, 0, 0x800000, "f4:1,1,1,1",
         "label0=R;label1=G;label2=B;label3=A;max=1.0;min=-1.0", "Color / Luminosity"},
        {"fxmaps", "paramset", "frameoffset", 0x200, 0, 0x40, "", "label0=X;label1=Y", "Pattern  Offset"},
        {"fxmaps", "paramset", "output3", 0x1000, 1, 0, "", "", "Output 3"},
        {"fxmaps", "markov2", "switch", 0x4, 0, 0, "", "booleditortype=pushbuttons;label0=Left;label1=Right",
         "Selector"},
        {"fxmaps", "markovn", "switch", 0x10, 0, 0, "", "", "Selector"},
        {"fxmaps", "markovn", "outputn", 0x1000, 1, 0x1000, "", "", "Output N"},
        {"fxmaps", "addnode", "numberadded", 0x10, 0, 0x240, "uint:1", "", "Iterations"},
        {"pixelprocessor", "__main__", "colorswitch", 0x4, 0, 0x4, "bool:true",
         "booleditortype=enumbuttons;disableFunction=1;label0=Grayscale;label1=Color", "Color Mode"},
        {"pixelprocessor", "__main__", "input", 0x3, 1, 0x1000, "", "", "Input Image 0"},
        {"pixelprocessor", "__main__", "perpixel", 0x900, 0, 0x4000000, "f4:0,0,0,1", "valueInterpretation=functor",
         "Per Pixel Function"},
        {"grayscaleconversion", "__main__", "channelsweights", 0x800, 0, 0x40, "f4:0.33,0.33,0.33,0",
         "label0=R;label1=G;label2=B;label3=A", "Channels Weights"},
        {"levels", "__main__", "levelinmid", 0x900, 0, 0, "f4:0.5,0.5,0.5,0.5", "", "Level In Mid"},
        {"hsl", "__main__", "luminosity", 0x100, 0, 0, "f1:0.5", "", "Lightness"},
        {"emboss", "__main__", "highlightcolor", 0x900, 0, 0, "f4:1,1,1,1", "valueInterpretation=color",
         "Highlight Color"},
        {"directionalwarp", "__main__", "intensity", 0x100, 0, 0x280, "f1:10", "", "Intensity"},
        {"warp", "__main__", "warpfilter", 0x4, 0, 0, "bool:false",
         "booleditortype=enumbuttons;label0=Bilinear;label1=Nearest", "Input Filtering Mode"},
        {"gradient", "__main__", "interpmode", 0x10, 0, 0x80010, "i1:0",
         "booleditortype=enumbuttons;disableFunction=1;label0=Clamp;label1=Repeat", "Interpolation Mode"},
        {"gradient", "gradientrgba", "position", 0x100, 0, 0x4, "", "", "Gradient RGB Position"},
        {"text", "__main__", "colorswitch", 0x4, 0, 0x4, "bool:false",
         "booleditortype=enumbuttons;disableFunction=1;label0=Grayscale;label1=Color", "Color Mode"},
        {"text", "__main__", "fontdata", 0x4000, 0, 0x2000004, "", "disableFunction=1;valueInterpretation=font",
         "Font"},
        {"text", "__main__", "matrix22", 0x800, 0, 0, "f4:1,0,0,1", "editorID=transformation", "Transformation"},
        {"distance", "__main__", "distancemode", 0x10, 0, 0x400000, "i1:0", "", "Distance Mode"},
        {"distance", "__main__", "source", 0x3, 1, 0x10003, "", "", "Source Input"},
        {"curve", "curvered", "left", 0x200, 0, 0x4, "", "", "Red Left Tangent Handle"},
        {"curve", "curveluminance", "position", 0x200, 0, 0x4, "", "", "Luminance Position"},
        {"curve", "curvealpha", "isLocked", 0x4, 0, 0x4, "bool:true", "", "Alpha Locked"},
        {"valueprocessor", "__main__", "function", 0xFF4, 0, 0x4000000, "", "valueInterpretation=functor",
         "Value Processor Function"},
        {"passthrough", "__main__", "input", 0x4FF7, 1, 0x20, "", "", "Input"},
    };
    for (const auto& c : cases) {
        // Names the row in every failure message, for example blend/__main__/source, since all
        // rows share the same check lines.
        const std::string at = std::string(c.filter) + "/" + c.set + "/" + c.identifier;
        const DescParameter* parameter = findParameter(c.filter, c.set, c.identifier);
        // The checks below dereference the pointer, so a missing parameter has to stop here.
        // ASSERT leaves the whole test, so the rows after a missing one are not checked in that
        // run, while an EXPECT failure lets the loop go on.
        ASSERT_NE(parameter, nullptr) << at;
        EXPECT_EQ(parameter->type, c.type) << at;
        EXPECT_EQ(parameter->isConnectable, c.isConnectable) << at;
        EXPECT_EQ(parameter->flags, c.flags) << at;
        EXPECT_EQ(NodesTest::defaultText(parameter->defaultValue), c.defaultValue) << at;
        EXPECT_EQ(NodesTest::propertiesText(parameter->guiProperties), c.properties) << at;
        EXPECT_EQ(parameter->label, c.label) << at;
    }
}

// Compares a parameter's whole choice list as one text, so a missing, extra, reordered or
// renumbered choice fails, and so does a default mark on the wrong entry.
TEST(FilterSpotChecks, EnumerationsListTheirChoicesAndDefault)
{
    const struct
    {
        const char* filter;
        const char* set;
        const char* identifier;
        // Written as identifier=value, with an asterisk on the default choice. Two rows have no
        // asterisk: blendingmode of fxmaps and distancemode of distance. For distancemode the
        // default is held by the parameter itself, as i1:0 in the table of the test above.
        const char* choices;
    } cases[] = {
        {"blend", "__common__", "format",
         "8_bits_per_channel=0* 16_bits_per_channel=1 hdr_low_precision=2 hdr_high_precision=3"},
        {"blend", "__common__", "pixelratio", "stretch=0 square=1*"},
        {"blend", "__common__", "tiling", "no_tiling=0 horizontal_tiling=1 vertical_tiling=2 h_and_v_tiling=3*"},
        {"blend", "__main__", "blendingmode",
         "copy=0* add=1 substract=2 multiply=3 addsub=4 max=5 min=6 switch=7 divide=8 overlay=9 screen=10 "
         "softlight=11"},
        {"blend", "__main__", "colorblending", "usesourcealpha=0* ignorealpha=1 straight=2 premul=3"},
        {"transformation", "__main__", "mipmapmode", "automatic=0* manual=1"},
        {"transformation", "__main__", "filtering", "bilinear=0* nearest=1"},
        {"shuffle", "__main__", "channelblue",
         "input1red=0 input1green=1 input1blue=2* input1alpha=3 input2red=4 input2green=5 input2blue=6 "
         "input2alpha=7"},
        {"fxmaps", "paramset", "blendingmode", "addsub=0 max=1 alphablend=2"},
        {"fxmaps", "paramset", "imagefiltering", "bilinearmipmaps=0* bilinear=1 nearest=2"},
        {"text", "__main__", "alignment", "left=0 center=1* right=2"},
        {"distance", "__main__", "distancemode", "euclidean=0 manhattan=1 chebyshev=2"},
        {"dyngradient", "__main__", "uvselector", "u=0* v=1"},
        {"bitmap", "__main__", "resizemethod", "stretchbilinear=0* stretchnearest=1"},
    };
    for (const auto& c : cases) {
        const std::string at = std::string(c.filter) + "/" + c.identifier;
        const DescParameter* parameter = findParameter(c.filter, c.set, c.identifier);
        ASSERT_NE(parameter, nullptr) << at;
        // Spellings such as substract are stored identifiers and are compared as they stand, so
        // correcting one here would make the row fail.
        EXPECT_EQ(NodesTest::choicesText(parameter->valueList), c.choices) << at;
    }
    // Marks other than the default-choice mark are kept as stored.
    const DescParameter* blending = findParameter("fxmaps", "paramset", "blendingmode");
    // The loop has already proved that this parameter exists, so it is used without another null
    // check. Its first and third choices, addsub and alphablend, carry flags although the text
    // above shows no asterisk for them: the asterisk stands for one particular flag, not for any
    // flag.
    EXPECT_EQ(blending->valueList[0].flags, 0x800u);
    EXPECT_EQ(blending->valueList[2].flags, 0x401u);
    // Only the end of this longer list is checked. A choice added after hemisphere, or a shift in
    // its number, would show here.
    EXPECT_EQ(findParameter("fxmaps", "paramset", "patterntype")->valueList.back().identifier, "hemisphere");
    EXPECT_EQ(findParameter("fxmaps", "paramset", "patterntype")->valueList.back().value, 18);
}

// Checks the filter records themselves: the id and flags, which sets they have and in what order,
// the order of the main set's parameters, and which of those is the primary input.
TEST(FilterSpotChecks, RecordsSetsAndPrimaryInputs)
{
    const struct
    {
        const char* filter;
        // Compared with typeId. Gradient has id 0, so zero is a real filter here and cannot be
        // used to mean none.
        int id;
        // For passthrough and valueprocessor this equals the type of their parameter in the first
        // table, 0x4FF7 for input and 0xFF4 for function, so the two tables have to change
        // together.
        unsigned int outputTypes;
        unsigned int flags;
        const char* shortLabel;
        const char* sets;        // set names after the base set
        const char* mainOrder;   // identifiers of the main set
        const char* primary;     // the main set's primary input, "" for none
    } cases[] = {
        {"blend", 1, 0x3, 0x2000, "Bld", "__main__",
         "source destination opacity opacitymult alphablending blendingmode colorblending maskrectangle "
         "maskvectorresourcepath",
         "destination"},
        {"transformation", 2, 0x3, 0x2000, "Trs", "__main__",
         "input1 matrix22 offset mipmapmode manualmiplevel mattecolor filtering", "input1"},
        {"fxmaps", 5, 0x3, 0x2000, "FxM", "__main__ paramset markov2 markovn addnode passthrough",
         "colorswitch background inputpattern renderroi tilingroi culling hurst opacitymult", "background"},
        {"pixelprocessor", 22, 0x3, 0x2000, "Plx", "__main__", "colorswitch input perpixel", ""},
        {"grayscaleconversion", 3, 0x2, 0, "Gry", "__main__", "input1 channelsweights alphamult mattelevel", "input1"},
        {"uniform", 7, 0x3, 0x2000, "Clr", "__main__", "colorswitch outputcolor", ""},
        {"motionblur", 10, 0x3, 0x202000, "Mbl", "__main__", "input1 inputgradient intensity shiftangle", "input1"},
        {"gradient", 0, 0x3, 0x2000, "Gra", "__main__ gradientrgba",
         "input1 colorswitch addressingrepeat interpmode smoothness", "input1"},
        {"curve", 24, 0x3, 0x1000, "Cur", "__main__ curveluminance curvered curvegreen curveblue curvealpha",
         "input1 exposecurve addressingrepeat", "input1"},
        {"distance", 23, 0x3, 0x2000, "Dst", "__main__",
         "colorswitch mask source distance combinedistance distancemode", "mask"},
        {"valueprocessor", 25, 0xFF4, 0x2000, "Vlp", "__main__", "input function", ""},
        {"passthrough", 26, 0x4FF7, 0, "Dot", "__main__", "input", "input"},
        {"shuffle", 4, 0x1, 0, "ChS", "__main__",
         "input1 input2 channelred channelgreen channelblue channelalpha", "input1"},
    };
    for (const auto& c : cases) {
        const auto filter = DataDescAccessor::instance()->getFilters().getFilterByIdentifier(c.filter);
        ASSERT_NE(filter, nullptr) << c.filter;
        EXPECT_EQ(filter->typeId, c.id) << c.filter;
        EXPECT_EQ(filter->outputTypes, c.outputTypes) << c.filter;
        EXPECT_EQ(filter->flags, c.flags) << c.filter;
        EXPECT_EQ(filter->shortLabel, c.shortLabel) << c.filter;
        std::string sets;
        // Starts at 1 because position 0 holds the base set, which the expected text leaves out.
        // For gradient the loop visits positions 1 and 2 and yields __main__ gradientrgba, with a
        // space only before the second name.
        for (std::size_t i = 1; i < filter->parametersSets().size(); ++i)
            sets += (i > 1 ? " " : "") + filter->parametersSets()[i]->name();
        EXPECT_EQ(sets, c.sets) << c.filter;
        const auto main = filter->getMainParametersSet();
        // Joined in stored order, so moving a parameter within the main set fails even when its
        // contents are unchanged.
        std::string order;
        for (const auto& parameter : main->parameters())
            order += (order.empty() ? "" : " ") + parameter->identifier;
        EXPECT_EQ(order, c.mainOrder) << c.filter;
        // Null when no parameter qualifies, as for uniform or pixelprocessor, whose input has
        // flags 0x1000 without 0x20. In blend, source comes first with flags 0x3, but destination
        // has 0x23 and is chosen.
        const DescParameter* primary = main->distinguishedParameter();
        // The null case becomes an empty text so that it can be compared with the table's entry
        // for no primary input. Both branches must be std::string for the conditional to compile
        // and compare by content.
        EXPECT_EQ(primary ? primary->identifier : std::string(), c.primary) << c.filter;
    }
}

// Help texts must come through unchanged: UTF-8 bytes, markup, trailing blanks and letter case.
// Long texts are checked by a telling fragment, short ones in full.
TEST(FilterSpotChecks, TextsAreStoredByteForByte)
{
    // Returns a copy, because a lambda's deduced return type drops the reference. The lookup
    // result is dereferenced at once, so callers must name a parameter that exists.
    const auto text = [](const char* filter, const char* set, const char* identifier) {
        return findParameter(filter, set, identifier)->helpText;
    };
    // The three escapes are the UTF-8 form of the curly apostrophe, which a plain ASCII one would
    // not match. A hex escape runs on through every hex digit, so the letter after it matters: s
    // ends it, while a to f would be swallowed.
    EXPECT_NE(text("blend", "__common__", "tiling").find("input\xE2\x80\x99s tiling"), std::string::npos);
    EXPECT_NE(text("blend", "__common__", "pixelsize").find("This</b> parameter"), std::string::npos);
    EXPECT_NE(text("motionblur", "__main__", "inputgradient").find("image\xE2\x80\x99s pixels"), std::string::npos);
    // The blank at the end belongs to the stored text, so the comparison fails if the text is
    // trimmed.
    EXPECT_EQ(text("normal", "__main__", "intensity"),
              "The <b>Intensity</b> parameter modifies the intensity of height map ");
    EXPECT_EQ(text("transformation", "__main__", "filtering"), "Filtering");
    // Help and label are separate texts that differ only in case here: the label in the first
    // table reads Red Left Tangent Handle.
    EXPECT_EQ(findParameter("curve", "curvered", "left")->helpText, "Red left tangent handle");
    // Fetched by id rather than by identifier, so the second way into the library is used as well.
    const auto curve = DataDescAccessor::instance()->getFilters().getFilter(CURVE);
    EXPECT_EQ(curve->getParametersSet("curvegreen")->label(), "Curve Green");
    EXPECT_EQ(curve->getParametersSet("curveblue")->group(), "curve_key");
    // An ArrayCell set keeps its own name, which is why curveblue can be found by it. Common and
    // Main sets go by their fixed names instead.
    EXPECT_EQ(curve->getParametersSet("curveblue")->kind(), ParametersSet::ArrayCell);
    const auto fxmaps = DataDescAccessor::instance()->getFilters().getFilter(FXMAPS);
    EXPECT_EQ(fxmaps->getParametersSet("markovn")->flags(), 0x80000);
    EXPECT_EQ(fxmaps->getParametersSet("addnode")->kind(), ParametersSet::FxMapNode);
    // An unknown set name gives null rather than an empty set, and findParameter depends on this.
    EXPECT_EQ(fxmaps->getParametersSet("Filters_parameters"), nullptr);
}

// The counterpart for function kinds: each row fixes one function's id, types, inputs and texts,
// looked up by identifier in the accessor's function library.
TEST(FunctionSpotChecks, KindsHoldTheirDocumentedValues)
{
    const struct
    {
        const char* identifier;
        // Sequence has kind 0, so zero is a valid kind. Kinds are numbered apart from filter ids:
        // passthrough is 86 here and 26 as a filter.
        int kind;
        unsigned int outputType;
        unsigned int valueType;
        // In these rows it is set exactly when some input has type 20000. The output need not
        // follow: dot accepts 0xE00 but returns 0x100, and lreq accepts 0x110 but returns 0x4.
        int templates; // 0: none
        // Each input is written identifier:type:label with the type in hex without a prefix, and
        // inputs are joined by semicolons. An input without a label ends in a colon, as entries
        // does for instance.
        const char* inputs;
        const char* category;
        const char* label;
        const char* valueInterpretation;
        unsigned int flags;
    } cases[] = {
        {"const_float1", 21, 0x100, 0x100, 0, "", "Constant", "Float", "", 0},
        {"const_string", 15, 0x4000, 0x4000, 0, "", "Constant", "String", "", 0},
        {"vector3", 27, 0x400, 0, 0, "componentsin:300:In;componentslast:300:Last", "Vector", "Vector Float3", "", 0},
        {"swizzle3", 31, 0x400, 0x40, 0, "vector:f00:Vector", "Vector", "Swizzle Float3", "enum", 0},
        {"iswizzle1", 36, 0x10, 0x10, 0, "vector:f0:Vector", "Vector", "Swizzle Integer1", "enum", 0},
        {"set", 4, 0x20000, 0x4000, 0xCFF4, "value:20000:Value", "Variables", "Set", "", 0},
        {"get_string", 14, 0x4000, 0x4000, 0, "", "Variables", "Get String", "", 0},
        {"samplecol", 83, 0x800, 0x20, 0, "pos:200:Position", "Samplers", "Sample Color", "sampler", 0},
        {"toint1", 40, 0x10, 0, 0, "value:100:Value", "Cast", "To Integer", "", 0},
        {"tofloat", 44, 0x100, 0, 0, "value:10:Value", "Cast", "To Float", "", 0},
        {"add", 48, 0x20000, 0, 0xFF0, "a:20000:A;b:20000:B", "Operator", "Add", "", 0},
        {"mulscalar", 51, 0x20000, 0, 0xE00, "a:20000:Vector;scalar:100:Scale", "Operator", "Scalar Multiplication",
         "", 0},
        {"mod", 54, 0x20000, 0, 0xF10, "a:20000:A;b:20000:Divisor", "Operator", "Modulo", "", 0},
        {"dot", 55, 0x100, 0, 0xE00, "a:20000:A;b:20000:B", "Operator", "Dot Product", "", 0},
        {"cross", 56, 0x20000, 0, 0xE00, "a:20000:A;b:20000:B", "Operator", "Cross Product", "", 0x80000},
        {"not", 59, 0x4, 0, 0, "a:4:A", "Logical", "Not", "", 0},
        {"lreq", 65, 0x4, 0, 0x110, "a:20000:A;b:20000:B", "Comparison", "Lower or Equal", "", 0},
        {"abs", 66, 0x20000, 0, 0xF10, "a:20000:X", "Function", "Absolute", "", 0},
        {"atan2", 76, 0x100, 0, 0, "a:200:Vector", "Function", "Arc Tangent 2", "", 0},
        {"cartesian", 77, 0x200, 0, 0, "rho:100:Length;theta:100:Angle", "Function", "Cartesian", "", 0},
        {"log2", 84, 0x20000, 0, 0xF00, "a:20000:X", "Function", "Logarithm base 2", "", 0},
        {"lerp", 78, 0x20000, 0, 0xF00, "a:20000:A;b:20000:B;x:100:X", "Function", "Linear Interpolation", "", 0},
        {"sequence", 0, 0x20000, 0, 0x1CFF4, "seqin:1cff4:In;seqlast:20000:Last", "Control", "Sequence", "", 0},
        {"if", 2, 0x10000, 0, 0, "condition:4:Condition;ifpath:1cff4:If", "Control", "If", "", 0x80000},
        {"while", 3, 0x20000, 0x10, 0x1CFF4, "init:1cff4:Init;cond:4:Exit Cond.;loop:20000:Loop Body", "Control",
         "While Loop", "while", 0},
        {"instance", 25, 0x1CFF4, 0x8000, 0, "entries:cff4:", "", "Instance", "", 0},
        {"passthrough", 86, 0x20000, 0, 0x1CFF4, "input:20000:Input", "", "Dot", "", 0},
    };
    const Functions& functions = DataDescAccessor::instance()->getFunctions();
    for (const auto& c : cases) {
        const auto function = functions.getFunctionByIdentifier(c.identifier);
        // Guards the dereferences below; a missing function ends the test and is named in the
        // message.
        ASSERT_NE(function, nullptr) << c.identifier;
        EXPECT_EQ(function->typeId, c.kind) << c.identifier;
        EXPECT_EQ(function->type, c.outputType) << c.identifier;
        EXPECT_EQ(function->valueType, c.valueType) << c.identifier;
        // Turns the single number into the stored list form: 0xFF0 for add becomes a list of one,
        // and 0 becomes an empty list, not a list holding zero.
        EXPECT_EQ(function->templateTypes, c.templates ? std::vector<int>{c.templates} : std::vector<int>{})
            << c.identifier;
        EXPECT_EQ(NodesTest::inputsText(function->inputs), c.inputs) << c.identifier;
        EXPECT_EQ(function->category, c.category) << c.identifier;
        EXPECT_EQ(function->label, c.label) << c.identifier;
        // The option comes back as a Qt string and is converted for the comparison. Functions that
        // do not set it are expected to give an empty text.
        EXPECT_EQ(function->option("valueInterpretation").toStdString(), c.valueInterpretation) << c.identifier;
        EXPECT_EQ(function->flags, c.flags) << c.identifier;
    }
    // Identifiers match by exact case, and Add is only the label of add.
    EXPECT_EQ(functions.getFunctionByIdentifier("Add"), nullptr);
    EXPECT_NE(functions.getFunction(FUNCTION_CONST_STRING)->helpText.find("<b>Path</b>"), std::string::npos);
    // The escapes are the UTF-8 form of the multiplication sign.
    EXPECT_NE(functions.getFunctionByIdentifier("mul")->helpText.find("a \xC3\x97 b"), std::string::npos);
    // The less-than entity is expected undecoded and spelled exactly as here.
    EXPECT_NE(functions.getFunctionByIdentifier("lr")->helpText.find("a &lt b"), std::string::npos);
    // The run of three tabs is part of the text, which shows that white space is not collapsed.
    EXPECT_NE(functions.getFunctionByIdentifier("while")->helpText.find("once, \t\t\tthen"), std::string::npos);
    // The Dot function shares the texts of the Dot filter.
    EXPECT_EQ(functions.getFunction(FUNCTION_PASSTHROUGH)->helpText,
              DataDescAccessor::instance()->getFilters().getFilter(PASSTHROUGH)->helpText);
}

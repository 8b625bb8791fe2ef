// Element records, constructors and member walks of constant values, parameters, inputs
// and presets.

#include "package/content/values/ParamInput.h"
#include "package/content/values/Preset.h"

namespace Zelk::QLMData::Content {

// A META line ties a type to its element name and a flag, and a STRUCT line also lists members. A
// member added to one of these structs must join its list here too, or the code made from that
// list passes it over. The element names are what package files contain, so renaming one breaks
// the match with existing files. They do not always follow the type's name: ParamInput is
// "paraminput", Preset is "qlmpreset" and GraphPresetsList is "qlmpresets". The name
// "paramsArrayCell" stands again in PackageCounts.cpp, where cells are counted by it, so the two
// must change together.
QLM_DEFINE_CONTENT_META(ConstantValueString, "constantValueString", false)
QLM_DEFINE_CONTENT_META(ConstantValueBool, "constantValueBool", false)
QLM_DEFINE_CONTENT_META(ConstantValueInt32, "constantValueInt32", false)
QLM_DEFINE_CONTENT_META(ConstantValueFloat, "constantValueFloat", false)
QLM_DEFINE_CONTENT_META(ConstantValueFloat1, "constantValueFloat1", false)
QLM_DEFINE_CONTENT_META(ConstantValueFloat2, "constantValueFloat2", false)
QLM_DEFINE_CONTENT_META(ConstantValueFloat3, "constantValueFloat3", false)
QLM_DEFINE_CONTENT_META(ConstantValueFloat4, "constantValueFloat4", false)
QLM_DEFINE_CONTENT_META(ConstantValueInt1, "constantValueInt1", false)
QLM_DEFINE_CONTENT_META(ConstantValueInt2, "constantValueInt2", false)
QLM_DEFINE_CONTENT_META(ConstantValueInt3, "constantValueInt3", false)
QLM_DEFINE_CONTENT_META(ConstantValueInt4, "constantValueInt4", false)
QLM_DEFINE_CONTENT_META(DefaultValue, "defaultValue", true)
QLM_DEFINE_CONTENT_META(ParamValue, "paramValue", false)

QLM_DEFINE_CONTENT_STRUCT(SpotColorInfo, "spotColorInfo", true, spotColorBookId, spotColorId)
QLM_DEFINE_CONTENT_STRUCT(Parameter, "parameter", false, name, relativeTo, paramValue, spotColorInfo)
QLM_DEFINE_CONTENT_STRUCT(ParamsArrayCell, "paramsArrayCell", false, uid, parameters)
QLM_DEFINE_CONTENT_STRUCT(ParamsArray, "paramsArray", false, name, uid, paramsArrayCells)

QLM_DEFINE_CONTENT_STRUCT(Usage, "usage", false, components, name, colorspace)
QLM_DEFINE_CONTENT_STRUCT(DefaultWidget, "defaultWidget", false, name, options)
QLM_DEFINE_CONTENT_STRUCT(ParamInput, "paraminput", false, identifier, uid, attributes, usages, disabled,
                          isConnectable, type, defaultValue, spotColorInfo, defaultWidget, group, visibleIf, metadata)

QLM_DEFINE_CONTENT_STRUCT(PresetInput, "presetinput", false, uid, identifier, paramValue, spotColorInfo, type)
QLM_DEFINE_CONTENT_META(PresetInputList, "presetinputs", false)
QLM_DEFINE_CONTENT_STRUCT(Preset, "qlmpreset", false, label, presetinputs, usertags)
QLM_DEFINE_CONTENT_META(GraphPresetsList, "qlmpresets", true)

} // namespace Zelk::QLMData::Content

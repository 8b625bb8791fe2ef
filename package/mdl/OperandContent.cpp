// Element records, constructors and member walks of operands, annotations, QLM-instance
// parameters and input bridgings.

#include "package/mdl/MDLOperand.h"
#include "package/mdl/MDLParameter.h"

#include "data/container/ElementByName.h"

namespace Dyx::MDLData::Content {

QLM_DEFINE_CONTENT_STRUCT(MDLOperandMetaData, "mdl_operand_meta_data", true, acceptConnection, isDefaultValue)

QLM_DEFINE_CONTENT_META(MDLOperandList, "mdl_operands", false)

Zelk::Data::BaseObject* MDLOperandList::createChild(QStringView elementName) const
{
    // The element name decides which of the three concrete kinds is made: "mdloperandarray", for
    // example, gives an MDLOperandArray. Keep these types the same, and in the same order, as in
    // elementNames below. A kind added to one list alone would be named without being creatable,
    // or the reverse.
    return Zelk::Data::createElementByName<MDLOperandValue, MDLOperandStruct, MDLOperandArray>(elementName);
}

// MDLOperandBase, the item type of the list, has no element name of its own, so the names come
// from the kinds derived from it.
QStringList MDLOperandList::elementNames() const
{
    return Zelk::Data::elementNamesOf<MDLOperandValue, MDLOperandStruct, MDLOperandArray>();
}

// The base struct has no record, so each kind lists the inherited name, type and metaData itself.
// A field added to MDLOperandBase has to be added to these three lines as well.
QLM_DEFINE_CONTENT_STRUCT(MDLOperandValue, "mdloperandvalue", false, name, type, value, metaData)
QLM_DEFINE_CONTENT_STRUCT(MDLOperandArray, "mdloperandarray", false, name, type, items, metaData)
QLM_DEFINE_CONTENT_STRUCT(MDLOperandStruct, "mdloperandstruct", false, name, type, members, metaData)

QLM_DEFINE_CONTENT_STRUCT(MDLAnnotation, "mdl_annotation", false, mdlPath, operands)
QLM_DEFINE_CONTENT_META(MDLAnnotationList, "mdl_annotations", true)

QLM_DEFINE_CONTENT_META(ValueBool, "bool", false)
QLM_DEFINE_CONTENT_META(ValueInt1, "int1", false)
QLM_DEFINE_CONTENT_META(ValueInt2, "int2", false)
QLM_DEFINE_CONTENT_META(ValueInt3, "int3", false)
QLM_DEFINE_CONTENT_META(ValueInt4, "int4", false)
QLM_DEFINE_CONTENT_META(ValueFloat1, "float1", false)
QLM_DEFINE_CONTENT_META(ValueFloat2, "float2", false)
QLM_DEFINE_CONTENT_META(ValueFloat3, "float3", false)
QLM_DEFINE_CONTENT_META(ValueFloat4, "float4", false)
QLM_DEFINE_CONTENT_META(ValueString, "string", false)
QLM_DEFINE_CONTENT_META(ParameterValue, "value", false)
QLM_DEFINE_CONTENT_STRUCT(MDLParameter, "parameter", false, name, value, isDefaultValue)

QLM_DEFINE_CONTENT_STRUCT(InputBridging, "input_bridging", false, localIdentifier, identifier)

} // namespace Dyx::MDLData::Content

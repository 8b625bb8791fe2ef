#pragma once
// The operands of MDL nodes: values, arrays, structs, their flags and annotations.

#include "package/mdl/MDLContentMeta.h"

namespace Dyx::MDLData::Content {

// Flags of an operand; written only when one of them is set.
struct MDLOperandMetaData : ContainerStruct
{
    QLM_CONTENT_STRUCT(MDLOperandMetaData)
    using AcceptConnectionMeta = MetaTag<"accept_connection", true>;
    using IsDefaultValueMeta = MetaTag<"is_default_value", true>;

    // A link from another node's output may feed the operand.
    BoolMember<AcceptConnectionMeta> acceptConnection;
    // The operand still holds the default of what it stands for.
    BoolMember<IsDefaultValueMeta> isDefaultValue;
};

// One MDL value of a given MDL type: the common part of the three operand kinds.
struct MDLOperandBase : ContainerStruct
{
    using NameMeta = MetaTag<"name">;
    using TypeNameMeta = MetaTag<"type">;

    StringMember<NameMeta> name;
    StringMember<TypeNameMeta> type;
    MDLOperandMetaData metaData;
};

// Operands in order: node arguments, annotation arguments, array items, struct members.
struct MDLOperandList : ContainerList<MDLOperandBase>
{
    QLM_CONTENT_META
    // "mdloperandvalue", "mdloperandstruct" and "mdloperandarray", tested in that order.
    Zelk::Data::BaseObject* createChild(QStringView elementName) const override;
    QStringList elementNames() const override;
};

// A value held as its MDL text.
struct MDLOperandValue : MDLOperandBase
{
    QLM_CONTENT_STRUCT(MDLOperandValue)
    using ValueMeta_ = MetaTag<"value">;

    StringMember<ValueMeta_> value;
};

// An array value: one operand per element, in element order.
struct MDLOperandArray : MDLOperandBase
{
    QLM_CONTENT_STRUCT(MDLOperandArray)
    using ItemsMeta = MetaTag<"items">;

    MetaBinder<MDLOperandList, ItemsMeta> items;
};

// A struct value: one operand per member, in the struct type's member order.
struct MDLOperandStruct : MDLOperandBase
{
    QLM_CONTENT_STRUCT(MDLOperandStruct)
    using MembersMeta = MetaTag<"members">;

    MetaBinder<MDLOperandList, MembersMeta> members;
};

// One annotation: its signature in database form and its arguments.
struct MDLAnnotation : ContainerStruct
{
    QLM_CONTENT_STRUCT(MDLAnnotation)
    using MDLPathMeta_ = MetaTag<"mdl_path">;

    StringMember<MDLPathMeta_> mdlPath;
    MDLOperandList operands;
};

// Annotations in the order in which they were added.
struct MDLAnnotationList : ContainerList<MDLAnnotation>
{
    QLM_CONTENT_META
};

} // namespace Dyx::MDLData::Content

#pragma once
// The parameters of QLM-instance MDL nodes: typed value holders and input bridgings.

#include "package/mdl/MDLContentMeta.h"

namespace Dyx::MDLData::Content {

// Typed value holders of a QLM-instance parameter: leaves with an element name of their own.
#define MDL_PARAMETER_VALUE(Class, ...)                                                                                \
    struct Class : Attribute<__VA_ARGS__>                                                                              \
    {                                                                                                                  \
        QLM_CONTENT_META                                                                                               \
    };

MDL_PARAMETER_VALUE(ValueBool, bool)
MDL_PARAMETER_VALUE(ValueInt1, Vec<int, 1>)
MDL_PARAMETER_VALUE(ValueInt2, Vec<int, 2>)
MDL_PARAMETER_VALUE(ValueInt3, Vec<int, 3>)
MDL_PARAMETER_VALUE(ValueInt4, Vec<int, 4>)
MDL_PARAMETER_VALUE(ValueFloat1, Vec<float, 1>)
MDL_PARAMETER_VALUE(ValueFloat2, Vec<float, 2>)
MDL_PARAMETER_VALUE(ValueFloat3, Vec<float, 3>)
MDL_PARAMETER_VALUE(ValueFloat4, Vec<float, 4>)
MDL_PARAMETER_VALUE(ValueString, std::string)

#undef MDL_PARAMETER_VALUE

// The value of a parameter; the alternative present gives its type.
struct ParameterValue : ContainerUnion<ValueBool, ValueInt1, ValueInt2, ValueInt3, ValueInt4, ValueFloat1, ValueFloat2,
                                       ValueFloat3, ValueFloat4, ValueString>
{
    QLM_CONTENT_META
};

// One named value of a QLM-graph-instance node.
struct MDLParameter : ContainerStruct
{
    QLM_CONTENT_STRUCT(MDLParameter)
    using NameMeta_ = MetaTag<"name">;
    using IsDefaultValueMeta_ = MetaTag<"is_default_value", true>;

    StringMember<NameMeta_> name;
    ParameterValue value;
    // The parameter follows the default of the input it stands for.
    BoolMember<IsDefaultValueMeta_> isDefaultValue;
};

using ParameterList = ContainerList<MDLParameter>;

// Pairs a node input (by its local identifier, "$" and a number) with an input of the
// referenced QLM graph.
struct InputBridging : ContainerStruct
{
    QLM_CONTENT_STRUCT(InputBridging)
    using LocalIdentifierMeta_ = MetaTag<"local_identifier">;
    using IdentifierMeta_ = MetaTag<"identifier">;

    StringMember<LocalIdentifierMeta_> localIdentifier;
    StringMember<IdentifierMeta_> identifier;
};

using InputBridgingList = ContainerList<InputBridging>;

} // namespace Dyx::MDLData::Content

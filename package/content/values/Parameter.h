#pragma once
// Parameters and their values: a function graph or a constant, spot colours, parameter arrays.

#include "package/content/graphs/FuncGraph.h"

namespace Zelk::QLMData::Content {

// The value of a parameter, a preset input or a function body: a function graph or one
// of the twelve constants.
struct ParamValue : ContainerUnion<FuncGraph, QLM_CONSTANT_VALUE_CLASSES>
{
    QLM_CONTENT_META
};

// The spot colour attached to a colour value.
struct SpotColorInfo : ContainerStruct
{
    QLM_CONTENT_STRUCT(SpotColorInfo)
    using SpotColorBookIdMeta = MetaTag<"spotColorBookId">;
    using spotColorIdMeta = MetaTag<"spotColorId">;

    UnsignedMember<SpotColorBookIdMeta> spotColorBookId;
    StringMember<spotColorIdMeta> spotColorId;
};

// A named value of a node, a graph, an FX-map datum or an array cell.
struct Parameter : ContainerStruct
{
    QLM_CONTENT_STRUCT(Parameter)
    using NameMeta_ = MetaTag<"name">;
    using RelativeToMeta_ = MetaTag<"relativeTo", true>;

    StringMember<NameMeta_> name;
    // All bits set by default; left out of the file while it keeps it.
    MetaBinder<AttributeWithDefault<unsigned int, -1>, RelativeToMeta_> relativeTo;
    ParamValue paramValue;
    SpotColorInfo spotColorInfo;
};

using ParameterList = ContainerList<Parameter>;

struct ParamsArrayCell : ContainerStruct
{
    QLM_CONTENT_STRUCT(ParamsArrayCell)
    using UidMeta_ = MetaTag<"uid">;
    using ParametersMeta_ = MetaTag<"parameters">;

    UidMember<UidMeta_> uid;
    MetaBinder<ParameterList, ParametersMeta_> parameters;
};

// An array-valued parameter of a filter node, one cell per element.
struct ParamsArray : ContainerStruct
{
    QLM_CONTENT_STRUCT(ParamsArray)
    using NameMeta_ = MetaTag<"name">;
    using UidMeta_ = MetaTag<"uid">;
    using ParamsArrayCellsMeta_ = MetaTag<"paramsArrayCells">;

    StringMember<NameMeta_> name;
    UidMember<UidMeta_> uid;
    MetaBinder<ContainerList<ParamsArrayCell>, ParamsArrayCellsMeta_> paramsArrayCells;
};

} // namespace Zelk::QLMData::Content

#pragma once
// A function of the package: a function graph with typed inputs.

#include "package/content/ContentObjectBase.h"
#include "package/content/values/ParamInput.h"

namespace Zelk::QLMData::Content {

// A function of the package: a function graph with typed inputs.
struct Function : ContentObjectBase
{
    QLM_CONTENT_STRUCT(Function)
    using AttributesMeta_ = MetaTag<"attributes", true>;
    using paramInputsMeta_ = MetaTag<"paraminputs">;
    using TypeMeta_ = MetaTag<"type">;

    MetaBinder<Attributes, AttributesMeta_> attributes;
    MetaBinder<ContainerList<ParamInput>, paramInputsMeta_> paraminputs;
    // Type code of the result.
    UnsignedMember<TypeMeta_> type;
    // The body, normally a function graph.
    ParamValue paramValue;
};

} // namespace Zelk::QLMData::Content

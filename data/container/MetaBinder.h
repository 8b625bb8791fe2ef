#pragma once
// A struct member that takes its element name, optional flag and converters from a tag.

#include "data/object/MetaInfo.h"

namespace Zelk::Data {

// A struct member of type M that takes its element name, optional flag and converter mask
// from the tag Meta (see MetaTag); all behaviour comes from M.
template <class M, class Meta>
class MetaBinder : public M
{
public:
    using M::M;
    ~MetaBinder() override = default;
    const MetaInfo& meta() const override { return metaOf<Meta>(); }
};

} // namespace Zelk::Data

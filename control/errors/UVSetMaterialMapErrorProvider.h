#pragma once
// The findings on a UV set material map: tiles assigned twice or not covered by the scene.

#include "package/content/resources/Resource.h"
#include "control/errors/SingleDataErrorProvider.h"

namespace Zelk::QLMDataControl::Errors {

// A UV set material map's entries that assign the same tile text twice, and (while the
// scene's tiles are known, that is with a registered scene tile source) tiles the scene's
// meshes do not cover; one warning line each on the map.
class UVSetMaterialMapErrorProvider
    : public SingleDataErrorProvider<QLMData::Content::UVSetMaterialMap, QLMData::Content::UVSetMaterialMap>
{
public:
    UVSetMaterialMapErrorProvider();
    static bool isApplicable(const Data::BaseObject& object);

protected:
    QLMData::Content::UVSetMaterialMap* getMember(QLMData::Content::UVSetMaterialMap& map) const override;
    QSharedPointer<Core::Msg> check(QLMData::Content::UVSetMaterialMap& map) const override;
};

} // namespace Zelk::QLMDataControl::Errors

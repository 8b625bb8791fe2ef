/*
 * Answers feature checks from a fixed list of names: a listed feature is Supported and any other
 * NotMine, found by a linear search that looks at the name alone.
 */
#include "control/qlm/packages/DummyFeatureUpdater.h"

#include "package/content/Options.h"

#include <algorithm>
#include <utility>

namespace Zelk::QLMDataControl {

DummyFeatureUpdater::DummyFeatureUpdater(std::vector<std::string>&& features)
    : features(std::move(features))
{
}

DummyFeatureUpdater::~DummyFeatureUpdater() = default;

int DummyFeatureUpdater::checkFeature(const QLMData::Content::Option& feature) const
{
    const std::string& name = feature.name.value();
    return std::find(features.begin(), features.end(), name) != features.end() ? Supported : NotMine;
}

} // namespace Zelk::QLMDataControl

/*
 * Moves the given feature names into the object, which keeps them until its destruction.
 */
#include "qlm/control/DummyFeatureUpdater.h"

#include <utility>

namespace Zelk::QLMDataControl {

DummyFeatureUpdater::DummyFeatureUpdater(std::vector<std::string>&& features)
    : features(std::move(features))
{
}

DummyFeatureUpdater::~DummyFeatureUpdater() = default;

} // namespace Zelk::QLMDataControl

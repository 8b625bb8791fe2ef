#include "control/qlm/SettingsComponent.h"

#include "control/qlm/GraphPreferences.h"

namespace Zelk::QLMDataControl {

bool SettingsComponent::isInsertConversionNodeEnabled() const
{
    return GraphPreferences::isInsertConversionNodeEnabled();
}

} // namespace Zelk::QLMDataControl

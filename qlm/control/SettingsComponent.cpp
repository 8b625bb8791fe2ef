/*
 * Passes the question on to GraphPreferences at each call, keeping no copy here.
 */
#include "qlm/control/SettingsComponent.h"

#include "qlm/control/GraphPreferences.h"

namespace Zelk::QLMDataControl {

bool SettingsComponent::isInsertConversionNodeEnabled() const
{
    return GraphPreferences::isInsertConversionNodeEnabled();
}

} // namespace Zelk::QLMDataControl

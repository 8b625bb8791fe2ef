#pragma once

// The graph-editing preferences in the user preferences of the application settings. No
// cache: each call reads or writes the settings.
namespace Zelk::QLMDataControl::GraphPreferences {

// "preferences/graph/enableInContextEdition", false when absent.
bool isInContextEditionEnabled();
// "preferences/graph/insertConversionNode", false when absent.
bool isInsertConversionNodeEnabled();
void setInContextEditionEnabled(bool enabled);
void setInsertConversionNodeEnabled(bool enabled);

} // namespace Zelk::QLMDataControl::GraphPreferences

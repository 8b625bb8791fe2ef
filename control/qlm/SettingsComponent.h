#pragma once
// The component interface through which a host provides the graph-editing preferences.

#include <QObject>

namespace Zelk::QLMDataControl {

// The user preferences of graph editing, when a component provides them. This program
// registers none: lookups find nothing and the preferences keep their defaults.
class SettingsComponent : public QObject
{
public:
    // "preferences/graph/enableInContextEdition" (default false).
    virtual bool isInContextEditionEnabled() const = 0;
    // "preferences/graph/insertConversionNode" as the user preferences hold it; a component
    // may answer for one session instead (a tool's switch leaves the stored value alone).
    virtual bool isInsertConversionNodeEnabled() const;
};

} // namespace Zelk::QLMDataControl

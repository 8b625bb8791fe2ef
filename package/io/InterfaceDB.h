#pragma once
// Registers the package reading extensions: importers, version readers and updaters.

#include <QObject>

namespace Zelk::QLMDataControl {

// Registers the reading extensions: 3 importers, 4 version readers and the 51 updaters, in
// that order. Its own presence in the component registry marks the set as registered.
class InterfaceDB : public QObject
{
public:
    InterfaceDB();
    ~InterfaceDB() override;
};

// Registers the extensions and an InterfaceDB unless one is registered; the check and the
// registration run under the registry's mutex, so two threads cannot register twice.
void ensureInterfaceDB();

} // namespace Zelk::QLMDataControl

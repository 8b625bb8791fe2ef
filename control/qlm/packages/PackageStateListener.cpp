/*
 * Attaches a state listener to an object on demand, finds it again by its type key, and turns the
 * messages it gets into the modified flag.
 */
#include "control/qlm/packages/PackageStateListener.h"

namespace Zelk::QLMDataControl {

PackageStateListener* PackageStateListener::sGetListener(Data::BaseObject& object)
{
    if (PackageStateListener* found = sFindListener(object))
        return found;
    auto* listener = new PackageStateListener;
    object.addListener(listener, Data::listenerKey<PackageStateListener>());
    return listener;
}

PackageStateListener* PackageStateListener::sGetListener(const Data::DataPointerBox<Data::BaseObject>& object)
{
    return object ? sGetListener(*object) : nullptr;
}

PackageStateListener* PackageStateListener::sFindListener(const Data::BaseObject& object)
{
    return static_cast<PackageStateListener*>(object.listenerOfKind(Data::listenerKey<PackageStateListener>()));
}

void PackageStateListener::setModified(bool value)
{
    // Of three messages in a row only the first signals, until the flag is cleared.
    if (value == modified)
        return;
    // Stored first, so a slot asking isModified gets the new value.
    modified = value;
    modifiedChanged(value);
}

void PackageStateListener::handleMessage(const Data::DataMessage&)
{
    setModified(true);
}

} // namespace Zelk::QLMDataControl

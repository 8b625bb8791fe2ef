#pragma once
// The listener on a package that keeps its modified and read-only flags.

#include "data/listener/Listener.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>

namespace Zelk::QLMDataControl {

// Hung on a package: whether it was modified since the listener came or since the flag was
// last cleared. The first change below the package sets it; modifiedChanged tells each
// change of the flag.
class PackageStateListener : public Data::ListenerSimple<50, 1>
{
public:
    bool isOwnedByObject() const override { return true; }

    // The object's listener, attached first when it has none; null for an empty box.
    static PackageStateListener* sGetListener(Data::BaseObject& object);
    static PackageStateListener* sGetListener(const Data::DataPointerBox<Data::BaseObject>& object);
    // The object's listener, or null.
    static PackageStateListener* sFindListener(const Data::BaseObject& object);

    bool isModified() const { return modified; }
    void setModified(bool value);

    boost::signals2::signal<void(bool)> modifiedChanged;
    // Told by whoever changes flags; the listener itself never changes them.
    boost::signals2::signal<void()> flagsChanged;

    // Package state kept by the package's owner. ReadOnlyFlag makes isPackageReadOnly answer
    // true whatever the file says.
    static constexpr std::uint8_t ReadOnlyFlag = 2;
    std::uint8_t flags = 0;

protected:
    void handleMessage(const Data::DataMessage& message) override;

private:
    bool modified = false;
};

} // namespace Zelk::QLMDataControl

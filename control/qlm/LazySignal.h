#pragma once
// A Boost.Signals2 signal made on its first connection, so unconnected per-node signals cost nothing.

#include <boost/signals2/signal.hpp>

#include <cstddef>
#include <memory>
#include <utility>

namespace Zelk::QLMDataControl {

// A Boost.Signals2 signal made on its first connection. A graph holds some seventy signals
// per node, and most are never connected: an empty Boost signal still costs several
// allocations to make and to free. Emitting with no connection does nothing.
template <class Signature>
class LazySignal
{
public:
    using Signal = boost::signals2::signal<Signature>;
    using slot_type = typename Signal::slot_type;

    LazySignal() = default;
    LazySignal(const LazySignal&) = delete;
    LazySignal& operator=(const LazySignal&) = delete;

    template <class... Args>
    boost::signals2::connection connect(Args&&... args)
    {
        if (!signal)
            signal = std::make_unique<Signal>();
        return signal->connect(std::forward<Args>(args)...);
    }

    template <class... Args>
    void operator()(Args&&... args) const
    {
        if (signal)
            (*signal)(std::forward<Args>(args)...);
    }

    std::size_t num_slots() const { return signal ? signal->num_slots() : 0; }
    bool empty() const { return !signal || signal->empty(); }
    void disconnect_all_slots()
    {
        if (signal)
            signal->disconnect_all_slots();
    }

private:
    std::unique_ptr<Signal> signal;
};

} // namespace Zelk::QLMDataControl

#pragma once
// The module system's change notification, holding its subscribers weakly.

#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace Zelk::Module {

// The module system's change notification (emitSignal: "emit" is a Qt keyword). A subscriber owns its connection; the signal
// holds it weakly and forgets it at the first emission after the last owner let go.
// The mutex is recursive so that a slot that emits or connects again on the same thread
// does not deadlock; slots run on the emitting thread while it is held.
template<class... Args>
class Signal {
public:
    struct Connection {
        explicit Connection(std::function<void(Args...)> slot_) : slot(std::move(slot_)) {}
        std::function<void(Args...)> slot;
    };

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    ~Signal()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_connections.clear();
    }

    std::shared_ptr<Connection> connect(const std::function<void(Args...)>& slot)
    {
        auto connection = std::make_shared<Connection>(slot);
        std::lock_guard lock(m_mutex);
        m_connections.push_back(connection);
        return connection;
    }

    void emitSignal(Args... args)
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            auto next = std::next(it);
            if (auto connection = it->lock())
                connection->slot(args...);
            else
                m_connections.erase(it);
            it = next;
        }
    }

    // Entries not yet forgotten, live or expired.
    std::size_t entryCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_connections.size();
    }

private:
    mutable std::recursive_mutex m_mutex;
    std::list<std::weak_ptr<Connection>> m_connections;
    bool m_closed = false;
};

// Keeps the connections of a listener; they end with it.
class SignalTracker {
public:
    template<class... Args, class F>
    void connect(Signal<Args...>& signal, F&& callable)
    {
        m_connections.push_back(signal.connect(std::function<void(Args...)>(std::forward<F>(callable))));
    }

private:
    std::list<std::shared_ptr<void>> m_connections;
};

} // namespace Zelk::Module

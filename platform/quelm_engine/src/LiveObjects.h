#pragma once
// The contexts and handles alive, so that a stale or foreign pointer is refused, not used.

#include <mutex>
#include <unordered_set>

namespace Vornik::QuelmCpu {

// The contexts or handles this engine made and has not released. Entry points look every
// object pointer up here first, so a stale, foreign or mistyped pointer is refused instead
// of being used.
class LiveObjects {
public:
    void add(const void* object);
    bool remove(const void* object);
    bool contains(const void* object) const;

    // Runs action while the object is known to stay alive (a release waits for it).
    template <class Action>
    bool whileLive(const void* object, Action action) const
    {
        std::lock_guard lock(mutex_);
        if (objects_.count(object) == 0)
            return false;
        action();
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_set<const void*> objects_;
};

LiveObjects& liveContexts();
LiveObjects& liveHandles();

} // namespace Vornik::QuelmCpu

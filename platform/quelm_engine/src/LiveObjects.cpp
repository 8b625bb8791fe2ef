#include "platform/quelm_engine/src/LiveObjects.h"

namespace Vornik::QuelmCpu {

void LiveObjects::add(const void* object)
{
    std::lock_guard lock(mutex_);
    objects_.insert(object);
}

bool LiveObjects::remove(const void* object)
{
    std::lock_guard lock(mutex_);
    return objects_.erase(object) != 0;
}

bool LiveObjects::contains(const void* object) const
{
    std::lock_guard lock(mutex_);
    return objects_.count(object) != 0;
}

LiveObjects& liveContexts()
{
    static LiveObjects objects;
    return objects;
}

LiveObjects& liveHandles()
{
    static LiveObjects objects;
    return objects;
}

} // namespace Vornik::QuelmCpu

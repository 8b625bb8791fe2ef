#pragma once
// Waiting on the calling thread: a plain sleep, and a wait for a condition that delivers events.

#include <cstdint>
#include <functional>

namespace Zelk::Core {

// Blocks the calling thread for about that many milliseconds, processing nothing.
void sleepMilliseconds(int milliseconds);

// Waits until condition holds, delivering the calling thread's events (user input excepted)
// meanwhile: the thread sleeps until its next event and looks at the condition after each, so
// work arriving through the event queue ends the wait at once; it also looks every
// stepMilliseconds, for a condition that another thread changes without posting anything.
// True once it holds; false when more than timeoutMilliseconds have passed, counted in whole
// steps (0: no timeout), or when there is no condition. Without an event dispatcher on the
// thread it only sleeps the steps.
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition, uint32_t stepMilliseconds, uint32_t timeoutMilliseconds);

} // namespace Zelk::Core

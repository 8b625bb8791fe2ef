#pragma once

#include <cstdint>
#include <functional>

namespace Zelk::Core {

// Blocks the calling thread for about that many milliseconds, processing nothing.
void sleepMilliseconds(int milliseconds);

// Polls condition every stepMilliseconds of sleep, delivering the calling thread's queued
// events (user input excepted) between polls, so work arriving through the event queue can
// make it true. True once it holds; false when more than timeoutMilliseconds of sleep have
// passed first (0: no timeout) or when there is no condition. Time spent processing events
// and evaluating the condition is not counted.
bool waitUntil(const std::function<bool()>& condition, uint32_t stepMilliseconds, uint32_t timeoutMilliseconds);

} // namespace Zelk::Core

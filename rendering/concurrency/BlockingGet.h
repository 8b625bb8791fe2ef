#pragma once
// Waiting for a future while running pending tasks of the default pool.

#include "rendering/concurrency/Future.h"

namespace zentask::v1 {

// Blocks until the future has resolved, running pending tasks of the default pool
// meanwhile, so that work the future waits for resolves even with every worker busy.
// Rethrows the exception the future resolved with.
void blocking_get(future<void> waited);

} // namespace zentask::v1

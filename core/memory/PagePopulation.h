// Pages made resident ahead of the thread that will write them.
#pragma once

#include <cstddef>

namespace Zelk::Core {

// Makes the whole pages inside [memory, memory + bytes) resident and writable without writing
// them (MADV_POPULATE_WRITE): each page's fault and zeroing happen on the calling thread, not on
// the thread that first writes there. No byte changes, so other threads may write the range
// meanwhile. Advice only: where the system lacks it nothing happens.
void populatePages(void* memory, std::size_t bytes);

} // namespace Zelk::Core

// Freed pages given back to the system at once for a phase of work.
#pragma once

#include <vector>

namespace Zelk::Core {

// While it lives, the allocator hands the pages that frees empty back to the system at once
// instead of keeping them for reuse for seconds: for a phase that lets go of much of what an
// earlier one built and then builds things of other sizes (a package export's module, once
// its graphs are evaluated), the kept pages were resident beside the new ones. The earlier
// setting comes back at its end. Under jemalloc only (its "arena.<i>.dirty_decay_ms"); with
// another allocator it does nothing. Not for phases that free and allocate alike over and
// over: the pages given back would be faulted in again.
class FreedPagesScope
{
public:
    FreedPagesScope();
    ~FreedPagesScope();
    FreedPagesScope(const FreedPagesScope&) = delete;
    FreedPagesScope& operator=(const FreedPagesScope&) = delete;

    // Whether the scope changed the allocator's setting (jemalloc is the allocator).
    bool active() const { return !earlier.empty(); }

private:
    // Per arena, its decay before the scope.
    std::vector<long> earlier;
};

// Gives the pages that frees have emptied so far back to the system at once (jemalloc's
// arenas purged); nothing under another allocator. For a point after which a phase needs
// far less than the one before it held.
void giveBackFreedPages();

} // namespace Zelk::Core

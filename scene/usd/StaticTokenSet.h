#pragma once
// A process-wide set of tokens made on first access, valid through static destruction.

#include <atomic>

namespace Zelk::SceneGraph {

// A process-wide set of tokens, made on first access and reached as `Tokens->name`. The
// first access builds a set and publishes it with a compare-and-swap; a thread that loses
// the race destroys its own set and uses the published one. The set is never released, so
// it stays valid during static destruction. Constant-initialised: usable before main.
template<class Set>
class StaticTokenSet
{
public:
    constexpr StaticTokenSet() = default;
    StaticTokenSet(const StaticTokenSet&) = delete;
    StaticTokenSet& operator=(const StaticTokenSet&) = delete;

    const Set* operator->() const { return get(); }
    const Set& operator*() const { return *get(); }
    const Set* get() const
    {
        if (const Set* published = m_set.load(std::memory_order_acquire))
            return published;
        const Set* made = new Set;
        const Set* expected = nullptr;
        if (m_set.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
            return made;
        delete made;
        return expected;
    }

private:
    mutable std::atomic<const Set*> m_set{nullptr};
};

} // namespace Zelk::SceneGraph

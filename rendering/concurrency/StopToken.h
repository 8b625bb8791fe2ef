#pragma once
// Stop tokens, sources and callbacks: how running work learns that it should stop.

#include "rendering/concurrency/BlockingGet.h"
#include "rendering/concurrency/Executors.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Dyx::Concurrency {

namespace detail {
// A small non-zero number naming the calling thread.
uint32_t currentThreadNumber();
} // namespace detail

// A cheap view of a stop state handed to the work.
class stop_token
{
public:
    stop_token() = default;
    explicit stop_token(zentask::v1::future<void> state)
        : m_state(std::move(state))
    {
    }

    // Also true once the source went away without a request (its state then failed).
    bool stop_requested() const { return m_state.ready(); }

    const zentask::v1::future<void>& state() const { return m_state; }

private:
    zentask::v1::future<void> m_state;
};

// Owned by whoever may cancel; requests the stop once.
class stop_source
{
public:
    stop_source();

    // True only for the one call that requested the stop; the callbacks have run, on this
    // thread, when it returns.
    bool request_stop();
    stop_token get_token() const { return stop_token(m_state); }

private:
    zentask::v1::packaged_task<> m_promise;
    zentask::v1::future<void> m_state;
    std::shared_ptr<std::atomic<bool>> m_requested;
};

// Runs F on the requesting thread when the stop is requested while the callback lives
// (at once when it was requested already). F never runs after the destructor returned:
// the destructor waits when F runs on another thread.
template <typename F>
class stop_callback
{
public:
    [[nodiscard]] stop_callback(const stop_token& token, F&& function)
    {
        if (!token.state().valid())
            return;
        m_continuation = token.state().then(
            zentask::v1::detail::immediate_executor_type{}, [this, function = std::forward<F>(function)]() mutable {
                // Published before removed is read; the destructor does the converse.
                m_runningThread.exchange(detail::currentThreadNumber());
                if (!m_removed.load())
                    function();
            });
    }

    ~stop_callback()
    {
        m_removed.exchange(true);
        const uint32_t running = m_runningThread.load();
        if (running != 0 && running != detail::currentThreadNumber()) {
            try {
                zentask::v1::blocking_get(m_continuation);
            } catch (...) {
                // F's own failure stays in its future: nobody else reads it.
            }
        }
        m_continuation = {};
    }

    stop_callback(const stop_callback&) = delete;
    stop_callback& operator=(const stop_callback&) = delete;

private:
    std::atomic<bool> m_removed{false};
    std::atomic<uint32_t> m_runningThread{0};
    zentask::v1::future<void> m_continuation;
};

template <typename F>
stop_callback(const stop_token&, F&&) -> stop_callback<F>;

} // namespace Dyx::Concurrency

#pragma once
// Futures, promises and packaged tasks with continuations; dropping unstarted work cancels it.

#include "rendering/concurrency/FutureError.h"
#include "rendering/concurrency/Task.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zentask::v1 {

// Executors take one task and run it now or move it away to run later.
using executor_function = std::function<void(task<void()>)>;

template <typename T>
class future;
template <typename... Arguments>
class packaged_task;

namespace detail {

// How packaged tasks reach the state they feed.
template <typename... Arguments>
class shared_task
{
public:
    virtual ~shared_task() = default;
    virtual void release_promise() = 0;
    virtual void retain_promise() = 0;
    virtual void invoke(Arguments... arguments) = 0;
    virtual void store_exception(const std::exception_ptr& exception) = 0;
};

template <typename T>
struct result_field
{
    std::optional<T> result;
};
template <>
struct result_field<void>
{
};

struct continuation_entry
{
    executor_function executor;
    task<void()> continuation;
};

// The resolvable part of a state: always owned through std::shared_ptr.
template <typename T>
class shared_base : public std::enable_shared_from_this<shared_base<T>>, public result_field<T>
{
public:
    explicit shared_base(executor_function executor)
        : executor(std::move(executor))
    {
    }

    bool is_ready() const noexcept { return ready.load(); }

    std::exception_ptr get_exception()
    {
        std::lock_guard lock(mutex);
        return ready ? exception : std::exception_ptr();
    }

    // Never blocks: empty while pending; rethrows a stored exception. `take` moves the
    // value out, for a reader that holds the only reference.
    auto try_get(bool take)
    {
        bool resolved;
        {
            std::lock_guard lock(mutex);
            resolved = ready;
        }
        if constexpr (std::is_void_v<T>) {
            if (resolved && exception)
                std::rethrow_exception(exception);
            return resolved;
        } else {
            if (!resolved)
                return std::optional<T>();
            if (exception)
                std::rethrow_exception(exception);
            // A move-only value can only be handed on by moving it.
            if constexpr (std::is_copy_constructible_v<T>) {
                if (!take)
                    return this->result;
            }
            return std::optional<T>(std::move(*this->result));
        }
    }

    // Attaches a continuation that receives this state as a future once it resolved.
    // `unique`: the caller gave up the only future, so the closure hands it on as an rvalue.
    template <typename F>
    [[nodiscard]] auto recover_r(bool unique, executor_function on, F&& function);

    // Keeps the state alive until it resolves, whatever happens to its futures.
    void detach()
    {
        std::lock_guard lock(mutex);
        if (ready)
            return;
        continuations.push_back({[](task<void()>) {}, [keep = this->shared_from_this()] {}});
    }

    // The common tail of resolving with a value or an exception: continuations are
    // handed out in attachment order, with no lock held.
    void resolve()
    {
        std::vector<continuation_entry> handed;
        {
            std::lock_guard lock(mutex);
            ready.exchange(true);
            handed.swap(continuations);
        }
        for (continuation_entry& entry : handed) {
            task<void()> continuation = std::move(entry.continuation);
            entry.executor(std::move(continuation));
        }
    }

    void fail(std::exception_ptr failure)
    {
        exception = std::move(failure);
        resolve();
    }

    executor_function executor;
    std::exception_ptr exception;
    std::mutex mutex;
    std::atomic<bool> ready{false};
    std::vector<continuation_entry> continuations;
};

template <typename Signature>
class shared;

// The complete state of one packaged function, made in one allocation.
template <typename Result, typename... Arguments>
class shared<Result(Arguments...)> final : public shared_base<Result>, public shared_task<Arguments...>
{
public:
    shared(executor_function executor, task<Result(Arguments...)> function)
        : shared_base<Result>(std::move(executor))
        , function(std::move(function))
    {
    }

    void invoke(Arguments... arguments) override
    {
        if (!function)
            return;
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<Result>)
                function(std::forward<Arguments>(arguments)...);
            else
                this->result = function(std::forward<Arguments>(arguments)...);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            this->fail(std::move(failure));
        else
            this->resolve();
        // After the hand-out: the captures of a continuation (its predecessor among them)
        // go only once the immediate continuations have run.
        function = {};
    }

    void release_promise() override
    {
        if (promise_count.fetch_sub(1) != 1)
            return;
        if (function)
            this->fail(std::make_exception_ptr(future_error(future_errc::broken_promise)));
    }

    void retain_promise() override { ++promise_count; }

    void store_exception(const std::exception_ptr& exception) override
    {
        if (!function)
            return;
        this->fail(exception);
        function = {};
    }

    std::atomic<std::size_t> promise_count{1};
    task<Result(Arguments...)> function;
};

} // namespace detail

// The producer side of a state: runs its function once; refers to the state weakly, so
// running it after every future went does nothing.
template <typename... Arguments>
class packaged_task
{
public:
    packaged_task() = default;
    explicit packaged_task(std::weak_ptr<detail::shared_task<Arguments...>> state)
        : m_state(std::move(state))
    {
    }
    packaged_task(packaged_task&&) noexcept = default;
    packaged_task& operator=(packaged_task&& other) noexcept
    {
        if (this != &other) {
            release();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    packaged_task(const packaged_task&) = delete;
    packaged_task& operator=(const packaged_task&) = delete;
    ~packaged_task() { release(); }

    void operator()(Arguments... arguments)
    {
        if (const auto state = m_state.lock())
            state->invoke(std::forward<Arguments>(arguments)...);
    }

private:
    void release()
    {
        if (const auto state = m_state.lock())
            state->release_promise();
        m_state.reset();
    }

    std::weak_ptr<detail::shared_task<Arguments...>> m_state;
};

// The consumer side of a state. Copies share it; dropping the last future of work that has
// not started cancels that work.
template <typename T>
class future
{
public:
    future() = default;
    explicit future(std::shared_ptr<detail::shared_base<T>> state)
        : m_state(std::move(state))
    {
    }

    bool valid() const noexcept { return m_state != nullptr; }
    bool ready() const noexcept { return m_state && m_state->is_ready(); }
    std::exception_ptr exception() const { return m_state ? m_state->get_exception() : std::exception_ptr(); }
    // Empty (false for void) while pending; rethrows a stored exception.
    auto try_get() const { return m_state->try_get(false); }
    // The moving read of a then_r continuation: moves only when this is the sole owner.
    auto try_get_moving() const { return m_state->try_get(m_state.use_count() == 1); }
    bool unique() const noexcept { return m_state.use_count() == 1; }

    template <typename Executor, typename F>
    [[nodiscard]] auto recover(Executor&& on, F&& function) const&
    {
        return state().recover_r(false, executor_function(std::forward<Executor>(on)), std::forward<F>(function));
    }
    template <typename Executor, typename F>
    [[nodiscard]] auto recover(Executor&& on, F&& function) &&
    {
        return std::move(*this).recover_r(unique(), std::forward<Executor>(on), std::forward<F>(function));
    }
    template <typename Executor, typename F>
    [[nodiscard]] auto recover_r(bool isUnique, Executor&& on, F&& function) &&
    {
        const std::shared_ptr<detail::shared_base<T>> kept = std::move(m_state);
        return kept->recover_r(isUnique, executor_function(std::forward<Executor>(on)), std::forward<F>(function));
    }

    template <typename Executor, typename F>
    [[nodiscard]] auto then(Executor&& on, F&& function) const&
    {
        return recover(std::forward<Executor>(on), thenAdapter(false, std::forward<F>(function)));
    }
    template <typename Executor, typename F>
    [[nodiscard]] auto then(Executor&& on, F&& function) &&
    {
        const bool isUnique = unique();
        return std::move(*this).then_r(isUnique, std::forward<Executor>(on), std::forward<F>(function));
    }
    template <typename Executor, typename F>
    [[nodiscard]] auto then_r(bool isUnique, Executor&& on, F&& function) &&
    {
        return std::move(*this).recover_r(isUnique, std::forward<Executor>(on),
                                          thenAdapter(isUnique, std::forward<F>(function)));
    }

    void detach() const { state().detach(); }

private:
    detail::shared_base<T>& state() const { return *m_state; }

    // Reads the predecessor (rethrowing its failure, so f is skipped) and calls f with the value.
    template <typename F>
    static auto thenAdapter(bool moving, F&& function)
    {
        return [moving, function = std::forward<F>(function)](future<T> predecessor) mutable {
            if constexpr (std::is_void_v<T>) {
                (void)moving; // nothing to move
                predecessor.try_get();
                return function();
            } else {
                auto value = moving ? predecessor.try_get_moving() : predecessor.try_get();
                return function(std::move(*value));
            }
        };
    }

    std::shared_ptr<detail::shared_base<T>> m_state;
};

// A new state for f with its executor: the promise and the future over it.
template <typename Signature, typename Executor, typename F>
[[nodiscard]] auto make_packaged(Executor&& on, F&& function);

template <typename Result, typename... Arguments, typename Executor, typename F>
[[nodiscard]] std::pair<packaged_task<Arguments...>, future<Result>> make_packaged_impl(Executor&& on, F&& function)
{
    auto state = std::make_shared<detail::shared<Result(Arguments...)>>(
        executor_function(std::forward<Executor>(on)), task<Result(Arguments...)>(std::forward<F>(function)));
    return {packaged_task<Arguments...>(std::weak_ptr<detail::shared_task<Arguments...>>(state)),
            future<Result>(std::shared_ptr<detail::shared_base<Result>>(state))};
}

namespace detail {
template <typename Signature>
struct make_packaged_for;
template <typename Result, typename... Arguments>
struct make_packaged_for<Result(Arguments...)>
{
    template <typename Executor, typename F>
    static auto make(Executor&& on, F&& function)
    {
        return make_packaged_impl<Result, Arguments...>(std::forward<Executor>(on), std::forward<F>(function));
    }
};
} // namespace detail

template <typename Signature, typename Executor, typename F>
[[nodiscard]] auto make_packaged(Executor&& on, F&& function)
{
    return detail::make_packaged_for<Signature>::make(std::forward<Executor>(on), std::forward<F>(function));
}

template <typename T>
template <typename F>
auto detail::shared_base<T>::recover_r(bool unique, executor_function on, F&& function)
{
    using Result = std::invoke_result_t<std::decay_t<F>&, future<T>>;
    future<T> predecessor(this->shared_from_this());
    auto [promise, continuation] = make_packaged<Result()>(
        on, [unique, predecessor = std::move(predecessor), function = std::forward<F>(function)]() mutable {
            return unique ? function(std::move(predecessor)) : function(predecessor);
        });
    bool resolved;
    {
        std::lock_guard lock(mutex);
        resolved = ready;
        if (!resolved)
            continuations.push_back({on, task<void()>(std::move(promise))});
    }
    if (resolved)
        on(task<void()>(std::move(promise)));
    return continuation;
}

// Runs f(arguments...) through the executor; the executor receives the work at once.
template <typename Executor, typename F, typename... Arguments>
[[nodiscard]] auto async(Executor&& on, F&& function, Arguments&&... arguments)
{
    using Result = std::invoke_result_t<std::decay_t<F>&, std::decay_t<Arguments>&...>;
    auto [promise, result] = make_packaged<Result()>(
        on, [function = std::forward<F>(function),
             bound = std::make_tuple(std::forward<Arguments>(arguments)...)]() mutable {
            return std::apply(function, bound);
        });
    on(task<void()>(std::move(promise)));
    return result;
}

// A future resolved with `value` before it is returned.
template <typename T, typename Executor>
[[nodiscard]] future<std::decay_t<T>> make_ready_future(T&& value, Executor&& on)
{
    using Value = std::decay_t<T>;
    auto [promise, result] =
        make_packaged<Value(Value)>(std::forward<Executor>(on), [](Value passed) { return passed; });
    promise(Value(std::forward<T>(value)));
    return result;
}

} // namespace zentask::v1

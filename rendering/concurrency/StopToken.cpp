#include "rendering/concurrency/StopToken.h"

namespace Dyx::Concurrency {

uint32_t detail::currentThreadNumber()
{
    static std::atomic<uint32_t> counter{0};
    thread_local const uint32_t number = ++counter;
    return number;
}

stop_source::stop_source()
    : m_requested(std::make_shared<std::atomic<bool>>(false))
{
    auto [promise, state] = zentask::v1::make_packaged<void()>(zentask::v1::detail::immediate_executor_type{}, [] {});
    m_promise = std::move(promise);
    m_state = std::move(state);
}

bool stop_source::request_stop()
{
    if (!m_state.valid() || m_state.exception() || m_state.ready())
        return false;
    if (m_requested->exchange(true))
        return false;
    m_promise();
    return true;
}

} // namespace Dyx::Concurrency

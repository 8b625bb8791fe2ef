#pragma once
// A task owning a parent-less QObject, so that signal connections live exactly as long as it.

#include <QObject>

#include <utility>

namespace Dyx::Concurrency {

// A task that owns a parent-less QObject, used as the context of signal connections:
// the connections live exactly as long as the task.
template <typename F>
class TaskWithQObjectContext
{
public:
    explicit TaskWithQObjectContext(F function)
        : m_function(std::move(function))
        , m_context(new QObject)
    {
    }
    TaskWithQObjectContext(TaskWithQObjectContext&& other) noexcept
        : m_function(std::move(other.m_function))
        , m_context(std::exchange(other.m_context, nullptr))
    {
    }
    TaskWithQObjectContext& operator=(TaskWithQObjectContext&& other) noexcept
    {
        if (this != &other) {
            delete m_context;
            m_function = std::move(other.m_function);
            m_context = std::exchange(other.m_context, nullptr);
        }
        return *this;
    }
    TaskWithQObjectContext(const TaskWithQObjectContext&) = delete;
    TaskWithQObjectContext& operator=(const TaskWithQObjectContext&) = delete;
    ~TaskWithQObjectContext() { delete m_context; }

    QObject* context() const { return m_context; }

    template <typename... Arguments>
    decltype(auto) operator()(Arguments&&... arguments)
    {
        return m_function(std::forward<Arguments>(arguments)...);
    }

private:
    F m_function;
    QObject* m_context;
};

} // namespace Dyx::Concurrency

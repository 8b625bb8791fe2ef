#pragma once
// A move-only, type-erased callable that keeps callables of up to 48 bytes inside itself.

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace zentask::v1 {

template <typename Signature>
class task;

// A move-only, type-erased callable. Callables of up to 48 bytes live inside the task;
// larger ones go to the heap. A task is empty exactly when it holds no callable; calling
// an empty task throws std::bad_function_call.
template <typename Result, typename... Arguments>
class task<Result(Arguments...)>
{
    static constexpr std::size_t storageSize = 6 * sizeof(void*);

    struct Model
    {
        void (*destroy)(void* storage) noexcept;
        void (*move_to)(void* storage, void* other) noexcept;
        const std::type_info& (*target_type)() noexcept;
        void* (*pointer)(void* storage) noexcept;
        const void* (*const_pointer)(const void* storage) noexcept;
    };

    template <typename F>
    static constexpr bool isInline = sizeof(F) <= storageSize && alignof(F) <= alignof(void*) &&
                                     std::is_nothrow_move_constructible_v<F>;

    template <typename F>
    struct InlineModel
    {
        static F* get(void* storage) noexcept { return std::launder(static_cast<F*>(storage)); }
        static void destroy(void* storage) noexcept { get(storage)->~F(); }
        static void move_to(void* storage, void* other) noexcept { ::new (other) F(std::move(*get(storage))); }
        static const std::type_info& target_type() noexcept { return typeid(F); }
        static void* pointer(void* storage) noexcept { return get(storage); }
        static const void* const_pointer(const void* storage) noexcept
        {
            return std::launder(static_cast<const F*>(storage));
        }
        static Result invoke(void* storage, Arguments... arguments)
        {
            return (*get(storage))(std::forward<Arguments>(arguments)...);
        }
        static constexpr Model model{destroy, move_to, target_type, pointer, const_pointer};
    };

    template <typename F>
    struct HeapModel
    {
        static F*& get(void* storage) noexcept { return *static_cast<F**>(storage); }
        static void destroy(void* storage) noexcept { delete get(storage); }
        static void move_to(void* storage, void* other) noexcept
        {
            *static_cast<F**>(other) = std::exchange(get(storage), nullptr);
        }
        static const std::type_info& target_type() noexcept { return typeid(F); }
        static void* pointer(void* storage) noexcept { return get(storage); }
        static const void* const_pointer(const void* storage) noexcept { return *static_cast<F* const*>(storage); }
        static Result invoke(void* storage, Arguments... arguments)
        {
            return (*get(storage))(std::forward<Arguments>(arguments)...);
        }
        static constexpr Model model{destroy, move_to, target_type, pointer, const_pointer};
    };

    struct EmptyModel
    {
        static void destroy(void*) noexcept {}
        static void move_to(void*, void*) noexcept {}
        static const std::type_info& target_type() noexcept { return typeid(void); }
        static void* pointer(void*) noexcept { return nullptr; }
        static const void* const_pointer(const void*) noexcept { return nullptr; }
        static Result invoke(void*, Arguments...) { throw std::bad_function_call(); }
        static constexpr Model model{destroy, move_to, target_type, pointer, const_pointer};
    };

public:
    task() noexcept = default;

    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, task>>>
    task(F&& function) // NOLINT: implicit, as for std::function
    {
        using Stored = std::decay_t<F>;
        if constexpr (isInline<Stored>) {
            ::new (static_cast<void*>(m_storage)) Stored(std::forward<F>(function));
            m_model = &InlineModel<Stored>::model;
            m_invoke = &InlineModel<Stored>::invoke;
        } else {
            *reinterpret_cast<Stored**>(m_storage) = new Stored(std::forward<F>(function));
            m_model = &HeapModel<Stored>::model;
            m_invoke = &HeapModel<Stored>::invoke;
        }
    }

    // The source keeps its model and a moved-from callable, which it destroys itself.
    task(task&& other) noexcept
        : m_model(other.m_model)
        , m_invoke(other.m_invoke)
    {
        m_model->move_to(other.m_storage, m_storage);
    }

    task& operator=(task&& other) noexcept
    {
        if (this != &other) {
            m_model->destroy(m_storage);
            m_model = other.m_model;
            m_invoke = other.m_invoke;
            m_model->move_to(other.m_storage, m_storage);
        }
        return *this;
    }

    task(const task&) = delete;
    task& operator=(const task&) = delete;

    ~task() { m_model->destroy(m_storage); }

    Result operator()(Arguments... arguments) { return m_invoke(m_storage, std::forward<Arguments>(arguments)...); }

    explicit operator bool() const noexcept { return m_model->const_pointer(m_storage) != nullptr; }
    const std::type_info& target_type() const noexcept { return m_model->target_type(); }

private:
    const Model* m_model = &EmptyModel::model;
    Result (*m_invoke)(void*, Arguments...) = &EmptyModel::invoke;
    alignas(void*) unsigned char m_storage[storageSize] = {};
};

} // namespace zentask::v1

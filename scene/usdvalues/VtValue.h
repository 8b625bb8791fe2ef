#pragma once
// A type-erased value of any copyable type, or nothing.

#include "scene/usdvalues/TfType.h"

#include <memory>
#include <type_traits>
#include <typeinfo>

namespace Zelk::UsdValues {

// A type-erased value of any copyable type, or nothing.
class VtValue
{
public:
    VtValue() = default;
    template<class T>
        requires(!std::is_same_v<std::decay_t<T>, VtValue>)
    VtValue(T value) : m_holder(std::make_unique<Holder<T>>(std::move(value)))
    {
    }
    VtValue(const VtValue& other) : m_holder(other.m_holder ? other.m_holder->clone() : nullptr) {}
    VtValue(VtValue&&) noexcept = default;
    VtValue& operator=(const VtValue& other)
    {
        if (this != &other)
            m_holder = other.m_holder ? other.m_holder->clone() : nullptr;
        return *this;
    }
    VtValue& operator=(VtValue&&) noexcept = default;

    bool IsEmpty() const { return !m_holder; }
    // The held type; void for an empty value.
    TfType GetType() const;
    const std::type_info& GetTypeid() const { return m_holder ? m_holder->type() : typeid(void); }
    std::string GetTypeName() const;

    template<class T>
    bool IsHolding() const
    {
        return m_holder && m_holder->type() == typeid(T);
    }
    // The held value; for a value of another type (or none) the mismatch is reported as a
    // coding error and T's default value comes back.
    template<class T>
    T Get() const
    {
        if (IsHolding<T>())
            return static_cast<const Holder<T>&>(*m_holder).value;
        reportMismatch(typeid(T));
        return T{};
    }
    template<class T>
    const T& UncheckedGet() const
    {
        return static_cast<const Holder<T>&>(*m_holder).value;
    }

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
        virtual std::unique_ptr<HolderBase> clone() const = 0;
        virtual const std::type_info& type() const = 0;
    };
    template<class T>
    struct Holder final : HolderBase {
        explicit Holder(T v) : value(std::move(v)) {}
        std::unique_ptr<HolderBase> clone() const override { return std::make_unique<Holder>(value); }
        const std::type_info& type() const override { return typeid(T); }
        T value;
    };

    void reportMismatch(const std::type_info& asked) const;

    std::unique_ptr<HolderBase> m_holder;
};

} // namespace Zelk::UsdValues

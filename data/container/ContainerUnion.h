#pragma once
// Data unions: at most one owned alternative.

#include "data/object/BaseObject.h"

#include <QStringList>
#include <QStringView>

#include <type_traits>

namespace Zelk::Data {

// Holds at most one alternative, owned.
class ContainerUnionBase : public BaseObject
{
public:
    ~ContainerUnionBase() override;

    bool forEachChild(const ChildVisitor& function) const override;
    bool isDefined() const override { return m_value != nullptr; }
    ObjectShape shape() const final { return ObjectShape::Union; }
    virtual BaseObject* createChild(QStringView elementName) const = 0;
    virtual bool acceptsChild(const BaseObject* child) const;
    // The element names createChild makes an alternative for.
    virtual QStringList elementNames() const = 0;

    BaseObject* value() const { return m_value; }

    // Recorded replacement of the alternative; the previous one goes to the undo journal.
    // Nothing happens, and false is returned, when both are null, when the alternative is
    // already this one or when the new one still has a parent.
    bool setValue(ModificationContext& context, BaseObject* alternative);
    // Plain twin: adopts the alternative (null empties) and deletes the previous one.
    void setValueWithoutHistory(BaseObject* alternative);

private:
    BaseObject* m_value = nullptr;
};

// A union of the alternatives Ts; createChild tries their element names in order.
template <class... Ts>
class ContainerUnion : public ContainerUnionBase
{
public:
    BaseObject* createChild(QStringView elementName) const override
    {
        BaseObject* child = nullptr;
        ((child = child ? child : make<Ts>(elementName)), ...);
        return child;
    }
    bool acceptsChild(const BaseObject* child) const override
    {
        return (... || (dynamic_cast<const Ts*>(child) != nullptr));
    }
    QStringList elementNames() const override
    {
        QStringList names;
        (appendName<Ts>(names), ...);
        return names;
    }
    template <class U>
    U* valueAs() const
    {
        return dynamic_cast<U*>(value());
    }

private:
    template <class U>
    static void appendName(QStringList& names)
    {
        if constexpr (requires { U::staticMeta(); } && !std::is_abstract_v<U>)
            names.append(U::staticMeta().name);
    }
    template <class U>
    static BaseObject* make(QStringView elementName)
    {
        if constexpr (requires { U::staticMeta(); } && !std::is_abstract_v<U>) {
            if (elementName == U::staticMeta().name)
                return new U;
        }
        return nullptr;
    }
};

} // namespace Zelk::Data

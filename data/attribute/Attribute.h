#pragma once
// Leaves with a text form (the XML "v" attribute): typed attributes, defaults, URLs.

#include "data/attribute/Vec.h"
#include "data/object/BaseObject.h"

#include <string>

namespace Zelk::Data {

// A leaf whose value has a text form: the "v" attribute of its XML element.
class AttributeBase : public Leaf
{
public:
    virtual std::string toString() const = 0;
    // False on text that is no value of the type, keeping the previous value.
    [[nodiscard]] virtual bool fromString(const std::string& text) = 0;
    ObjectShape shape() const final { return ObjectShape::Attribute; }
};

// One typed value. Defined for bool, unsigned int, float, std::string and
// Vec<int|float, 1..4>; the members live in Attribute.cpp.
template <class T>
class Attribute : public AttributeBase
{
public:
    using ValueType = T;

    bool isDefined() const override;
    std::string toString() const override;
    bool fromString(const std::string& text) override;
    virtual T defaultValue() const;

    const T& value() const { return m_value; }
    // Recorded edit: change record, undo item, new value, data message. Records also when
    // the value does not change.
    void setValue(ModificationContext& context, const T& value);
    void setValueWithoutHistory(const T& value)
    {
        m_value = value;
        valueChanged();
    }

protected:
    // Called after every change of the value (recorded, plain, read from text or undone).
    virtual void valueChanged() {}

    T m_value{};
};

// An attribute whose default is the constant N (as T: -1 gives all bits set).
template <class T, int N>
class AttributeWithDefault : public Attribute<T>
{
public:
    AttributeWithDefault() { this->m_value = static_cast<T>(N); }
    T defaultValue() const override { return static_cast<T>(N); }
};

// A text attribute holding a URL, told apart by its type.
class UrlAttribute : public Attribute<std::string>
{
};

// A uid, or a reference to one: digits only. The unsigned reading wraps a minus within 32 bits
// ("-1" is 4294967295), which would name an element no one wrote.
class UidAttribute : public Attribute<unsigned int>
{
public:
    bool fromString(const std::string& text) override;
};

extern template class Attribute<bool>;
extern template class Attribute<unsigned int>;
extern template class Attribute<float>;
extern template class Attribute<std::string>;
extern template class Attribute<Vec<int, 1>>;
extern template class Attribute<Vec<int, 2>>;
extern template class Attribute<Vec<int, 3>>;
extern template class Attribute<Vec<int, 4>>;
extern template class Attribute<Vec<float, 1>>;
extern template class Attribute<Vec<float, 2>>;
extern template class Attribute<Vec<float, 3>>;
extern template class Attribute<Vec<float, 4>>;

} // namespace Zelk::Data

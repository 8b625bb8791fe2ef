#pragma once
// Ordered lists of owned data objects whose changes go through recorded edits.

#include "data/container/ObjectChain.h"
#include "data/object/BaseObject.h"

#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <list>
#include <type_traits>

namespace Zelk::Data {

// An ordered list of owned items. Every change inside a modification goes through the
// recorded edits (with undo item and message); the WithoutHistory twins serve code that
// builds a branch outside the tree.
class ContainerListBase : public BaseObject
{
public:
    using Items = ObjectChain;
    using iterator = Items::iterator;
    using const_iterator = Items::const_iterator;

    ~ContainerListBase() override;

    // Final: walks of many objects (the XML writer's) step through the items themselves.
    bool forEachChild(const ChildVisitor& function) const final;
    bool isDefined() const override { return !m_items.empty(); }
    ObjectShape shape() const final { return ObjectShape::List; }
    // A new detached item for an element name, or null when the name is not an item type.
    virtual BaseObject* createChild(QStringView elementName) const = 0;
    // Whether an object made elsewhere (a data factory) may be an item of this list.
    virtual bool acceptsChild(const BaseObject* child) const;
    // The element names createChild makes an item for.
    virtual QStringList elementNames() const = 0;

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    // Null when index is out of range.
    BaseObject* at(std::size_t index) const;
    // -1 when the object is not an item of this list. A list that keeps its items' positions
    // (a package folder's) answers from them.
    virtual std::int64_t indexOf(const BaseObject* child) const;

    // Recorded edits. A child to insert must be detached (no parent); otherwise nothing
    // happens, false is returned and the caller keeps the child.
    bool pushBack(ModificationContext& context, BaseObject* child);
    bool insert(ModificationContext& context, std::size_t index, BaseObject* child);
    bool insertBefore(ModificationContext& context, iterator position, BaseObject* child);
    // False, with nothing done, when child is not an item of this list.
    bool erase(ModificationContext& context, BaseObject* child);
    iterator eraseAt(ModificationContext& context, iterator position);
    iterator eraseRange(ModificationContext& context, iterator first, iterator last);
    bool eraseCount(ModificationContext& context, std::size_t index, std::size_t count);
    void clear(ModificationContext& context);
    bool move(ModificationContext& context, std::size_t index, int offset);
    bool moveBefore(ModificationContext& context, iterator from, iterator to);
    // Links the children, in order, before the item at index; on success the list owns them
    // and children is emptied. Nothing happens when index > size.
    bool restoreAt(ModificationContext& context, std::size_t index, std::list<BaseObject*>& children);
    static bool moveToList(ModificationContext& context, ContainerListBase& source, std::size_t sourceIndex,
                           ContainerListBase& target, std::size_t targetIndex);

    // For a change inside an item that a cached lookup depends on (an item's name).
    void markChanged() { changed(); }

    // Plain twins: no record, no undo item, no message.
    iterator pushBackWithoutHistory(BaseObject* child);
    void clearWithoutHistory();
    iterator eraseWithoutHistory(iterator position);

protected:
    // Called after every insertion, removal and move, and on markChanged. A list that keeps a
    // lookup beside its items (a package folder's name index) counts revisions here to know
    // when the lookup is stale; the others keep no counter, which would cost each of the many
    // lists of a package 8 bytes.
    virtual void changed() {}
    int indexOfChild(const BaseObject* child) const override { return static_cast<int>(indexOf(child)); }

private:
    std::size_t indexOf(const_iterator position) const;
    iterator iteratorAt(std::size_t index);
    void recordInsertion(ModificationContext& context, std::size_t index, const std::list<BaseObject*>& children);
    iterator eraseRangeAt(ModificationContext& context, std::size_t index, iterator first, iterator last);
    void recordMove(ModificationContext& context, BaseObject* child, std::size_t index, int offset);

    Items m_items;
};

// A list whose items are T. createChild makes a T for T's own element name, the name of
// the record returned by T::staticMeta().
template <class T>
class ContainerList : public ContainerListBase
{
public:
    BaseObject* createChild(QStringView elementName) const override
    {
        if constexpr (requires { T::staticMeta(); } && !std::is_abstract_v<T>) {
            if (elementName == T::staticMeta().name)
                return new T;
        }
        return nullptr;
    }
    bool acceptsChild(const BaseObject* child) const override { return dynamic_cast<const T*>(child) != nullptr; }
    QStringList elementNames() const override
    {
        if constexpr (requires { T::staticMeta(); } && !std::is_abstract_v<T>)
            return {T::staticMeta().name};
        return {};
    }
    T* itemAt(std::size_t index) const { return static_cast<T*>(at(index)); }
};

} // namespace Zelk::Data

/*
 * Records edits to lists, unions and attributes as items that can each take one edit back, and
 * reverts them newest first. An item reaches its object through a box that reads null once the
 * object is gone, and its revert then does nothing. Erased children and replaced union values
 * belong to their item until a revert hands them back, and the end of the modification strips them
 * of listeners. Reverts call the objects' ordinary edit methods, so they can add items to a
 * journal while it is being reverted.
 */
#include "data/modification/HistoryScratch.h"

#include "data/attribute/Attribute.h"
#include "data/container/ContainerList.h"
#include "data/container/ContainerUnion.h"
#include "data/modification/ModificationContext.h"

namespace Zelk::Data {

namespace {

template <class T>
class ItemAttribute : public HistoryScratch::Item
{
public:
    ItemAttribute(Attribute<T>* attribute, const T& oldValue) : Item(attribute), m_oldValue(oldValue) {}

    void revert(ModificationContext& context) override
    {
        if (auto* attribute = static_cast<Attribute<T>*>(object()))
            attribute->setValue(context, m_oldValue);
    }
    // The older item keeps the oldest value.
    bool absorb(const Item& newer) const override
    {
        // An attribute going from 1 to 2 to 3 records 1, then 2; the second item is dropped and a
        // revert sets 1. Items whose attributes are gone both read null, and the null test keeps
        // them from matching.
        auto* same = dynamic_cast<const ItemAttribute<T>*>(&newer);
        return same && same->object() == object() && object() != nullptr;
    }

private:
    T m_oldValue;
};

class ItemListInsert : public HistoryScratch::Item
{
public:
    ItemListInsert(ContainerListBase* list, std::uint64_t index, std::uint64_t count)
        : Item(list), m_index(index), m_count(count)
    {
    }
    void revert(ModificationContext& context) override
    {
        if (auto* list = static_cast<ContainerListBase*>(object()))
            list->eraseCount(context, m_index, m_count);
    }

private:
    std::uint64_t m_index;
    std::uint64_t m_count;
};

class ItemListErase : public HistoryScratch::Item
{
public:
    ItemListErase(ContainerListBase* list, std::uint64_t index, std::list<BaseObject*> children)
        : Item(list), m_index(index), m_children(std::move(children))
    {
    }
    ~ItemListErase() override
    {
        // restoreAt() has to empty m_children when the list takes the children back, or this loop
        // would delete nodes that are in the tree.
        for (BaseObject* child : m_children)
            delete child;
    }
    // On success the list owns the children again; otherwise this item still does.
    void revert(ModificationContext& context) override
    {
        if (auto* list = static_cast<ContainerListBase*>(object()))
            list->restoreAt(context, m_index, m_children);
    }
    void endOfModification(ModificationContext&) override
    {
        // After a revert that gave the children back there is nothing left to detach. The item
        // does not attach the removed listeners again when it restores a branch later.
        for (BaseObject* child : m_children)
            secedeShadows(child);
    }

private:
    std::uint64_t m_index;
    std::list<BaseObject*> m_children;
};

class ItemListMove : public HistoryScratch::Item
{
public:
    // A child moved from 2 to 5 is recorded as index 5 with offset -3, which takes it back to 2.
    // The caller works out both values.
    ItemListMove(ContainerListBase* list, std::uint64_t index, int offset) : Item(list), m_index(index), m_offset(offset)
    {
    }
    void revert(ModificationContext& context) override
    {
        if (auto* list = static_cast<ContainerListBase*>(object()))
            list->move(context, m_index, m_offset);
    }

private:
    std::uint64_t m_index; // where the moved child now is
    int m_offset;          // the reverse offset
};

class ItemListLongMove : public HistoryScratch::Item
{
public:
    ItemListLongMove(ContainerListBase* source, std::uint64_t sourceIndex, ContainerListBase* target,
                     std::uint64_t targetIndex)
        : Item(source), m_sourceIndex(sourceIndex), m_targetIndex(targetIndex), m_targetList(target)
    {
    }
    void revert(ModificationContext& context) override
    {
        auto* source = static_cast<ContainerListBase*>(object());
        auto* target = m_targetList.get();
        // The child now stands at the target index, so the move runs from target to source. It
        // needs both lists and is skipped when either is gone.
        if (source && target)
            ContainerListBase::moveToList(context, *target, m_targetIndex, *source, m_sourceIndex);
    }

private:
    std::uint64_t m_sourceIndex;
    std::uint64_t m_targetIndex;
    DataPointerBox<ContainerListBase> m_targetList;
};

class ItemUnion : public HistoryScratch::Item
{
public:
    ItemUnion(ContainerUnionBase* unionObject, BaseObject* previous) : Item(unionObject), m_previous(previous) {}
    ~ItemUnion() override { delete m_previous; }

    void revert(ModificationContext& context) override
    {
        auto* unionObject = static_cast<ContainerUnionBase*>(object());
        if (!unionObject)
            return;
        // Given up before the call, so that this item does not also delete a value the union has
        // taken; when setValue() returns false the item owns it again. A null previous value is
        // restored in the same way.
        BaseObject* previous = m_previous;
        m_previous = nullptr;
        if (!unionObject->setValue(context, previous))
            m_previous = previous;
    }
    void endOfModification(ModificationContext&) override
    {
        if (m_previous)
            secedeShadows(m_previous);
    }

private:
    BaseObject* m_previous;
};

} // namespace

HistoryScratch::Item::Item(BaseObject* object) : m_object(object) {}

HistoryScratch::Item::~Item() = default;

BaseObject* HistoryScratch::Item::object() const
{
    return m_object.get();
}

void HistoryScratch::Item::endOfModification(ModificationContext&) {}

// Items that own nodes keep this answer, because addItem() destroys an absorbed item and its nodes
// would go with it.
bool HistoryScratch::Item::absorb(const Item&) const
{
    return false;
}

// Covers the whole branch by recursion. The object must not be null.
void HistoryScratch::Item::secedeShadows(BaseObject* object)
{
    object->removeAllListeners();
    object->forEachChild([](BaseObject* child) {
        secedeShadows(child);
        return false;
    });
}

HistoryScratch::HistoryScratch() = default;

HistoryScratch::~HistoryScratch()
{
    // Oldest first, as recorded.
    for (auto& item : m_items)
        item.reset();
}

void HistoryScratch::addItem(std::unique_ptr<Item> item)
{
    // Only the last item is asked, so edits of attributes a, b and a again keep three items.
    if (!m_items.empty() && m_items.back()->absorb(*item))
        return;
    m_items.push_back(std::move(item));
}

template <class T>
void HistoryScratch::recordAttribute(Attribute<T>* attribute)
{
    // Takes the current value as the old one, so the call has to come before the attribute
    // changes.
    addItem(std::make_unique<ItemAttribute<T>>(attribute, attribute->value()));
}

// The template is defined in this source file, so other files can link only against the types
// instantiated here; a new attribute type needs its own line.
template void HistoryScratch::recordAttribute(Attribute<bool>*);
template void HistoryScratch::recordAttribute(Attribute<unsigned int>*);
template void HistoryScratch::recordAttribute(Attribute<float>*);
template void HistoryScratch::recordAttribute(Attribute<std::string>*);
template void HistoryScratch::recordAttribute(Attribute<Vec<int, 1>>*);
template void HistoryScratch::recordAttribute(Attribute<Vec<int, 2>>*);
template void HistoryScratch::recordAttribute(Attribute<Vec<int, 3>>*);
template void HistoryScratch::recordAttribute(Attribute<Vec<int, 4>>*);
template void HistoryScratch::recordAttribute(Attribute<Vec<float, 1>>*);
template void HistoryScratch::recordAttribute(Attribute<Vec<float, 2>>*);
template void HistoryScratch::recordAttribute(Attribute<Vec<float, 3>>*);
template void HistoryScratch::recordAttribute(Attribute<Vec<float, 4>>*);

void HistoryScratch::recordListInsert(ContainerListBase* list, std::uint64_t index, std::uint64_t count)
{
    addItem(std::make_unique<ItemListInsert>(list, index, count));
}

void HistoryScratch::recordListErase(ContainerListBase* list, std::uint64_t index, std::list<BaseObject*> nodes)
{
    addItem(std::make_unique<ItemListErase>(list, index, std::move(nodes)));
}

void HistoryScratch::recordListMove(ContainerListBase* list, std::uint64_t index, int offset)
{
    addItem(std::make_unique<ItemListMove>(list, index, offset));
}

void HistoryScratch::recordLongMove(ContainerListBase* target, std::uint64_t targetIndex, ContainerListBase* source,
                                    std::uint64_t sourceIndex)
{
    // The item's constructor takes the source first, unlike this method. Both lists have the same
    // type, so the compiler would not notice a swap.
    addItem(std::make_unique<ItemListLongMove>(source, sourceIndex, target, targetIndex));
}

void HistoryScratch::addUnionItem(ContainerUnionBase* unionObject, BaseObject* previous)
{
    addItem(std::make_unique<ItemUnion>(unionObject, previous));
}

void HistoryScratch::revertAll(ModificationContext& context)
{
    // Items that the reverts record, possibly into this journal, are not visited.
    std::vector<Item*> newestFirst;
    // Plain pointers stay valid when a revert appends to m_items and the vector reallocates, since
    // the items themselves do not move; iterators would not.
    newestFirst.reserve(m_items.size());
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        newestFirst.push_back(it->get());
    // An index fits only the state its own edit left. After an insertion at 2 and then one at 0,
    // the first child stands at 3; erasing 0 first brings it back to 2, where its item expects it.
    for (Item* item : newestFirst)
        item->revert(context);
}

void HistoryScratch::rollBack(ModificationContext& context)
{
    if (m_items.empty())
        return;
    // Taken before the reverts, this count marks where their own items begin: with 3 edits and 2
    // items appended by the reverts, the first 3 are erased and 2 stay.
    const std::size_t recorded = m_items.size();
    revertAll(context);
    // The modification's own items go; those of the revert hold what it had created.
    m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(recorded));
    for (auto& item : m_items)
        item->endOfModification(context);
}

void HistoryScratch::endModification(ModificationContext& context)
{
    for (auto& item : m_items)
        item->endOfModification(context);
}

bool HistoryScratch::mergeFrom(HistoryScratch& newer)
{
    // Skips the leading items that the last own item already stands for, then takes over the rest
    // in order: x:1 merged with x:2, y:5 gives x:1, y:5. An empty journal has no last item to ask
    // and takes everything.
    auto it = newer.m_items.begin();
    if (!m_items.empty())
        while (it != newer.m_items.end() && m_items.back()->absorb(**it))
            ++it;
    for (; it != newer.m_items.end(); ++it)
        m_items.push_back(std::move(*it));
    // Destroys the absorbed items; the others were moved out and are null by now.
    newer.m_items.clear();
    return true;
}

} // namespace Zelk::Data

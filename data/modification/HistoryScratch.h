#pragma once
// The undo journal of one modification: one item per recorded edit.

#include "data/object/SecuredObject.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace Zelk::Data {

class BaseObject;
class ContainerListBase;
class ContainerUnionBase;
class ModificationContext;
template <class T>
class Attribute;

// Undo journal of one modification: one item per recorded edit. Items revert through the
// recorded edits themselves, so a revert records its own inverse and sends messages.
class HistoryScratch
{
public:
    class Item
    {
    public:
        explicit Item(BaseObject* object);
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;
        virtual ~Item();

        virtual void revert(ModificationContext& context) = 0;
        // Called once when the recording modification ends successfully.
        virtual void endOfModification(ModificationContext& context);
        // True when this item can stand for the newer one as well.
        virtual bool absorb(const Item& newer) const;

        // Null once the object is gone.
        BaseObject* object() const;

    protected:
        // Detaches a branch that left the tree from its listeners.
        static void secedeShadows(BaseObject* object);

    private:
        DataPointerBox<BaseObject> m_object;
    };

    HistoryScratch();
    ~HistoryScratch();
    HistoryScratch(const HistoryScratch&) = delete;
    HistoryScratch& operator=(const HistoryScratch&) = delete;

    // Drops the item when the last item absorbs it.
    void addItem(std::unique_ptr<Item> item);

    template <class T>
    void recordAttribute(Attribute<T>* attribute);
    void recordListInsert(ContainerListBase* list, std::uint64_t index, std::uint64_t count);
    // The item takes ownership of the erased children.
    void recordListErase(ContainerListBase* list, std::uint64_t index, std::list<BaseObject*> nodes);
    void recordListMove(ContainerListBase* list, std::uint64_t index, int offset);
    void recordLongMove(ContainerListBase* target, std::uint64_t targetIndex, ContainerListBase* source,
                        std::uint64_t sourceIndex);
    // The item takes ownership of the previous alternative (may be null).
    void addUnionItem(ContainerUnionBase* unionObject, BaseObject* previous);

    void revertAll(ModificationContext& context);
    void rollBack(ModificationContext& context);
    void endModification(ModificationContext& context);
    bool mergeFrom(HistoryScratch& newer);

    bool isEmpty() const { return m_items.empty(); }
    std::size_t size() const { return m_items.size(); }

private:
    std::vector<std::unique_ptr<Item>> m_items; // oldest first
};

} // namespace Zelk::Data

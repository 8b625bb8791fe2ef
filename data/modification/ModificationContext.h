#pragma once
// The record of one modification in progress: touched objects, changes and undo journal.

#include "data/modification/ModificationItem.h"
#include "data/object/SecuredObject.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace Zelk::Data {

class BaseObject;
class HistoryScratch;

// Record of one modification in progress: the touched objects, the change records and the
// undo journal. Its end delivers the collected messages, or rolls everything back when the
// modification failed.
class ModificationContext : public SecuredObject
{
public:
    // history must not be null: every edit records into it.
    ModificationContext(const std::shared_ptr<HistoryScratch>& history, bool reverting);
    ~ModificationContext() override;
    ModificationContext(const ModificationContext&) = delete;
    ModificationContext& operator=(const ModificationContext&) = delete;

    // Delivers every pending message now, in listener-priority order.
    void notifyListeners();

    template <class T>
    ModificationItem* addModificationItem(BaseObject* attribute, const T& oldValue)
    {
        ModificationItem& item = newItem(attribute, ModificationItem::ValueChanged);
        item.oldValue = oldValue;
        return &item;
    }
    ModificationItem* addInsertItem(BaseObject* list, BaseObject* child, std::uint64_t index, bool partOfLongMove);
    ModificationItem* addEraseItem(BaseObject* list, BaseObject* child, std::uint64_t index, bool partOfLongMove);
    ModificationItem* addUnionItem(BaseObject* unionObject, BaseObject* previous);
    ModificationItem* addMoveItem(BaseObject* list, BaseObject* child, std::uint64_t index, int offset);

    // Objects that got a pending message, in order of first touch.
    void touch(BaseObject* object);
    HistoryScratch& history() const { return *m_history; }
    const std::deque<ModificationItem>& items() const { return m_items; }

    std::uint64_t id() const { return m_id; }
    void markFailed() { m_failed = true; }
    bool isFailed() const { return m_failed; }
    bool isReverting() const { return m_reverting; }

    static ModificationContext* current();
    static void setCurrent(ModificationContext* context);
    static std::optional<std::uint64_t> currentId();
    static std::uint64_t nextId();

private:
    ModificationItem& newItem(BaseObject* object, int kind);
    void prioritizeObjectsToNotify(class DeliveryQueue& queue);
    void clearTouchedMessages();

    // A deque: growing it never copies the handles, each of which would be unlinked from
    // and linked to its object's watcher list again (a large teardown touches every object).
    std::deque<DataPointerBox<BaseObject>> m_touchedObjects;
    std::deque<ModificationItem> m_items; // stable addresses: messages point at them
    std::shared_ptr<HistoryScratch> m_history;
    bool m_failed = false;
    bool m_reverting = false;
    std::uint64_t m_id = 0;
};

} // namespace Zelk::Data

#include "data/modification/ModificationContext.h"

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "data/modification/HistoryScratch.h"
#include "data/object/BaseObject.h"

#include <deque>
#include <map>

namespace Zelk::Data {

namespace {

// Process-wide; modifications run on the main thread only.
ModificationContext* currentContext = nullptr;
std::uint64_t modificationCounter = 0;

} // namespace

// Deliveries by listener priority, lowest first, and within one priority in the order they
// were queued. A queue per priority value (a handful are in use) keeps each delivery where it
// was put: a binary heap moved its entries at every push and pop, and each move of the
// listener handle relinks it in the listener's watcher list, which a teardown of many
// objects paid for on every level of the heap. The queues hand their blocks back as they
// drain.
class DeliveryQueue
{
public:
    struct Item
    {
        SecuredPtr<ListenerBase> listener;
        std::shared_ptr<DataMessage> message;
    };

    void push(ListenerPriority priority, ListenerBase& listener, std::shared_ptr<DataMessage> message)
    {
        m_queues[priority].push_back({&listener, std::move(message)});
    }
    // The next delivery, or false when none is left.
    bool take(Item& next)
    {
        for (auto& [priority, items] : m_queues) {
            if (items.empty())
                continue;
            next = std::move(items.front());
            items.pop_front();
            return true;
        }
        return false;
    }

private:
    std::map<int, std::deque<Item>> m_queues; // by priority
};

ModificationContext::ModificationContext(const std::shared_ptr<HistoryScratch>& history, bool reverting)
    : m_history(history)
    , m_reverting(reverting)
    , m_id(nextId())
{
}

ModificationContext::~ModificationContext()
{
    if (m_failed) {
        m_history->rollBack(*this);
        clearTouchedMessages();
    } else {
        notifyListeners();
        m_history->endModification(*this);
        clearTouchedMessages();
    }
    m_touchedObjects.clear();
    m_history.reset();
}

void ModificationContext::clearTouchedMessages()
{
    for (const auto& object : m_touchedObjects)
        if (object)
            object->clearPendingMessage();
}

void ModificationContext::touch(BaseObject* object)
{
    m_touchedObjects.emplace_back(object);
}

void ModificationContext::prioritizeObjectsToNotify(DeliveryQueue& queue)
{
    const auto touched = std::move(m_touchedObjects);
    m_touchedObjects.clear();
    for (const auto& box : touched) {
        BaseObject* object = box.get();
        if (!object || !object->hasPendingMessage())
            continue;
        object->dispatchPendingMessage(
            [&queue](ListenerPriority priority, ListenerBase& listener, std::shared_ptr<DataMessage> message) {
                queue.push(priority, listener, std::move(message));
            });
        object->clearPendingMessage();
    }
}

void ModificationContext::notifyListeners()
{
    DeliveryQueue queue;
    prioritizeObjectsToNotify(queue);
    for (DeliveryQueue::Item item; queue.take(item);) {
        if (ListenerBase* listener = item.listener.get()) {
            // The delivered copy is taken out of the shared message first, so changes made by
            // the listener itself start a new message instead of folding into this one.
            const DataMessage message = std::move(*item.message);
            item.message.reset();
            listener->onDataMessage(message);
        }
        prioritizeObjectsToNotify(queue);
    }
}

ModificationItem& ModificationContext::newItem(BaseObject* object, int kind)
{
    ModificationItem& item = m_items.emplace_back();
    item.object = object;
    item.kind = kind;
    return item;
}

ModificationItem* ModificationContext::addInsertItem(BaseObject* list, BaseObject* child, std::uint64_t index,
                                                     bool partOfLongMove)
{
    ModificationItem& item = newItem(list, ModificationItem::ChildInserted);
    item.child = child;
    item.newIndex = index;
    item.partOfLongMove = partOfLongMove;
    return &item;
}

ModificationItem* ModificationContext::addEraseItem(BaseObject* list, BaseObject* child, std::uint64_t index,
                                                    bool partOfLongMove)
{
    ModificationItem& item = newItem(list, ModificationItem::ChildRemoved);
    item.child = child;
    item.oldIndex = index;
    item.partOfLongMove = partOfLongMove;
    return &item;
}

ModificationItem* ModificationContext::addUnionItem(BaseObject* unionObject, BaseObject* previous)
{
    ModificationItem& item = newItem(unionObject, ModificationItem::ValueChanged);
    item.child = previous;
    return &item;
}

ModificationItem* ModificationContext::addMoveItem(BaseObject* list, BaseObject* child, std::uint64_t index, int offset)
{
    ModificationItem& item = newItem(list, ModificationItem::ChildMoved);
    item.child = child;
    item.oldIndex = index;
    item.newIndex = index + offset;
    return &item;
}

ModificationContext* ModificationContext::current()
{
    return currentContext;
}

void ModificationContext::setCurrent(ModificationContext* context)
{
    currentContext = context;
}

std::optional<std::uint64_t> ModificationContext::currentId()
{
    if (!currentContext)
        return std::nullopt;
    return currentContext->id();
}

std::uint64_t ModificationContext::nextId()
{
    return ++modificationCounter;
}

} // namespace Zelk::Data

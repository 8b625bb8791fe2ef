#include "data/modification/ModificationContext.h"

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "data/modification/HistoryScratch.h"
#include "data/object/BaseObject.h"

#include <algorithm>
#include <vector>

namespace Zelk::Data {

namespace {

// Process-wide; modifications run on the main thread only.
ModificationContext* currentContext = nullptr;
std::uint64_t modificationCounter = 0;

struct QueueItem
{
    int priority = 0;
    int sequence = 0;
    SecuredPtr<ListenerBase> listener;
    std::shared_ptr<DataMessage> message;
};

struct LaterFirst
{
    bool operator()(const QueueItem& a, const QueueItem& b) const
    {
        return a.priority != b.priority ? a.priority > b.priority : a.sequence > b.sequence;
    }
};

} // namespace

// A binary heap, as std::priority_queue keeps it, whose storage can be reserved: a teardown
// queues one delivery for each of many objects at once, and growth by doubling would hold
// up to twice that.
class DeliveryQueue
{
public:
    // Room for count more deliveries.
    void reserveMore(std::size_t count)
    {
        const std::size_t needed = m_heap.size() + count;
        if (needed > m_heap.capacity())
            m_heap.reserve(std::max(needed, m_heap.capacity() + m_heap.capacity() / 2));
    }
    void push(ListenerPriority priority, ListenerBase& listener, std::shared_ptr<DataMessage> message)
    {
        m_heap.push_back({priority, m_sequence++, &listener, std::move(message)});
        std::push_heap(m_heap.begin(), m_heap.end(), LaterFirst());
    }
    bool empty() const { return m_heap.empty(); }
    QueueItem take()
    {
        std::pop_heap(m_heap.begin(), m_heap.end(), LaterFirst());
        QueueItem item = std::move(m_heap.back());
        m_heap.pop_back();
        return item;
    }

private:
    std::vector<QueueItem> m_heap;
    int m_sequence = 0; // never reset within one delivery run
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
    std::size_t deliveries = 0; // at most one per listener entry
    for (const auto& box : touched)
        if (box && box->hasPendingMessage())
            deliveries += box->listenerEntries().size();
    queue.reserveMore(deliveries);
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
    while (!queue.empty()) {
        QueueItem item = queue.take();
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

#include "data/object/BaseObject.h"

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "data/modification/ModificationContext.h"

#include <algorithm>
#include <iterator>

namespace Zelk::Data {

namespace {

// Bits that become ChildModified on the way up to the ancestors.
constexpr int OwnChangeBits = ValueChanged | Deleted | Inserted | Removed | Moved;

// Deletes the listeners that belong to the object; the entries go with the vector.
void releaseEntries(std::vector<BaseObject::ListenerEntry> entries)
{
    for (auto& entry : entries) {
        ListenerBase* listener = entry.listener.get();
        if (listener && listener->isOwnedByObject())
            delete listener;
    }
}

} // namespace

BaseObject::BaseObject() = default;

BaseObject::~BaseObject()
{
    if (!m_watch)
        return;
    releaseEntries(std::move(m_watch->listeners));
    m_watch->pendingMessage.reset();
}

bool BaseObject::isDataRoot() const
{
    return false;
}

bool BaseObject::isInDataTree() const
{
    const BaseObject* top = this;
    while (top->m_parent)
        top = top->m_parent;
    return top->isDataRoot();
}

void BaseObject::propagateInitializationFinishedToChildren()
{
    m_initializationFinished = true;
    forEachChild([](BaseObject* child) {
        child->propagateInitializationFinishedToChildren();
        return false;
    });
}

void BaseObject::prepareBranchToDeletion(ModificationContext& context, BaseObject* object)
{
    const DataMessageDescription description{Deleted, {}, {}};
    std::function<bool(BaseObject*)> announce = [&](BaseObject* current) {
        current->collectMessage(context, description);
        current->forEachChild(announce);
        return false;
    };
    announce(object);
}

void BaseObject::adopt(BaseObject* child)
{
    if (child->m_initializationFinished != m_initializationFinished)
        child->propagateInitializationFinishedToChildren();
    child->m_parent = this;
}

int BaseObject::indexOfChild(const BaseObject* child) const
{
    int index = 0;
    const bool found = forEachChild([&](BaseObject* current) {
        if (current == child)
            return true;
        ++index;
        return false;
    });
    return found ? index : -1;
}

const std::vector<BaseObject::ListenerEntry>& BaseObject::listenerEntries() const
{
    static const std::vector<ListenerEntry> none;
    return m_watch ? m_watch->listeners : none;
}

void BaseObject::eraseDeadListeners()
{
    if (m_watch)
        std::erase_if(m_watch->listeners, [](const ListenerEntry& entry) { return !entry.listener; });
}

void BaseObject::addListener(ListenerBase* listener)
{
    if (!listener)
        return;
    const ListenerPriority priority = listener->priority();
    if (!m_watch)
        m_watch = std::make_unique<Watch>();
    auto& listeners = m_watch->listeners;
    // Dead entries are swept before the list would grow, so that an object many listeners
    // watch (a graph every instance refers to) takes each new one in constant time.
    if (listeners.size() == listeners.capacity())
        eraseDeadListeners();
    // The entries are in priority order; a new one goes after those of its priority, which
    // is mostly the end.
    auto position = listeners.end();
    while (position != listeners.begin() && std::prev(position)->priority > priority)
        --position;
    ListenerEntry entry;
    entry.priority = priority;
    entry.listener = listener;
    entry.lateJoiner = m_watch->pendingMessage != nullptr;
    listeners.insert(position, std::move(entry));
}

void BaseObject::addListener(ListenerBase* listener, const void* kind)
{
    if (!listener)
        return;
    addListener(listener);
    auto& kinds = m_watch->kinds;
    std::erase_if(kinds, [](const auto& known) { return !known.second; });
    kinds.emplace_back(kind, listener);
}

ListenerBase* BaseObject::listenerOfKind(const void* kind) const
{
    if (!m_watch)
        return nullptr;
    for (const auto& [key, listener] : m_watch->kinds)
        if (key == kind && listener)
            return listener.get();
    return nullptr;
}

bool BaseObject::removeListener(ListenerBase* listener)
{
    if (!m_watch)
        return false;
    std::erase_if(m_watch->kinds, [&](const auto& known) { return known.second.get() == listener; });
    auto& listeners = m_watch->listeners;
    auto found = std::find_if(listeners.begin(), listeners.end(),
                              [&](const ListenerEntry& entry) { return entry.listener.get() == listener; });
    if (found == listeners.end())
        return false;
    listeners.erase(found);
    return true;
}

bool BaseObject::hasListener(ListenerBase* listener) const
{
    const auto& listeners = listenerEntries();
    return std::any_of(listeners.begin(), listeners.end(),
                       [&](const ListenerEntry& entry) { return entry.listener.get() == listener; });
}

void BaseObject::removeAllListeners()
{
    if (!m_watch)
        return;
    m_watch->kinds.clear();
    releaseEntries(std::move(m_watch->listeners));
    m_watch->listeners.clear();
}

void BaseObject::collectMessage(ModificationContext& context, const DataMessageDescription& description)
{
    if (!m_watch || m_watch->listeners.empty())
        return;
    auto& listeners = m_watch->listeners;
    auto& pending = m_watch->pendingMessage;
    const bool deletion = description.type == Deleted;
    bool record = deletion; // a deletion is kept whatever the listeners take
    for (auto& entry : listeners) {
        if (deletion)
            entry.marked = false;
        if (!entry.marked && entry.listener)
            entry.marked = (entry.listener->messageMask() & description.type) != 0;
        record = record || entry.marked;
    }
    if (!record)
        return;
    if (!pending) {
        context.touch(this);
        pending = std::make_unique<DataMessage>(this, &context);
    } else {
        pending->context = &context;
    }
    pending->merge(description);
    for (auto& entry : listeners) {
        if (!entry.lateJoiner)
            continue;
        if (!entry.ownMessage)
            entry.ownMessage = std::make_shared<DataMessage>(this, &context);
        entry.ownMessage->merge(description);
    }
}

void BaseObject::notifyModification(ModificationContext& context, int type, std::vector<ModificationItem*> items,
                                    const IndexChangeList* edits)
{
    DataMessageDescription description{type, edits ? *edits : IndexChangeList(), std::move(items)};
    for (BaseObject* current = this; current; current = current->m_parent) {
        current->collectMessage(context, description);
        if (description.type & OwnChangeBits)
            description.type = (description.type & ~OwnChangeBits) | ChildModified;
        description.edits.clear();
        BaseObject* parent = current->m_parent;
        // The script is only read by the parent's own listeners.
        if (parent && (description.type & ChildModified) && !parent->listenerEntries().empty())
            description.edits.addModification(parent->indexOfChild(current), 1);
    }
}

void BaseObject::dispatchPendingMessage(const MessageSink& sink)
{
    if (!m_watch)
        return;
    for (auto& entry : m_watch->listeners) {
        ListenerBase* listener = entry.listener.get();
        if (!listener)
            continue;
        const DataMessage* message = m_watch->pendingMessage.get();
        if (entry.lateJoiner) {
            if (!entry.ownMessage) {
                entry.lateJoiner = false;
                continue;
            }
            message = entry.ownMessage.get();
        }
        if (!message)
            continue;
        if (auto waiting = entry.handedOver.lock()) {
            // Fold further changes into the delivery that still waits.
            if (entry.marked) {
                entry.marked = false;
                waiting->merge(*message);
            } else if (message->type == Deleted) {
                waiting->type = 0;
            }
            continue;
        }
        if (!entry.marked)
            continue;
        auto copy = std::make_shared<DataMessage>(*message);
        entry.handedOver = copy;
        sink(static_cast<ListenerPriority>(entry.priority), *listener, std::move(copy));
    }
}

void BaseObject::clearPendingMessage()
{
    if (!m_watch)
        return;
    m_watch->pendingMessage.reset();
    for (auto& entry : m_watch->listeners) {
        entry.marked = false;
        // A late joiner returns to the ordinary path after its first delivery, so no
        // message ever carries records of a modification that has ended.
        entry.lateJoiner = false;
        entry.ownMessage.reset();
    }
    eraseDeadListeners();
}

bool Leaf::forEachChild(const ChildVisitor&) const
{
    return false;
}

} // namespace Zelk::Data

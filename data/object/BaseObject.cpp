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
    removeAllListeners();
    if (Watch* watched = watch()) {
        watched->pendingMessage.reset();
        delete watched;
    }
    setExtraWord(0);
}

bool BaseObject::isDataRoot() const
{
    return false;
}

bool BaseObject::isInDataTree() const
{
    const BaseObject* top = this;
    while (BaseObject* parent = top->parent())
        top = parent;
    return top->isDataRoot();
}

void BaseObject::propagateInitializationFinishedToChildren()
{
    setOwnWord(ownWord() | InitializationFinished);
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
    if (child->isInitializationFinished() != isInitializationFinished())
        child->propagateInitializationFinishedToChildren();
    child->setOwnWord(reinterpret_cast<std::uintptr_t>(this) | (child->ownWord() & InitializationFinished));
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

ListenerBase* BaseObject::inlineListener() const
{
    return isInline() ? ListenerBase::fromInlineReference(extraWord()) : nullptr;
}

std::uint64_t BaseObject::referenceOf(ListenerBase* listener)
{
    return listener->inlineReference();
}

ListenerBase* BaseObject::listenerOfReference(std::uint64_t reference)
{
    return ListenerBase::fromInlineReference(reference);
}

BaseObject::Watch& BaseObject::materializeWatch() const
{
    if (Watch* watched = watch())
        return *watched;
    ListenerBase* single = inlineListener();
    auto* watched = new Watch;
    setExtraWord(reinterpret_cast<std::uintptr_t>(watched) | WatchBit | 1);
    if (single) {
        // A dead inline listener is dropped: its entry would only wait for the next sweep.
        ListenerEntry entry;
        entry.priority = single->priority();
        entry.listener = single;
        watched->listeners.push_back(std::move(entry));
    }
    return *watched;
}

const std::vector<BaseObject::ListenerEntry>& BaseObject::listenerEntries() const
{
    static const std::vector<ListenerEntry> none;
    if (extraWord() == 0)
        return none;
    return materializeWatch().listeners;
}

void BaseObject::eraseDeadListeners()
{
    if (Watch* watched = watch())
        std::erase_if(watched->listeners, [](const ListenerEntry& entry) { return !entry.listener; });
}

void BaseObject::addListener(ListenerBase* listener)
{
    if (!listener)
        return;
    if (extraWord() == 0) {
        setExtraWord(listener->inlineReference());
        return;
    }
    const ListenerPriority priority = listener->priority();
    Watch& watched = materializeWatch();
    auto& listeners = watched.listeners;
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
    entry.lateJoiner = watched.pendingMessage != nullptr;
    listeners.insert(position, std::move(entry));
}

void BaseObject::addListener(ListenerBase* listener, const void* kind)
{
    if (!listener)
        return;
    Watch& watched = materializeWatch();
    addListener(listener);
    if (!watched.kinds)
        watched.kinds = std::make_unique<Watch::Kinds>();
    auto& kinds = *watched.kinds;
    std::erase_if(kinds, [](const auto& known) { return !known.second; });
    kinds.emplace_back(kind, listener);
}

ListenerBase* BaseObject::listenerOfKind(const void* kind) const
{
    const Watch* watched = watch();
    if (!watched || !watched->kinds)
        return nullptr;
    for (const auto& [key, listener] : *watched->kinds)
        if (key == kind && listener)
            return listener.get();
    return nullptr;
}

bool BaseObject::removeListener(ListenerBase* listener)
{
    if (isInline()) {
        // A null listener removes a dead one, as it would remove a dead entry.
        if (inlineListener() != listener)
            return false;
        setExtraWord(0);
        return true;
    }
    Watch* watched = watch();
    if (!watched)
        return false;
    if (watched->kinds)
        std::erase_if(*watched->kinds, [&](const auto& known) { return known.second.get() == listener; });
    auto& listeners = watched->listeners;
    auto found = std::find_if(listeners.begin(), listeners.end(),
                              [&](const ListenerEntry& entry) { return entry.listener.get() == listener; });
    if (found == listeners.end())
        return false;
    listeners.erase(found);
    return true;
}

bool BaseObject::hasListener(ListenerBase* listener) const
{
    if (isInline())
        return inlineListener() == listener;
    const auto& listeners = listenerEntries();
    return std::any_of(listeners.begin(), listeners.end(),
                       [&](const ListenerEntry& entry) { return entry.listener.get() == listener; });
}

void BaseObject::releaseDeadListenersOfBranch()
{
    if (Watch* watched = watch()) {
        eraseDeadListeners();
        if (watched->kinds) {
            std::erase_if(*watched->kinds, [](const auto& known) { return !known.second; });
            if (watched->kinds->empty())
                watched->kinds.reset();
        }
        auto& listeners = watched->listeners;
        // A lone listener with nothing of a message about it is what the inline reference
        // stands for: the object goes back to the side word it had before the others came.
        const bool plain = listeners.size() == 1 && !listeners.front().marked && !listeners.front().lateJoiner &&
                           !listeners.front().isWaiting() && !listeners.front().ownMessage();
        if (!watched->pendingMessage && !watched->kinds && (listeners.empty() || plain)) {
            const std::uintptr_t reference = listeners.empty() ? 0 : listeners.front().listener->inlineReference();
            delete watched;
            setExtraWord(reference);
        } else {
            // The entries of the controllers that went leave their room behind otherwise.
            listeners.shrink_to_fit();
        }
    } else if (isInline() && !inlineListener()) {
        setExtraWord(0);
    }
    forEachChild([](BaseObject* child) {
        child->releaseDeadListenersOfBranch();
        return false;
    });
}

void BaseObject::removeAllListeners()
{
    if (isInline()) {
        ListenerBase* single = inlineListener();
        setExtraWord(0);
        if (single && single->isOwnedByObject())
            delete single;
        return;
    }
    Watch* watched = watch();
    if (!watched)
        return;
    watched->kinds.reset();
    releaseEntries(std::move(watched->listeners));
    watched->listeners.clear();
}

void BaseObject::collectMessage(ModificationContext& context, const DataMessageDescription& description)
{
    if (!hasListeners())
        return;
    const bool deletion = description.type == Deleted;
    if (isInline()) {
        // The entry the inline listener stands for is unmarked and has no delivery waiting.
        ListenerBase* single = inlineListener();
        if (!single)
            return;
        const bool takes = (single->messageMask() & description.type) != 0;
        if (!takes && !(deletion && single->recordsUnheardDeletions()))
            return;
    }
    Watch& watched = materializeWatch();
    auto& listeners = watched.listeners;
    auto& pending = watched.pendingMessage;
    // A deletion is kept whatever the listeners take (a delivery still waiting is cancelled
    // by it), unless every listener declines unheard deletions and none has one waiting.
    bool record = false;
    for (auto& entry : listeners) {
        const ListenerBase* listener = entry.listener.get();
        if (deletion) {
            entry.marked = false;
            record =
                record || !listener || listener->recordsUnheardDeletions() || entry.isWaiting() || entry.lateJoiner;
        }
        if (!entry.marked && listener)
            entry.marked = (listener->messageMask() & description.type) != 0;
        record = record || entry.marked;
    }
    if (!record)
        return;
    if (!pending) {
        context.touch(this);
        pending = std::make_shared<DataMessage>(this, &context);
    } else {
        pending->context = &context;
    }
    pending->merge(description);
    for (auto& entry : listeners) {
        if (!entry.lateJoiner)
            continue;
        Delivery& delivery = entry.deliveryMade();
        if (!delivery.ownMessage)
            delivery.ownMessage = std::make_shared<DataMessage>(this, &context);
        delivery.ownMessage->merge(description);
    }
}

void BaseObject::notifyModification(ModificationContext& context, int type, std::vector<ModificationItem*> items,
                                    const IndexChangeList* edits)
{
    DataMessageDescription description{type, edits ? *edits : IndexChangeList(), std::move(items)};
    for (BaseObject* current = this; current; current = current->parent()) {
        current->collectMessage(context, description);
        if (description.type & OwnChangeBits)
            description.type = (description.type & ~OwnChangeBits) | ChildModified;
        description.edits.clear();
        BaseObject* parent = current->parent();
        // The script is only read by the parent's own listeners.
        if (parent && (description.type & ChildModified) && parent->hasListeners())
            description.edits.addModification(parent->indexOfChild(current), 1);
    }
}

void BaseObject::dispatchPendingMessage(const MessageSink& sink)
{
    Watch* watched = watch();
    if (!watched)
        return;
    auto& listeners = watched->listeners;
    // The last listener handed the pending message gets the message itself rather than a
    // copy: a teardown hands one deletion to each of many objects, and the copies would be
    // held all at once in the delivery queue.
    const std::shared_ptr<DataMessage> pending = watched->pendingMessage;
    std::size_t lastTaker = listeners.size();
    if (pending)
        for (std::size_t i = 0; i < listeners.size(); ++i)
            if (listeners[i].listener && !listeners[i].lateJoiner && !listeners[i].isWaiting() && listeners[i].marked)
                lastTaker = i;
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        ListenerEntry& entry = listeners[i];
        ListenerBase* listener = entry.listener.get();
        if (!listener)
            continue;
        const DataMessage* message = pending.get();
        if (entry.lateJoiner) {
            if (!entry.ownMessage()) {
                entry.lateJoiner = false;
                continue;
            }
            message = entry.ownMessage();
        }
        if (!message)
            continue;
        if (auto waiting = entry.delivery ? entry.delivery->handedOver.lock() : nullptr) {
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
        auto delivered = i == lastTaker ? pending : std::make_shared<DataMessage>(*message);
        entry.deliveryMade().handedOver = delivered;
        sink(static_cast<ListenerPriority>(entry.priority), *listener, std::move(delivered));
    }
    // Changes after this point start a new message instead of joining the delivered one.
    if (lastTaker < listeners.size())
        watched->pendingMessage.reset();
}

void BaseObject::clearPendingMessage()
{
    Watch* watched = watch();
    if (!watched)
        return;
    watched->pendingMessage.reset();
    for (auto& entry : watched->listeners) {
        entry.marked = false;
        // A late joiner returns to the ordinary path after its first delivery, so no
        // message ever carries records of a modification that has ended.
        entry.lateJoiner = false;
        if (entry.delivery)
            entry.delivery->ownMessage.reset();
    }
    eraseDeadListeners();
}

bool Leaf::forEachChild(const ChildVisitor&) const
{
    return false;
}

} // namespace Zelk::Data

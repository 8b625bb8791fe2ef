#pragma once
// The base of every data object and of the leaves, with listener priorities.

#include "data/object/MetaInfo.h"
#include "data/object/SecuredObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Zelk::Data {

class DataMessage;
class IndexChangeList;
class ListenerBase;
class ModificationContext;
struct DataMessageDescription;
struct ModificationItem;

// Lower values are notified first. Values in use: 0 to 9 and 50.
enum ListenerPriority : int { HighestListenerPriority = 0, LowestListenerPriority = 50 };

using ChildVisitor = std::function<bool(class BaseObject*)>;
using MessageSink = std::function<void(ListenerPriority, ListenerBase&, std::shared_ptr<DataMessage>)>;

// How the generic XML reader and writer handle an object.
enum class ObjectShape : std::uint8_t { Attribute, Struct, List, Union, Other };

// Node of the data tree. Owned by its parent container; everything else refers to it
// through DataPointerBox, which reads as empty once the object is gone.
class BaseObject : public SecuredObject
{
public:
    // What one listener's deliveries keep: the delivery still waiting in the queue, and a late
    // joiner's own message. Made on the first delivery: most entries never take one, and
    // every compositing node holds some twenty entries.
    struct Delivery
    {
        std::weak_ptr<DataMessage> handedOver;
        std::shared_ptr<DataMessage> ownMessage;
    };
    // An entry's listener, kept by its inline reference (a word, where a handle takes three
    // and gives the listener a side record of its own); null once the listener is gone.
    class ListenerRef
    {
    public:
        ListenerRef() = default;
        explicit ListenerRef(ListenerBase* listener) { *this = listener; }
        ListenerRef& operator=(ListenerBase* listener)
        {
            m_reference = listener ? referenceOf(listener) : 0;
            return *this;
        }
        ListenerBase* get() const { return m_reference ? listenerOfReference(m_reference) : nullptr; }
        ListenerBase* operator->() const { return get(); }
        explicit operator bool() const { return get() != nullptr; }

    private:
        std::uint64_t m_reference = 0;
    };
    // The small members first, so that they share one word.
    struct ListenerEntry
    {
        int priority = 0;
        bool marked = false;     // the pending message concerns this listener
        bool lateJoiner = false; // attached while a message was pending
        ListenerRef listener;
        std::unique_ptr<Delivery> delivery;

        bool isWaiting() const { return delivery && !delivery->handedOver.expired(); }
        DataMessage* ownMessage() const { return delivery ? delivery->ownMessage.get() : nullptr; }
        Delivery& deliveryMade()
        {
            if (!delivery)
                delivery = std::make_unique<Delivery>();
            return *delivery;
        }
    };

    BaseObject();
    BaseObject(const BaseObject&) = delete;
    BaseObject& operator=(const BaseObject&) = delete;
    ~BaseObject() override;

    virtual bool isDataRoot() const;
    // Calls the function on each direct child in order; stops at the first true.
    // Returns whether a call stopped the walk.
    virtual bool forEachChild(const ChildVisitor& function) const = 0;
    virtual const MetaInfo& meta() const = 0;
    virtual bool isDefined() const = 0;
    // Answered by the four kinds of object the XML reader and writer know, so that they
    // find it in one call on each of millions of objects.
    virtual ObjectShape shape() const { return ObjectShape::Other; }

    BaseObject* parent() const { return reinterpret_cast<BaseObject*>(ownWord() & ~InitializationFinished); }
    bool isInDataTree() const;
    bool isInitializationFinished() const { return (ownWord() & InitializationFinished) != 0; }
    void propagateInitializationFinishedToChildren();
    // Announces, while still attached, that the whole branch is leaving the tree.
    static void prepareBranchToDeletion(ModificationContext& context, BaseObject* object);

    // Listeners.
    void addListener(ListenerBase* listener);
    bool removeListener(ListenerBase* listener);
    bool hasListener(ListenerBase* listener) const;
    void removeAllListeners();
    // Drops the entries of dead listeners in the object and everything below it, and the
    // listener storage of objects left without any, so that a branch whose controllers are
    // gone holds no more than before they came.
    void releaseDeadListenersOfBranch();
    const std::vector<ListenerEntry>& listenerEntries() const;
    // The one listener of a kind an object may carry (its index, the anchor of its
    // controller), found without a walk over all its listeners: attached under the kind's key
    // (listenerKey<T>()), it is found until it is removed or dies.
    void addListener(ListenerBase* listener, const void* kind);
    ListenerBase* listenerOfKind(const void* kind) const;

    // Whether any listener is attached, dead ones included, without giving the object its
    // listener entries.
    bool hasListeners() const
    {
        const std::uintptr_t listeners = extraWord();
        return listeners != 0 && ((listeners & WatchBit) == 0 || !watch()->listeners.empty());
    }

    // Messages. A deletion is recorded whatever the listeners take, unless every listener
    // declines it (ListenerBase::recordsUnheardDeletions) and none has a delivery waiting.
    bool hasPendingMessage() const { return watch() && watch()->pendingMessage; }
    const DataMessage* pendingMessage() const { return watch() ? watch()->pendingMessage.get() : nullptr; }
    void collectMessage(ModificationContext& context, const DataMessageDescription& description);
    void notifyModification(ModificationContext& context, int type, std::vector<ModificationItem*> items,
                            const IndexChangeList* edits = nullptr);
    // Hands the pending message to each listener it concerns (the last one gets the message
    // itself, which then stops being pending); clearPendingMessage follows.
    void dispatchPendingMessage(const MessageSink& sink);
    void clearPendingMessage();

protected:
    // The child's position in forEachChild order; -1 when it is not a child.
    virtual int indexOfChild(const BaseObject* child) const;
    // Makes this object the parent of a detached child.
    void adopt(BaseObject* child);
    static void release(BaseObject* child) { child->setOwnWord(child->ownWord() & InitializationFinished); }

private:
    // What only a watched object needs, apart so that the many objects nobody watches
    // (most members of a loaded package) stay small: made when a second listener, a kind or a
    // message comes, kept until the object goes.
    struct Watch
    {
        std::vector<ListenerEntry> listeners;
        using Kinds = std::vector<std::pair<const void*, ListenerRef>>;

        std::shared_ptr<DataMessage> pendingMessage; // delivered itself to its last taker
        std::unique_ptr<Kinds> kinds;                // a few at most, on few objects
    };

    // The listeners are kept in the extra word (SecuredObject::extraWord, beside the handle
    // list): 0 (no listener), a Watch with bits 0 and 1 set, or the inline reference of a
    // single listener (ListenerBase::inlineReference: bit 0 set, bit 1 clear). Most watched
    // objects of an open package have one listener and no message, and keep it in the
    // object's side words without a Watch. The reference stands for the entry the listener
    // would have as the first and only one, so turning it into that entry changes no order.
    static constexpr std::uintptr_t WatchBit = 2;
    bool isInline() const { return (extraWord() & (WatchBit | 1)) == 1; }
    Watch* watch() const
    {
        const std::uintptr_t listeners = extraWord();
        return (listeners & WatchBit) ? reinterpret_cast<Watch*>(listeners & ~(WatchBit | 1)) : nullptr;
    }
    ListenerBase* inlineListener() const;
    static std::uint64_t referenceOf(ListenerBase* listener);
    static ListenerBase* listenerOfReference(std::uint64_t reference);
    // The object's Watch, made now if need be; an inline listener becomes its first entry.
    Watch& materializeWatch() const;
    void eraseDeadListeners();

    // The own word (SecuredObject::ownWord) is the parent's address with the initialization
    // flag in bit 0 (objects are aligned to 8): a flag of its own would cost every object 8
    // bytes of padding.
    static constexpr std::uintptr_t InitializationFinished = 1;
};

// A node without children.
class Leaf : public BaseObject
{
public:
    bool forEachChild(const ChildVisitor& function) const override;
};

// The key of listener class T for addListener(listener, kind) and listenerOfKind.
template <class T>
const void* listenerKey()
{
    static const char key = 0;
    return &key;
}

// True when the object exists and still lies in a data tree (not removed, not yet inserted).
inline bool isLiveObject(const BaseObject* object)
{
    return object && object->isInDataTree();
}

template <class T>
bool areAllSet(const std::vector<DataPointerBox<T>>& boxes)
{
    for (const auto& box : boxes)
        if (!box)
            return false;
    return true;
}

template <class T>
bool areAllInDataTree(const std::vector<DataPointerBox<T>>& boxes)
{
    for (const auto& box : boxes)
        if (!box || !box->isInDataTree())
            return false;
    return true;
}

// The object itself or its nearest ancestor that is a T; null when there is none.
template <class T>
T* findAncestor(const BaseObject* object)
{
    for (auto* current = const_cast<BaseObject*>(object); current; current = current->parent())
        if (auto* found = dynamic_cast<T*>(current))
            return found;
    return nullptr;
}

} // namespace Zelk::Data

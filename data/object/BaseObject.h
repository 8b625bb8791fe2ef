#pragma once

#include "data/object/MetaInfo.h"
#include "data/object/SecuredObject.h"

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

// Node of the data tree. Owned by its parent container; everything else refers to it
// through DataPointerBox, which reads as empty once the object is gone.
class BaseObject : public SecuredObject
{
public:
    struct ListenerEntry
    {
        int priority = 0;
        SecuredPtr<ListenerBase> listener;
        bool marked = false;     // the pending message concerns this listener
        bool lateJoiner = false; // attached while a message was pending
        std::weak_ptr<DataMessage> handedOver;
        std::shared_ptr<DataMessage> ownMessage;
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

    BaseObject* parent() const { return m_parent; }
    bool isInDataTree() const;
    bool isInitializationFinished() const { return m_initializationFinished; }
    void propagateInitializationFinishedToChildren();
    // Announces, while still attached, that the whole branch is leaving the tree.
    static void prepareBranchToDeletion(ModificationContext& context, BaseObject* object);

    // Listeners.
    void addListener(ListenerBase* listener);
    bool removeListener(ListenerBase* listener);
    bool hasListener(ListenerBase* listener) const;
    void removeAllListeners();
    const std::vector<ListenerEntry>& listenerEntries() const;
    // The one listener of a kind an object may carry (its index, the anchor of its
    // controller), found without a walk over all its listeners: attached under the kind's key
    // (listenerKey<T>()), it is found until it is removed or dies.
    void addListener(ListenerBase* listener, const void* kind);
    ListenerBase* listenerOfKind(const void* kind) const;

    // Messages.
    bool hasPendingMessage() const { return m_watch && m_watch->pendingMessage; }
    const DataMessage* pendingMessage() const { return m_watch ? m_watch->pendingMessage.get() : nullptr; }
    void collectMessage(ModificationContext& context, const DataMessageDescription& description);
    void notifyModification(ModificationContext& context, int type, std::vector<ModificationItem*> items,
                            const IndexChangeList* edits = nullptr);
    void dispatchPendingMessage(const MessageSink& sink);
    void clearPendingMessage();

protected:
    // Makes this object the parent of a detached child.
    void adopt(BaseObject* child);
    static void release(BaseObject* child) { child->m_parent = nullptr; }

private:
    // What only a watched object needs, apart so that the many objects nobody watches
    // (most members of a loaded package) stay small: made on the first listener, kept
    // until the object goes.
    struct Watch
    {
        std::vector<ListenerEntry> listeners;
        std::unique_ptr<DataMessage> pendingMessage;
        std::vector<std::pair<const void*, SecuredPtr<ListenerBase>>> kinds; // a few at most
    };

    void eraseDeadListeners();
    int indexOfChild(const BaseObject* child) const;

    BaseObject* m_parent = nullptr;
    std::unique_ptr<Watch> m_watch;
    bool m_initializationFinished = false; // last, so that derived members fill the padding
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

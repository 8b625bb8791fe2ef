#pragma once
// The store of findings on one data object and the aggregate of those below it.

#include "core/messages/Msg.h"
#include "data/listener/Listener.h"
#include "control/errors/ErrorData.h"

#include <QSharedPointer>
#include <QWeakPointer>

#include <boost/signals2/signal.hpp>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace Zelk::QLMDataControl::Errors {

class ErrorMessageGetter;
class ErrorMgr;

// The store of findings on one data object, owned by the object: the findings of each
// provider under its key, and the aggregate of those and of the listeners below it. The
// listeners of a data tree form a tree of their own (each knows the listener of its nearest
// ancestor object that has one), rooted at the package list's listener, so that a finding
// on a node reaches its graph, its package and the package list. With a registered error
// manager recomputations are queued there and run in batches; without one they run at once.
class ErrorMessageListener : public Data::ListenerDeaf
{
public:
    using ObjectBox = Data::DataPointerBox<Data::BaseObject>;
    using Visitor = std::function<bool(const std::string& key, const QSharedPointer<Core::Msg>& message)>;

    explicit ErrorMessageListener(Data::BaseObject* object);
    ~ErrorMessageListener() override;

    // Never creates one.
    static ErrorMessageListener* find(const Data::BaseObject* object);
    static ErrorMessageListener* find(const ObjectBox& box);
    // Creates and attaches one when missing; null for no object (or, for a box, an object
    // outside the data tree).
    static ErrorMessageListener* findOrCreate(Data::BaseObject* object);
    static ErrorMessageListener* findOrCreate(const ObjectBox& box);

    // Stores, replaces (message set) or removes (null) the finding of the key; logs every
    // stored finding of type 3 or 4 on the "ErrorMgr" channel.
    void setMessage(const QSharedPointer<Core::Msg>& message, const std::string& key);
    bool hasMessages() const { return !messages.empty(); }
    // The own findings (stopping at a false answer), then each child's aggregate under the
    // key "" (answers ignored).
    void visitMessages(const Visitor& visitor) const;
    Core::Msg::Type getChildrenMaxMsgType() const;

    // Brought up to date first when no manager keeps it current.
    std::optional<ErrorData>& getErrorData();
    // True when the aggregate changed.
    bool update();
    void invalidate();

    ErrorMessageListener* getParent() const { return parent; }
    void setParent(ErrorMessageListener* newParent);
    const ObjectBox& getObject() const { return object; }

    // The error manager's mark while the listener waits in its queue.
    bool queued = false;

    // With the object's box, each time the aggregate changes.
    boost::signals2::signal<void(const ObjectBox&)> errorDataChanged;
    // Once the object announced its deletion and the listener left the tree.
    boost::signals2::signal<void()> objectDeleted;

private:
    void onObjectDeleted(const Data::DataMessage& message);
    void prepareForDestruction();
    bool setErrorData(std::optional<ErrorData> data);
    void logMessage(const Core::Msg& message) const;
    QSharedPointer<ErrorMgr> liveManager() const;

    ObjectBox object;
    QWeakPointer<ErrorMgr> errorMgr;
    std::optional<ErrorData> errorData;
    bool upToDate = true;
    std::shared_ptr<ErrorMessageGetter> getter;
    std::unordered_map<std::string, std::list<QSharedPointer<Core::Msg>>> messages;
    Data::ListenerBridge<8, 4> deletedBridge;
    ErrorMessageListener* parent = nullptr;
    std::list<ErrorMessageListener*> children;
};

// Appends the child to the root's children (making the root, empty text and type 0, when
// null) and returns it; a null child leaves the root as it is.
QSharedPointer<Core::Msg> appendChildMessage(QSharedPointer<Core::Msg>& root, const QSharedPointer<Core::Msg>& child);

} // namespace Zelk::QLMDataControl::Errors

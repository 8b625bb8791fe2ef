/*
 * Keeps the findings of one data object by key and passes an aggregate up a tree of listeners. A
 * changed finding marks the listener as outdated; update() then asks the getter for one message,
 * and only an aggregate with a different digest, or one that appears or vanishes, invalidates the
 * parent and fires errorDataChanged. While the error manager lives, update() is run from its
 * queue; otherwise invalidate() and the readers call it directly. Listeners enter the tree in the
 * constructor and leave it through prepareForDestruction().
 */
#include "control/errors/ErrorMessageListener.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "data/listener/DataMessage.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/errors/ErrorMessageGetter.h"
#include "control/errors/ErrorMgr.h"

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;
using QLMData::Content::PackagesList;

namespace {

const Core::Log::ChannelLogger s_errorLog("ErrorMgr");

const void* listenerKind()
{
    return Data::listenerKey<ErrorMessageListener>();
}

bool isLive(const Data::DataPointerBox<Data::BaseObject>& box)
{
    return box && box->isInDataTree();
}

bool isStrictDescendant(const Data::BaseObject* object, const Data::BaseObject* ancestor)
{
    // Starts at the parent, so an object does not count as its own descendant.
    for (const Data::BaseObject* current = object ? object->parent() : nullptr; current; current = current->parent())
        if (current == ancestor)
            return true;
    return false;
}

} // namespace

ErrorMessageListener::ErrorMessageListener(Data::BaseObject* objectPointer)
    : object(objectPointer)
{
    {
        // The lock ends with this block, before findOrCreate() below can run this constructor
        // again for the root and take the same mutex.
        auto* registry = Core::ComponentsTable::instance();
        QMutexLocker lock(&registry->mutex);
        errorMgr = registry->table.getFirst<ErrorMgr>();
    }
    const bool live = isLive(object);
    if (live) {
        deletedBridge.connect(this, &ErrorMessageListener::onObjectDeleted);
        object->addListener(&deletedBridge);
        if (const QSharedPointer<ErrorMgr> manager = liveManager())
            getter = manager->getMessageGetter(object);
    }
    if (!getter)
        getter = std::make_shared<ErrorMessageGetterAllChildren>();

    ErrorMessageListener* found = nullptr;
    // The nearest ancestor with a listener becomes the parent. If there is none, the package list
    // gets a listener first, so that the findings have a common root; the package list's own
    // listener stays without a parent.
    if (live) {
        for (Data::BaseObject* ancestor = object->parent(); ancestor && !found; ancestor = ancestor->parent())
            found = find(ancestor);
        if (!found) {
            Data::BaseObject* root = dynamic_cast<PackagesList*>(object.get())
                ? object.get()
                : Data::findAncestor<PackagesList>(object->parent());
            if (root && root != object.get())
                found = findOrCreate(root);
        }
    }
    // The getter must be set by now, because without a manager invalidate() runs update() at once.
    setParent(found);
    invalidate();
}

ErrorMessageListener::~ErrorMessageListener()
{
    prepareForDestruction();
}

ErrorMessageListener* ErrorMessageListener::find(const Data::BaseObject* objectPointer)
{
    return objectPointer ? dynamic_cast<ErrorMessageListener*>(objectPointer->listenerOfKind(listenerKind())) : nullptr;
}

ErrorMessageListener* ErrorMessageListener::find(const ObjectBox& box)
{
    return box ? find(box.get()) : nullptr;
}

ErrorMessageListener* ErrorMessageListener::findOrCreate(Data::BaseObject* objectPointer)
{
    if (!objectPointer)
        return nullptr;
    if (ErrorMessageListener* found = find(objectPointer))
        return found;
    auto* listener = new ErrorMessageListener(objectPointer);
    objectPointer->addListener(listener, listenerKind());
    return listener;
}

ErrorMessageListener* ErrorMessageListener::findOrCreate(const ObjectBox& box)
{
    return isLive(box) ? findOrCreate(box.get()) : nullptr;
}

QSharedPointer<ErrorMgr> ErrorMessageListener::liveManager() const
{
    // The strong reference keeps the manager alive during the caller's use. Once it is gone, the
    // listener switches to immediate updates.
    return errorMgr.toStrongRef();
}

void ErrorMessageListener::setMessage(const QSharedPointer<Msg>& message, const std::string& key)
{
    if (!isLive(object))
        return;
    const auto found = messages.find(key);
    // Clearing a key that holds nothing returns here and so causes no recomputation.
    if (found == messages.end() && !message)
        return;
    if (message) {
        logMessage(*message);
        messages[key] = {message};
    } else {
        messages.erase(found);
    }
    invalidate();
}

void ErrorMessageListener::logMessage(const Msg& message) const
{
    const Msg::Type type = message.getMaxType();
    if (type != Msg::Warning && type != Msg::Error)
        return;
    const QString text = message.toString(3).trimmed();
    if (text.isEmpty())
        return;
    s_errorLog.log(type == Msg::Error ? Core::Log::Error : Core::Log::Warning,
                   PkgUrl::fromObject(object.get()) + QStringLiteral(": ") + text);
}

void ErrorMessageListener::visitMessages(const Visitor& visitor) const
{
    for (const auto& [key, list] : messages)
        for (const QSharedPointer<Msg>& message : list)
            if (!visitor(key, message))
                return;
    // Without a manager a child may be outdated and is updated before it is read. With one, the
    // queue places descendants ahead of their ancestors.
    const bool immediate = !liveManager();
    static const std::string childKey;
    for (ErrorMessageListener* child : children) {
        if (immediate)
            child->update();
        if (child->errorData)
            visitor(childKey, child->errorData->getMessage());
    }
}

Msg::Type ErrorMessageListener::getChildrenMaxMsgType() const
{
    Msg::Type highest = Msg::Info;
    visitMessages([&highest](const std::string&, const QSharedPointer<Msg>& message) {
        if (!message)
            return true;
        const Msg::Type type = message->getMaxType();
        if (type >= highest)
            highest = type;
        return highest != Msg::Error;
    });
    return highest;
}

std::optional<ErrorData>& ErrorMessageListener::getErrorData()
{
    if (!upToDate && !liveManager())
        update();
    return errorData;
}

bool ErrorMessageListener::update()
{
    if (upToDate)
        return false;
    // Set before the getter runs, so that an invalidate() arriving during the computation, for
    // instance from a child that changes, is not overwritten afterwards.
    upToDate = true;
    const QSharedPointer<Msg> found = isLive(object) ? getter->getMessage(*this) : nullptr;
    if (!found)
        return setErrorData(std::nullopt);
    auto aggregate = QSharedPointer<Msg>::create();
    aggregate->children.append(found);
    return setErrorData(ErrorData(aggregate));
}

bool ErrorMessageListener::setErrorData(std::optional<ErrorData> data)
{
    // An equal digest keeps the old aggregate and stops the change from travelling further up.
    if (errorData && data && errorData->hash() == data->hash())
        return false;
    if (!errorData && !data)
        return false;
    errorData = std::move(data);
    if (parent)
        parent->invalidate();
    errorDataChanged(object);
    return true;
}

void ErrorMessageListener::invalidate()
{
    upToDate = false;
    if (const QSharedPointer<ErrorMgr> manager = liveManager())
        manager->queueListener(this);
    else
        update();
}

void ErrorMessageListener::setParent(ErrorMessageListener* newParent)
{
    if (newParent == parent)
        return;
    if (parent) {
        parent->children.remove(this);
        parent->invalidate();
    }
    parent = newParent;
    if (!parent)
        return;
    // A listener made between existing ones takes over those below it: if a package's listener
    // holds a node's and the graph between them gets one, the node's moves under the graph's. The
    // iterator advances first, because setParent() removes the current entry from this very list.
    for (auto child = parent->children.begin(); child != parent->children.end();) {
        ErrorMessageListener* current = *child++;
        if (isStrictDescendant(current->object.get(), object.get()))
            current->setParent(this);
    }
    parent->children.push_back(this);
    parent->invalidate();
}

void ErrorMessageListener::onObjectDeleted(const Data::DataMessage&)
{
    prepareForDestruction();
    objectDeleted();
}

void ErrorMessageListener::prepareForDestruction()
{
    // The children go to this listener's parent before it leaves, so their findings still reach
    // the root. A second run, from the destructor after the deletion message, finds no children
    // and no parent.
    for (auto child = children.begin(); child != children.end();) {
        ErrorMessageListener* current = *child++;
        current->setParent(parent);
    }
    setParent(nullptr);
    // This has to come last: each child that moves away invalidates this listener, which can put
    // it back into the queue and leave a dangling pointer there.
    if (const QSharedPointer<ErrorMgr> manager = liveManager())
        manager->unqueueListener(this);
}

QSharedPointer<Msg> appendChildMessage(QSharedPointer<Msg>& root, const QSharedPointer<Msg>& child)
{
    if (!child)
        return child;
    if (!root)
        root = QSharedPointer<Msg>::create();
    root->children.append(child);
    return child;
}

} // namespace Zelk::QLMDataControl::Errors

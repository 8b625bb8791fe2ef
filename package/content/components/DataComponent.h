#pragma once
// The questions asked of the data model that owns an object, answered by registered components.

#include "data/object/SecuredObject.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMDataControl {

class GraphController;

using ObjectBox = Data::DataPointerBox<Data::BaseObject>;

// The questions that code handling objects of several data models (QLM content, MDL
// graphs) asks of the model that owns an object. Components are registered in the
// component registry and asked in registration order; the first that recognises the
// object answers.
class DataComponent : public QObject
{
public:
    using QObject::QObject;

    // Whether the box holds a live graph of this model in the data tree.
    virtual bool isGraph(const ObjectBox& box) const = 0;
    // The package-relative URL designating the object; handled tells whether this model
    // knows the object's kind.
    virtual QString getObjectUrl(const ObjectBox& box, bool* handled = nullptr) const = 0;
    // The object that an object URL designates below the root box's object, or null.
    virtual Data::BaseObject* getObjectFromUrl(const ObjectBox& root, const QString& objectUrl) const = 0;
    // The object, or an object inside it, that carries the uid; empty when none does.
    virtual ObjectBox findBoxByUid(Data::BaseObject* object, unsigned int uid) const = 0;
    // The uid of a content element; 0 for anything else.
    virtual unsigned int getUid(const ObjectBox& box) const = 0;
    virtual ObjectBox getBoxFromUrl(const QUrl& url) const = 0;
    virtual QUrl getBoxUrl(const ObjectBox& box) const = 0;
    // A new, detached, default-constructed object of the box's class; the caller owns it.
    virtual Data::BaseObject* createEmptyCopy(const ObjectBox& box) const = 0;
    virtual GraphController* getGraphController(const ObjectBox& box) const = 0;
};

// The registered data components, in registration order.
QList<QSharedPointer<DataComponent>> registeredDataComponents();
// Asks every registered component; the first box whose object is in the live data tree
// wins.
ObjectBox findBoxByUid(Data::BaseObject* object, unsigned int uid);
// The object URL from the first component that knows the object's kind (handled set);
// otherwise the last component's answer, handled false.
QString getObjectUrl(const ObjectBox& box, bool* handled = nullptr);

} // namespace Zelk::QLMDataControl

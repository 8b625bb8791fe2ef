#pragma once
// What the QLM data component needs of the package list's URL services.

#include "data/object/SecuredObject.h"

#include <QString>
#include <QUrl>

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMDataControl {

// What the QLM data component needs of the package list and its URL services: package
// URLs of objects with their query items, and the box URLs of the package-level
// controllers. The package list manager provides them.
class PackageUrlServices
{
public:
    // Kinds of objects that box URLs designate, in the order in which a URL is tried.
    enum class BoxKind { CompOutput, Node, Resource, GraphOutput, Package, Graph };

    virtual ~PackageUrlServices() = default;

    // The package-relative URL of the object; empty when the object cannot be placed.
    virtual QString packageUrlOf(const Data::BaseObject* object) const = 0;
    // Sets key=value on the URL text itself; true when the text was rewritten.
    virtual bool setQueryItemInPlace(QString& url, const QString& key, const QString& value) const = 0;
    // The value of the query item key; false when the URL has none.
    virtual bool getQueryItemValue(const QString& url, const QString& key, QString& value) const = 0;
    // The object of this kind that the URL designates; empty when none.
    virtual Data::DataPointerBox<Data::BaseObject> boxFromUrl(BoxKind kind, const QUrl& url) const = 0;
    // The URL designating the box's object as an object of this kind; empty when none.
    virtual QUrl urlOfBox(BoxKind kind, const Data::DataPointerBox<Data::BaseObject>& box) const = 0;
};

} // namespace Zelk::QLMDataControl

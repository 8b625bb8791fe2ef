#pragma once
// The registered factories of data objects for XML element names lists and unions do not know.

#include <QObject>
#include <QStringList>
#include <QStringView>

namespace Zelk::Data {

class BaseObject;

// Makes data objects for XML element names that a list or union does not know itself.
// Registered in the component registry; the XML reader asks the factories in order.
class DataFactory : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A new detached object for the element name inside parent, or null when the name is
    // unknown to this factory.
    virtual BaseObject* createObject(BaseObject* parent, QStringView elementName) = 0;
    // The element names createObject may make an object for, for messages about those it
    // does not know.
    virtual QStringList elementNames() const = 0;
};

} // namespace Zelk::Data

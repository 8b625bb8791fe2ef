#pragma once
// The uids of one package's top-level elements, in both directions, read from the live content.

#include "data/listener/Listener.h"
#include "package/content/components/DataComponent.h"
#include "package/content/Package.h"

#include <QList>
#include <QSharedPointer>

namespace Zelk::QLMDataControl {

// The uids of one package's top-level elements (graphs, folders with their content,
// functions, resources, MDL graphs): which element has a uid, which uid an element has.
// One per package, made on first demand and owned by the package; it keeps no index, so
// every answer walks the current content through the registered data components.
class PackageUidsDictionary : public Data::ListenerDeaf
{
public:
    // The dictionary of the package that holds the boxed object (or is it); null when the
    // object lies in no package.
    static PackageUidsDictionary* sGetDictionary(const Data::DataPointerBox<Data::BaseObject>& box);
    // The live element with the uid: the element itself or one inside it (folder content).
    static ObjectBox sGetBoxInElement(Data::BaseObject* element, unsigned int uid);

    // The first live element of the package, in content order, that carries the uid.
    ObjectBox getBoxByUid(unsigned int uid) const;
    bool hasUid(unsigned int uid) const;
    // The element's uid; 0 when no component knows its kind.
    unsigned int getBoxUid(const ObjectBox& box) const;

    const Data::DataPointerBox<QLMData::Content::Package>& getPackage() const { return m_package; }

private:
    explicit PackageUidsDictionary(QLMData::Content::Package* package);

    Data::DataPointerBox<QLMData::Content::Package> m_package;
};

// The live registered data components in registration order; registers a QLM data
// component over the package list first when none is registered.
QList<QSharedPointer<DataComponent>> getDataComponents();

} // namespace Zelk::QLMDataControl

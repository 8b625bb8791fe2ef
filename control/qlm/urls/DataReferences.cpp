/*
 * Turns package URLs back into live objects and builds a node instance path from mime data. The
 * other functions go through boxFromUrl, which finds the element by the URL's path and then lets
 * the registered data components look inside it. URLs that resolve to nothing are left out of the
 * results.
 */
#include "control/qlm/urls/DataReferences.h"

#include "core/components/ComponentsTable.h"
#include "package/content/Package.h"
#include "package/content/components/DataComponent.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"

#include <QMimeData>

namespace Zelk::QLMDataControl {

Data::DataPointerBox<Data::BaseObject> boxFromUrl(const QUrl& url)
{
    const QString text = url.toString();
    const auto manager = Core::ComponentsTable::get<PackagesListManager>();
    Data::BaseObject* root = manager ? manager->getPackagesList() : nullptr;
    if (!root)
        return {};
    // The URL's path names the element; its query items, read by the data components, the
    // object inside it (a node of a graph, an output ...).
    const Data::DataPointerBox<Data::BaseObject> element = PkgUrl::resolve(root, text);
    if (!element)
        return {};
    // Components are asked in registration order and the first answer wins; when none answers, the
    // element itself is the result.
    for (const QSharedPointer<DataComponent>& component : registeredDataComponents())
        if (Data::BaseObject* found = component->getObjectFromUrl(element, text))
            return Data::DataPointerBox<Data::BaseObject>(found);
    return element;
}

DataBoxes boxesFromUrls(const QList<QUrl>& urls)
{
    DataBoxes boxes;
    for (const QUrl& url : urls)
        if (Data::DataPointerBox<Data::BaseObject> box = boxFromUrl(url))
            boxes.append(box);
    return boxes;
}

DataBoxes boxesFromMimeData(const QMimeData& mimeData)
{
    return mimeData.hasUrls() ? boxesFromUrls(mimeData.urls()) : DataBoxes();
}

Data::NodeInstancePath nodeInstancePathFromMimeData(const QMimeData& mimeData)
{
    const DataBoxes boxes = boxesFromMimeData(mimeData);
    // Counts the boxes that resolved, not the URLs: two URLs of which one resolves still name one
    // node.
    if (boxes.size() != 1)
        return {};
    Data::NodeInstancePath path(boxes.front().get());
    // Parts are separated by the character 0x13. Missing data splits into one empty part, which
    // the isEmpty test below skips.
    const QStringList context = QString::fromLatin1(mimeData.data(QStringLiteral("DataContext"))).split(QChar(0x13));
    for (const QString& part : context) {
        const QUrl url(part, QUrl::TolerantMode);
        if (url.isEmpty())
            continue;
        // A part that no longer resolves is skipped and the others keep their order, so the
        // instance path can be shorter than the context.
        if (Data::DataPointerBox<Data::BaseObject> box = boxFromUrl(url))
            path.instancePath.push_back(box);
    }
    const QString edition = QString::fromLatin1(mimeData.data(QStringLiteral("EditionContext")));
    if (!edition.isEmpty())
        path.second = boxFromUrl(QUrl(edition, QUrl::TolerantMode));
    return path;
}

} // namespace Zelk::QLMDataControl

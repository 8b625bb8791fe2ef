/*
 * Removes data objects from the lists that hold them and describes objects as URLs for the
 * clipboard. A removal runs as one named command of the registered modifier, and for each box the
 * owner two levels up decides which list it may leave. The MIME functions only read: the one for a
 * node path builds on the one for boxes and adds the context of the node.
 */
#include "package/content/edits/DataController.h"

#include "core/components/ComponentsTable.h"
#include "data/modification/DataModifierAsync.h"
#include "data/object/NodeInstancePath.h"
#include "package/content/components/DataComponent.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QUrl>

namespace Zelk::QLMDataControl {

namespace {

using namespace QLMData::Content;

// The list, named by the owner of the object's list, that the object may be removed from.
Data::ContainerListBase* removableListOf(const Data::BaseObject* object)
{
    // An object's parent is its list, and the list's parent is the owner. Either may be null, and
    // the casts below then fail and give null.
    Data::BaseObject* list = object->parent();
    Data::BaseObject* owner = list ? list->parent() : nullptr;
    if (auto* packages = dynamic_cast<PackagesList*>(owner))
        return &packages->content;
    if (auto* package = dynamic_cast<Package*>(owner))
        return &package->content;
    // A graph has several lists, but only its compositing nodes can be removed this way.
    if (auto* graph = dynamic_cast<Graph*>(owner))
        return dynamic_cast<const CompNode*>(object) ? &graph->compNodes : nullptr;
    if (auto* group = dynamic_cast<Group*>(owner))
        return &group->content;
    return nullptr;
}

} // namespace

void DataController::removeBoxes(const Boxes& boxes)
{
    const QSharedPointer<Data::DataModifierAsync> modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
    if (!modifier)
        return;
    // The function keeps its own copy of the boxes and so does not depend on the caller's list.
    const Boxes objects = boxes;
    modifier->modify(
        [objects](Data::ModificationContext& context) {
            for (const auto& box : objects) {
                if (!box)
                    continue;
                Data::ContainerListBase* list = removableListOf(box.get());
                // The owner alone is not enough: a dependency also has a package as owner, but its
                // list is not the package's content, so the comparison leaves it in place.
                if (list && list == box->parent())
                    list->erase(context, box.get());
            }
            return true;
        },
        QCoreApplication::translate("DataController", "Remove Data"), QString());
}

QMimeData* DataController::createMimeData(const Boxes& boxes)
{
    QList<QUrl> urls;
    urls.reserve(boxes.size());
    for (const auto& box : boxes)
        urls.append(box ? QUrl(getObjectUrl(box), QUrl::TolerantMode) : QUrl());
    auto* mimeData = new QMimeData;
    mimeData->setUrls(urls);
    return mimeData;
}

QMimeData* DataController::createMimeData(const Data::NodeInstancePath& path)
{
    QMimeData* mimeData = createMimeData(Boxes{path.node});
    QStringList context;
    // Empty boxes add an empty text, which keeps the levels of the path countable: three boxes
    // always give two separators.
    for (const auto& box : path.instancePath)
        context.append(box ? getObjectUrl(box) : QString());
    mimeData->setData(QStringLiteral("DataContext"), context.join(QChar(0x13)).toLatin1());
    // The format is set even without a second box, then with empty bytes.
    mimeData->setData(QStringLiteral("EditionContext"), path.second ? getObjectUrl(path.second).toLatin1() : QByteArray());
    return mimeData;
}

} // namespace Zelk::QLMDataControl

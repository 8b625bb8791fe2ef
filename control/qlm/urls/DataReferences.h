#pragma once

// Data references read back from the clipboard and drag and drop: package URLs resolved to
// live objects of the open packages (what DataController::createMimeData writes).

#include "data/object/NodeInstancePath.h"

#include <QList>
#include <QUrl>

class QMimeData;

namespace Zelk::QLMDataControl {

using DataBoxes = QList<Data::DataPointerBox<Data::BaseObject>>;

// The object of a package URL as the data components write it: the element its path names
// in the open packages, and inside it what the registered data components read from its
// query items; empty when the path names nothing.
Data::DataPointerBox<Data::BaseObject> boxFromUrl(const QUrl& url);
// The boxes of the URLs that resolve, in order.
DataBoxes boxesFromUrls(const QList<QUrl>& urls);
// The boxes of the data's URL list; empty without one.
DataBoxes boxesFromMimeData(const QMimeData& mimeData);
// The one node the data names, with the instance path ("DataContext") and second box
// ("EditionContext") that resolve; an empty path unless exactly one URL resolves.
Data::NodeInstancePath nodeInstancePathFromMimeData(const QMimeData& mimeData);

} // namespace Zelk::QLMDataControl

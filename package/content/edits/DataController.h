#pragma once

// Operations on sets of data objects that the user interface runs as commands of their
// own or hands to the clipboard.

#include "data/object/SecuredObject.h"

#include <QList>

class QMimeData;

namespace Zelk::Data {
class BaseObject;
struct NodeInstancePath;
} // namespace Zelk::Data

namespace Zelk::QLMDataControl {

class DataController
{
public:
    using Boxes = QList<Data::DataPointerBox<Data::BaseObject>>;

    // One undoable command "Remove Data" through the registered data modifier (nothing
    // without one). Removes packages from the packages list, elements of package and
    // folder contents and compositing nodes of graphs; skips empty boxes, objects that
    // are no item of such a list (a dependency, a graph input ...) and repeated boxes.
    static void removeBoxes(const Boxes& boxes);

    // The package URLs of the objects, in order, as a URL list (an empty URL for an empty
    // box). The caller owns the result.
    static QMimeData* createMimeData(const Boxes& boxes);
    // The node's URL, with "DataContext" (the URLs of the instance path joined by U+0013,
    // Latin-1) and "EditionContext" (the second box's URL). The caller owns the result.
    static QMimeData* createMimeData(const Data::NodeInstancePath& path);
};

} // namespace Zelk::QLMDataControl

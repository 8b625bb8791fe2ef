#pragma once
// Questions about the package holding an object: read-only, compiled graph.

#include "data/object/SecuredObject.h"

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMDataControl {

// Whether the graph holding the object (the object itself, or its nearest graph ancestor)
// carries a compiled graph.
bool hasCompiledGraph(const Data::DataPointerBox<Data::BaseObject>& object);
// Whether the open package holding the object lies in a file whose status, once known, says
// it is not writable, or whose state listener carries the read-only flag; false for an
// object out of the live tree or a status not read yet.
bool isPackageReadOnly(const Data::DataPointerBox<Data::BaseObject>& object);

} // namespace Zelk::QLMDataControl

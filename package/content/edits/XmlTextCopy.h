#pragma once

// Deep copy of a data object into another object of the same class, by writing it as XML
// text and reading that text back with the registered data factories.

#include "data/object/SecuredObject.h"

namespace Zelk::Data {
class BaseObject;
class ContainerStruct;
} // namespace Zelk::Data

namespace Zelk::QLMData {

// The target (its element name must equal the source's) receives every member, list item
// and union alternative of the source. A source of another element leaves the target
// unchanged; nothing is reported.
void readFromXmlText(const Data::DataPointerBox<Data::BaseObject>& source, Data::ContainerStruct* target);

} // namespace Zelk::QLMData

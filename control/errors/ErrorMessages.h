#pragma once
// Stores, clears and reads the findings on data objects by provider key.

#include "core/messages/Msg.h"
#include "data/object/SecuredObject.h"
#include "control/errors/ErrorData.h"

#include <QSharedPointer>
#include <QString>

#include <optional>
#include <string>

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMDataControl::Errors {

using ObjectBox = Data::DataPointerBox<Data::BaseObject>;

// Stores (message set) or clears (null) the finding of the key on the object. Storing makes
// the object's listener when it has none; clearing never does. Nothing happens for an
// object outside the data tree.
void setErrorMessage(const ObjectBox& object, QSharedPointer<Core::Msg> message, const std::string& key);
// A copy of the object's aggregate; empty without listener or findings.
std::optional<ErrorData> getErrorData(const ObjectBox& object);
QSharedPointer<Core::Msg> getErrorMessage(const ObjectBox& object);
// Appends a child of that text and type to the root (made, empty text and type 0, when
// null) and returns it; an empty text adds nothing and returns null.
QSharedPointer<Core::Msg> addChildMessage(QSharedPointer<Core::Msg>& root, const QString& text, int type);

} // namespace Zelk::QLMDataControl::Errors

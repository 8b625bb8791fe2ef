/*
 * Gives providers free functions over the listeners: writing ends in setMessage(), reading copies
 * the aggregate, and only storing a message can attach a listener.
 */
#include "control/errors/ErrorMessages.h"

#include "control/errors/ErrorMessageListener.h"

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;

void setErrorMessage(const ObjectBox& object, QSharedPointer<Msg> message, const std::string& key)
{
    ErrorMessageListener* listener =
        message ? ErrorMessageListener::findOrCreate(object) : ErrorMessageListener::find(object);
    if (listener)
        listener->setMessage(message, key);
}

std::optional<ErrorData> getErrorData(const ObjectBox& object)
{
    ErrorMessageListener* listener = ErrorMessageListener::find(object);
    return listener ? listener->getErrorData() : std::nullopt;
}

QSharedPointer<Msg> getErrorMessage(const ObjectBox& object)
{
    const std::optional<ErrorData> data = getErrorData(object);
    // The pointer shares the listener's own tree, so changing that tree would bypass the digest
    // and the change signal.
    return data ? data->getMessage() : nullptr;
}

QSharedPointer<Msg> addChildMessage(QSharedPointer<Msg>& root, const QString& text, int type)
{
    if (text.isEmpty())
        return nullptr;
    if (!root)
        root = QSharedPointer<Msg>::create();
    return root->addChild(text, Msg::Type(type));
}

} // namespace Zelk::QLMDataControl::Errors

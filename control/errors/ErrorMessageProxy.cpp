/*
 * Joins the two signals of an object's listener into one signal for observers. Each reading goes
 * through refresh(), which looks the listener up again and so recovers after the earlier one has
 * gone. The listener pointer is not owned; objectDeleted is what resets it.
 */
#include "control/errors/ErrorMessageProxy.h"

#include "control/errors/ErrorMessageListener.h"

namespace Zelk::QLMDataControl::Errors {

ErrorMessageProxy::ErrorMessageProxy(ObjectBox object)
    : mObject(std::move(object))
{
    refresh();
}

ErrorMessageProxy::~ErrorMessageProxy()
{
    mErrorDataChangedConnection.disconnect();
    mListenerDeletedConnection.disconnect();
}

void ErrorMessageProxy::setListener(ErrorMessageListener* listener)
{
    // Keeps the existing connections when the listener is the same, which makes refresh() cheap on
    // each reading.
    if (listener == mListener)
        return;
    if (mListener) {
        mErrorDataChangedConnection.disconnect();
        mListenerDeletedConnection.disconnect();
    }
    mListener = listener;
    if (!mListener)
        return;
    mListenerDeletedConnection = mListener->objectDeleted.connect([this] { onListenerDeleted(); });
    mErrorDataChangedConnection =
        mListener->errorDataChanged.connect([this](const ObjectBox&) { errorMessageChangedSignal(mObject); });
}

void ErrorMessageProxy::refresh()
{
    setListener(ErrorMessageListener::findOrCreate(mObject));
}

void ErrorMessageProxy::onListenerDeleted()
{
    // Reset before the signal, so that mListener no longer points to the departing listener when
    // the slots run.
    setListener(nullptr);
    errorMessageChangedSignal(mObject);
}

std::optional<ErrorData> ErrorMessageProxy::getErrorData()
{
    refresh();
    // The listener returns a reference, but the conditional yields a copy, so the caller's value
    // does not follow later changes.
    return mListener ? mListener->getErrorData() : std::nullopt;
}

QSharedPointer<const Core::Msg> ErrorMessageProxy::getErrorMessage()
{
    const std::optional<ErrorData> data = getErrorData();
    return data ? data->getMessage() : nullptr;
}

ErrorMessageListener* ErrorMessageProxy::getListener()
{
    refresh();
    return mListener;
}

bool ErrorMessageProxy::hasErrorMessages()
{
    refresh();
    return mListener && mListener->hasMessages();
}

} // namespace Zelk::QLMDataControl::Errors

#pragma once
// Follows the findings of one data object and signals when its aggregate changes.

#include "core/messages/Msg.h"
#include "data/object/SecuredObject.h"
#include "control/errors/ErrorData.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <optional>

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMDataControl::Errors {

class ErrorMessageListener;

// Follows the findings of one data object through its listener (made when missing) and
// tells errorMessageChangedSignal, with the object's box, when its aggregate changes or its
// object is deleted. Each reading attaches again to the object's current listener.
class ErrorMessageProxy
{
public:
    using ObjectBox = Data::DataPointerBox<Data::BaseObject>;

    explicit ErrorMessageProxy(ObjectBox object);
    ~ErrorMessageProxy();
    ErrorMessageProxy(const ErrorMessageProxy&) = delete;
    ErrorMessageProxy& operator=(const ErrorMessageProxy&) = delete;

    std::optional<ErrorData> getErrorData();
    QSharedPointer<const Core::Msg> getErrorMessage();
    ErrorMessageListener* getListener();
    bool hasErrorMessages();

    boost::signals2::signal<void(const ObjectBox&)> errorMessageChangedSignal;

private:
    void setListener(ErrorMessageListener* listener);
    void refresh();
    void onListenerDeleted();

    ObjectBox mObject;
    ErrorMessageListener* mListener = nullptr;
    boost::signals2::scoped_connection mListenerDeletedConnection;
    boost::signals2::scoped_connection mErrorDataChangedConnection;
};

} // namespace Zelk::QLMDataControl::Errors

#pragma once
// How a listener folds its own findings and its children's aggregates into one message.

#include "core/messages/Msg.h"
#include "data/object/SecuredObject.h"

#include <QSharedPointer>

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMDataControl::Errors {

class ErrorMessageListener;

// How a listener folds its own findings and its children's aggregates into one message.
class ErrorMessageGetter
{
public:
    virtual ~ErrorMessageGetter() = default;
    virtual bool accepts(const Data::DataPointerBox<Data::BaseObject>& object) const = 0;
    // Null when there is nothing to report.
    virtual QSharedPointer<Core::Msg> getMessage(const ErrorMessageListener& listener) const = 0;
};

// Every finding, as children of one untitled root.
class ErrorMessageGetterAllChildren : public ErrorMessageGetter
{
public:
    bool accepts(const Data::DataPointerBox<Data::BaseObject>& object) const override;
    QSharedPointer<Core::Msg> getMessage(const ErrorMessageListener& listener) const override;
};

// For a parameter driven by a function graph, one summary line naming the node and the
// parameter, typed with the highest type below (3 or 4, else nothing); any other parameter
// as ErrorMessageGetterAllChildren.
class ErrorMessageGetterUpToParameter : public ErrorMessageGetter
{
public:
    bool accepts(const Data::DataPointerBox<Data::BaseObject>& object) const override;
    QSharedPointer<Core::Msg> getMessage(const ErrorMessageListener& listener) const override;
};

} // namespace Zelk::QLMDataControl::Errors

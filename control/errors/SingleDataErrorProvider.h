#pragma once
// The base of the static error providers: one instance checks one member of every object of a type.

#include "core/messages/Msg.h"
#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "control/errors/ErrorMessages.h"

#include <QSharedPointer>

#include <functional>
#include <string>
#include <utility>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl::Errors {

// The base of the static providers: one instance serves every object of its content type,
// fed by a DataStaticFactory. It watches one member of each content object and checks it
// again after every change inside it (every kind of data message), storing the finding on
// the target under its key.
template <class ContentT, class MemberT>
class SingleDataErrorProvider
{
public:
    using Target = ContentT;
    // Which changes trigger a check; empty: every change.
    using Filter = std::function<bool(const MemberT*, const Data::ModificationItem*)>;

    explicit SingleDataErrorProvider(std::string key, Filter filter = Filter())
        : key(std::move(key))
        , filter(std::move(filter))
    {
        bridge.connect(this, &SingleDataErrorProvider::onMemberChanged);
    }
    virtual ~SingleDataErrorProvider() = default;
    SingleDataErrorProvider(const SingleDataErrorProvider&) = delete;
    SingleDataErrorProvider& operator=(const SingleDataErrorProvider&) = delete;

    const std::string& getKey() const { return key; }

    // Starts watching the content object (the factory's call).
    void attach(ContentT& content, Data::ModificationContext*)
    {
        MemberT* member = getMember(content);
        if (!member)
            return;
        member->addListener(&bridge);
        setErrorMessage(ObjectBox(getTarget(content)), check(*member), key);
    }

protected:
    virtual MemberT* getMember(ContentT& content) const = 0;
    virtual Data::BaseObject* getTarget(ContentT& content) const { return getMember(content); }
    // Null when there is nothing to report.
    virtual QSharedPointer<Core::Msg> check(MemberT& member) const = 0;

private:
    void onMemberChanged(const Data::DataMessage& message)
    {
        MemberT* member = Data::findAncestor<MemberT>(message.object.get());
        if (!member || !member->isInDataTree())
            return;
        if (filter) {
            bool passed = false;
            for (const Data::ModificationItem* item : message.items)
                if ((passed = filter(member, item)))
                    break;
            if (!passed)
                return;
        }
        ContentT* content = Data::findAncestor<ContentT>(member);
        if (!content)
            return;
        setErrorMessage(ObjectBox(getTarget(*content)), check(*member), key);
    }

    std::string key;
    Filter filter;
    Data::ListenerBridge<9, 159> bridge;
};

} // namespace Zelk::QLMDataControl::Errors

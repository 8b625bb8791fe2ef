#pragma once
// The extra typed inputs ("#...") of one compositing node, added, moved and removed by command.

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/graphs/CompNode.h"
#include "control/qlm/LazySignal.h"

#include <cstddef>
#include <list>
#include <string>

namespace Zelk::QLMDataControl {

// The extra typed inputs ("#..." identifiers) of one compositing node: added, moved and
// removed by one command each, told as index signals, and a renamed one carries the node's
// connections to it along in the same modification.
class InputValueListController
{
public:
    using InputValueList = Data::ContainerList<QLMData::Content::CompInputValue>;
    using InputValueBox = Data::DataPointerBox<QLMData::Content::CompInputValue>;

    explicit InputValueListController(const Data::DataPointerBox<InputValueList>& inputValues);
    InputValueListController(const InputValueListController&) = delete;
    InputValueListController& operator=(const InputValueListController&) = delete;

    // Made on their first connection: every compositing node has this controller, and
    // most have no slot on it.
    LazySignal<void(std::size_t)> inputValueInserted;
    LazySignal<void(std::size_t)> inputValueRemoved;
    LazySignal<void(std::size_t, std::size_t)> inputValueMoved;
    // Once after every handled list message.
    LazySignal<void()> changed;

    // "Add Input Value": appended under a "#" identifier unique in the list ("#input" for
    // an empty one, then "<base>_1", "<base>_2" ...).
    void addInputValue(unsigned int type, const std::string& identifier);
    // "Move an input value": the entry at from ends at to.
    void moveInputValue(std::size_t from, std::size_t to);
    // "Remove Input Value", with the node's connections to it; false for a value out of
    // the live tree.
    bool removeInputValue(const InputValueBox& inputValue);

    std::size_t getInputValueCount() const;
    InputValueBox getInputValue(std::size_t index) const;
    InputValueBox getInputValue(const std::string& identifier) const;
    static const std::string& getIdentifier(const InputValueBox& inputValue);
    static unsigned int getType(const InputValueBox& inputValue);

private:
    std::string makeUniqueIdentifier(const std::string& wanted) const;
    void onDataMessage(const Data::DataMessage& message);

    Data::ListenerMethod<1, Data::ChildModified | Data::Inserted | Data::Removed | Data::Moved,
                         &InputValueListController::onDataMessage>
        m_bridge{this};
    std::list<std::string> m_identifiers;
    Data::DataPointerBox<InputValueList> m_inputValues;
};

} // namespace Zelk::QLMDataControl

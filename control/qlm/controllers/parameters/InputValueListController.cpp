/*
 * Edits a compositing node's list of extra inputs through undoable commands and reports list
 * changes as index signals. The commands touch only the data; the signals come from onDataMessage,
 * which replays the message's edits on m_identifiers, a mirror of the identifiers in list order.
 * That mirror also remembers the name an entry had before a rename, which is how connections
 * stored under the old name are found and renamed.
 */
#include "control/qlm/controllers/parameters/InputValueListController.h"

#include "data/modification/ModificationContext.h"
#include "control/qlm/behaviors/IndexChangeWalk.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QCoreApplication>
#include <QObject>

namespace Zelk::QLMDataControl {

using QLMData::Content::CompInputValue;
using QLMData::Content::CompNode;
using QLMData::Content::Connection;

namespace {

const char* const context = "Zelk::QLMDataControl::InputValueListController";

// Connections refer to an input by its identifier text, so all that match the old name exactly are
// rewritten, not just the first.
void renameEntries(Data::ContainerList<Connection>& connections, const std::string& from, const std::string& to,
                   Data::ModificationContext& modification)
{
    for (Data::BaseObject* item : connections) {
        auto* connection = static_cast<Connection*>(item);
        if (connection->identifier.value() == from)
            connection->identifier.setValue(modification, to);
    }
}

} // namespace

InputValueListController::InputValueListController(const Data::DataPointerBox<InputValueList>& inputValues)
    : m_inputValues(inputValues)
{
    m_inputValues->addListener(&m_bridge);
    // The mirror must match the list before the first message arrives, because edits are applied
    // to it by position.
    for (Data::BaseObject* item : *m_inputValues)
        m_identifiers.push_back(static_cast<CompInputValue*>(item)->identifier.value());
}

std::string InputValueListController::makeUniqueIdentifier(const std::string& wanted) const
{
    std::string base = wanted.empty() ? std::string("#input") : wanted;
    if (base.front() != '#')
        base.insert(base.begin(), '#');
    std::string candidate = base;
    // Counts up until no entry has the candidate. With "#mask" and "#mask_1" in the list, a wanted
    // "mask" becomes "#mask", then "#mask_1", and ends as "#mask_2".
    for (unsigned long n = 1; getInputValue(candidate); ++n)
        candidate = base + "_" + std::to_string(n);
    return candidate;
}

void InputValueListController::addInputValue(unsigned int type, const std::string& identifier)
{
    runUndoableEdit(QCoreApplication::translate(context, "Add Input Value"),
                    [&](Data::ModificationContext& modification) {
                        auto* inputValue = new CompInputValue;
                        // The new value is not in the tree yet, so its fields are set without
                        // history; the pushBack is the one recorded step.
                        inputValue->identifier.setValueWithoutHistory(makeUniqueIdentifier(identifier));
                        inputValue->type.setValueWithoutHistory(type);
                        m_inputValues->pushBack(modification, inputValue);
                    });
}

void InputValueListController::moveInputValue(std::size_t from, std::size_t to)
{
    runUndoableEdit(QObject::tr("Move an input value"), [&](Data::ModificationContext& modification) {
        // The list's move takes a signed offset, hence the casts before subtracting: from 3 to 1
        // gives -2, where unsigned arithmetic would wrap.
        m_inputValues->move(modification, from, static_cast<int>(to) - static_cast<int>(from));
    });
}

bool InputValueListController::removeInputValue(const InputValueBox& inputValue)
{
    if (!inputValue || !inputValue->isInDataTree())
        return false;
    runUndoableEdit(QCoreApplication::translate(context, "Remove Input Value"), [&](Data::ModificationContext& modification) {
        const std::string identifier = inputValue->identifier.value();
        // The node is found by walking up from the value, so its connections are erased while the
        // value is still in the list. eraseAt returns the next iterator; advancing after an erase
        // as well would skip a connection.
        if (CompNode* node = Data::findAncestor<CompNode>(inputValue.get())) {
            for (auto it = node->connections.begin(); it != node->connections.end();) {
                if (static_cast<Connection*>(*it)->identifier.value() == identifier)
                    it = node->connections.eraseAt(modification, it);
                else
                    ++it;
            }
        }
        m_inputValues->erase(modification, inputValue.get());
    });
    return true;
}

std::size_t InputValueListController::getInputValueCount() const
{
    return m_inputValues ? m_inputValues->size() : 0;
}

InputValueListController::InputValueBox InputValueListController::getInputValue(std::size_t index) const
{
    return InputValueBox(m_inputValues ? static_cast<CompInputValue*>(m_inputValues->at(index)) : nullptr);
}

InputValueListController::InputValueBox InputValueListController::getInputValue(const std::string& identifier) const
{
    if (!m_inputValues)
        return {};
    for (Data::BaseObject* item : *m_inputValues) {
        auto* inputValue = static_cast<CompInputValue*>(item);
        if (inputValue->identifier.value() == identifier)
            return InputValueBox(inputValue);
    }
    return {};
}

const std::string& InputValueListController::getIdentifier(const InputValueBox& inputValue)
{
    // The function returns a reference, so the fallback text has to outlive the call.
    static const std::string none;
    return inputValue && inputValue->isInDataTree() ? inputValue->identifier.value() : none;
}

unsigned int InputValueListController::getType(const InputValueBox& inputValue)
{
    return inputValue && inputValue->isInDataTree() ? inputValue->type.value() : 0;
}

void InputValueListController::onDataMessage(const Data::DataMessage& message)
{
    if (!m_inputValues)
        return;
    // The insert signal goes out while the mirror entry is still being made. Slots can already
    // read the new value, since the getters look at the list and not at the mirror.
    Data::applyIndexChangeList(
        message.edits, *m_inputValues, m_identifiers,
        [this](Data::BaseObject* item, auto position) {
            inputValueInserted(position);
            return static_cast<CompInputValue*>(item)->identifier.value();
        },
        nullptr, [this](const std::string&, auto position) { inputValueRemoved(position); },
        [this](Data::BaseObject*, const std::string&, auto from, auto to) { inputValueMoved(from, to); });
    // An entry renamed in place: the node's connections to it follow in the same
    // modification. After the walk the mirror is in list order again.
    if (message.context) {
        auto mirror = m_identifiers.begin();
        for (Data::BaseObject* item : *m_inputValues) {
            if (mirror == m_identifiers.end())
                break;
            const std::string& identifier = static_cast<CompInputValue*>(item)->identifier.value();
            // A difference at the same position means a rename. If the mirror has "#a" and the
            // entry now says "#b", connections called "#a" become "#b", and the mirror is updated
            // so that the next message does not rename again.
            if (*mirror != identifier) {
                if (CompNode* node = Data::findAncestor<CompNode>(item)) {
                    renameEntries(node->connections, *mirror, identifier, *message.context);
                    renameEntries(node->guiConnections, *mirror, identifier, *message.context);
                }
                *mirror = identifier;
            }
            ++mirror;
        }
    }
    changed();
}

} // namespace Zelk::QLMDataControl

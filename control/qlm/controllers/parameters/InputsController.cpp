/*
 * Keeps one controller per usable graph input and sorts them into two lists, entries and tweaks,
 * each in the order of the data list. Changes run one way: a command edits the data, the list's
 * message brings the edits to applyInputChanges, and that updates the mirror, the two lists and
 * the signals. The mirror has one place per data item, null for an input without a controller, so
 * a mirror position is also a data list index. Commands rely on this to turn controllers into list
 * positions.
 */
#include "control/qlm/controllers/parameters/InputsController.h"

#include "package/content/edits/ContentEdits.h"
#include "package/content/descriptions/DescType.h"
#include "control/qlm/behaviors/IndexChangeWalk.h"
#include "control/qlm/controllers/graphs/ControllerListener.h"
#include "control/qlm/controllers/parameters/TweakInputController.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>

namespace Zelk::QLMDataControl {

using QLMData::Content::GraphInputsList;
using QLMData::Content::ParamInput;

namespace {

// Hung on the list: hands out the list's controller without keeping it alive.
class InputsControllerAccessor : public ControllerListener<Data::ContainerList<ParamInput>, InputsController>
{
public:
    using ControllerListener::ControllerListener;
};

// An input that is not connectable needs at least one of these bits in its type to get a tweak
// controller. Type 0x10 shares bit 0x10 with the mask and gets one; type 0x3 shares none and gets
// no controller.
constexpr unsigned int tweakTypes = 0x4FF4;

QString trInputs(const char* text)
{
    return QCoreApplication::translate("Zelk::QLMDataControl::InputsController", text);
}

template <class T>
T* findInput(const QList<T*>& list, const std::function<bool(const T&)>& matches)
{
    const auto found = std::find_if(list.begin(), list.end(), [&matches](const T* item) { return matches(*item); });
    return found == list.end() ? nullptr : *found;
}

// The nearest controller of the kind of value before it in the mirror; null when none.
template <class Kind, class Iterator>
Kind* nearestBefore(Iterator begin, Iterator at)
{
    // Stepping back before looking leaves out the value at the start position. Null places are
    // passed over too, since dynamic_cast of null gives null.
    while (at != begin) {
        --at;
        if (auto* found = dynamic_cast<Kind*>(*at))
            return found;
    }
    return nullptr;
}

} // namespace

QSharedPointer<InputsController> InputsController::sGetController(const ListBox& inputs)
{
    if (!inputs)
        return {};
    // Callers share one controller per list and must hold the returned pointer for as long as they
    // use it.
    return ControllerListener<Data::ContainerList<ParamInput>, InputsController>::sGetListenerOf<InputsControllerAccessor>(*inputs)
        ->controller();
}

InputsController::InputsController(const ListBox& inputs)
    : inputsBox(inputs)
{
    inputsBridge.connect(this, &InputsController::onInputListMessage);
    if (!inputsBox)
        return;
    inputsBox->addListener(&inputsBridge);
    // Inputs already in the list go through the same path as later edits, so controllers are
    // created and ordered in one place only.
    applyInputChanges(Data::IndexChangeList(static_cast<int>(inputsBox->size())));
}

InputsController::~InputsController()
{
    // The two lists own the controllers. The mirror holds the same pointers, so deleting through
    // it as well would free them twice.
    for (TweakInputController* input : std::as_const(tweakInputs))
        delete input;
    for (EntryInputController* input : std::as_const(entryInputs))
        delete input;
}

void InputsController::onInputListMessage(const Data::DataMessage& message)
{
    applyInputChanges(message.edits);
}

void InputsController::applyInputChanges(const Data::IndexChangeList& script)
{
    if (inputsBox)
        Data::applyIndexChangeList(
            script, *inputsBox, mirror,
            [](Data::BaseObject* child, std::size_t) -> InputController* {
                // The kind is decided when an item enters the mirror, and connectable wins over
                // the type: a connectable input becomes an entry even if its type has tweak bits.
                // Returning null still fills a place in the mirror, which keeps its positions
                // equal to the list's.
                auto* input = static_cast<ParamInput*>(child);
                if (input->isConnectable.value())
                    return new EntryInputController(input);
                if (input->type.value() & tweakTypes)
                    return new TweakInputController(input);
                return nullptr;
            },
            [this](Data::BaseObject*, InputController* controller, std::size_t) { insertInputController(controller); },
            [this](InputController* controller, std::size_t) { removeInputController(controller); },
            [this](Data::BaseObject*, InputController* controller, std::size_t from, std::size_t to) {
                moveInputController(controller, from, to);
            });
    // Sent once per script after the single insert, remove and move signals, and also when the
    // list is gone.
    inputsChanged();
}

std::size_t InputsController::mirrorPosition(const InputController* controller) const
{
    // A controller that is not in the mirror yields the mirror's size, which is no valid list
    // index.
    return static_cast<std::size_t>(std::distance(mirror.begin(), std::find(mirror.begin(), mirror.end(), controller)));
}

// The controller goes right after the nearest controller of its kind before it in the
// mirror (the mirror is walked from the value itself: positions would count the places
// that a pending move holds).
void InputsController::insertInputController(InputController* controller)
{
    if (!controller)
        return;
    const auto at = std::find(mirror.begin(), mirror.end(), controller);
    if (auto* tweak = dynamic_cast<TweakInputController*>(controller)) {
        auto* before = nearestBefore<TweakInputController>(mirror.begin(), at);
        // For a mirror of entry E1, tweak T1, null and new tweak T2, the nearest tweak before T2
        // is T1 at tweak position 0, so T2 goes to 1. With no tweak before it, the new one goes to
        // 0.
        const auto position = static_cast<unsigned int>(before ? tweakInputs.indexOf(before) + 1 : 0);
        tweakInputs.insert(position, tweak);
        tweakInputInserted(position);
    } else {
        // applyInputChanges creates only these two kinds, so a controller that is not a tweak must
        // be an entry.
        auto* entry = static_cast<EntryInputController*>(controller);
        auto* before = nearestBefore<EntryInputController>(mirror.begin(), at);
        const auto position = static_cast<unsigned int>(before ? entryInputs.indexOf(before) + 1 : 0);
        entryInputs.insert(position, entry);
        entryInputInserted(position);
    }
}

void InputsController::moveInputController(InputController* controller, std::size_t from, std::size_t to)
{
    if (!controller)
        return;
    const auto at = std::find(mirror.begin(), mirror.end(), controller);
    const int afterOwnPlace = from >= to ? 1 : 0;
    const auto moveIn = [&](auto& list, auto* item, auto* before, auto& signal) {
        const auto oldPosition = static_cast<unsigned int>(list.indexOf(item));
        const auto newPosition = static_cast<unsigned int>(before ? list.indexOf(before) + afterOwnPlace : 0);
        if (oldPosition != newPosition)
            list.move(oldPosition, newPosition);
        // Sent even when the position within the kind stays the same, so slots must accept two
        // equal numbers.
        signal(oldPosition, newPosition);
    };
    if (auto* tweak = dynamic_cast<TweakInputController*>(controller))
        moveIn(tweakInputs, tweak, nearestBefore<TweakInputController>(mirror.begin(), at), tweakInputMoved);
    else
        moveIn(entryInputs, static_cast<EntryInputController*>(controller),
               nearestBefore<EntryInputController>(mirror.begin(), at), entryInputMoved);
}

void InputsController::removeInputController(InputController* controller)
{
    if (!controller)
        return;
    if (auto* tweak = dynamic_cast<TweakInputController*>(controller)) {
        // The position has to be read before the removal, as the signal reports where the
        // controller was.
        const auto position = static_cast<unsigned int>(tweakInputs.indexOf(tweak));
        tweakInputs.removeAt(position);
        tweakInputRemoved(position);
    } else {
        const auto position = static_cast<unsigned int>(entryInputs.indexOf(static_cast<EntryInputController*>(controller)));
        entryInputs.removeAt(position);
        entryInputRemoved(position);
    }
    // Subscribers of the removal signal still see the controller.
    delete controller;
}

EntryInputController* InputsController::getEntryInputByUid(unsigned int uid) const
{
    // Uids are compared on the live data at each call, and the first match in list order wins;
    // null means no entry has that uid.
    return findInput<EntryInputController>(entryInputs, [uid](const EntryInputController& input) { return input.getUid() == uid; });
}

EntryInputController* InputsController::getEntryInputByIdentifierString(const std::string& identifier) const
{
    return findInput<EntryInputController>(
        entryInputs, [&identifier](const EntryInputController& input) { return input.getIdentifierStdString() == identifier; });
}

EntryInputController* InputsController::getEntryInputByIdentifier(const QString& identifier) const
{
    return findInput<EntryInputController>(
        entryInputs, [&identifier](const EntryInputController& input) { return input.getIdentifier() == identifier; });
}

TweakInputController* InputsController::getTweakInputByUid(unsigned int uid) const
{
    return findInput<TweakInputController>(tweakInputs, [uid](const TweakInputController& input) { return input.getUid() == uid; });
}

TweakInputController* InputsController::getTweakInputByIdentifierString(const std::string& identifier) const
{
    return findInput<TweakInputController>(
        tweakInputs, [&identifier](const TweakInputController& input) { return input.getIdentifierStdString() == identifier; });
}

TweakInputController* InputsController::getTweakInputByIdentifier(const QString& identifier) const
{
    return findInput<TweakInputController>(
        tweakInputs, [&identifier](const TweakInputController& input) { return input.getIdentifier() == identifier; });
}

TweakInputController* InputsController::addTweakInput(unsigned int type, const QString& identifier)
{
    // Stays 0 unless the edit adds an input, so 0 stands for failure at the end.
    unsigned int uid = 0;
    const Data::DataPointerBox<GraphInputsList> list(dynamic_cast<GraphInputsList*>(inputsBox.get()));
    if (!list)
        return nullptr;
    runUndoableEdit(trInputs("Add Input Tweak"), [&](Data::ModificationContext& context) {
        if (!list)
            return;
        const QString name =
            identifier.isEmpty() ? QCoreApplication::translate("Zelk::QLMData::Desc::Filters", "input") : identifier;
        if (const ParamInput* input = QLMData::addGraphInput(context, list, type, false, name, 0, list->size()))
            uid = input->uid.value();
    });
    // The controller is not created here but by the list's message handler, so it is looked up
    // afterwards. The result is also null when the new input's type has no bit of tweakTypes,
    // although the input was added.
    return uid ? getTweakInputByUid(uid) : nullptr;
}

void InputsController::removeTweakInput(TweakInputController* input)
{
    const ListBox list = inputsBox;
    // The edit works on handles to the data, not on the controller: erasing the element makes the
    // message handler delete that controller. The caller's pointer must not be used after this
    // call.
    const Data::DataPointerBox<ParamInput> element = input ? input->getData() : Data::DataPointerBox<ParamInput>();
    runUndoableEdit(trInputs("Remove Input Tweak"), [&list, &element](Data::ModificationContext& context) {
        if (list && element)
            list->erase(context, element.get());
    });
}

void InputsController::moveInput(const InputController* a, const InputController* b)
{
    const ListBox list = inputsBox;
    // Both positions are taken from the mirror before the edit changes it. Entries and tweaks are
    // mixed in the data list, so with tweak, entry, tweak, moving the first tweak onto the second
    // is a move from 0 to 2, an offset of 2.
    const std::size_t from = mirrorPosition(a);
    const std::size_t to = mirrorPosition(b);
    runUndoableEdit(QString(), [&list, from, to](Data::ModificationContext& context) {
        if (list)
            list->move(context, from, static_cast<int>(to) - static_cast<int>(from));
    });
}

void InputsController::moveEntryInput(unsigned int from, unsigned int to)
{
    // Positions count entries only and must be in range, since at() does not accept an index past
    // the end; moveInput translates them to data list positions.
    moveInput(entryInputs.at(from), entryInputs.at(to));
}

void InputsController::moveTweakInput(unsigned int from, unsigned int to)
{
    moveInput(tweakInputs.at(from), tweakInputs.at(to));
}

} // namespace Zelk::QLMDataControl

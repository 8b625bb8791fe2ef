/*
 * Reads and writes a preset and its stored inputs, each write wrapped in one undoable edit.
 * PresetInputController converts between the constant object held by a preset input and a
 * boost::any, folding the spot colour fields into the colour types. PresetController keeps one
 * such controller per input. Once the constructor has filled that list, it changes only in answer
 * to the messages of the preset's own input list, so an edit made here and one made elsewhere take
 * the same path.
 */
#include "control/qlm/controllers/parameters/PresetController.h"

#include "package/content/values/ColorValue.h"
#include "package/content/values/ConstantValueTypes.h"
#include "package/content/edits/ContentEdits.h"
#include "control/qlm/behaviors/IndexChangeWalk.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QCoreApplication>
#include <QObject>

namespace Zelk::QLMDataControl {

using QLMData::ConstantClass;
using QLMData::Content::Preset;
using QLMData::Content::PresetInput;
using Data::Vec;

namespace {

// Leaves result untouched and returns false when the constant is of another class or null, since
// dynamic_cast gives null for both. That lets getValue chain the calls over the possible types.
template <class T>
bool storeIfHeld(const Data::BaseObject* constant, boost::any& result)
{
    if (const auto* typed = dynamic_cast<const ConstantClass<T>*>(constant)) {
        result = typed->value();
        return true;
    }
    return false;
}

// The pointer form of any_cast returns null on a mismatch instead of throwing. The match is on the
// exact type: an any holding a plain int is neither an unsigned int nor a Vec<int, 1>.
template <class T>
const T* held(const boost::any& value)
{
    return boost::any_cast<T>(&value);
}

} // namespace

PresetInputController::PresetInputController(const Data::DataPointerBox<PresetInput>& presetInput)
    : m_presetInput(presetInput)
{
}

unsigned int PresetInputController::getUid() const
{
    return m_presetInput ? m_presetInput->uid.value() : 0;
}

std::string PresetInputController::getIdentifier() const
{
    return m_presetInput ? m_presetInput->identifier.value() : std::string();
}

unsigned int PresetInputController::getType() const
{
    return m_presetInput ? m_presetInput->type.value() : 0;
}

boost::any PresetInputController::getValue() const
{
    boost::any result;
    if (!m_presetInput)
        return result;
    const Data::BaseObject* constant = m_presetInput->paramValue.value();
    const unsigned int book = m_presetInput->spotColorInfo.spotColorBookId.value();
    const std::string& spot = m_presetInput->spotColorInfo.spotColorId.value();
    // Colours come first because they alone use the spot fields. A book id of 0 means no spot
    // colour: the bare vector is returned and the spot id is ignored. With book id 7 the same
    // vector comes back inside a Color together with 7 and the spot id.
    if (const auto* rgb = dynamic_cast<const ConstantClass<Vec<float, 3>>*>(constant)) {
        result = book ? boost::any(Data::Color<Vec<float, 3>>{rgb->value(), book, spot}) : boost::any(rgb->value());
        return result;
    }
    if (const auto* rgba = dynamic_cast<const ConstantClass<Vec<float, 4>>*>(constant)) {
        result = book ? boost::any(Data::Color<Vec<float, 4>>{rgba->value(), book, spot}) : boost::any(rgba->value());
        return result;
    }
    // The chain stops at the first type that matches. When none does, or there is no constant,
    // result is still empty.
    storeIfHeld<bool>(constant, result) || storeIfHeld<unsigned int>(constant, result) ||
        storeIfHeld<Vec<int, 1>>(constant, result) || storeIfHeld<Vec<int, 2>>(constant, result) ||
        storeIfHeld<Vec<int, 3>>(constant, result) || storeIfHeld<Vec<int, 4>>(constant, result) ||
        storeIfHeld<Vec<float, 1>>(constant, result) || storeIfHeld<Vec<float, 2>>(constant, result) ||
        storeIfHeld<std::string>(constant, result);
    return result;
}

void PresetInputController::setUid(unsigned int uid)
{
    if (m_presetInput)
        runUndoableEdit(QObject::tr("Set presetinput uid"),
                        [&](Data::ModificationContext& context) { m_presetInput->uid.setValue(context, uid); });
}

void PresetInputController::setIdentifier(const std::string& identifier)
{
    if (m_presetInput)
        runUndoableEdit(QObject::tr("Set presetinput identifier"), [&](Data::ModificationContext& context) {
            m_presetInput->identifier.setValue(context, identifier);
        });
}

void PresetInputController::setType(unsigned int type)
{
    if (m_presetInput)
        runUndoableEdit(QObject::tr("Set presetinput type"),
                        [&](Data::ModificationContext& context) { m_presetInput->type.setValue(context, type); });
}

// Value and spot colour are written in the same edit, so one undo takes back both. An existing
// constant is kept when it already holds a T; otherwise a new constant takes its place, which is
// how an input changes the type of its value.
template <class T>
void PresetInputController::doSetValue(const T& value, unsigned int spotColorBookId, const std::string& spotColorId)
{
    if (!m_presetInput)
        return;
    runUndoableEdit(QObject::tr("Set presetinput value"), [&](Data::ModificationContext& context) {
        PresetInput& input = *m_presetInput;
        if (auto* constant = dynamic_cast<ConstantClass<T>*>(input.paramValue.value())) {
            constant->setValue(context, value);
        } else {
            // Filled before it is attached, without the context, so the step recorded for undo is
            // the one that puts it into paramValue.
            auto* made = new ConstantClass<T>;
            made->setValueWithoutHistory(value);
            input.paramValue.setValue(context, made);
        }
        // The spot fields are written only when they differ, so setting a plain value on an input
        // without a spot colour adds no further changes to the edit.
        if (input.spotColorInfo.spotColorBookId.value() != spotColorBookId)
            input.spotColorInfo.spotColorBookId.setValue(context, spotColorBookId);
        if (input.spotColorInfo.spotColorId.value() != spotColorId)
            input.spotColorInfo.spotColorId.setValue(context, spotColorId);
    });
}

void PresetInputController::setValue(const boost::any& value)
{
    if (const auto* colour = held<Data::Color<Vec<float, 3>>>(value))
        return doSetValue(colour->value, colour->spotColorBookId, colour->spotColorId);
    if (const auto* colour = held<Data::Color<Vec<float, 4>>>(value))
        return doSetValue(colour->value, colour->spotColorBookId, colour->spotColorId);
    // The type is not kept: an unsigned 5 is stored as a Vec<int, 1> holding 5, and getValue then
    // returns that vector. An unsigned int constant already in the input is replaced by the
    // integer one.
    if (const auto* number = held<unsigned int>(value))
        return doSetValue(Vec<int, 1>{{static_cast<int>(*number)}}, 0, std::string());
    // The argument serves only to choose T; its value is never read. Returning true ends the chain
    // below at the first type that fits.
    const auto plain = [&](auto tag) {
        using T = decltype(tag);
        if (const T* typed = held<T>(value)) {
            doSetValue(*typed, 0, std::string());
            return true;
        }
        return false;
    };
    // A type without an entry here, such as a plain float, falls through all the tests without
    // starting an edit, so no undo step appears.
    plain(bool{}) || plain(Vec<int, 1>{}) || plain(Vec<int, 2>{}) || plain(Vec<int, 3>{}) || plain(Vec<int, 4>{}) ||
        plain(Vec<float, 1>{}) || plain(Vec<float, 2>{}) || plain(Vec<float, 3>{}) || plain(Vec<float, 4>{}) ||
        plain(std::string{});
}

// The preset must not be empty: the constructor reads it unchecked, while the other methods test
// m_preset first.
PresetController::PresetController(const Data::DataPointerBox<Preset>& preset)
    : m_preset(preset)
{
    // The handlers are connected before the bridges are attached to the preset, so no message can
    // reach a bridge that has nothing to call.
    m_inputsBridge.connect([this](const Data::DataMessage& message) { updatePresetInputControllers(message.edits); });
    // Label and user tags share one signal that doesn't say which of them changed, so a slot has
    // to read both.
    m_labelBridge.connect([this](const Data::DataMessage&) { presetChanged(); });
    m_userTagsBridge.connect([this](const Data::DataMessage&) { presetChanged(); });
    m_preset->presetinputs.addListener(&m_inputsBridge);
    m_preset->label.addListener(&m_labelBridge);
    m_preset->usertags.addListener(&m_userTagsBridge);
    // The first filling goes through the same function as later changes, with a change list made
    // from the current size, so there is one place where input controllers are created.
    updatePresetInputControllers(Data::IndexChangeList(static_cast<int>(m_preset->presetinputs.size())));
}

// The remaining input controllers are deleted here without presetInputRemoved being emitted.
PresetController::~PresetController() = default;

std::string PresetController::getLabel() const
{
    return m_preset ? m_preset->label.value() : std::string();
}

std::string PresetController::getUsertags() const
{
    return m_preset ? m_preset->usertags.value() : std::string();
}

PresetInputController* PresetController::getPresetInputController(unsigned int index) const
{
    if (index >= m_inputs.size())
        return nullptr;
    // A std::list has no random access, so this walks index steps from the start. With three
    // inputs, index 2 gives the last one and 3 has already returned null above.
    return std::next(m_inputs.begin(), index)->get();
}

PresetInputController* PresetController::getPresetInputControllerByUid(unsigned int uid) const
{
    PresetInputController* found = nullptr;
    // The loop runs on after a match so that the last one wins. addPresetInput relies on this:
    // when the uid is already in use, the input just appended is found and not the older one.
    for (const auto& input : m_inputs)
        if (input->getUid() == uid)
            found = input.get();
    return found;
}

PresetInputController* PresetController::addPresetInput(unsigned int uid, const std::string& identifier,
                                                        const boost::any& value, unsigned int type)
{
    if (!m_preset)
        return nullptr;
    runUndoableEdit(QCoreApplication::translate("Zelk::QLMDataControl::PresetController", "Add PresetInput"),
                    [&](Data::ModificationContext& context) {
                        QLMData::addPresetInput(context, m_preset, uid, identifier, value, type);
                    });
    // The edit itself returns no controller. The new one is made by updatePresetInputControllers
    // when the list reports the insertion, so that message must have arrived before this look-up.
    return getPresetInputControllerByUid(uid);
}

void PresetController::setLabel(const std::string& label)
{
    if (m_preset)
        runUndoableEdit(QObject::tr("Set preset label"),
                        [&](Data::ModificationContext& context) { m_preset->label.setValue(context, label); });
}

void PresetController::setUsertags(const std::string& usertags)
{
    if (m_preset)
        runUndoableEdit(QObject::tr("Set preset usertags"),
                        [&](Data::ModificationContext& context) { m_preset->usertags.setValue(context, usertags); });
}

void PresetController::updatePresetInputControllers(const Data::IndexChangeList& script)
{
    if (!m_preset)
        return;
    Data::applyIndexChangeList(
        script, m_preset->presetinputs, m_inputs,
        [](Data::BaseObject* input, auto) {
            // An insertion emits no signal of this class; the caller of addPresetInput gets the
            // controller as the return value.
            return std::make_unique<PresetInputController>(
                Data::DataPointerBox<PresetInput>(static_cast<PresetInput*>(input)));
        },
        nullptr,
        [this](std::unique_ptr<PresetInputController>& input, auto position) {
            // Pointers handed out for this input end with the reset, so a slot that keeps one must
            // drop it during the signal.
            presetInputRemoved(position);
            input.reset();
        },
        [this](Data::BaseObject*, const std::unique_ptr<PresetInputController>&, auto from, auto) {
            // The target position is not passed on; only the old one is told.
            presetInputMoved(from);
        });
}

} // namespace Zelk::QLMDataControl

/*
 * Wraps one graph input as getters, undoable setters and signals. The constructor hangs listeners
 * on the input's data, and their handlers emit the signals; the setters only write the attribute
 * and never emit, so an edit made here reaches subscribers by the same road as one made elsewhere.
 * Once the input is gone, getters return empty values and setters do nothing.
 */
#include "control/qlm/controllers/parameters/InputController.h"

#include "control/qlm/controllers/parameters/SiblingIdentifier.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

namespace Zelk::QLMDataControl {

using QLMData::Content::ParamInput;

namespace {

// Stored strings are read as UTF-8, which is also what toStdString writes in the setters, so text
// survives the round trip.
QString textOf(const Data::Attribute<std::string>& attribute)
{
    return QString::fromStdString(attribute.value());
}


} // namespace

// The input must not be null: its attributes are dereferenced here to attach the listeners.
InputController::InputController(ParamInput* input)
    : m_input(input)
{
    // The handlers read the value back through the getter instead of taking it from the message,
    // so subscribers receive what is stored now.
    m_identifierListener.connect([this](const Data::DataMessage&) { identifierChanged(getIdentifier()); });
    m_labelListener.connect([this](const Data::DataMessage&) { labelChanged(getLabel()); });
    m_descriptionListener.connect([this](const Data::DataMessage&) { descriptionChanged(getDescription()); });
    m_visibleIfListener.connect(
        [this](const Data::DataMessage&) { visibleIfConditionChanged(getVisibleIfCondition()); });
    m_typeListener.connect([this](const Data::DataMessage&) { typeChanged(); });
    m_defaultValueListener.connect([this](const Data::DataMessage&) { defaultValueChanged(); });
    m_inputListener.connect([this](const Data::DataMessage&) { changed(); });
    input->identifier.addListener(&m_identifierListener);
    input->attributes.label.addListener(&m_labelListener);
    input->attributes.description.addListener(&m_descriptionListener);
    input->visibleIf.addListener(&m_visibleIfListener);
    input->type.addListener(&m_typeListener);
    input->defaultValue.addListener(&m_defaultValueListener);
    // User tags and group have no listener of their own; a change to them is told only through
    // this one, as changed.
    input->addListener(&m_inputListener);
}

InputController::~InputController() = default;

unsigned int InputController::getUid() const
{
    return m_input ? m_input->uid.value() : 0;
}

QString InputController::getIdentifier() const
{
    return m_input ? textOf(m_input->identifier) : QString();
}

std::string InputController::getIdentifierStdString() const
{
    return m_input ? m_input->identifier.value() : std::string();
}

QString InputController::getLabel() const
{
    return m_input ? textOf(m_input->attributes.label) : QString();
}

QString InputController::getDescription() const
{
    return m_input ? textOf(m_input->attributes.description) : QString();
}

QString InputController::getUserTags() const
{
    return m_input ? textOf(m_input->attributes.usertags) : QString();
}

QString InputController::getGroup() const
{
    return m_input ? textOf(m_input->group) : QString();
}

QString InputController::getVisibleIfCondition() const
{
    return m_input ? textOf(m_input->visibleIf) : QString();
}

unsigned int InputController::getType() const
{
    return m_input ? m_input->type.value() : 0;
}

void InputController::setIdentifier(const QString& identifier)
{
    // The stored name can differ from the requested one, so a caller that needs the result must
    // read it back with getIdentifier.
    if (m_input)
        writeAttribute(m_input->identifier, uniqueSiblingIdentifier(*m_input, identifier).toStdString(),
                       QStringLiteral("Debug: set identifier of entry"));
}

void InputController::setLabel(const QString& label)
{
    if (m_input)
        writeAttribute(m_input->attributes.label, label.toStdString(), QStringLiteral("Debug: set label of input"));
}

void InputController::setDescription(const QString& description)
{
    if (m_input)
        writeAttribute(m_input->attributes.description, description.toStdString(),
                       QStringLiteral("Debug: set description of input"));
}

void InputController::setUserTags(const QString& tags)
{
    if (m_input)
        writeAttribute(m_input->attributes.usertags, tags.toStdString(), QStringLiteral("Debug: set user tags of input"));
}

void InputController::setGroup(const QString& group)
{
    if (m_input)
        writeAttribute(m_input->group, group.toStdString(), QStringLiteral("Debug: set group of param Input"));
}

void InputController::setVisibleIfCondition(const QString& condition)
{
    // The condition is stored as given; nothing here checks that it can be evaluated.
    if (m_input)
        writeAttribute(m_input->visibleIf, condition.toStdString(), QString());
}

// The usages list is a member of the input itself, so the usages controller is built on a part of
// the same object the base class watches.
EntryInputController::EntryInputController(ParamInput* input)
    : InputController(input)
    , m_usages(std::make_unique<UsagesController>(&input->usages))
{
}

EntryInputController::~EntryInputController() = default;

void EntryInputController::setType(unsigned int type)
{
    // No signal is sent from here: the base class's type listener emits typeChanged when the write
    // arrives as a message.
    if (m_input)
        writeAttribute(m_input->type, type, QStringLiteral("Debug: set type of entry"));
}

} // namespace Zelk::QLMDataControl

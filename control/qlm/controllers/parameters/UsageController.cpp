/*
 * Presents one usage as three strings that can be read, edited through undoable commands and
 * watched. The setters emit nothing themselves: each field has its own listener, which turns a
 * change of the stored value into that field's signal, whoever made the change.
 */
#include "control/qlm/controllers/parameters/UsageController.h"

#include "package/nodes/ColorSpaces.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QObject>

namespace Zelk::QLMDataControl {

using QLMData::Content::Usage;

namespace {

// The member pointer picks the field to write, so one body serves all three setters; text is both
// the translation key and the command's name. The empty check comes first, so a vanished usage
// creates no command.
template <class Member>
void setString(const Data::DataPointerBox<Usage>& usage, Member Usage::*member, const std::string& value,
               const char* text)
{
    if (!usage)
        return;
    runUndoableEdit(QObject::tr(text), [&](Data::ModificationContext& context) {
        ((*usage).*member).setValue(context, value);
    });
}

} // namespace

UsageController::UsageController(Usage* usage)
    : m_usage(usage)
{
    m_componentsBridge.connect([this](const Data::DataMessage&) { componentsChanged(); });
    m_nameBridge.connect([this](const Data::DataMessage&) { nameChanged(); });
    m_colorSpaceBridge.connect([this](const Data::DataMessage&) { colorSpaceChanged(); });
    usage->components.addListener(&m_componentsBridge);
    usage->name.addListener(&m_nameBridge);
    usage->colorspace.addListener(&m_colorSpaceBridge);
}

std::string UsageController::getComponents() const
{
    return m_usage ? m_usage->components.value() : std::string();
}

std::string UsageController::getName() const
{
    return m_usage ? m_usage->name.value() : std::string();
}

std::string UsageController::getColorSpace() const
{
    return m_usage ? m_usage->colorspace.value() : std::string();
}

std::string UsageController::getEffectiveColorSpace(bool defaultSelector) const
{
    // There are three outcomes: a known name comes back in its listed spelling, so a case variant
    // is normalised; an unknown name is returned as stored; an empty one gives the default for the
    // usage name and selector.
    const std::string colorSpace = getColorSpace();
    // Known names are matched without regard to case; the package check refuses the others.
    if (const std::string* known = QLMData::Desc::findColorSpaceName(colorSpace))
        return *known;
    if (!colorSpace.empty())
        return colorSpace;
    return QLMData::Desc::getDefaultColorSpace(QLMData::Desc::getColorSpaceNames(), getName(), defaultSelector);
}

QLMData::UsageRecord UsageController::getDescUsage() const
{
    return {getName(), getComponents(), getColorSpace()};
}

void UsageController::setComponents(const std::string& components)
{
    setString(m_usage, &Usage::components, components, "Set usage components");
}

void UsageController::setName(const std::string& name)
{
    setString(m_usage, &Usage::name, name, "Set usage name");
}

void UsageController::setColorSpace(const std::string& colorSpace)
{
    setString(m_usage, &Usage::colorspace, colorSpace, "Set usage colorspace");
}

} // namespace Zelk::QLMDataControl

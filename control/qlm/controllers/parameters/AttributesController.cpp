#include "control/qlm/controllers/parameters/AttributesController.h"

#include "core/components/ComponentsTable.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "control/qlm/controllers/parameters/IconController.h"

#include <QObject>

namespace Zelk::QLMDataControl {

using QLMData::Content::Attributes;

namespace {

// One undoable step that writes the member of the block; never merged with a neighbour.
template <class T, class Member>
void write(const Data::DataPointerBox<Attributes>& attributes, Member Attributes::*member, const T& value,
           const char* text)
{
    const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
    if (!modifier || !attributes)
        return;
    modifier->modify(
        [attributes, member, value](Data::ModificationContext& context) {
            if (!attributes)
                return false;
            ((*attributes).*member).setValue(context, value);
            return true;
        },
        QObject::tr(text), QString());
}

} // namespace

AttributesController::AttributesController(const Data::DataPointerBox<Attributes>& attributes)
    : attributes(attributes)
{
    listener.connect(this, &AttributesController::onPhysicalSizeChanged);
    if (attributes) {
        attributes->physicalSize.addListener(&listener);
        iconController.reset(new IconController(Data::DataPointerBox<QLMData::Content::Icon>(&attributes->icon)));
    }
}

AttributesController::~AttributesController() = default;

void AttributesController::setAuthor(const std::string& value)
{
    write(attributes, &Attributes::author, value, "Set Author");
}

void AttributesController::setAuthorURL(const std::string& value)
{
    write(attributes, &Attributes::authorURL, value, "Set Author URL");
}

void AttributesController::setCategory(const std::string& value)
{
    write(attributes, &Attributes::category, value, "Set Category");
}

void AttributesController::setDescription(const std::string& value)
{
    write(attributes, &Attributes::description, value, "Set description");
}

void AttributesController::setHideInLibrary(bool value)
{
    write(attributes, &Attributes::hideInLibrary, value, "Set Hide In Library");
}

void AttributesController::setLabel(const std::string& value)
{
    write(attributes, &Attributes::label, value, "Set Identifier");
}

void AttributesController::setPhysicalSize(const Data::Vec<float, 3>& value)
{
    write(attributes, &Attributes::physicalSize, value, "Set Physical Size");
}

void AttributesController::setTags(const std::string& value)
{
    write(attributes, &Attributes::tags, value, "Set Tags");
}

void AttributesController::setUserTags(const std::string& value)
{
    write(attributes, &Attributes::usertags, value, "Set User Tags");
}

std::string AttributesController::getAuthor() const
{
    return attributes->author.value();
}

std::string AttributesController::getAuthorURL() const
{
    return attributes->authorURL.value();
}

std::string AttributesController::getCategory() const
{
    return attributes->category.value();
}

std::string AttributesController::getDescription() const
{
    return attributes->description.value();
}

bool AttributesController::getHideInLibrary() const
{
    return attributes->hideInLibrary.value();
}

std::string AttributesController::getLabel() const
{
    return attributes->label.value();
}

std::string AttributesController::getTags() const
{
    return attributes->tags.value();
}

std::string AttributesController::getUserTags() const
{
    return attributes->usertags.value();
}

bool AttributesController::getPhysicalSize(Data::Vec<float, 3>& out) const
{
    const Data::Vec<float, 3> current = attributes->physicalSize.value();
    const Data::Vec<float, 3> unset = attributes->physicalSize.defaultValue();
    for (int i = 0; i < 3; ++i)
        if (!(current[i] == unset[i])) {
            out = current;
            return true;
        }
    return false;
}

void AttributesController::onPhysicalSizeChanged(const Data::DataMessage&)
{
    physicalSizeChanged();
}

} // namespace Zelk::QLMDataControl

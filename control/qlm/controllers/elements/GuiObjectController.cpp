/*
 * Gives one GUI object of a graph a Qt face: getters convert its stored attributes to Qt types,
 * setters turn Qt values into commands, and a listener turns data messages back into dataChanged
 * signals. A setter emits nothing itself; the signal follows from the value change that its
 * command makes. The static functions need only an object box and no controller, and those that
 * read the node dependency share a single parser.
 */
#include "control/qlm/controllers/elements/GuiObjectController.h"

#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "data/modification/ModificationItem.h"
#include "package/content/graphs/Node.h"
#include "control/qlm/controllers/graphs/GraphController.h"
#include "control/qlm/controllers/nodes/NodeController.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QCoreApplication>
#include <QStringList>

namespace Zelk::QLMDataControl {

using QLMData::Content::GUIObject;

namespace {

// Keeps the commands' names and the default texts in one translation context. A text without a
// translation comes back unchanged, so the English wording is also the fallback.
QString trGuiObject(const char* text)
{
    return QCoreApplication::translate("Zelk::QLMDataControl::GuiObjectController", text);
}

// One attribute of the object set as its own command.
template <class Attribute, class T>
void writeGuiAttribute(const GuiObjectController::GuiObjectBox& object, Attribute GUIObject::*member, const T& value,
                       const char* text)
{
    // The lambda keeps the box and a pointer to member, not the attribute's address. The attribute
    // is reached only after the box has been tested inside the command.
    const GuiObjectController::GuiObjectBox target = object;
    runUndoableEdit(trGuiObject(text), [target, member, value](Data::ModificationContext& context) {
        if (target)
            ((*target).*member).setValue(context, value);
    });
}

// The layout is an object inside the GUI object, so its attributes need a pointer to a GUILayout
// member and one more step through target->layout. Otherwise this works as writeGuiAttribute does.
template <class Attribute, class T>
void writeLayoutAttribute(const GuiObjectController::GuiObjectBox& object, Attribute QLMData::Content::GUILayout::*member,
                          const T& value, const char* text)
{
    const GuiObjectController::GuiObjectBox target = object;
    runUndoableEdit(trGuiObject(text), [target, member, value](Data::ModificationContext& context) {
        if (target)
            (target->layout.*member).setValue(context, value);
    });
}

} // namespace

// Sets only what differs from the member defaults. A Frame gets the type text "COMMENT" just as a
// comment does and is set apart by isFrameVisible, which is what sGetGuiObjectType reads to tell
// the two apart. Its title stays visible, while pins and comments hide theirs.
GuiObjectController::GUIobjectData::GUIobjectData(GuiObjectType kind)
{
    switch (kind) {
    case Pin:
        type = "PIN";
        // The translated text becomes data of the new object, so it stays in the language that was
        // in use when the object was made.
        description = trGuiObject("Navigation Pin").toStdString();
        isTitleVisible = false;
        break;
    case Comment:
        type = "COMMENT";
        description = trGuiObject("Comment").toStdString();
        isTitleVisible = false;
        break;
    case Frame:
        type = "COMMENT";
        title = trGuiObject("Frame").toStdString();
        // The last number is the alpha: 64 of 255 makes the colour about a quarter opaque.
        frameColor = QColor(26, 141, 255, 64);
        size = QSizeF(100, 100);
        isFrameVisible = true;
        break;
    // Invalid keeps the member defaults, which leaves the type text empty.
    default:
        break;
    }
}

GuiObjectController::GuiObjectController(const GuiObjectBox& objectBox)
    : object(objectBox)
{
    // The handler is set before the bridge is registered, so the first message already finds it.
    bridge.connect(this, &GuiObjectController::onObjectMessage);
    object->addListener(&bridge);
}

GuiObjectController::~GuiObjectController() = default;

// Each changed attribute that the controller names is told once, in the message's order.
void GuiObjectController::onObjectMessage(const Data::DataMessage& message)
{
    const GUIObject* target = object.get();
    if (!target)
        return;
    // Changed attributes are recognised by address: an item points to the attribute it changed,
    // and the attributes are members of this object. Storing them as BaseObject pointers makes
    // both sides of the comparison the same type. A new attribute needs a row here, or its changes
    // pass without a signal.
    const std::pair<const Data::BaseObject*, FieldID> fields[] = {
        {&target->dependency, Dependency},
        {&target->GUIName, Description},
        {&target->title, Title},
        {&target->layout.gpos, Position},
        {&target->layout.docked, Docked},
        {&target->layout.dockDistance, DockDistance},
        {&target->layout.size, Size},
        {&target->frameColor, FrameColor},
        {&target->isFrameVisible, FrameVisible},
        {&target->isTitleVisible, TitleVisible},
        {&target->descriptionMarkupType, DescriptionMarkupType},
    };
    for (const Data::ModificationItem* item : message.items) {
        // Only value changes count; items of any other kind, and null ones, emit nothing.
        if (!item || item->kind != Data::ModificationItem::ValueChanged)
            continue;
        for (const auto& [attribute, field] : fields)
            if (item->object == attribute) {
                emit dataChanged(field);
                break;
            }
    }
}

// Edits ------------------------------------------------------------------------------------

void GuiObjectController::setDescription(const QString& description)
{
    writeGuiAttribute(object, &GUIObject::GUIName, description.toStdString(), "Set Comment Description");
}

void GuiObjectController::setDescriptionMarkupType(TextMarkup markup)
{
    // The markup is stored by its name, not by its enum number; getDescriptionMarkupType turns the
    // name back into the enum.
    writeGuiAttribute(object, &GUIObject::descriptionMarkupType, QLMData::Desc::getTextMarkupName(markup),
                      "Set Description Markup Type");
}

void GuiObjectController::setFrameVisible(bool visible)
{
    writeGuiAttribute(object, &GUIObject::isFrameVisible, visible, "Set Comment Frame Visible");
}

void GuiObjectController::setPosition(const QPointF& position)
{
    // The data holds floats while QPointF normally holds doubles, so a coordinate may not read
    // back exactly: 0.1 returns from getPosition as about 0.1000000015. Compare with a tolerance.
    Data::Vec<float, 3> value;
    value[0] = static_cast<float>(position.x());
    value[1] = static_cast<float>(position.y());
    writeLayoutAttribute(object, &QLMData::Content::GUILayout::gpos, value, "Set Comment Position");
}

void GuiObjectController::setSize(const QSizeF& size)
{
    Data::Vec<float, 2> value;
    value[0] = static_cast<float>(size.width());
    value[1] = static_cast<float>(size.height());
    writeLayoutAttribute(object, &QLMData::Content::GUILayout::size, value, "Set Comment Size");
}

void GuiObjectController::setTitle(const QString& title)
{
    writeGuiAttribute(object, &GUIObject::title, title.toStdString(), "Set Comment title");
}

void GuiObjectController::setTitleVisible(bool visible)
{
    writeGuiAttribute(object, &GUIObject::isTitleVisible, visible, "Set Comment Title Visible");
}

void GuiObjectController::resetDependency()
{
    // Without this test, clearing an object that has no dependency would still run a command.
    if (object->dependency.value().empty())
        return;
    writeGuiAttribute(object, &GUIObject::dependency, std::string(), "Set Comment Dependency");
}

// Reads ------------------------------------------------------------------------------------

bool GuiObjectController::isValid() const
{
    // Two separate conditions: the box may still hold an object that has already been taken out of
    // the tree, and that one does not count as valid.
    return object && object->isInDataTree();
}

QString GuiObjectController::getDescription() const
{
    return QString::fromStdString(object->GUIName.value());
}

QString GuiObjectController::getTitle() const
{
    return QString::fromStdString(object->title.value());
}

QString GuiObjectController::getDependency() const
{
    return QString::fromStdString(object->dependency.value());
}

QPointF GuiObjectController::getPosition() const
{
    // The third component is dropped here; sGetAbsolutePosition keeps all three.
    const Data::Vec<float, 3>& position = object->layout.gpos.value();
    return QPointF(position[0], position[1]);
}

QPointF GuiObjectController::getDockDistance() const
{
    const Data::Vec<float, 2>& distance = object->layout.dockDistance.value();
    return QPointF(distance[0], distance[1]);
}

QSizeF GuiObjectController::getSize() const
{
    return sGetSize(object);
}

bool GuiObjectController::isDocked() const
{
    return object->layout.docked.value();
}

bool GuiObjectController::isFrameVisible() const
{
    return object->isFrameVisible.value();
}

bool GuiObjectController::isTitleVisible() const
{
    return object->isTitleVisible.value();
}

unsigned int GuiObjectController::getUid() const
{
    return object->uid.value();
}

GuiObjectController::TextMarkup GuiObjectController::getDescriptionMarkupType() const
{
    return QLMData::Desc::getTextMarkup(object->descriptionMarkupType.value());
}

GuiObjectController::GuiObjectType GuiObjectController::getType() const
{
    // An object made with the Frame defaults has the type text "COMMENT" and so counts as Comment
    // here. sGetGuiObjectType also looks at the frame's visibility and gives Frame for it.
    const std::string& type = object->type.value();
    if (type == "COMMENT")
        return Comment;
    return type == "PIN" ? Pin : Frame;
}

QString GuiObjectController::getDependencyUrl() const
{
    // The static form tests only for an empty box. The isValid test also gives an empty url for an
    // object that is out of the tree, although its text could still be read.
    return isValid() ? sGetDependencyUrl(object) : QString();
}

unsigned int GuiObjectController::getDependencyNodeUid() const
{
    return isValid() ? sGetDependencyNodeUid(object) : 0;
}

Data::DataPointerBox<Data::Attribute<std::string>> GuiObjectController::getDescriptionAttribute() const
{
    // This getter and the ones after it hand out the object's own members, not copies of their
    // values, so they need a live object.
    return &object->GUIName;
}

Data::DataPointerBox<Data::Attribute<std::string>> GuiObjectController::getTitleAttribute() const
{
    return &object->title;
}

Data::DataPointerBox<Data::Attribute<Data::Vec<float, 4>>> GuiObjectController::getFrameColorAttribute() const
{
    return &object->frameColor;
}

Data::DataPointerBox<Data::Attribute<bool>> GuiObjectController::getFrameVisibleAttribute() const
{
    return &object->isFrameVisible;
}

Data::DataPointerBox<Data::Attribute<bool>> GuiObjectController::getTitleVisibleAttribute() const
{
    return &object->isTitleVisible;
}

Data::DataPointerBox<QLMData::Content::GUILayout> GuiObjectController::getLayout() const
{
    return &object->layout;
}

// Static functions ---------------------------------------------------------------------------

GuiObjectController::GuiObjectType GuiObjectController::sGetGuiObjectType(const GuiObjectBox& guiObject)
{
    if (!guiObject || !guiObject->isInDataTree())
        return Invalid;
    // The pin test comes before the frame test, so a pin whose frame is visible is still a Pin.
    if (guiObject->type.value() == "PIN")
        return Pin;
    return guiObject->isFrameVisible.value() ? Frame : Comment;
}

QString GuiObjectController::sGetGuiObjectTypeLabel(GuiObjectType type)
{
    // These labels are looked up in QObject's translation context, not in the one trGuiObject
    // uses, so the word "Frame" needs an entry in each.
    switch (type) {
    case Pin:
        return QObject::tr("Pin");
    case Comment:
        return QObject::tr("Comment");
    case Frame:
        return QObject::tr("Frame");
    default:
        return QString();
    }
}

bool GuiObjectController::sParseDependency(const std::string& dependency, unsigned int& nodeUid, std::string& url)
{
    // Both results are cleared first and filled only once the number has parsed, so a failure
    // leaves an empty url and uid 0 and no stale values. "a?7" gives "a" and 7, and "?7" gives an
    // empty url and 7. "a?b?7" fails with three parts, and "a?" fails because an empty text is no
    // number.
    url.clear();
    nodeUid = 0;
    if (dependency.empty())
        return true;
    const QStringList parts = QString::fromStdString(dependency).split(QLatin1Char('?'));
    if (parts.size() != 2)
        return false;
    bool ok = false;
    const unsigned int uid = parts.at(1).toUInt(&ok, 10);
    if (!ok)
        return false;
    url = parts.at(0).toStdString();
    nodeUid = uid;
    return true;
}

QString GuiObjectController::sGetDependencyUrl(const GuiObjectBox& guiObject)
{
    unsigned int uid = 0;
    std::string url;
    if (!guiObject || !sParseDependency(guiObject->dependency.value(), uid, url))
        return QString();
    return QString::fromStdString(url);
}

unsigned int GuiObjectController::sGetDependencyNodeUid(const GuiObjectBox& guiObject)
{
    unsigned int uid = 0;
    std::string url;
    // 0 covers an empty box, an empty dependency and one that does not parse; call
    // sParseDependency directly to tell the last two apart.
    if (!guiObject || !sParseDependency(guiObject->dependency.value(), uid, url))
        return 0;
    return uid;
}

bool GuiObjectController::sHasDependency(const GuiObjectBox& guiObject)
{
    // Does not parse the text, so a true answer does not promise a usable node uid.
    return guiObject && guiObject->dependency.isDefined();
}

bool GuiObjectController::sIsFrameVisible(const GuiObjectBox& guiObject)
{
    return guiObject->isFrameVisible.value();
}

QSizeF GuiObjectController::sGetSize(const GuiObjectBox& guiObject)
{
    const Data::Vec<float, 2>& size = guiObject->layout.size.value();
    return QSizeF(size[0], size[1]);
}

Data::Vec<float, 3> GuiObjectController::sGetAbsolutePosition(const GraphController& graph, const GuiObjectBox& guiObject)
{
    // Works on a copy, so the stored position stays relative to the node. An object at (10, 5, 0)
    // that depends on a node at (100, 20, 0) gives (110, 25, 0).
    Data::Vec<float, 3> position = guiObject->layout.gpos.value();
    if (!sHasDependency(guiObject))
        return position;
    // The node is found by its uid alone; the url part of the dependency plays no role. If the
    // graph has no such node, or the node has no data, the object's own position is returned as it
    // is.
    const NodeController* node = graph.getNodeController(sGetDependencyNodeUid(guiObject));
    const Data::DataPointerBox<QLMData::Content::Node> data = node ? node->getData() : Data::DataPointerBox<QLMData::Content::Node>();
    if (!data)
        return position;
    const Data::Vec<float, 3>& offset = data->layout.gpos.value();
    for (int i = 0; i < 3; ++i)
        position[i] += offset[i];
    return position;
}

} // namespace Zelk::QLMDataControl

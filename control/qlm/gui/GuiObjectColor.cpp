// The GUI object controller's colour side, read and written through Qt Gui's QColor.
#include "control/qlm/controllers/elements/GuiObjectController.h"

#include "data/modification/ModificationContext.h"
#include "package/content/edits/ContentEdits.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QCoreApplication>

#include <algorithm>

namespace Zelk::QLMDataControl {

namespace {

// The order red, green, blue, alpha is shared with getFrameColor, which reads the same indices
// back; changing one side alone would swap channels.
Data::Vec<float, 4> colorComponents(const QColor& color)
{
    Data::Vec<float, 4> value;
    value[0] = color.redF();
    value[1] = color.greenF();
    value[2] = color.blueF();
    value[3] = color.alphaF();
    return value;
}

} // namespace

void GuiObjectController::setFrameColor(const QColor& color)
{
    // The box and the components are captured by value, and the box is tested when the command
    // runs, so an object gone by then is left alone.
    const GuiObjectBox target = object;
    const Data::Vec<float, 4> value = colorComponents(color);
    runUndoableEdit(QCoreApplication::translate("Zelk::QLMDataControl::GuiObjectController", "Set Comment Frame Color"),
                    [target, value](Data::ModificationContext& context) {
                        if (target)
                            target->frameColor.setValue(context, value);
                    });
}

QColor GuiObjectController::getFrameColor() const
{
    const Data::Vec<float, 4>& value = object->frameColor.value();
    // Stored components are plain floats that may lie outside 0 to 1, so they are clamped for
    // fromRgbF: 1.5 becomes 1 and -0.2 becomes 0.
    const auto unit = [](float component) { return std::clamp(component, 0.0f, 1.0f); };
    return QColor::fromRgbF(unit(value[0]), unit(value[1]), unit(value[2]), unit(value[3]));
}

GuiObjectController::GuiObjectBox GuiObjectController::sAddGuiObject(GuiObjectListBox& list, const GUIobjectData& data)
{
    GuiObjectBox added;
    if (!list)
        return added;
    const GuiObjectListBox target = list;
    // Creation and all properties go into one command, so a single undo takes the object away
    // again. added is filled inside it and stays empty if no object was created.
    runUndoableEdit(QObject::tr("Add Gui Object"), [&](Data::ModificationContext& context) {
        // A node number of 0 means no dependency; otherwise number 12 with the location "graph"
        // gives "graph?12".
        const std::string dependency =
            data.dependencyNodeUid == 0 ? std::string() : data.dependencyUrl + "?" + std::to_string(data.dependencyNodeUid);
        QLMData::Content::GUIObject* created = QLMData::addGUIObject(context, target, std::string(), data.type, dependency);
        if (!created)
            return;
        created->layout.gpos.setValue(context, data.position);
        created->title.setValue(context, data.title);
        // The description is stored in GUIName; the title has a field of its own.
        created->GUIName.setValue(context, data.description);
        created->frameColor.setValue(context, colorComponents(data.frameColor));
        Data::Vec<float, 2> size;
        size[0] = static_cast<float>(data.size.width());
        size[1] = static_cast<float>(data.size.height());
        created->layout.size.setValue(context, size);
        created->isFrameVisible.setValue(context, data.isFrameVisible);
        created->isTitleVisible.setValue(context, data.isTitleVisible);
        added = GuiObjectBox(created);
    });
    return added;
}

} // namespace Zelk::QLMDataControl

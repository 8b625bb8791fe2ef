#pragma once
// The widget of an input read from its "inputgui" element.

#include <QDomElement>
#include <QString>

namespace Zelk::QLMData::Content {
struct ParamInput;
}

namespace Zelk::QLMDataControl {

// The widget name of an input from its "inputgui" (may be null); typeFlags is the type
// before the toggle rule, which renames "togglebutton" to "buttons" for integer1 inputs.
QString inputWidgetName(const QDomElement& gui, unsigned typeFlags);
// Whether the toggle rule turns the integer1 input into a boolean one.
bool isToggleInput(const QDomElement& gui, unsigned typeFlags);

// Fills the input's default widget (the name, then the options) from its "inputgui". Only
// a combo box can fail: a default that is no number, or an item without value or text.
bool readInputWidget(QLMData::Content::ParamInput* input, const QDomElement& gui, const QString& widgetName,
                     const QString& defaultText);

} // namespace Zelk::QLMDataControl

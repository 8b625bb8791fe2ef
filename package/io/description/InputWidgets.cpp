/*
 * Derives an input's widget name and widget options from its "inputgui" element. inputWidgetName
 * picks a name from the child elements or the widget attribute; readInputWidget stores the name
 * its caller passes in and appends options for whichever slider, angle, button and combo box
 * children exist. The description accessors answer null elements or empty optionals for absent
 * data, so the helpers skip missing attributes instead of failing. Combo box items are the
 * exception, since an incomplete item makes the whole read return false.
 */
#include "package/io/description/InputWidgets.h"

#include "package/content/ContentFactories.h"
#include "package/content/values/ParamInput.h"
#include "package/io/description/QLMASMDescription.h"

#include <QStringList>

#include <optional>

namespace Zelk::QLMDataControl {

namespace Desc = QLMASMDescription;
using QLMData::Content::Options;

namespace {

void addOption(Options& options, const char* name, const QString& value)
{
    options.pushBackWithoutHistory(QLMData::Content::createOption(name, value.toStdString()));
}

// A missing attribute and an empty one are treated alike: neither leaves an option behind.
void addText(Options& options, const char* name, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        addOption(options, name, *value);
}

// Keeps three states apart: an absent flag adds no option, while an explicit "no" is stored as
// "0".
void addFlag(Options& options, const char* name, std::optional<bool> value)
{
    if (value)
        addOption(options, name, *value ? QStringLiteral("1") : QStringLiteral("0"));
}

// min, max and clamp: the head of both the slider's and the angle's options.
void addRange(Options& options, const QDomElement& element)
{
    addText(options, "min", Desc::getMin(element));
    addText(options, "max", Desc::getMax(element));
    addFlag(options, "clamp", Desc::getClamp(element));
}

void readSliderOptions(Options& options, const QDomElement& slider)
{
    addRange(options, slider);
    addFlag(options, "isRandomizable", Desc::getIsRandomizable(slider));
    addText(options, "step", Desc::getStep(slider));
    addText(options, "suffix", Desc::getSuffix(slider));
    addText(options, "valueScale", Desc::getValueScale(slider));
    // getLabelCount answers 4, so label0 to label3 are tried and the absent ones skipped. The
    // Latin-1 temporary lives until the call ends, which keeps the name pointer valid.
    for (int n = 0; n < Desc::getLabelCount(slider); ++n)
        addText(options, QStringLiteral("label%1").arg(n).toLatin1().constData(), Desc::getLabelN(slider, n));
}

void readAngleOptions(Options& options, const QDomElement& angle)
{
    addRange(options, angle);
    addText(options, "step", Desc::getStep(angle));
    if (const std::optional<int> unit = Desc::getUnit(angle)) {
        static const char* const units[] = {"degrees", "radians", "turns"};
        // getUnit counts from 1, so "radians" arrives as 2 and selects units[1]. This table must
        // keep the order of the word list in getUnit.
        addOption(options, "unit", QLatin1String(units[*unit - 1]));
    }
}

void readButtonOptions(Options& options, const QDomElement& button)
{
    addText(options, "label1", Desc::getLabel1(button));
    addText(options, "label0", Desc::getLabel0(button));
}

// Builds one "parameters" text: the position of the default item, then a value and a text per
// item, joined by semicolons. With default "5" and items 2 "Low" and 5 "High" the result is
// "1;2;Low;5;High".
bool readComboBoxOptions(Options& options, const QDomElement& comboBox, const QString& defaultText)
{
    const QList<QDomElement> items = Desc::getComboBoxItems(comboBox).children();
    unsigned defaultValue = 0;
    // An empty default counts as 0. Text such as "-1" or "1.5" fails the unsigned conversion and
    // ends the read, even when there are no items.
    if (!defaultText.isEmpty()) {
        bool ok = false;
        defaultValue = defaultText.toUInt(&ok, 10);
        if (!ok)
            return false;
    }
    if (items.isEmpty())
        return true;
    QStringList parts;
    bool placed = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const std::optional<unsigned> value = Desc::getItemValue(items[i]);
        const std::optional<QString> text = Desc::getItemText(items[i]);
        if (!value || !text)
            return false;
        // The first item with the default value wins; a later duplicate is still listed but does
        // not move the position.
        if (!placed && *value == defaultValue) {
            parts.prepend(QString::number(i));
            placed = true;
        }
        parts << QString::number(*value) << *text;
    }
    // When no item carries the default value, position 0 selects the first item.
    if (!placed)
        parts.prepend(QStringLiteral("0"));
    addOption(options, "parameters", parts.join(QLatin1Char(';')));
    return true;
}

} // namespace

// A slider, angle or combo box child takes precedence over the widget attribute, so its presence
// rules the toggle out.
bool isToggleInput(const QDomElement& gui, unsigned typeFlags)
{
    const std::optional<QString> widget = Desc::getWidget(gui);
    return typeFlags == 16 && Desc::getGuiSlider(gui).isNull() && Desc::getGuiAngle(gui).isNull() &&
           Desc::getGuiComboBox(gui).isNull() && widget &&
           (*widget == QLatin1String("togglebutton") || *widget == QLatin1String("enumbuttons"));
}

// The order of the tests is the precedence: child elements first, then the widget attribute, then
// "slider" as the fallback, which a null gui also reaches.
QString inputWidgetName(const QDomElement& gui, unsigned typeFlags)
{
    if (!Desc::getGuiSlider(gui).isNull())
        return QStringLiteral("slider");
    if (!Desc::getGuiAngle(gui).isNull())
        return QStringLiteral("angle");
    if (!Desc::getGuiComboBox(gui).isNull())
        return QStringLiteral("dropdownlist");
    if (const QString widget = Desc::getWidget(gui).value_or(QString()); !widget.isEmpty()) {
        if (typeFlags == 16 && widget == QLatin1String("togglebutton"))
            return QStringLiteral("buttons");
        return widget;
    }
    return QStringLiteral("slider");
}

// The children are tested independently, so several can contribute options. The combo box comes
// last because its result is returned directly; on failure the name and the options added before
// it stay in the input.
bool readInputWidget(QLMData::Content::ParamInput* input, const QDomElement& gui, const QString& widgetName,
                     const QString& defaultText)
{
    auto& widget = input->defaultWidget;
    widget.name.setValueWithoutHistory(widgetName.toStdString());
    addOption(widget.options, "editorID", widgetName);
    if (const QDomElement slider = Desc::getGuiSlider(gui); !slider.isNull())
        readSliderOptions(widget.options, slider);
    if (const QDomElement angle = Desc::getGuiAngle(gui); !angle.isNull())
        readAngleOptions(widget.options, angle);
    if (const QDomElement button = Desc::getGuiButton(gui); !button.isNull())
        readButtonOptions(widget.options, button);
    if (const QDomElement comboBox = Desc::getGuiComboBox(gui); !comboBox.isNull())
        return readComboBoxOptions(widget.options, comboBox, defaultText);
    return true;
}

} // namespace Zelk::QLMDataControl

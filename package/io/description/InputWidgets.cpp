#include "package/io/description/InputWidgets.h"

#include "package/content/ContentFactories.h"
#include "package/content/values/ParamInput.h"
#include "package/io/description/QLMASMDescription.h"

#include <QStringList>

namespace Zelk::QLMDataControl {

namespace Desc = QLMASMDescription;
using QLMData::Content::Options;

namespace {

void addOption(Options& options, const char* name, const QString& value)
{
    options.pushBackWithoutHistory(QLMData::Content::createOption(name, value.toStdString()));
}

void addText(Options& options, const char* name, bool found, const QString& value)
{
    if (found && !value.isEmpty())
        addOption(options, name, value);
}

void addFlag(Options& options, const char* name, bool found, bool value)
{
    if (found)
        addOption(options, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// min, max and clamp: the head of both the slider's and the angle's options.
void addRange(Options& options, const QDomElement& element)
{
    QString text;
    bool flag = false;
    bool found = Desc::getMin(element, text);
    addText(options, "min", found, text);
    found = Desc::getMax(element, text);
    addText(options, "max", found, text);
    found = Desc::getClamp(element, flag);
    addFlag(options, "clamp", found, flag);
}

void readSliderOptions(Options& options, const QDomElement& slider)
{
    QString text;
    bool flag = false;
    addRange(options, slider);
    bool found = Desc::getIsRandomizable(slider, flag);
    addFlag(options, "isRandomizable", found, flag);
    found = Desc::getStep(slider, text);
    addText(options, "step", found, text);
    found = Desc::getSuffix(slider, text);
    addText(options, "suffix", found, text);
    found = Desc::getValueScale(slider, text);
    addText(options, "valueScale", found, text);
    for (int n = 0; n < Desc::getLabelCount(slider); ++n) {
        found = Desc::getLabelN(slider, n, text);
        addText(options, QStringLiteral("label%1").arg(n).toLatin1().constData(), found, text);
    }
}

void readAngleOptions(Options& options, const QDomElement& angle)
{
    QString text;
    addRange(options, angle);
    const bool found = Desc::getStep(angle, text);
    addText(options, "step", found, text);
    int unit = 0;
    if (Desc::getUnit(angle, unit)) {
        static const char* const units[] = {"degrees", "radians", "turns"};
        addOption(options, "unit", QLatin1String(units[unit - 1]));
    }
}

void readButtonOptions(Options& options, const QDomElement& button)
{
    QString text;
    bool found = Desc::getLabel1(button, text);
    addText(options, "label1", found, text);
    found = Desc::getLabel0(button, text);
    addText(options, "label0", found, text);
}

bool readComboBoxOptions(Options& options, const QDomElement& comboBox, const QString& defaultText)
{
    const QList<QDomElement> items = Desc::getComboBoxItems(comboBox).children();
    unsigned defaultValue = 0;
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
        unsigned value = 0;
        QString text;
        if (!Desc::getItemValue(items[i], value) || !Desc::getItemText(items[i], text))
            return false;
        if (!placed && value == defaultValue) {
            parts.prepend(QString::number(i));
            placed = true;
        }
        parts << QString::number(value) << text;
    }
    if (!placed)
        parts.prepend(QStringLiteral("0"));
    addOption(options, "parameters", parts.join(QLatin1Char(';')));
    return true;
}

} // namespace

bool isToggleInput(const QDomElement& gui, unsigned typeFlags)
{
    QString widget;
    return typeFlags == 16 && Desc::getGuiSlider(gui).isNull() && Desc::getGuiAngle(gui).isNull() &&
           Desc::getGuiComboBox(gui).isNull() && Desc::getWidget(gui, widget) &&
           (widget == QLatin1String("togglebutton") || widget == QLatin1String("enumbuttons"));
}

QString inputWidgetName(const QDomElement& gui, unsigned typeFlags)
{
    if (!Desc::getGuiSlider(gui).isNull())
        return QStringLiteral("slider");
    if (!Desc::getGuiAngle(gui).isNull())
        return QStringLiteral("angle");
    if (!Desc::getGuiComboBox(gui).isNull())
        return QStringLiteral("dropdownlist");
    QString widget;
    if (Desc::getWidget(gui, widget) && !widget.isEmpty()) {
        if (typeFlags == 16 && widget == QLatin1String("togglebutton"))
            return QStringLiteral("buttons");
        return widget;
    }
    return QStringLiteral("slider");
}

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

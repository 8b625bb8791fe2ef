#pragma once
// Graph presets and their inputs as plain values, in lists looked up by URL, label or identifier.

#include "control/qlm/values/ValueVariant.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

#include <boost/any.hpp>

namespace Zelk::QLMDataControl {

class CompGraphController;
class PresetController;
class PresetInputController;

// One preset input as plain values, as assembly descriptions write it: identifier, uid, the
// engine's input type number (-1 for a QLM type without one), the value's text form and
// the spot colour information of a colour value.
struct PresetInputInfo
{
    PresetInputInfo(QString identifier, int type, QString value, unsigned int uid);
    explicit PresetInputInfo(const PresetInputController& controller);

    // The value of the text read as the type the engine number stands for.
    ValueVariant toValue() const;
    // The value of the text read as that QLM type; an Integer is the unsigned alternative.
    ValueVariant toValueOfType(int descType) const;

    // QLM type code <-> engine input type number (Boolean and Integer share 4, String and
    // Path 6; back to Integer and String).
    static int typeFromDescType(int descType);
    static int descTypeFromType(int type);
    // The QLM type code of the held value; fallback for an empty value or another type.
    static int descTypeOfValue(int fallback, const boost::any& value);

    QString identifier;
    unsigned int uid = 0;
    int type = -1;
    QString value;
    QString spotColorInfo;
};
using PresetInputInfoList = QList<QSharedPointer<PresetInputInfo>>;

// One graph preset as plain values; lists share their records.
struct PresetInfo
{
    PresetInfo(QString url, QString label, QString usertags);
    explicit PresetInfo(const PresetController& controller);

    void addInput(const PresetInputController& controller);
    // Replaces the entry of the same identifier (which moves to the end) or appends.
    void setInput(QSharedPointer<PresetInputInfo> input);
    QSharedPointer<PresetInputInfo> findInput(const QString& identifier) const;
    // Drops the inputs that the other preset holds with the same uid and value text.
    void removeMatchingInputs(const PresetInfo& other);

    QString url;
    QString label;
    QString usertags;
    PresetInputInfoList inputs;
};
using PresetInfoList = QList<QSharedPointer<PresetInfo>>;

PresetInfoList collectPresetInfos(const CompGraphController& graph);
void addPresetInfo(PresetInfoList& list, const PresetController& controller);
// Replaces the entry of the same URL and label (which moves to the end) or appends.
void setPresetInfo(PresetInfoList& list, QSharedPointer<PresetInfo> preset);
QSharedPointer<PresetInfo> findPresetInfo(const PresetInfoList& list, const QString& url, const QString& label);
QSharedPointer<PresetInfo> findPresetInfoByLabel(const PresetInfoList& list, const QString& label);
// Removes from the list's presets the inputs the other list holds identically, and the
// presets left without inputs.
void removeMatchingPresetInfos(PresetInfoList& list, const PresetInfoList& other);
// The package URL of the graph that holds the preset.
QString presetGraphUrl(const PresetController& controller);

} // namespace Zelk::QLMDataControl

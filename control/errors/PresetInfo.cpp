/*
 * Takes text snapshots of presets and their inputs, and looks up, replaces and subtracts them. An
 * input built from a controller derives its type from the stored value, reduces it to a compact
 * type number and keeps the value as text, which can be parsed back later. Inputs are matched by
 * identifier, presets by URL together with label. The lists hold shared pointers, so removing
 * inputs from a preset shows wherever that same record is held.
 */
#include "control/errors/PresetInfo.h"

#include "package/content/values/Preset.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/parameters/PresetController.h"
#include "package/io/description/QLMASMDocumentReader.h"

namespace Zelk::QLMDataControl {

namespace {

template <class T>
bool holds(const boost::any& value)
{
    // Compares exact types: a value of a derived or convertible type does not match.
    return value.type() == typeid(T);
}

} // namespace

PresetInputInfo::PresetInputInfo(QString identifier, int type, QString value, unsigned int uid)
    : identifier(std::move(identifier))
    , uid(uid)
    , type(type)
    , value(std::move(value))
{
}

PresetInputInfo::PresetInputInfo(const PresetInputController& controller)
    : identifier(QString::fromStdString(controller.getIdentifier()))
    , uid(controller.getUid())
{
    const boost::any stored = controller.getValue();
    // The type of the stored value wins over the declared one: a two-integer vector on an input
    // declared as 256 gives 32, which is kept as 8.
    type = typeFromDescType(descTypeOfValue(int(controller.getType()), stored));
    const ValueVariant variant = anyToVariant(stored);
    const QString text = variantToString(variant);
    // Colour text may carry a second part after a bar: "a|b" is stored as value "a" with spot
    // colour information "b". With three or more parts just the first is kept. Other text may
    // contain bars of its own and is stored whole.
    if (isColor(&variant)) {
        const QStringList parts = text.split(QLatin1Char('|'));
        value = parts.first();
        if (parts.size() == 2)
            spotColorInfo = parts.at(1);
    } else {
        value = text;
    }
}

ValueVariant PresetInputInfo::toValue() const
{
    // The type numbers -1 and below have no descriptor type and give an empty variant instead of a
    // parse.
    const int descType = descTypeFromType(type);
    return descType == 0 ? ValueVariant() : stringToVariant(value, descType);
}

ValueVariant PresetInputInfo::toValueOfType(int descType) const
{
    ValueVariant parsed = stringToVariant(value, descType);
    // Type 16 is handed out as an unsigned integer when the parser gives a one-integer vector; -1
    // becomes 4294967295. Any other result passes through unchanged.
    if (descType == 16)
        if (const auto* integer = std::get_if<Data::Vec<int, 1>>(&parsed))
            return ValueVariant(static_cast<unsigned int>((*integer)[0]));
    return parsed;
}

int PresetInputInfo::typeFromDescType(int descType)
{
    // The mapping loses detail: 4 and 16 both become 4, and 16384 and 32768 both become 6. The way
    // back can't tell such a pair apart, so a caller that knows the descriptor type should use
    // toValueOfType. Unlisted types become -1.
    switch (descType) {
    case 256: return 0;
    case 512: return 1;
    case 1024: return 2;
    case 2048: return 3;
    case 4:
    case 16: return 4;
    case 16384:
    case 32768: return 6;
    case 32: return 8;
    case 64: return 9;
    case 128: return 10;
    default: return -1;
    }
}

// Negative numbers are caught before the cast, which would turn -1 into a huge code.
int PresetInputInfo::descTypeFromType(int type)
{
    // The assembly reader's table: one conversion for both.
    return type < 0 ? 0 : int(typeFlagFromCode(unsigned(type)));
}

int PresetInputInfo::descTypeOfValue(int fallback, const boost::any& value)
{
    if (value.empty())
        return fallback;
    // Colours are types of their own, so they are tested besides the plain vectors, yet they share
    // their numbers: a three-float colour and a three-float vector both give 1024.
    if (holds<Data::Color<Data::Vec<float, 3>>>(value)) return 1024;
    if (holds<Data::Color<Data::Vec<float, 4>>>(value)) return 2048;
    if (holds<bool>(value)) return 4;
    if (holds<unsigned int>(value) || holds<Data::Vec<int, 1>>(value)) return 16;
    if (holds<Data::Vec<int, 2>>(value)) return 32;
    if (holds<Data::Vec<int, 3>>(value)) return 64;
    if (holds<Data::Vec<int, 4>>(value)) return 128;
    if (holds<Data::Vec<float, 1>>(value)) return 256;
    if (holds<Data::Vec<float, 2>>(value)) return 512;
    if (holds<Data::Vec<float, 3>>(value)) return 1024;
    if (holds<Data::Vec<float, 4>>(value)) return 2048;
    // Strings are recognised when held as a pointer; a std::string held by value takes the
    // fallback.
    if (holds<std::string*>(value)) return 16384;
    return fallback;
}

PresetInfo::PresetInfo(QString url, QString label, QString usertags)
    : url(std::move(url))
    , label(std::move(label))
    , usertags(std::move(usertags))
{
}

PresetInfo::PresetInfo(const PresetController& controller)
    : url(presetGraphUrl(controller))
    , label(QString::fromStdString(controller.getLabel()))
    , usertags(QString::fromStdString(controller.getUsertags()))
{
    // Positions without a controller are skipped, so there may be fewer inputs than the count
    // says. addInput does not look for an existing identifier, unlike setInput.
    for (unsigned int index = 0; index < controller.getPresetInputCount(); ++index)
        if (const PresetInputController* input = controller.getPresetInputController(index))
            addInput(*input);
}

void PresetInfo::addInput(const PresetInputController& controller)
{
    inputs.append(QSharedPointer<PresetInputInfo>(new PresetInputInfo(controller)));
}

void PresetInfo::setInput(QSharedPointer<PresetInputInfo> input)
{
    // The replacement goes to the end, not into the old place: setting a in [a, b, c] gives [b, c,
    // a]. The input must not be null. The removal compares pointers, so it takes out the record
    // found and not others with the same identifier.
    if (const QSharedPointer<PresetInputInfo> found = findInput(input->identifier))
        inputs.removeAll(found);
    inputs.append(std::move(input));
}

QSharedPointer<PresetInputInfo> PresetInfo::findInput(const QString& identifier) const
{
    for (const auto& input : inputs)
        if (input->identifier == identifier)
            return input;
    return nullptr;
}

// Removes the inputs that the other preset holds with the same identifier, uid and value; type and
// spot colour information are not compared. If this one has x=4 and y=2 and the other x=4 and y=3
// under equal uids, y=2 stays. The other preset must be a different object, because its list is
// walked while this one shrinks.
void PresetInfo::removeMatchingInputs(const PresetInfo& other)
{
    for (const auto& theirs : other.inputs) {
        const QSharedPointer<PresetInputInfo> mine = findInput(theirs->identifier);
        if (mine && mine->uid == theirs->uid && mine->value == theirs->value)
            inputs.removeAll(mine);
    }
}

PresetInfoList collectPresetInfos(const CompGraphController& graph)
{
    PresetInfoList result;
    for (std::size_t index = 0; index < graph.getPresetCount(); ++index)
        if (const CompGraphController::PresetBox preset = graph.getPresetAt(std::int64_t(index))) {
            // The controller lives for one pass of the loop; the record copies its strings and
            // keeps no reference to it.
            const PresetController controller(preset);
            result.append(QSharedPointer<PresetInfo>(new PresetInfo(controller)));
        }
    return result;
}

void addPresetInfo(PresetInfoList& list, const PresetController& controller)
{
    list.append(QSharedPointer<PresetInfo>(new PresetInfo(controller)));
}

QSharedPointer<PresetInfo> findPresetInfo(const PresetInfoList& list, const QString& url, const QString& label)
{
    for (const auto& preset : list)
        if (preset->url == url && preset->label == label)
            return preset;
    return nullptr;
}

// Ignores the URL, so among presets of different graphs with the same label the first in the list
// is returned.
QSharedPointer<PresetInfo> findPresetInfoByLabel(const PresetInfoList& list, const QString& label)
{
    for (const auto& preset : list)
        if (preset->label == label)
            return preset;
    return nullptr;
}

void setPresetInfo(PresetInfoList& list, QSharedPointer<PresetInfo> preset)
{
    // As with inputs, a replaced preset moves to the end of the list.
    if (const QSharedPointer<PresetInfo> found = findPresetInfo(list, preset->url, preset->label))
        list.removeAll(found);
    list.append(std::move(preset));
}

void removeMatchingPresetInfos(PresetInfoList& list, const PresetInfoList& other)
{
    for (const auto& theirs : other) {
        const QSharedPointer<PresetInfo> mine = findPresetInfo(list, theirs->url, theirs->label);
        if (!mine)
            continue;
        // This changes the shared record itself, not a copy. The two lists must therefore not hold
        // the same record, or it would be emptied while being read.
        mine->removeMatchingInputs(*theirs);
        // A preset left without inputs is dropped, and so is one that had none to begin with,
        // provided the other list has its URL and label.
        if (mine->inputs.isEmpty())
            list.removeAll(mine);
    }
}

QString presetGraphUrl(const PresetController& controller)
{
    const QLMData::Content::Preset* preset = controller.getPreset();
    const Data::BaseObject* list = preset ? preset->parent() : nullptr;
    // The preset's parent is the list that holds it, and the URL is that of the list's own parent.
    // A preset without a parent gives an empty URL.
    return list ? PkgUrl::fromObject(list->parent()) : QString();
}

} // namespace Zelk::QLMDataControl

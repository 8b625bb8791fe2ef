#pragma once
// Reading assembly descriptions: header checks, bounded parsing and the elements' fields.

#include "package/io/description/QLMASMDocument.h"

#include <QDomElement>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QIODevice;

namespace Zelk::QLMDataControl {

// Header test of a compiled assembly: the magic "QLAM" at 0 and the content id at 12.
bool checkAssemblyHeader(const QByteArray& bytes, uint32_t& contentId);
bool readAssemblyMagic(QIODevice* device, QString& magic);
bool readAssemblyContentId(QIODevice* device, uint32_t& contentId);
// Elements of an assembly description nest at most this deep; deeper files are refused
// before the DOM parser sees them (its time grows faster than the depth).
constexpr int MaxDescriptionDepth = 256;
// Descriptions larger than this are refused, wherever they come from (a file beside its
// assembly, an archive member): readers check the size before the bytes are read or unpacked.
constexpr uint64_t MaxDescriptionSize = uint64_t(256) << 20;
// Parses a description into `document`; false on malformed XML, more than MaxDescriptionSize
// bytes, nesting deeper than MaxDescriptionDepth or entities beyond Core::XmlEntityBudget, with the position in `line` and `column`
// when given.
bool parseDescription(QDomDocument& document, const QByteArray& bytes, QString* error = nullptr, int* line = nullptr,
                      int* column = nullptr);
// Whether the description's asmuid names the assembly's content id.
bool matchAssemblyDescription(const QLMASMDocument& document);

// Attribute readers: nothing when the element is null or the attribute missing or unreadable.
std::optional<QString> readStringAttribute(const QDomElement& element, const QString& name);
std::optional<unsigned> readUIntAttribute(const QDomElement& element, const QString& name);
// "yes"/"on" true, "no"/"off" false, exactly; anything else is not found.
std::optional<bool> readFlagAttribute(const QDomElement& element, const QString& name);

// The names of an assembly description, read without changing it.
namespace QLMASMDescription {

// Child elements of one tag name below a container; a null container when it is missing.
struct ElementList
{
    QDomElement container;
    QString tagName;

    QList<QDomElement> children() const;
};

QDomElement getRoot(const QDomDocument& document);
std::optional<QUuid> getFileUid(const QDomElement& root);
ElementList getGraphs(const QDomElement& root);

// Element accessors work on every element kind that carries the name; each answers nothing
// when the element is null or its attribute missing or unreadable.
// On "graph", a "pkg://" URL without the third slash is rewritten to "pkg:///".
std::optional<QString> getPkgUrl(const QDomElement& element);
std::optional<QString> getLabel(const QDomElement& element);
std::optional<QString> getPrimaryInput(const QDomElement& element);
std::optional<QString> getGraphType(const QDomElement& element);
std::optional<QString> getCategory(const QDomElement& element);
std::optional<QString> getKeywords(const QDomElement& element);
std::optional<QString> getDescription(const QDomElement& element);
std::optional<QString> getAuthor(const QDomElement& element);
std::optional<QString> getAuthorUrl(const QDomElement& element);
std::optional<QString> getUserTag(const QDomElement& element);
// "hideInlibrary", or "hideInLibrary" as the cooker writes it.
std::optional<bool> getHideInLibrary(const QDomElement& element);
std::optional<std::array<float, 3>> getPhysicalSize(const QDomElement& element);
ElementList getInputs(const QDomElement& graph);
ElementList getOutputs(const QDomElement& graph);
ElementList getPresets(const QDomElement& graph);

std::optional<QString> getIdentifier(const QDomElement& element);
std::optional<unsigned> getUid(const QDomElement& element);
std::optional<unsigned> getType(const QDomElement& element);
std::optional<QString> getDefaultValue(const QDomElement& element);
std::optional<QString> getSpotColorInfo(const QDomElement& element);
std::optional<std::vector<unsigned>> getAlterOutputs(const QDomElement& element);
std::optional<unsigned> getAlterNodes(const QDomElement& element);
QDomElement getInputGui(const QDomElement& input);

std::optional<QString> getGroup(const QDomElement& element);
std::optional<QString> getWidget(const QDomElement& element);
std::optional<QString> getVisibleIf(const QDomElement& element);
// Found, and true, only for "pin".
std::optional<bool> getShowAs(const QDomElement& element);
// "visible" 1, "hidden" 2, "disabled" 3.
std::optional<int> getState(const QDomElement& element);
QDomElement getGuiSlider(const QDomElement& gui);
QDomElement getGuiAngle(const QDomElement& gui);
QDomElement getGuiButton(const QDomElement& gui);
QDomElement getGuiComboBox(const QDomElement& gui);
QDomElement getGuiImage(const QDomElement& gui);
ElementList getChannels(const QDomElement& gui);
// "color" 2, "grayscale" 1.
std::optional<int> getColorType(const QDomElement& image);

std::optional<QString> getMin(const QDomElement& element);
std::optional<QString> getMax(const QDomElement& element);
std::optional<QString> getStep(const QDomElement& element);
std::optional<bool> getClamp(const QDomElement& element);
std::optional<bool> getIsRandomizable(const QDomElement& element);
std::optional<QString> getSuffix(const QDomElement& element);
std::optional<QString> getValueScale(const QDomElement& element);
int getLabelCount(const QDomElement& slider);
std::optional<QString> getLabelN(const QDomElement& slider, int n);
// "degrees" 1, "radians" 2, "turns" 3.
std::optional<int> getUnit(const QDomElement& angle);
std::optional<QString> getLabel0(const QDomElement& button);
std::optional<QString> getLabel1(const QDomElement& button);
ElementList getComboBoxItems(const QDomElement& comboBox);
std::optional<unsigned> getItemValue(const QDomElement& item);
std::optional<QString> getItemText(const QDomElement& item);

std::optional<unsigned> getFormat(const QDomElement& output);
std::optional<unsigned> getWidth(const QDomElement& output);
std::optional<unsigned> getHeight(const QDomElement& output);
std::optional<unsigned> getMipmaps(const QDomElement& output);
std::optional<bool> getDynamicSize(const QDomElement& output);
QDomElement getOutputGui(const QDomElement& output);
std::optional<QString> getTypeGui(const QDomElement& element);

std::optional<QString> getComponents(const QDomElement& channel);
std::optional<QString> getNames(const QDomElement& channel);
std::optional<QString> getColorSpace(const QDomElement& channel);

std::optional<QString> getUserTags(const QDomElement& preset);
ElementList getPresetInputs(const QDomElement& preset);
std::optional<QString> getValue(const QDomElement& presetInput);

} // namespace QLMASMDescription
} // namespace Zelk::QLMDataControl

#pragma once
// Reading assembly descriptions: header checks, bounded parsing and the elements' fields.

#include "package/io/description/QLMASMDocument.h"

#include <QDomElement>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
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

// Attribute readers: each writes its output only when it answers true.
bool readStringAttribute(const QDomElement& element, const QString& name, QString& value);
bool readUIntAttribute(const QDomElement& element, const QString& name, unsigned& value);
// "yes"/"on" true, "no"/"off" false, exactly; anything else is not found.
bool readFlagAttribute(const QDomElement& element, const QString& name, bool& value);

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
bool getFileUid(const QDomElement& root, QUuid& uid);
ElementList getGraphs(const QDomElement& root);

// Element accessors work on every element kind that carries the name.
// On "graph", a "pkg://" URL without the third slash is rewritten to "pkg:///".
bool getPkgUrl(const QDomElement& element, QString& value);
bool getLabel(const QDomElement& element, QString& value);
bool getPrimaryInput(const QDomElement& element, QString& value);
bool getGraphType(const QDomElement& element, QString& value);
bool getCategory(const QDomElement& element, QString& value);
bool getKeywords(const QDomElement& element, QString& value);
bool getDescription(const QDomElement& element, QString& value);
bool getAuthor(const QDomElement& element, QString& value);
bool getAuthorUrl(const QDomElement& element, QString& value);
bool getUserTag(const QDomElement& element, QString& value);
// "hideInlibrary", or "hideInLibrary" as the cooker writes it.
bool getHideInLibrary(const QDomElement& element, bool& value);
bool getPhysicalSize(const QDomElement& element, std::array<float, 3>& value);
ElementList getInputs(const QDomElement& graph);
ElementList getOutputs(const QDomElement& graph);
ElementList getPresets(const QDomElement& graph);

bool getIdentifier(const QDomElement& element, QString& value);
bool getUid(const QDomElement& element, unsigned& value);
bool getType(const QDomElement& element, unsigned& value);
bool getDefaultValue(const QDomElement& element, QString& value);
bool getSpotColorInfo(const QDomElement& element, QString& value);
bool getAlterOutputs(const QDomElement& element, std::vector<unsigned>& value);
bool getAlterNodes(const QDomElement& element, unsigned& value);
QDomElement getInputGui(const QDomElement& input);

bool getGroup(const QDomElement& element, QString& value);
bool getWidget(const QDomElement& element, QString& value);
bool getVisibleIf(const QDomElement& element, QString& value);
// Found, and true, only for "pin".
bool getShowAs(const QDomElement& element, bool& value);
// "visible" 1, "hidden" 2, "disabled" 3.
bool getState(const QDomElement& element, int& value);
QDomElement getGuiSlider(const QDomElement& gui);
QDomElement getGuiAngle(const QDomElement& gui);
QDomElement getGuiButton(const QDomElement& gui);
QDomElement getGuiComboBox(const QDomElement& gui);
QDomElement getGuiImage(const QDomElement& gui);
ElementList getChannels(const QDomElement& gui);
// "color" 2, "grayscale" 1; otherwise not found with 0.
bool getColorType(const QDomElement& image, int& value);

bool getMin(const QDomElement& element, QString& value);
bool getMax(const QDomElement& element, QString& value);
bool getStep(const QDomElement& element, QString& value);
bool getClamp(const QDomElement& element, bool& value);
bool getIsRandomizable(const QDomElement& element, bool& value);
bool getSuffix(const QDomElement& element, QString& value);
bool getValueScale(const QDomElement& element, QString& value);
int getLabelCount(const QDomElement& slider);
bool getLabelN(const QDomElement& slider, int n, QString& value);
// "degrees" 1, "radians" 2, "turns" 3.
bool getUnit(const QDomElement& angle, int& value);
bool getLabel0(const QDomElement& button, QString& value);
bool getLabel1(const QDomElement& button, QString& value);
ElementList getComboBoxItems(const QDomElement& comboBox);
bool getItemValue(const QDomElement& item, unsigned& value);
bool getItemText(const QDomElement& item, QString& value);

bool getFormat(const QDomElement& output, unsigned& value);
bool getWidth(const QDomElement& output, unsigned& value);
bool getHeight(const QDomElement& output, unsigned& value);
bool getMipmaps(const QDomElement& output, unsigned& value);
bool getDynamicSize(const QDomElement& output, bool& value);
QDomElement getOutputGui(const QDomElement& output);
bool getTypeGui(const QDomElement& element, QString& value);

bool getComponents(const QDomElement& channel, QString& value);
bool getNames(const QDomElement& channel, QString& value);
bool getColorSpace(const QDomElement& channel, QString& value);

bool getUserTags(const QDomElement& preset, QString& value);
ElementList getPresetInputs(const QDomElement& preset);
bool getValue(const QDomElement& presetInput, QString& value);

} // namespace QLMASMDescription
} // namespace Zelk::QLMDataControl

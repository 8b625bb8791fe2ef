#include "package/io/description/QLMASMDescription.h"

#include "core/xml/XmlEntityBudget.h"

#include <QIODevice>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstring>

namespace Zelk::QLMDataControl {

namespace {

constexpr qint64 ContentIdOffset = 12;

QDomElement child(const QDomElement& element, const char* name)
{
    return element.isNull() ? QDomElement() : element.firstChildElement(QLatin1String(name));
}

QDomElement findList(const QDomElement& element, const char* container)
{
    return child(element, container);
}

// An accessor whose text names one of a fixed set of words.
bool readWord(const QDomElement& element, const char* name, std::initializer_list<const char*> words, int& value)
{
    QString text;
    if (!readStringAttribute(element, QLatin1String(name), text))
        return false;
    int index = 1;
    for (const char* word : words) {
        if (text == QLatin1String(word)) {
            value = index;
            return true;
        }
        ++index;
    }
    return false;
}

} // namespace

bool checkAssemblyHeader(const QByteArray& bytes, uint32_t& contentId)
{
    if (bytes.size() < 4 || std::memcmp(bytes.constData(), "QLAM", 4) != 0)
        return false;
    if (bytes.size() < ContentIdOffset + 4)
        return false;
    std::memcpy(&contentId, bytes.constData() + ContentIdOffset, 4);
    return true;
}

bool readAssemblyMagic(QIODevice* device, QString& magic)
{
    if (!device->seek(0))
        return false;
    const QByteArray bytes = device->read(4);
    magic = QString::fromLatin1(bytes);
    return bytes.size() == 4;
}

bool readAssemblyContentId(QIODevice* device, uint32_t& contentId)
{
    if (!device->seek(ContentIdOffset))
        return false;
    const QByteArray bytes = device->read(4);
    if (bytes.size() != 4)
        return false;
    std::memcpy(&contentId, bytes.constData(), 4);
    return true;
}

bool parseDescription(QDomDocument& document, const QByteArray& bytes, QString* error, int* line, int* column)
{
    if (uint64_t(bytes.size()) > MaxDescriptionSize) {
        if (error)
            *error = QStringLiteral("description larger than %1 bytes").arg(MaxDescriptionSize);
        return false;
    }
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const bool tooDeep = token == QXmlStreamReader::StartElement && ++depth > MaxDescriptionDepth;
        if (tooDeep || (token == QXmlStreamReader::DTD && !Core::checkEntityExpansion(reader, bytes))) {
            if (error)
                *error = tooDeep ? QStringLiteral("elements nested more than %1 deep").arg(MaxDescriptionDepth)
                                 : reader.errorString();
            if (line)
                *line = int(reader.lineNumber());
            if (column)
                *column = int(reader.columnNumber());
            return false;
        }
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // Malformed XML is left to the DOM parser, which reports it as before.
    return document.setContent(bytes, false, error, line, column);
}

bool matchAssemblyDescription(const QLMASMDocument& document)
{
    uint32_t contentId = 0;
    if (!checkAssemblyHeader(document.assemblyData, contentId))
        return false;
    const QDomElement root = QLMASMDescription::getRoot(document.description);
    if (root.isNull())
        return false;
    bool ok = false;
    const unsigned asmuid = root.attribute(QStringLiteral("asmuid")).toUInt(&ok, 10);
    return ok && asmuid == contentId;
}

bool readStringAttribute(const QDomElement& element, const QString& name, QString& value)
{
    if (element.isNull() || !element.hasAttribute(name))
        return false;
    value = element.attribute(name);
    return true;
}

bool readUIntAttribute(const QDomElement& element, const QString& name, unsigned& value)
{
    if (element.isNull())
        return false;
    bool ok = false;
    const unsigned number = element.attribute(name).toUInt(&ok, 10);
    if (ok)
        value = number;
    return ok;
}

bool readFlagAttribute(const QDomElement& element, const QString& name, bool& value)
{
    int word = 0;
    if (!readWord(element, name.toLatin1().constData(), {"yes", "on", "no", "off"}, word))
        return false;
    value = word <= 2;
    return true;
}

namespace QLMASMDescription {

QList<QDomElement> ElementList::children() const
{
    QList<QDomElement> result;
    if (container.isNull())
        return result;
    for (QDomElement e = container.firstChildElement(tagName); !e.isNull(); e = e.nextSiblingElement(tagName))
        result.append(e);
    return result;
}

QDomElement getRoot(const QDomDocument& document)
{
    return document.firstChildElement(QStringLiteral("qlmdescription"));
}

bool getFileUid(const QDomElement& root, QUuid& uid)
{
    QString text;
    if (!readStringAttribute(root, QStringLiteral("fileUid"), text))
        return false;
    uid = QUuid::fromString(text);
    return true;
}

ElementList getGraphs(const QDomElement& root)
{
    return {findList(root, "graphs"), QStringLiteral("graph")};
}

bool getPkgUrl(const QDomElement& element, QString& value)
{
    QString text;
    if (!readStringAttribute(element, QStringLiteral("pkgurl"), text))
        return false;
    if (element.tagName() == QLatin1String("graph") && text.startsWith(QLatin1String("pkg://")) &&
        !text.startsWith(QLatin1String("pkg:///")))
        text.replace(QLatin1String("pkg://"), QLatin1String("pkg:///"));
    value = text;
    return true;
}

#define VORNIK_TEXT_ACCESSOR(function, attribute)                                                                      \
    bool function(const QDomElement& element, QString& value)                                                          \
    {                                                                                                                  \
        return readStringAttribute(element, QStringLiteral(attribute), value);                                         \
    }
#define VORNIK_NUMBER_ACCESSOR(function, attribute)                                                                    \
    bool function(const QDomElement& element, unsigned& value)                                                         \
    {                                                                                                                  \
        return readUIntAttribute(element, QStringLiteral(attribute), value);                                           \
    }
#define VORNIK_FLAG_ACCESSOR(function, attribute)                                                                      \
    bool function(const QDomElement& element, bool& value)                                                             \
    {                                                                                                                  \
        return readFlagAttribute(element, QStringLiteral(attribute), value);                                           \
    }

VORNIK_TEXT_ACCESSOR(getLabel, "label")
VORNIK_TEXT_ACCESSOR(getPrimaryInput, "primaryinput")
VORNIK_TEXT_ACCESSOR(getGraphType, "graphtype")
VORNIK_TEXT_ACCESSOR(getCategory, "category")
VORNIK_TEXT_ACCESSOR(getKeywords, "keywords")
VORNIK_TEXT_ACCESSOR(getDescription, "description")
VORNIK_TEXT_ACCESSOR(getAuthor, "author")
VORNIK_TEXT_ACCESSOR(getAuthorUrl, "authorurl")
VORNIK_TEXT_ACCESSOR(getUserTag, "usertag")
VORNIK_TEXT_ACCESSOR(getIdentifier, "identifier")
VORNIK_NUMBER_ACCESSOR(getUid, "uid")
VORNIK_NUMBER_ACCESSOR(getType, "type")
VORNIK_TEXT_ACCESSOR(getDefaultValue, "default")
VORNIK_TEXT_ACCESSOR(getSpotColorInfo, "spotcolorinfo")
VORNIK_NUMBER_ACCESSOR(getAlterNodes, "alternodes")
VORNIK_TEXT_ACCESSOR(getGroup, "group")
VORNIK_TEXT_ACCESSOR(getWidget, "widget")
VORNIK_TEXT_ACCESSOR(getVisibleIf, "visibleif")
VORNIK_TEXT_ACCESSOR(getMin, "min")
VORNIK_TEXT_ACCESSOR(getMax, "max")
VORNIK_TEXT_ACCESSOR(getStep, "step")
VORNIK_FLAG_ACCESSOR(getClamp, "clamp")
VORNIK_FLAG_ACCESSOR(getIsRandomizable, "isRandomizable")
VORNIK_TEXT_ACCESSOR(getSuffix, "suffix")
VORNIK_TEXT_ACCESSOR(getValueScale, "valuescale")
VORNIK_TEXT_ACCESSOR(getLabel0, "label0")
VORNIK_TEXT_ACCESSOR(getLabel1, "label1")
VORNIK_NUMBER_ACCESSOR(getItemValue, "value")
VORNIK_TEXT_ACCESSOR(getItemText, "text")
VORNIK_NUMBER_ACCESSOR(getFormat, "format")
VORNIK_NUMBER_ACCESSOR(getWidth, "width")
VORNIK_NUMBER_ACCESSOR(getHeight, "height")
VORNIK_NUMBER_ACCESSOR(getMipmaps, "mipmaps")
VORNIK_FLAG_ACCESSOR(getDynamicSize, "dynamicsize")
VORNIK_TEXT_ACCESSOR(getTypeGui, "typegui")
VORNIK_TEXT_ACCESSOR(getComponents, "components")
VORNIK_TEXT_ACCESSOR(getNames, "names")
VORNIK_TEXT_ACCESSOR(getColorSpace, "colorspace")
VORNIK_TEXT_ACCESSOR(getUserTags, "usertags")
VORNIK_TEXT_ACCESSOR(getValue, "value")

#undef VORNIK_TEXT_ACCESSOR
#undef VORNIK_NUMBER_ACCESSOR
#undef VORNIK_FLAG_ACCESSOR

bool getHideInLibrary(const QDomElement& element, bool& value)
{
    // The cooker writes "hideInLibrary": its own descriptions must keep the flag.
    return readFlagAttribute(element, QStringLiteral("hideInlibrary"), value) ||
           readFlagAttribute(element, QStringLiteral("hideInLibrary"), value);
}

bool getPhysicalSize(const QDomElement& element, std::array<float, 3>& value)
{
    QString text;
    if (!readStringAttribute(element, QStringLiteral("physicalSize"), text))
        return false;
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return false;
    std::array<float, 3> parsed{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        parsed[std::size_t(i)] = parts[i].toFloat(&ok);
        if (!ok)
            return false;
    }
    value = parsed;
    return true;
}

ElementList getInputs(const QDomElement& graph)
{
    return {findList(graph, "inputs"), QStringLiteral("input")};
}

ElementList getOutputs(const QDomElement& graph)
{
    return {findList(graph, "outputs"), QStringLiteral("output")};
}

ElementList getPresets(const QDomElement& graph)
{
    return {findList(graph, "qlmpresets"), QStringLiteral("qlmpreset")};
}

bool getAlterOutputs(const QDomElement& element, std::vector<unsigned>& value)
{
    QString text;
    if (!readStringAttribute(element, QStringLiteral("alteroutputs"), text))
        return false;
    std::vector<unsigned> numbers;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        numbers.push_back(part.toUInt(&ok, 10));
        if (!ok)
            return false;
    }
    value = std::move(numbers);
    return true;
}

QDomElement getInputGui(const QDomElement& input)
{
    return child(input, "inputgui");
}

bool getShowAs(const QDomElement& element, bool& value)
{
    int word = 0;
    if (!readWord(element, "showas", {"pin"}, word))
        return false;
    value = true;
    return true;
}

bool getState(const QDomElement& element, int& value)
{
    return readWord(element, "state", {"visible", "hidden", "disabled"}, value);
}

QDomElement getGuiSlider(const QDomElement& gui)
{
    return child(gui, "guislider");
}

QDomElement getGuiAngle(const QDomElement& gui)
{
    return child(gui, "guiangle");
}

QDomElement getGuiButton(const QDomElement& gui)
{
    return child(gui, "guibutton");
}

QDomElement getGuiComboBox(const QDomElement& gui)
{
    return child(gui, "guicombobox");
}

QDomElement getGuiImage(const QDomElement& gui)
{
    return child(gui, "guiimage");
}

ElementList getChannels(const QDomElement& gui)
{
    return {findList(gui, "channels"), QStringLiteral("channel")};
}

bool getColorType(const QDomElement& image, int& value)
{
    int word = 0;
    value = 0;
    if (!readWord(image, "colortype", {"grayscale", "color"}, word))
        return false;
    value = word;
    return true;
}

int getLabelCount(const QDomElement&)
{
    return 4;
}

bool getLabelN(const QDomElement& slider, int n, QString& value)
{
    return readStringAttribute(slider, QStringLiteral("label%1").arg(n), value);
}

bool getUnit(const QDomElement& angle, int& value)
{
    return readWord(angle, "unit", {"degrees", "radians", "turns"}, value);
}

ElementList getComboBoxItems(const QDomElement& comboBox)
{
    return {comboBox, QStringLiteral("guicomboboxitem")};
}

QDomElement getOutputGui(const QDomElement& output)
{
    return child(output, "outputgui");
}

ElementList getPresetInputs(const QDomElement& preset)
{
    return {preset, QStringLiteral("presetinput")};
}

} // namespace QLMASMDescription
} // namespace Zelk::QLMDataControl

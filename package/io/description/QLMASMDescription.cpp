/*
 * Checks compiled assembly headers, parses XML descriptions within fixed limits and reads typed
 * values from the resulting DOM elements. matchAssemblyDescription ties the two halves together by
 * comparing the content id in the binary header with the number in the description's root.
 * Accessors start from getRoot and pass elements downwards; a missing element becomes a null one,
 * which the next accessor accepts, so callers can chain lookups and test only the final result.
 * Most accessors rest on the string, number, flag and word readers, which share the rule that
 * absent data gives an empty optional.
 */
#include "package/io/description/QLMASMDescription.h"

#include "core/xml/XmlEntityBudget.h"

#include <QIODevice>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstring>

namespace Zelk::QLMDataControl {

namespace {

// Byte position of the 4-byte content id, shared by the in-memory check and the device reader so
// that both look at the same place.
constexpr qint64 ContentIdOffset = 12;

// Looks at direct children and takes the first with that name. A null element gives a null result,
// which lets lookups be nested without checks between them.
QDomElement child(const QDomElement& element, const char* name)
{
    return element.isNull() ? QDomElement() : element.firstChildElement(QLatin1String(name));
}

QDomElement findList(const QDomElement& element, const char* container)
{
    return child(element, container);
}

// An accessor whose text names one of a fixed set of words: the word's place from 1.
std::optional<int> readWord(const QDomElement& element, const char* name, std::initializer_list<const char*> words)
{
    // The comparison below is exact and case-sensitive, so "Yes" does not match "yes".
    const std::optional<QString> text = readStringAttribute(element, QLatin1String(name));
    if (!text)
        return std::nullopt;
    // Counting starts at 1, so callers that index an array with the result must subtract 1.
    // Reordering a word list changes the numbers that callers receive.
    int index = 1;
    for (const char* word : words) {
        if (*text == QLatin1String(word))
            return index;
        ++index;
    }
    return std::nullopt;
}

} // namespace

// The id is written only on success; on failure the caller's variable keeps its old value.
bool checkAssemblyHeader(const QByteArray& bytes, uint32_t& contentId)
{
    // The size test must come first, as memcmp would otherwise read past the end of a short array.
    if (bytes.size() < 4 || std::memcmp(bytes.constData(), "QLAM", 4) != 0)
        return false;
    // The id occupies bytes 12 to 15, so at least 16 bytes are needed.
    if (bytes.size() < ContentIdOffset + 4)
        return false;
    // Copying avoids an unaligned read through a cast pointer. The bytes are taken in the host's
    // byte order, with no conversion.
    std::memcpy(&contentId, bytes.constData() + ContentIdOffset, 4);
    return true;
}

// Reports whether four bytes could be read, not whether they are "QLAM": comparing is up to the
// caller. After a short read, magic holds the bytes that were there. The device is left positioned
// after them.
bool readAssemblyMagic(QIODevice* device, QString& magic)
{
    if (!device->seek(0))
        return false;
    const QByteArray bytes = device->read(4);
    magic = QString::fromLatin1(bytes);
    return bytes.size() == 4;
}

// Reads the id without looking at the magic, so a true result alone does not show that the device
// holds an assembly.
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

// Works in two passes: a streaming scan enforces the limits without building a tree, then the DOM
// parser reads the same bytes. The document is untouched when the first pass refuses the input.
// Namespace processing is off, so a prefix remains part of the tag name.
bool parseDescription(QDomDocument& document, const QByteArray& bytes, QString* error, int* line, int* column)
{
    // The limit is inclusive: 256 << 20 is 268435456 bytes, and a description of exactly that size
    // goes on to the scan. This refusal leaves line and column unset, as no position has been
    // reached.
    if (uint64_t(bytes.size()) > MaxDescriptionSize) {
        if (error)
            *error = QStringLiteral("description larger than %1 bytes").arg(MaxDescriptionSize);
        return false;
    }
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The short circuit makes depth grow on start elements alone. The root counts as 1, so 256
        // nested elements pass and the 257th is refused.
        const bool tooDeep = token == QXmlStreamReader::StartElement && ++depth > MaxDescriptionDepth;
        // The entity check runs when the DTD token arrives, before the scan goes on to the
        // elements that could use its entities. Depth is tested first, and the message below
        // depends on which of the two conditions held.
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
        // An empty element such as <a/> yields both a start and an end token, so siblings do not
        // add to the depth.
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // Malformed XML is left to the DOM parser, which reports it as before.
    return document.setContent(bytes, false, error, line, column);
}

// Needs both the binary and the parsed description in the document. A bad header, another root
// name or an unreadable number all count as no match.
bool matchAssemblyDescription(const QLMASMDocument& document)
{
    uint32_t contentId = 0;
    if (!checkAssemblyHeader(document.assemblyData, contentId))
        return false;
    const QDomElement root = QLMASMDescription::getRoot(document.description);
    if (root.isNull())
        return false;
    // A missing asmuid reads as an empty text, which fails the conversion. Without ok it would
    // pass as 0 and match an assembly whose content id is 0.
    bool ok = false;
    const unsigned asmuid = root.attribute(QStringLiteral("asmuid")).toUInt(&ok, 10);
    return ok && asmuid == contentId;
}

// An attribute that is present but empty gives an empty string, not nullopt, so callers can tell
// the two apart.
std::optional<QString> readStringAttribute(const QDomElement& element, const QString& name)
{
    if (element.isNull() || !element.hasAttribute(name))
        return std::nullopt;
    return element.attribute(name);
}

// No separate test for a missing attribute is needed: it reads as an empty text, which toUInt
// rejects. Negative numbers and values above 4294967295 are rejected as well.
std::optional<unsigned> readUIntAttribute(const QDomElement& element, const QString& name)
{
    if (element.isNull())
        return std::nullopt;
    bool ok = false;
    const unsigned number = element.attribute(name).toUInt(&ok, 10);
    return ok ? std::optional<unsigned>(number) : std::nullopt;
}

// The word list puts the true words first: "on" is word 2 and gives true, "no" is word 3 and gives
// false. New words must respect that split at 2.
std::optional<bool> readFlagAttribute(const QDomElement& element, const QString& name)
{
    const std::optional<int> word = readWord(element, name.toLatin1().constData(), {"yes", "on", "no", "off"});
    return word ? std::optional<bool>(*word <= 2) : std::nullopt;
}

namespace QLMASMDescription {

// Collects direct children in document order and skips other tag names. The elements are handles
// to the document's own nodes, not copies of them.
QList<QDomElement> ElementList::children() const
{
    QList<QDomElement> result;
    if (container.isNull())
        return result;
    for (QDomElement e = container.firstChildElement(tagName); !e.isNull(); e = e.nextSiblingElement(tagName))
        result.append(e);
    return result;
}

// Gives a null element when the top element has another name; accessors called on it then find
// nothing.
QDomElement getRoot(const QDomDocument& document)
{
    return document.firstChildElement(QStringLiteral("qlmdescription"));
}

// Text that is not a valid uuid gives a null QUuid inside the optional, so a caller that needs a
// usable id must also test isNull.
std::optional<QUuid> getFileUid(const QDomElement& root)
{
    const std::optional<QString> text = readStringAttribute(root, QStringLiteral("fileUid"));
    return text ? std::optional<QUuid>(QUuid::fromString(*text)) : std::nullopt;
}

// Builds just the container and the tag name; the graph elements are gathered when children() is
// called.
ElementList getGraphs(const QDomElement& root)
{
    return {findList(root, "graphs"), QStringLiteral("graph")};
}

std::optional<QString> getPkgUrl(const QDomElement& element)
{
    std::optional<QString> text = readStringAttribute(element, QStringLiteral("pkgurl"));
    if (text && element.tagName() == QLatin1String("graph") && text->startsWith(QLatin1String("pkg://")) &&
        !text->startsWith(QLatin1String("pkg:///")))
        text->replace(QLatin1String("pkg://"), QLatin1String("pkg:///"));
    return text;
}

// The attribute must be given as a literal, because QStringLiteral builds its string at compile
// time. These macros are undefined again after the list below.
#define VORNIK_TEXT_ACCESSOR(function, attribute)                                                                      \
    std::optional<QString> function(const QDomElement& element)                                                        \
    {                                                                                                                  \
        return readStringAttribute(element, QStringLiteral(attribute));                                                \
    }
// For decimal, unsigned attributes; a bad number looks the same to the caller as a missing one.
#define VORNIK_NUMBER_ACCESSOR(function, attribute)                                                                    \
    std::optional<unsigned> function(const QDomElement& element)                                                       \
    {                                                                                                                  \
        return readUIntAttribute(element, QStringLiteral(attribute));                                                  \
    }
// For attributes with the four flag words; "1" or "true" are not among them and give nullopt.
#define VORNIK_FLAG_ACCESSOR(function, attribute)                                                                      \
    std::optional<bool> function(const QDomElement& element)                                                           \
    {                                                                                                                  \
        return readFlagAttribute(element, QStringLiteral(attribute));                                                  \
    }

// Attribute names are matched with their case: "valuescale" is all lower case while
// "isRandomizable" is not. An accessor does not check the tag it is used on, which is why one
// getLabel serves several element kinds.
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

std::optional<bool> getHideInLibrary(const QDomElement& element)
{
    // The cooker writes "hideInLibrary": its own descriptions must keep the flag.
    if (const std::optional<bool> flag = readFlagAttribute(element, QStringLiteral("hideInlibrary")))
        return flag;
    // Reached when the first spelling is missing or holds an unknown word; a readable first
    // spelling wins even if it says "no".
    return readFlagAttribute(element, QStringLiteral("hideInLibrary"));
}

// "10,20.5,3" gives {10, 20.5, 3}. The result is all or nothing: one unreadable number discards
// the other two.
std::optional<std::array<float, 3>> getPhysicalSize(const QDomElement& element)
{
    const std::optional<QString> text = readStringAttribute(element, QStringLiteral("physicalSize"));
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(','));
    // Empty parts are kept by this split, so "1,2," still has three parts and is refused later,
    // when the empty one fails to convert.
    if (parts.size() != 3)
        return std::nullopt;
    std::array<float, 3> parsed{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        parsed[std::size_t(i)] = parts[i].toFloat(&ok);
        if (!ok)
            return std::nullopt;
    }
    return parsed;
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

// Empty parts are skipped: "3,,7" gives {3, 7}, and an empty attribute gives an empty list, which
// differs from the nullopt of a missing one.
std::optional<std::vector<unsigned>> getAlterOutputs(const QDomElement& element)
{
    const std::optional<QString> text = readStringAttribute(element, QStringLiteral("alteroutputs"));
    if (!text)
        return std::nullopt;
    std::vector<unsigned> numbers;
    for (const QString& part : text->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        // A failed conversion appends 0 first, but the whole vector is dropped by the return that
        // follows.
        numbers.push_back(part.toUInt(&ok, 10));
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

QDomElement getInputGui(const QDomElement& input)
{
    return child(input, "inputgui");
}

// Never answers false: any other word is reported as not found, so callers can test has_value
// alone.
std::optional<bool> getShowAs(const QDomElement& element)
{
    return readWord(element, "showas", {"pin"}) ? std::optional<bool>(true) : std::nullopt;
}

std::optional<int> getState(const QDomElement& element)
{
    return readWord(element, "state", {"visible", "hidden", "disabled"});
}

// This and the similar lookups below return a null element when the child is absent;
// readInputWidget relies on that to decide which options to read.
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

std::optional<int> getColorType(const QDomElement& image)
{
    return readWord(image, "colortype", {"grayscale", "color"});
}

// A fixed upper bound rather than a count of the labels present, so callers must expect getLabelN
// to find nothing for some n.
int getLabelCount(const QDomElement&)
{
    return 4;
}

// The number goes straight into the attribute name, so n = 2 reads "label2".
std::optional<QString> getLabelN(const QDomElement& slider, int n)
{
    return readStringAttribute(slider, QStringLiteral("label%1").arg(n));
}

// readAngleOptions turns this number back into a word through its own table, so both lists must
// change together.
std::optional<int> getUnit(const QDomElement& angle)
{
    return readWord(angle, "unit", {"degrees", "radians", "turns"});
}

// The items sit directly below the combo box with no wrapping list element, so the combo box
// itself is the container.
ElementList getComboBoxItems(const QDomElement& comboBox)
{
    return {comboBox, QStringLiteral("guicomboboxitem")};
}

QDomElement getOutputGui(const QDomElement& output)
{
    return child(output, "outputgui");
}

// As with combo box items, the preset is its own container; a null preset gives an empty list.
ElementList getPresetInputs(const QDomElement& preset)
{
    return {preset, QStringLiteral("presetinput")};
}

} // namespace QLMASMDescription
} // namespace Zelk::QLMDataControl

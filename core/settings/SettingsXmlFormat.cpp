// Reader and writer of our XML settings format, as registered with QSettings.
#include "core/settings/DefaultSettings.h"

#include "core/log/Log.h"

#include <QFileDevice>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>
#include <vector>

namespace Zelk::Core {

namespace {

const Log::ChannelLogger s_defaultSettingsLog("DefaultSettings");

const QString& rootName()
{
    static const QString name = QStringLiteral("root");
    return name;
}

// Shared by writeNode and the reader: changing one of these texts makes files already written read
// back differently.
const QString kPrefixAttribute = QStringLiteral("prefix");
const QString kTypeAttribute = QStringLiteral("type");
const QString kKeyAttribute = QStringLiteral("key");
const QString kByteArrayType = QStringLiteral("ba");
const QString kDigitPrefix = QStringLiteral("_");

// One element of the written document.
struct XmlSettingsNode
{
    QString name;
    XmlSettingsNode* parent = nullptr;
    // Children are held by pointer, so the plain pointers in childrenByName and in writeXml stay
    // valid while this vector grows.
    std::vector<std::unique_ptr<XmlSettingsNode>> children;
    // Keyed by lower-case name, which lets "Gui/a" and "gui/b" share one group element, spelled as
    // first met.
    QHash<QString, XmlSettingsNode*> childrenByName;
    bool hasValue = false;
    QVariant value;

    // Does not look for an existing child of that name; writeXml does so for group segments before
    // calling.
    XmlSettingsNode* addChild(const QString& childName)
    {
        auto child = std::make_unique<XmlSettingsNode>();
        child->name = childName;
        child->parent = this;
        childrenByName.insert(childName.toLower(), child.get());
        children.push_back(std::move(child));
        return children.back().get();
    }
};

bool isNameStartChar(QChar c)
{
    // Tested per UTF-16 unit: halves of a surrogate pair are no letters, so names with such
    // characters end up in the key attribute.
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

// Whether the text can be an element name as written (no namespace colon).
bool isElementName(const QString& name)
{
    if (name.isEmpty() || !isNameStartChar(name.front()))
        return false;
    for (QChar c : name) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

QString valueText(const QVariant& value)
{
    // Raw bytes may not be legal XML text, hence Base64; writeNode marks the element so that
    // readValue decodes it again.
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toBase64());
    return value.toString();
}

void writeNode(QXmlStreamWriter& xml, const XmlSettingsNode& node)
{
    // XML names cannot start with a digit. "3d" is written as element "_3d" with prefix="_", and
    // readElementName strips the prefix again; "my key" becomes element "_" with key="my key".
    const bool digitFirst = !node.name.isEmpty() && node.name.front().isDigit();
    const QString prefixed = digitFirst ? kDigitPrefix + node.name : node.name;
    // A segment that cannot be an element name (blank, punctuation, ...) would make the
    // whole file unreadable: it is kept in an attribute instead.
    const bool keyInAttribute = !isElementName(prefixed);

    xml.writeStartElement(keyInAttribute ? kDigitPrefix : prefixed);
    if (keyInAttribute)
        xml.writeAttribute(kKeyAttribute, node.name);
    else if (digitFirst)
        xml.writeAttribute(kPrefixAttribute, kDigitPrefix);
    // Attributes have to be written before any text or child, as the stream writer accepts them
    // only right after the start of the element.
    if (node.hasValue && node.value.typeId() == QMetaType::QByteArray)
        xml.writeAttribute(kTypeAttribute, kByteArrayType);
    // A key that is also the group of other keys keeps its own value as text before them.
    if (node.hasValue)
        xml.writeCharacters(valueText(node.value));
    // Children go out last created first.
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
        writeNode(xml, **it);
    xml.writeEndElement();
}

// One open element while reading.
struct ReadNode
{
    QString name;
    bool isByteArray = false;
    bool hasChildren = false;
    bool hasText = false;
    QString pendingText; // white space of an element that may turn out to be an empty or blank value
};

QString readElementName(const QXmlStreamReader& xml)
{
    // The key attribute wins, because the element name beside it is only a placeholder. The prefix
    // is removed only when declared, so a key really named "_x" keeps its underscore.
    const QXmlStreamAttributes attributes = xml.attributes();
    if (attributes.hasAttribute(kKeyAttribute))
        return attributes.value(kKeyAttribute).toString();
    QString name = xml.name().toString();
    if (attributes.hasAttribute(kPrefixAttribute)) {
        const QString prefix = attributes.value(kPrefixAttribute).toString();
        if (name.startsWith(prefix))
            name.remove(0, prefix.size());
    }
    return name;
}

// The root is left out of the path: root, Gui, size gives "Gui/size". Text directly inside the
// root gets the key "root".
QString keyOf(const QList<ReadNode>& stack)
{
    if (stack.size() == 1)
        return rootName();
    QStringList parts;
    for (qsizetype i = 1; i < stack.size(); ++i)
        parts.append(stack[i].name);
    return parts.join(QLatin1Char('/'));
}

QVariant readValue(const QString& text, bool isByteArray)
{
    if (isByteArray)
        return QByteArray::fromBase64(text.toLatin1());
    return text;
}

} // namespace

bool XmlSettingsFile::writeXml(QIODevice& device, const QSettings::SettingsMap& map)
{
    XmlSettingsNode root;
    root.name = rootName();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        // Walks or creates the group segments, then adds the last one as the value's element. The
        // map is sorted, so "a" comes before "a/b" and the second key finds the first one's
        // element and nests in it.
        XmlSettingsNode* node = &root;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            XmlSettingsNode* existing = node->childrenByName.value(parts[i].toLower());
            node = existing ? existing : node->addChild(parts[i]);
        }
        XmlSettingsNode* leaf = node->addChild(parts.last());
        leaf->hasValue = true;
        leaf->value = it.value();
    }

    QXmlStreamWriter xml(&device);
    xml.setAutoFormatting(true);
    // A negative indent means tabs, here one for each level.
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument();
    writeNode(xml, root);
    xml.writeEndDocument();
    return true;
}

bool XmlSettingsFile::readXml(QIODevice& device, QSettings::SettingsMap& map)
{
    // The stack holds the open elements from the root down. Values enter the map as soon as text
    // is seen, and the result counts only once the root closes.
    QXmlStreamReader xml(&device);
    QList<ReadNode> stack;
    // Text of one element may arrive in several pieces (entities, CDATA); a comment or
    // any other token in between starts a new value.
    bool inText = false;

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token != QXmlStreamReader::Characters)
            inText = false;
        switch (token) {
        case QXmlStreamReader::StartElement:
            if (stack.isEmpty()) {
                if (xml.name() != rootName())
                    return false;
                ReadNode root;
                root.name = rootName();
                stack.append(root);
            } else {
                // Marks the parent as a group, so the indentation around its children is not taken
                // for a blank value.
                stack.last().hasChildren = true;
                ReadNode node;
                node.name = readElementName(xml);
                node.isByteArray = xml.attributes().value(kTypeAttribute) == kByteArrayType;
                stack.append(node);
            }
            break;
        case QXmlStreamReader::EndElement: {
            // The closing root ends the reading with success; whatever follows it is not looked
            // at.
            if (stack.size() <= 1)
                return true;
            const ReadNode& node = stack.last();
            // An element without children or text is a value of its own: empty or blank.
            if (!node.hasChildren && !node.hasText)
                map.insert(keyOf(stack), readValue(node.pendingText, node.isByteArray));
            stack.removeLast();
            break;
        }
        case QXmlStreamReader::Characters: {
            if (stack.isEmpty())
                break;
            ReadNode& node = stack.last();
            const QString piece = xml.text().toString();
            // White space counts at once only when it continues text: in "a", " ", "b" the middle
            // piece belongs to the value. Before any text it is set aside until the element's end
            // shows whether it was a blank value or indentation.
            if (xml.isWhitespace() && !(inText && node.hasText)) {
                if (!node.hasText)
                    node.pendingText += piece;
                break;
            }
            const QString key = keyOf(stack);
            // Pieces are joined as raw text and the whole is converted anew, each insert replacing
            // the shorter value; Base64 cut at an arbitrary point could not be decoded piece by
            // piece. After a comment the new piece stands alone and replaces the earlier value.
            const QString text = inText && node.hasText ? node.pendingText + piece : piece;
            node.pendingText = text;
            node.hasText = true;
            inText = true;
            map.insert(key, readValue(text, node.isByteArray));
            break;
        }
        default:
            break;
        }
    }

    // Reached when the document ends or breaks before the root closes. Entries gathered so far are
    // dropped, so a failed read never hands over half of the settings.
    map.clear();
    if (xml.hasError()) {
        const auto* file = qobject_cast<QFileDevice*>(&device);
        const QString where = file ? QStringLiteral("'%1' ").arg(file->fileName()) : QString();
        s_defaultSettingsLog.error(QStringLiteral("XML parsing error in %2: %3 at line %4, column %5 (offset: %6)")
                        .arg(where, xml.errorString(), QString::number(xml.lineNumber()),
                             QString::number(xml.columnNumber()), QString::number(xml.characterOffset())));
    }
    return false;
}

} // namespace Zelk::Core

#include "data/xml/IndentedXmlDataWriter.h"

#include "data/attribute/Attribute.h"
#include "data/container/ContainerList.h"

#include <QIODevice>
#include <QString>

namespace Zelk::Data {

namespace {

// A write per 64 KiB costs nothing beside the formatting; the block is held while the whole
// tree is (a larger one only raised the peak of a dump).
constexpr std::size_t flushBytes = 64 << 10;

// The stream writer's escaping of an attribute value, on its UTF-16 units: markup characters
// and whitespace other than the space become references, other control characters and the
// non-characters U+FFFE and U+FFFF are left out.
void appendEscaped(std::u16string_view units, QString& out)
{
    for (const char16_t unit : units) {
        switch (unit) {
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\t':
            out += QLatin1String("&#9;");
            break;
        case u'\n':
            out += QLatin1String("&#10;");
            break;
        case u'\r':
            out += QLatin1String("&#13;");
            break;
        default:
            if (unit > 0x1f && unit < 0xFFFE)
                out += QChar(unit);
            break;
        }
    }
}

bool isPlain(const std::string& text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || c == '<' || c == '>' || c == '&' || c == '"')
            return false;
    }
    return true;
}

} // namespace

IndentedXmlDataWriter::IndentedXmlDataWriter(QIODevice* device, int indent)
    : device(device)
    , indentUnit(indent < 0 ? std::string(std::size_t(-indent), '\t') : std::string(std::size_t(indent), ' '))
{
    pending.reserve(flushBytes + 4096);
}

bool IndentedXmlDataWriter::writeDocument(const BaseObject* object)
{
    pending += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    if (object)
        writeObject(object, object->meta(), 0);
    pending += '\n';
    if (!failed && !pending.empty() && device->write(pending.data(), qint64(pending.size())) != qint64(pending.size()))
        failed = true;
    pending.clear();
    return !failed;
}

void IndentedXmlDataWriter::startLine(int depth)
{
    const std::size_t size = 1 + std::size_t(depth) * indentUnit.size();
    if (lineStarts.empty())
        lineStarts.push_back('\n');
    while (lineStarts.size() < size)
        lineStarts += indentUnit;
    pending.append(lineStarts, 0, size);
}

void IndentedXmlDataWriter::writeValue(const std::string& text)
{
    if (isPlain(text)) {
        pending += text;
        return;
    }
    // Read as the stream writer's QString would hold it: bad UTF-8 becomes U+FFFD.
    const QString decoded = QString::fromStdString(text);
    QString escaped;
    escaped.reserve(decoded.size());
    appendEscaped(std::u16string_view(reinterpret_cast<const char16_t*>(decoded.utf16()), std::size_t(decoded.size())),
                  escaped);
    pending += escaped.toStdString();
}

void IndentedXmlDataWriter::flushIfFull()
{
    if (pending.size() < flushBytes)
        return;
    if (!failed && device->write(pending.data(), qint64(pending.size())) != qint64(pending.size()))
        failed = true;
    pending.clear();
}

// An element whose start tag is left open until its first child: one without children closes
// as "<name/>", as the stream writer closes an element that got no content.
void IndentedXmlDataWriter::writeObject(const BaseObject* object, const MetaInfo& meta, int depth)
{
    startLine(depth);
    pending += '<';
    pending += meta.utf8Name;
    const ObjectShape shape = object->shape();
    if (shape == ObjectShape::Attribute) {
        pending += " v=\"";
        writeValue(static_cast<const AttributeBase*>(object)->toString());
        pending += "\"/>";
        flushIfFull();
        return;
    }
    bool opened = false;
    const auto writeChild = [&](const BaseObject* child, const MetaInfo& childMeta) {
        if (!opened)
            pending += '>';
        opened = true;
        writeObject(child, childMeta, depth + 1);
    };
    if (shape == ObjectShape::List) {
        // A quarter of a package's objects are lists: their items without a call each.
        for (const BaseObject* item : *static_cast<const ContainerListBase*>(object))
            writeChild(item, item->meta());
    } else {
        const bool isStruct = shape == ObjectShape::Struct;
        object->forEachChild([&](BaseObject* child) {
            const MetaInfo& childMeta = child->meta();
            if (!isStruct || !childMeta.optional || child->isDefined())
                writeChild(child, childMeta);
            return false;
        });
    }
    if (!opened) {
        pending += "/>";
        return;
    }
    startLine(depth);
    pending += "</";
    pending += meta.utf8Name;
    pending += '>';
}

} // namespace Zelk::Data

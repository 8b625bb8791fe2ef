/*
 * Turns a tree of data objects into XML by recursion. An attribute ends the descent as one empty
 * element; any other object opens an element, recurses into its children and closes it. Converters
 * rewrite attribute text on its way out, so they must be added before the write they are to
 * affect.
 */
#include "data/xml/XmlDataWriter.h"

#include "data/attribute/Attribute.h"
#include "data/container/ContainerStruct.h"

namespace Zelk::Data {

XmlDataWriter::XmlDataWriter() = default;
XmlDataWriter::XmlDataWriter(QByteArray* target) : QXmlStreamWriter(target) {}
XmlDataWriter::XmlDataWriter(QString* target) : QXmlStreamWriter(target) {}
XmlDataWriter::XmlDataWriter(QIODevice* target) : QXmlStreamWriter(target) {}
XmlDataWriter::~XmlDataWriter() = default;

void XmlDataWriter::addConverter(int mask, Conversion convert)
{
    m_converters.push_back({mask, std::move(convert)});
}

bool XmlDataWriter::write(const BaseObject* object)
{
    // A null object writes nothing and still counts as success.
    if (object)
        writeObject(object);
    return true;
}

bool XmlDataWriter::writeDocument(const BaseObject* object)
{
    writeStartDocument();
    const bool result = write(object);
    writeEndDocument();
    return result;
}

void XmlDataWriter::writeObject(const BaseObject* object)
{
    const MetaInfo& meta = object->meta();
    if (auto* attribute = dynamic_cast<const AttributeBase*>(object)) {
        QString text = QString::fromStdString(attribute->toString());
        // Each match works on the previous one's output. With converterMask 6, masks 2 and 6 apply
        // and mask 1 does not; mask 0 matches every attribute.
        for (const Converter& converter : m_converters)
            if ((meta.converterMask & converter.mask) == converter.mask)
                text = converter.convert(text);
        writeEmptyElement(meta.name);
        writeAttribute(QStringLiteral("v"), text);
        return;
    }
    writeStartElement(meta.name);
    const bool isStruct = dynamic_cast<const ContainerStruct*>(object) != nullptr;
    object->forEachChild([this, isStruct](BaseObject* child) {
        // Only a struct's direct children can be left out; children of other containers are
        // written even when optional and undefined.
        if (!isStruct || !child->meta().optional || child->isDefined())
            writeObject(child);
        return false;
    });
    writeEndElement();
}

} // namespace Zelk::Data

#pragma once
// The fast indented XML writer of data objects, byte for byte as XmlDataWriter's output.

#include <string>

class QIODevice;

namespace Zelk::Data {

class BaseObject;
struct MetaInfo;

// Writes a document of data objects into a device as XmlDataWriter does with auto-formatting
// and the given indent (one element a line), byte for byte, without its cost: the text is made
// in UTF-8 straight from the attributes' text, an ASCII value without characters to escape is
// copied as it is, and element names are encoded once per class. A large package's dump
// costs a third of the stream writer's. No value converters.
class IndentedXmlDataWriter
{
public:
    // indent: the stream writer's auto-formatting indent (spaces; negative: that many tabs).
    IndentedXmlDataWriter(QIODevice* device, int indent);

    // The XML declaration, the object and the final line end; false when the device refused
    // bytes.
    bool writeDocument(const BaseObject* object);

private:
    void writeObject(const BaseObject* object, const MetaInfo& meta, int depth);
    void writeValue(const std::string& text);
    void startLine(int depth);
    void flushIfFull();

    QIODevice* device;
    std::string indentUnit;
    std::string lineStarts; // a line end and the indent of the deepest line so far
    std::string pending;    // flushed to the device in blocks
    bool failed = false;
};

} // namespace Zelk::Data

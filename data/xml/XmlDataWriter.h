#pragma once
// Writes data objects as XML elements, attributes carrying their text in "v".

#include <QString>
#include <QXmlStreamWriter>

#include <functional>
#include <vector>

namespace Zelk::Data {

class BaseObject;

// Writes data objects as XML: attributes as empty elements carrying their text in "v",
// every other object as an element with its children in forEachChild order. A struct
// leaves out optional members that are not defined.
class XmlDataWriter : public QXmlStreamWriter
{
public:
    using Conversion = std::function<QString(const QString&)>;

    XmlDataWriter();
    explicit XmlDataWriter(QByteArray* target);
    explicit XmlDataWriter(QString* target);
    explicit XmlDataWriter(QIODevice* target);
    ~XmlDataWriter();

    // Applied, in order, to the text of attributes whose converter mask holds every bit of mask.
    void addConverter(int mask, Conversion convert);

    bool write(const BaseObject* object);
    bool writeDocument(const BaseObject* object);

private:
    void writeObject(const BaseObject* object);

    struct Converter
    {
        int mask;
        Conversion convert;
    };
    std::vector<Converter> m_converters;
};

} // namespace Zelk::Data

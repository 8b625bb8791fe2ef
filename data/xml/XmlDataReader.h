#pragma once
// Fills an existing data struct from XML in one streaming pass.

#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QXmlStreamReader>

#include "core/xml/XmlCountBound.h"
#include "data/container/FilePathAttributes.h"

#include <functional>
#include <memory>

namespace Zelk::Core {
class ProgressCB;
}

namespace Zelk::Data {

class BaseObject;
class ContainerListBase;
class ContainerStruct;
class DataFactory;

// Fills an existing struct from XML in one streaming pass. Members are matched by element
// name in any order; list items and union alternatives come from createChild, then from the
// data factories in order. An element none of them is named after, and a member met a second
// time, is passed over and kept in skippedElements, for the caller to name. Good for one read.
class XmlDataReader : public QXmlStreamReader
{
public:
    // Results of read: 1 to 4 are the stream reader's own errors, returned as reported.
    enum Result : int {
        Success = 0,
        CustomStreamError = 2, // also: data objects nested deeper than MaxDepth
        InvalidEndElement = 3,
        BadRoot = 5,
        InvalidMember = 6,
        AttributeNotFound = 7,
        BadValue = 8, // a value text its type cannot read
    };
    // Data objects nest at most this deep below the root; deeper input is refused so that
    // hostile files cannot exhaust the stack through recursive content types.
    static constexpr int MaxDepth = 256;

    XmlDataReader(QIODevice* device, const QList<DataFactory*>& factories = {});
    XmlDataReader(const QString& text, const QList<DataFactory*>& factories = {});
    XmlDataReader(QIODevice* device, const QList<QSharedPointer<DataFactory>>& factories);
    XmlDataReader(const QString& text, const QList<QSharedPointer<DataFactory>>& factories);
    ~XmlDataReader();

    // Reads the document's first element into root. An attribute text that its type cannot
    // parse ends the read with BadValue and an error naming the value, element and type.
    int read(ContainerStruct* root, Core::ProgressCB* progress = nullptr);
    // Makes the next read add to attributes, as it goes, the file-path attributes of the
    // tree it fills: those collectFilePathAttributes finds in it after a successful read,
    // in the order the read meets them. Spares a walk over a large tree; null stops it.
    void collectFilePaths(FilePathAttributes* attributes);
    // Called with each list item once it is read, before it joins the list: a check of the
    // items made while they are in cache, instead of a walk after the read.
    using ItemRead = std::function<void(const ContainerListBase& list, BaseObject& item)>;
    void setItemRead(ItemRead function);
    // The elements the next read bounds in each scope of the document (Core::XmlCountBound),
    // counted over its bytes before it is parsed: the kind of document gives them.
    void setCountVocabulary(Core::XmlCountVocabulary vocabulary);
    // The error without its "Reading Xml Error: " prefix and position, for one-line messages
    // that give lineNumber() and columnNumber() themselves.
    QString errorReason() const;

    // An element the read passed over, with what its place takes instead.
    struct SkippedElement
    {
        QString name;
        QString parent; // the element it stands in
        qint64 line = 0;
        qint64 column = 0;
        bool repeated = false; // a member read before: the first copy is the one kept
        QStringList known;     // the element names its place takes
    };
    // The elements the last read passed over, in document order.
    const QList<SkippedElement>& skippedElements() const;

    struct Data;

private:
    std::unique_ptr<Data> d;
};

} // namespace Zelk::Data

#include "data/xml/XmlDataReader.h"

#include "core/xml/XmlCountBound.h"
#include "core/xml/XmlEntityBudget.h"
#include "core/xml/XmlReadProgress.h"
#include "data/attribute/Attribute.h"
#include "data/attribute/ValueForms.h"
#include "data/container/ContainerList.h"
#include "data/container/ContainerStruct.h"
#include "data/container/ContainerUnion.h"
#include "data/xml/DataFactory.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <optional>

namespace Zelk::Data {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Zelk::Data::XmlDataReader", text);
}

const QString valueAttribute = QStringLiteral("v");
const QString errorPrefix = QStringLiteral("Reading Xml Error: ");

// Long values are cut in messages: the start is enough to find them.
QString quotedValue(QStringView value)
{
    constexpr qsizetype shown = 40;
    if (value.size() <= shown)
        return u'\'' + value.toString() + u'\'';
    return u'\'' + value.left(shown).toString() + QStringLiteral("...'");
}

} // namespace

struct XmlDataReader::Data
{
    explicit Data(QXmlStreamReader& reader) : reader(reader) {}

    int read(ContainerStruct* root, Core::ProgressCB* callback);
    int readObject(BaseObject* object, int depth);
    int readAttribute(AttributeBase* attribute);
    int readStruct(ContainerStruct* object, int depth);
    int readList(ContainerListBase* list, int depth);
    int readUnion(ContainerUnionBase* unionObject, int depth);
    int readEnd();
    int skipElement();
    // Skips the current element, kept as one its parent does not take.
    int skipUnknown(const QString& parent, QStringList known, bool repeated = false);
    template <class Container>
    QStringList itemNames(const Container* container) const;
    void nextToken();
    int streamError() const { return static_cast<int>(reader.error()); }
    template <class Container>
    std::unique_ptr<BaseObject> makeChild(Container* container);
    // Collecting file paths: an object the read filled itself, under its name record, and a
    // branch whose content the file did not give (absent members, skipped objects, what a
    // list or union held before).
    void collectFilled(BaseObject* object, const MetaInfo& meta);
    void collectBranch(BaseObject* branch);

    QXmlStreamReader& reader;
    std::optional<Core::XmlReadProgress> progress;
    QList<DataFactory*> factories;
    QList<QSharedPointer<DataFactory>> keptFactories;
    std::string valueText; // reused for every value
    Core::XmlCountVocabulary counted;
    FilePathAttributes* filePaths = nullptr;
    XmlDataReader::ItemRead itemRead;
    std::optional<FilePathCollector> branchPaths;
    QString text; // the text read, when it is given as text: its entity references are counted in it
    QList<XmlDataReader::SkippedElement> skipped;

    const std::string& toUtf8(QStringView text);
};

// Values are mostly ASCII: convert those without allocating.
const std::string& XmlDataReader::Data::toUtf8(QStringView text)
{
    valueText.resize(static_cast<std::size_t>(text.size()));
    const char16_t* source = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (source[i] >= 0x80) {
            const QByteArray encoded = text.toUtf8();
            valueText.assign(encoded.constData(), static_cast<std::size_t>(encoded.size()));
            return valueText;
        }
        valueText[static_cast<std::size_t>(i)] = static_cast<char>(source[i]);
    }
    return valueText;
}

XmlDataReader::XmlDataReader(QIODevice* device, const QList<DataFactory*>& factories)
    : QXmlStreamReader(device)
    , d(std::make_unique<Data>(*this))
{
    d->factories = factories;
}

XmlDataReader::XmlDataReader(const QString& text, const QList<DataFactory*>& factories)
    : QXmlStreamReader(text)
    , d(std::make_unique<Data>(*this))
{
    d->factories = factories;
    d->text = text;
}

XmlDataReader::XmlDataReader(QIODevice* device, const QList<QSharedPointer<DataFactory>>& factories)
    : XmlDataReader(device)
{
    d->keptFactories = factories;
    for (const auto& factory : factories)
        d->factories.append(factory.data());
}

XmlDataReader::XmlDataReader(const QString& text, const QList<QSharedPointer<DataFactory>>& factories)
    : XmlDataReader(text)
{
    d->keptFactories = factories;
    for (const auto& factory : factories)
        d->factories.append(factory.data());
}

XmlDataReader::~XmlDataReader() = default;

int XmlDataReader::read(ContainerStruct* root, Core::ProgressCB* progress)
{
    return d->read(root, progress);
}

void XmlDataReader::collectFilePaths(FilePathAttributes* attributes)
{
    d->filePaths = attributes;
    if (attributes)
        d->branchPaths.emplace(*attributes);
    else
        d->branchPaths.reset();
}

void XmlDataReader::setItemRead(ItemRead function)
{
    d->itemRead = std::move(function);
}

void XmlDataReader::setCountVocabulary(Core::XmlCountVocabulary vocabulary)
{
    d->counted = vocabulary;
}

const QList<XmlDataReader::SkippedElement>& XmlDataReader::skippedElements() const
{
    return d->skipped;
}

QString XmlDataReader::errorReason() const
{
    static const QRegularExpression position(QStringLiteral(" ?\\(line=\\d+, column=\\d+\\)$"));
    QString reason = errorString();
    if (reason.startsWith(errorPrefix))
        reason.remove(0, errorPrefix.size());
    return reason.remove(position);
}

// Comments and processing instructions may stand wherever whitespace may.
void XmlDataReader::Data::nextToken()
{
    do {
        reader.readNext();
    } while (reader.isWhitespace() || reader.isComment() || reader.isProcessingInstruction());
}

int XmlDataReader::Data::read(ContainerStruct* root, Core::ProgressCB* callback)
{
    progress.emplace(callback, reader);
    skipped.clear();
    // A document given as text is counted in its UTF-8 bytes, made once for both checks.
    const QByteArray bytes = text.isNull() ? QByteArray() : text.toUtf8();
    if (!Core::checkCountBounds(reader, bytes, counted))
        return CustomStreamError;
    while (!reader.atEnd()) {
        reader.readNext();
        // The declarations come before anything is expanded: references to them are counted then.
        if (reader.isDTD() && !Core::checkEntityExpansion(reader, bytes))
            return CustomStreamError;
        if (reader.isStartElement() || reader.hasError())
            break;
    }
    if (!reader.isStartElement())
        return streamError();
    if (!root || reader.name() != root->meta().name) {
        reader.raiseError(tr("Reading Xml Error: Bad root"));
        return BadRoot;
    }
    if (const int code = readObject(root, 0))
        return code;
    return streamError();
}

int XmlDataReader::Data::readObject(BaseObject* object, int depth)
{
    if (depth > MaxDepth) {
        reader.raiseError(tr("Reading Xml Error: Nesting too deep (line=%1, column=%2)")
                              .arg(reader.lineNumber())
                              .arg(reader.columnNumber()));
        return CustomStreamError;
    }
    switch (object->shape()) {
    case ObjectShape::Attribute:
        return readAttribute(static_cast<AttributeBase*>(object));
    case ObjectShape::Struct:
        return readStruct(static_cast<ContainerStruct*>(object), depth);
    case ObjectShape::List:
        return readList(static_cast<ContainerListBase*>(object), depth);
    case ObjectShape::Union:
        return readUnion(static_cast<ContainerUnionBase*>(object), depth);
    case ObjectShape::Other:
        break;
    }
    collectBranch(object);
    return skipElement();
}

int XmlDataReader::Data::readEnd()
{
    progress->update();
    if (reader.hasError())
        return streamError();
    if (!reader.isEndElement()) {
        reader.raiseError(tr("Reading Xml Error: Invalid End Element (line=%1, column=%2)")
                              .arg(reader.lineNumber())
                              .arg(reader.columnNumber()));
        return InvalidEndElement;
    }
    nextToken();
    return streamError();
}

void XmlDataReader::Data::collectFilled(BaseObject* object, const MetaInfo& meta)
{
    // Structs, lists and unions are collected from member by member as they are read.
    if (meta.converterMask & FilePathConversion)
        if (auto* text = dynamic_cast<Attribute<std::string>*>(object))
            filePaths->push_back(text);
}

void XmlDataReader::Data::collectBranch(BaseObject* branch)
{
    if (filePaths)
        branchPaths->collect(branch);
}

// Skips the current element with its content and stands on the next token after it.
int XmlDataReader::Data::skipElement()
{
    reader.skipCurrentElement();
    return readEnd();
}

int XmlDataReader::Data::skipUnknown(const QString& parent, QStringList known, bool repeated)
{
    skipped.append(
        {reader.name().toString(), parent, reader.lineNumber(), reader.columnNumber(), repeated, std::move(known)});
    return skipElement();
}

int XmlDataReader::Data::readAttribute(AttributeBase* attribute)
{
    {
        // The copy shares the reader's buffers: released before the next token, so that the
        // reader refills them in place instead of allocating new ones for every element.
        const QXmlStreamAttributes attributes = reader.attributes();
        // One search: hasAttribute is this test on a second one.
        const QStringView value = attributes.value(valueAttribute);
        if (value.isNull()) {
            reader.raiseError(tr("Reading Xml Error: Attribute '%1' not found (line=%2, column=%3)")
                                  .arg(valueAttribute)
                                  .arg(reader.lineNumber())
                                  .arg(reader.columnNumber()));
            return AttributeNotFound;
        }
        if (!attribute->fromString(toUtf8(value))) {
            reader.raiseError(
                tr("Reading Xml Error: %1 in element '%2' is not valid, expected %3 (line=%4, column=%5)")
                    .arg(quotedValue(value), reader.name().toString(), QLatin1String(valueFormOf(*attribute)))
                    .arg(reader.lineNumber())
                    .arg(reader.columnNumber()));
            return BadValue;
        }
    }
    nextToken();
    if (reader.hasError())
        return streamError();
    if (reader.isStartElement()) {
        // Elements nested deeper than a value goes: a value element holds none.
        reader.raiseError(tr("Reading Xml Error: Element '%1' is nested in a value element, which holds none "
                             "(line=%2, column=%3)")
                              .arg(reader.name().toString())
                              .arg(reader.lineNumber())
                              .arg(reader.columnNumber()));
        return InvalidEndElement;
    }
    return readEnd();
}

int XmlDataReader::Data::readStruct(ContainerStruct* object, int depth)
{
    nextToken();
    if (reader.hasError())
        return streamError();
    // With their names: most members of a struct are optional and absent from the file, and
    // each element's search passes over those declared before it.
    struct Member
    {
        BaseObject* object;
        const MetaInfo* meta;
    };
    QVarLengthArray<Member, 32> unread;
    object->forEachChild([&unread](BaseObject* member) {
        unread.append({member, &member->meta()});
        return false;
    });
    // Those read, to tell a second copy of a member from an element the struct lacks.
    QVarLengthArray<const MetaInfo*, 32> read;
    while (reader.isStartElement()) {
        const QStringView name = reader.name();
        qsizetype found = -1;
        for (qsizetype i = 0; i < unread.size(); ++i) {
            const QString& candidate = unread[i].meta->name;
            if (candidate.size() == name.size() && candidate == name) {
                found = i;
                break;
            }
        }
        int code = 0;
        if (found >= 0) {
            // Removed in place: members are declared in XML order, so in a file that keeps it
            // the next element's member is found at the front.
            const Member member = unread[found];
            unread.remove(found);
            read.append(member.meta);
            code = readObject(member.object, depth + 1);
            if (!code && filePaths)
                collectFilled(member.object, *member.meta);
        } else {
            const bool repeated =
                std::any_of(read.begin(), read.end(), [name](const MetaInfo* meta) { return meta->name == name; });
            QStringList known;
            object->forEachChild([&known](BaseObject* member) {
                known.append(member->meta().name);
                return false;
            });
            code = skipUnknown(object->meta().name, std::move(known), repeated);
        }
        if (code)
            return code;
    }
    if (reader.hasError())
        return streamError();
    for (const Member& member : unread) {
        if (!member.meta->optional) {
            reader.raiseError(tr("Reading Xml Error: missing element '%1' in '%2' (line=%3, column=%4)")
                                  .arg(member.meta->name, object->meta().name)
                                  .arg(reader.lineNumber())
                                  .arg(reader.columnNumber()));
            return InvalidMember;
        }
        if (filePaths) {
            // An absent attribute keeps its default; most absent lists are empty.
            const ObjectShape shape = member.object->shape();
            if (shape == ObjectShape::Attribute)
                collectFilled(member.object, *member.meta);
            else if (shape != ObjectShape::List || !static_cast<ContainerListBase*>(member.object)->empty())
                collectBranch(member.object);
        }
    }
    return readEnd();
}

// A new detached child for the current element: the container's own, else the first
// factory's that the container can hold.
template <class Container>
std::unique_ptr<BaseObject> XmlDataReader::Data::makeChild(Container* container)
{
    const QStringView name = reader.name();
    if (BaseObject* child = container->createChild(name))
        return std::unique_ptr<BaseObject>(child);
    for (DataFactory* factory : std::as_const(factories)) {
        if (!factory)
            continue;
        BaseObject* child = factory->createObject(container, name);
        if (!child)
            continue;
        if (child->parent())
            return nullptr; // owned elsewhere; never adopt it
        std::unique_ptr<BaseObject> owned(child);
        if (container->acceptsChild(child))
            return owned;
        return nullptr;
    }
    return nullptr;
}

// The element names a list or union takes: its own, then those of the factories it accepts.
template <class Container>
QStringList XmlDataReader::Data::itemNames(const Container* container) const
{
    QStringList names = container->elementNames();
    for (DataFactory* factory : std::as_const(factories)) {
        if (!factory)
            continue;
        for (const QString& name : factory->elementNames()) {
            std::unique_ptr<BaseObject> made(factory->createObject(const_cast<Container*>(container), name));
            if (made && !made->parent() && container->acceptsChild(made.get()) && !names.contains(name))
                names.append(name);
            else if (made && made->parent())
                (void)made.release(); // owned elsewhere
        }
    }
    return names;
}

int XmlDataReader::Data::readList(ContainerListBase* list, int depth)
{
    if (!list->empty())
        collectBranch(list);
    nextToken();
    if (reader.hasError())
        return streamError();
    while (reader.isStartElement()) {
        // Held here so that a failed or throwing read leaves no half-read item behind.
        std::unique_ptr<BaseObject> child = makeChild(list);
        if (!child) {
            if (const int code = skipUnknown(list->meta().name, itemNames(list)))
                return code;
            continue;
        }
        if (const int code = readObject(child.get(), depth + 1))
            return code;
        if (filePaths)
            collectFilled(child.get(), child->meta());
        if (itemRead)
            itemRead(*list, *child);
        list->pushBackWithoutHistory(child.release());
    }
    return readEnd();
}

int XmlDataReader::Data::readUnion(ContainerUnionBase* unionObject, int depth)
{
    nextToken();
    if (reader.hasError())
        return streamError();
    bool replaced = false;
    if (reader.isStartElement()) {
        std::unique_ptr<BaseObject> child = makeChild(unionObject);
        if (!child) {
            if (const int code = skipUnknown(unionObject->meta().name, itemNames(unionObject)))
                return code;
        } else {
            if (const int code = readObject(child.get(), depth + 1))
                return code;
            if (filePaths)
                collectFilled(child.get(), child->meta());
            unionObject->setValueWithoutHistory(child.release());
            replaced = true;
        }
    }
    if (!replaced && unionObject->value())
        collectBranch(unionObject->value());
    return readEnd();
}

} // namespace Zelk::Data

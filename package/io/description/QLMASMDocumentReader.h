#pragma once
// Turns an assembly description, or an archive's metadata, into package content.

#include "package/io/archive/QLMARDocument.h"
#include "package/io/description/QLMASMDocument.h"

#include <QDomElement>
#include <QObject>
#include <QSharedPointer>

#include <memory>

namespace Zelk::Core {
class Msg;
}

namespace Zelk::QLMData::Content {
struct Content;
struct Graph;
struct Package;
struct ParamInput;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

class ContentAppender;

// Turns an assembly description into package content (one graph per described graph,
// marked as compiled), or an archive's metadata dictionary into the package's metadata.
// Errors become type-4 children of the message node.
class QLMASMDocumentReader : public QObject
{
public:
    QLMASMDocumentReader(std::shared_ptr<QLMASMDocument> document, QSharedPointer<Core::Msg> messages);
    QLMASMDocumentReader(std::shared_ptr<QLMARDocument::Metadata> metadata, QSharedPointer<Core::Msg> messages);

    bool read(QLMData::Content::Package* package);

private:
    bool readDescription(QLMData::Content::Package* package, const std::shared_ptr<QLMASMDocument>& document);
    bool readMetadata(QLMData::Content::Package* package, const QLMARDocument::Metadata& metadata);
    bool readGraph(ContentAppender& appender, QLMData::Content::Content& parent, const QDomElement& element,
                   const std::shared_ptr<QLMASMDocument>& document);
    // The uids and output identifiers one graph has given out so far.
    struct GraphIndex;
    bool readInput(QLMData::Content::Graph* graph, const QDomElement& element, GraphIndex& index);
    bool readOutput(QLMData::Content::Graph* graph, const QDomElement& element, GraphIndex& index);
    bool readPresets(QLMData::Content::Graph* graph, const QDomElement& element);
    void addError(const char* key, const QString& argument = QString());

    std::shared_ptr<QLMASMDocument> m_document;
    std::shared_ptr<QLMARDocument::Metadata> m_metadata;
    QSharedPointer<Core::Msg> m_messages;
};

// The QLM type flag of a description type code; 0 for none (image, code 5, is decided
// by the caller).
unsigned typeFlagFromCode(unsigned code);

} // namespace Zelk::QLMDataControl

#pragma once
// Reads an SVG document into the model within the limits set against hostile documents.

#include <QByteArrayView>
#include <QString>
#include <QXmlStreamAttributes>

#include <map>
#include <string>
#include <vector>

namespace Zelk::Cooker::Detail::Svg {

class SvgContext;
class SvgGradient;
struct SvgGradientCoordinate;

// Reads the document on the context's job source into the context; the read pass of the
// pipeline. False when there is no source or the XML parse stopped (a document refused by the
// reader's limits, or not well-formed, naming the job's document, line and column: then the
// job is failed and marked refused).
bool readSvgDocument(SvgContext& context);

// Builds the model from the stream reader's elements and entity declarations. Unsupported
// content is reported on the job and reading goes on; only the limits against hostile
// documents stop it.
class SvgReader
{
public:
    // Limits of a document: nesting depth and element count.
    static constexpr int maxDepth = 256;
    static constexpr long maxElements = 1000000;

    // Points of all shapes of a document together, curves flattened: tessellating and
    // writing them is the work a document may ask for.
    static constexpr size_t maxDocumentPoints = size_t(1) << 21;

    explicit SvgReader(SvgContext* context);
    ~SvgReader();
    SvgReader(const SvgReader&) = delete;
    SvgReader& operator=(const SvgReader&) = delete;

    // False stops the read (a limit refused the document).
    // `line`: the element's line in the document, for the messages that name it.
    bool startElement(const QString& qualifiedName, const QXmlStreamAttributes& attributes, qint64 line = 0);
    void endElement();
    // At the DTD, before anything is expanded: a document whose entities would expand beyond
    // the bounds of Core::XmlEntityBudget is refused. `document`: the raw bytes being parsed.
    bool checkEntities(const QXmlStreamEntityDeclarations& declarations, QByteArrayView document);
    // Before the stream reader parses it: a document with an element past the bound of
    // Core::XmlCountBound is refused (its attributes or the document's elements).
    bool checkCounts(QByteArrayView document);

    using AttributeMap = std::map<QString, QString>;

private:
    // False refuses the document: a negative width or height.
    bool readSvgHeader(AttributeMap& map);
    bool readRect(AttributeMap& map);
    bool readCircle(AttributeMap& map);
    bool readEllipse(AttributeMap& map);
    // The ellipse of the centre and radii (user units) through the style matrix.
    bool drawEllipse(float cx, float cy, float rx, float ry);
    bool readPolygon(AttributeMap& map);
    bool readPolyline(AttributeMap& map);
    bool readPointList(AttributeMap& map, bool closed);
    bool readLine(AttributeMap& map);
    // The stroke's joins, caps and miter limit; dashes are refused.
    void readPen(const AttributeMap& map);
    // Clips, masks, filters and markers are not drawn: an element asking for one fails.
    void refuseEffects(const AttributeMap& map);
    bool readPath(AttributeMap& map);
    bool applyStyle(AttributeMap& map);
    bool readLinearGradient(AttributeMap& map);
    bool readRadialGradient(AttributeMap& map);
    bool readStop(AttributeMap& map);
    bool readGradientCommon(AttributeMap& map, SvgGradient& gradient);
    // A gradient's coordinate when written: a number (user units or px) or a percentage;
    // anything else is an error and leaves the coordinate as it was.
    void readGradientCoordinate(const AttributeMap& map, const QString& name, SvgGradientCoordinate& coordinate);
    // A coordinate: trimmed, as a float; absent or unreadable is 0, non-finite is an error.
    float readCoordinate(const AttributeMap& map, const QString& name);
    // A number of an attribute; absent or unreadable: 0 and false; not finite: an error.
    float readNumber(const QString& text, const QString& name, bool& ok);
    // A length and its unit (the tail of letters and "%"); the number as readNumber reads it.
    bool parseLength(const QString& text, const QString& name, float& value, QString& unit);
    // Adds the points of the shapes read since `shapesBefore`; refuses the document beyond
    // maxDocumentPoints.
    bool countShapePoints(size_t shapesBefore);
    void refuse(const std::string& text);
    // An error naming the document and the current element's line: what it asks for is not
    // drawn as written, so the document fails.
    void cannotDraw(const QString& what);

    SvgContext* m_context;
    std::map<std::string, int> m_elementKinds;
    std::map<QString, SvgGradient*> m_gradientsById;
    SvgGradient* m_currentGradient = nullptr;
    int m_depth = 0;
    // The depth of the metadata element being passed over; 0 outside one.
    int m_metadataDepth = 0;
    // The switches open, innermost last: the depth of each and whether a child was drawn.
    struct OpenSwitch
    {
        int depth;
        bool taken;
    };
    std::vector<OpenSwitch> m_switches;
    qint64 m_line = 0;
    long m_elementCount = 0;
    size_t m_documentPoints = 0;
};

} // namespace Zelk::Cooker::Detail::Svg

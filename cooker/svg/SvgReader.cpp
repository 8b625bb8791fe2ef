/*
 * Streams an SVG document from the job's source and turns its elements into shapes, fills and
 * strokes held by the SvgContext. The raw bytes are checked against count limits first; then start
 * and end tags drive startElement and endElement, which keep the depth, the style stack and the
 * open switches in step. startElement resolves the style, decides whether the element is shown and
 * passes it to the reader for its kind. A problem reported by cannotDraw lets reading go on, while
 * refuse marks the whole job as refused and its callers stop reading.
 */
#include "cooker/svg/SvgReader.h"

#include "cooker/svg/SvgColour.h"
#include "cooker/svg/SvgContext.h"
#include "cooker/svg/SvgGradient.h"
#include "cooker/svg/SvgJob.h"
#include "cooker/svg/SvgPathData.h"
#include "cooker/svg/SvgPathTokenizer.h"
#include "cooker/svg/SvgPolygon.h"
#include "cooker/svg/SvgStrokeOutline.h"
#include "cooker/svg/SvgTransformParser.h"
#include "core/xml/XmlCountBound.h"
#include "core/xml/XmlEntityBudget.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace Zelk::Cooker::Detail::Svg {

namespace {

// The order matters: startElement takes the values from SvgPathElement to SvgLineElement as
// shapes, so a new shape belongs inside that range and anything else outside it.
enum SvgElementKind {
    SvgIgnored = -1,
    SvgRefused = 0,
    SvgRoot = 1,
    SvgPathElement = 2,
    SvgRectElement = 3,
    SvgCircleElement = 4,
    SvgEllipseElement = 5,
    SvgPolygonElement = 7,
    SvgPolylineElement = 8,
    SvgLineElement = 9,
    SvgLinearGradientElement = 12,
    SvgRadialGradientElement = 13,
    SvgStopElement = 14,
    SvgDefinitionElement = 15, // its content is only drawn where it is used
    SvgSwitchElement = 16,     // its first child whose conditions hold is drawn
    SvgMetadataElement = 17,   // its content is about the document and is not read
    SvgUnknown = -2,
};

// An absent attribute reads as an empty string; svgHasAttribute tells it from one that is present
// but empty.
QString svgAttribute(const SvgReader::AttributeMap& map, const QString& name)
{
    const auto found = map.find(name);
    return found == map.end() ? QString() : found->second;
}

bool svgHasAttribute(const SvgReader::AttributeMap& map, const QString& name)
{
    return map.find(name) != map.end();
}

// The unit of a length: the longest tail of letters and "%".
qsizetype svgUnitStart(const QString& text)
{
    // "12.5px" splits at 4, before "px". "1e3" ends in a digit, so its "e" is not taken for a
    // unit.
    qsizetype split = text.size();
    while (split > 0 && (text[split - 1].isLetter() || text[split - 1] == QLatin1Char('%')))
        --split;
    return split;
}

// User units per unit of an absolute length (96 per inch); none for a unit that needs more
// than the number (percentages, font sizes).
std::optional<float> svgUserUnits(const QString& unit)
{
    // The lookup is exact and case-sensitive; a bare number has the empty unit and factor 1. For
    // example, "72pt" is 72 * 96 / 72 = 96 user units.
    static const std::map<QString, float> units{{QString(), 1.0f},
                                                {QStringLiteral("px"), 1.0f},
                                                {QStringLiteral("pt"), 96.0f / 72.0f},
                                                {QStringLiteral("pc"), 16.0f},
                                                {QStringLiteral("in"), 96.0f},
                                                {QStringLiteral("cm"), 96.0f / 2.54f},
                                                {QStringLiteral("mm"), 96.0f / 25.4f}};
    const auto found = units.find(unit);
    return found == units.end() ? std::nullopt : std::optional<float>(found->second);
}

// Finite factors can still overflow when matrices are multiplied, so it is the product that is
// tested with this.
bool svgFiniteMatrix(const SvgMatrix3& matrix)
{
    for (const float value : matrix.m)
        if (!std::isfinite(value))
            return false;
    return true;
}

} // namespace

// Returns false when there is no source, a limit is passed, the header is refused or the XML is
// malformed. Drawing problems reported on the way do not change a true result.
bool readSvgDocument(SvgContext& context)
{
    QIODevice* source = context.job->source;
    if (!source)
        return false;
    // The bytes are kept so that entity references can be counted before any is expanded.
    const QByteArray bytes = source->readAll();
    SvgReader reader(&context);
    QXmlStreamReader xml(bytes);
    // Prefixes are names as written ("sodipodi:namedview"), declared or not.
    xml.setNamespaceProcessing(false);
    // Our limits, checked before anything is expanded, measure an entity by its expansion; the
    // stream reader's own limit counts the references' text too and would refuse entities within
    // ours, so it only bounds what one entity may expand to by the whole document's budget.
    xml.setEntityExpansionLimit(int(Core::XmlEntityBudget::MaxDocumentExpansion));
    // Runs on the raw bytes, before the stream reader has parsed any of them.
    if (!reader.checkCounts(bytes))
        return false;
    // atEnd() is also true after an XML error, which is why hasError() is asked after the loop.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // The stream reader gives the internal subset's declarations at once, in order.
            if (!reader.checkEntities(xml.entityDeclarations(), bytes))
                return false;
            break;
        case QXmlStreamReader::StartElement:
            // A false result comes from refuse, which has already given the reason, so nothing is
            // added here.
            if (!reader.startElement(xml.qualifiedName().toString(), xml.attributes(), xml.lineNumber()))
                return false;
            break;
        case QXmlStreamReader::EndElement:
            reader.endElement();
            break;
        default:
            break;
        }
    }
    if (!xml.hasError())
        return true;
    // Drawn whole or not at all: the shapes before a fault are not the document.
    SvgJob& job = *context.job;
    job.error(QStringLiteral("SVG : the document is not well-formed XML: \"%1\" at line %2, column %3: %4")
                  .arg(QString::fromStdString(job.documentName))
                  .arg(xml.lineNumber())
                  .arg(xml.columnNumber())
                  .arg(xml.errorString())
                  .toStdString());
    // Shapes read before the fault are not removed from the context here; this flag and the false
    // result tell the caller not to use them.
    job.refused = true;
    return false;
}

SvgReader::SvgReader(SvgContext* context)
    : m_context(context)
{
    // Maps names as written, prefix included, to kinds. A name missing from the table becomes
    // SvgUnknown, which warns; SvgIgnored passes without a word. The children of both are still
    // read.
    m_elementKinds = {
        {"svg", SvgRoot},
        {"path", SvgPathElement},
        {"rect", SvgRectElement},
        {"circle", SvgCircleElement},
        {"ellipse", SvgEllipseElement},
        {"polygon", SvgPolygonElement},
        {"polyline", SvgPolylineElement},
        {"line", SvgLineElement},
        {"linearGradient", SvgLinearGradientElement},
        {"radialGradient", SvgRadialGradientElement},
        {"stop", SvgStopElement},
        {"image", SvgRefused},
        {"text", SvgRefused},
        {"use", SvgRefused},
        {"style", SvgRefused},
        {"foreignObject", SvgRefused},
    };
    // The contents of these are parsed but hidden, so a gradient inside "defs" is still read while
    // a shape there is not.
    for (const char* name : {"defs", "clipPath", "mask", "pattern", "symbol", "marker"})
        m_elementKinds.emplace(name, SvgDefinitionElement);
    m_elementKinds.emplace("switch", SvgSwitchElement);
    m_elementKinds.emplace("metadata", SvgMetadataElement);
    for (const char* name :
         {"g", "a", "desc", "title", "rdf:RDF", "cc:Work", "dc:format", "dc:type", "sodipodi:namedview"})
        m_elementKinds.emplace(name, SvgIgnored);
}

// The gradients named in `m_gradientsById` belong to the context.
SvgReader::~SvgReader() = default;

// Reports without setting the refused flag, so the rest of the document is still read. The line is
// that of the latest start tag.
void SvgReader::cannotDraw(const QString& what)
{
    m_context->job->error(QStringLiteral("SVG : \"%1\", line %2: %3")
                              .arg(QString::fromStdString(m_context->job->documentName))
                              .arg(m_line)
                              .arg(what)
                              .toStdString());
}

// Ends the whole document: the caller must return false after this, so that the reading loop
// stops.
void SvgReader::refuse(const std::string& text)
{
    m_context->job->error(text);
    m_context->job->refused = true;
}

// Returns false only when the document as a whole is refused. An element that is hidden or cannot
// be drawn returns true, and its children follow.
bool SvgReader::startElement(const QString& qualifiedName, const QXmlStreamAttributes& attributes, qint64 line)
{
    m_line = line;
    // Counted before anything else, so hidden elements and those inside metadata use up the limit
    // too.
    if (++m_elementCount > maxElements) {
        refuse("SVG : more than " + std::to_string(maxElements) + " elements");
        return false;
    }
    if (++m_depth > maxDepth) {
        refuse("SVG : elements nested deeper than " + std::to_string(maxDepth) + " levels");
        return false;
    }
    // Pairs with the pop in endElement. It comes before the early returns below, because an
    // element that is skipped still gets its end tag.
    m_context->styles.push();
    if (m_metadataDepth != 0)
        return true;
    const auto kind = m_elementKinds.find(qualifiedName.toStdString());
    const int elementKind = kind == m_elementKinds.end() ? SvgUnknown : kind->second;
    AttributeMap map;
    for (const QXmlStreamAttribute& attribute : attributes)
        map.emplace(attribute.qualifiedName().toString(), attribute.value().toString());
    // Must run before the tests below: it merges the declarations of "style" into the map and sets
    // the visibility, paint and matrix that they and the shape readers use.
    applyStyle(map);
    // Holds for direct children only; deeper descendants have a greater depth and follow their
    // parent.
    if (!m_switches.empty() && m_switches.back().depth == m_depth - 1) {
        // Of a switch's children, the first whose conditions hold is drawn: this reader has no
        // extension, and its language is English.
        const QString languages = svgAttribute(map, QStringLiteral("systemLanguage"));
        // Matches "en" and "fr, en-GB", but not "eng" or "fr". An attribute that is present but
        // empty does not match either.
        static const QRegularExpression english(QStringLiteral("(^|,)\\s*en(-|\\s*(,|$))"));
        const bool holds =
            svgAttribute(map, QStringLiteral("requiredExtensions")).trimmed().isEmpty() &&
            (!svgHasAttribute(map, QStringLiteral("systemLanguage")) || english.match(languages).hasMatch());
        // For children in French, in English and without conditions, the first fails, the second
        // is taken and the third is hidden although its conditions hold.
        if (m_switches.back().taken || !holds)
            m_context->styles.editableTop()->displayed = false;
        m_switches.back().taken = m_switches.back().taken || holds;
    }
    // Pushed after the test above, so that a switch inside another switch is first judged as a
    // child of the outer one.
    if (elementKind == SvgSwitchElement)
        m_switches.push_back({m_depth, false});
    // Set on the metadata element itself, so its children return early above until endElement
    // meets this depth again.
    if (elementKind == SvgMetadataElement)
        m_metadataDepth = m_depth;
    // Remembered so that countShapePoints counts just the shapes this element adds.
    const size_t shapesBefore = m_context->geometrics.size();
    if (elementKind == SvgDefinitionElement)
        m_context->styles.editableTop()->displayed = false;
    // What is not shown is not drawn, and what is not drawn asks for nothing.
    const SvgStyle& shown = *m_context->styles.top();
    if (shown.displayed)
        refuseEffects(map);
    // SvgRefused is included so that a hidden "text" or "image" raises no error. Gradients and
    // stops are left out: they are read even when hidden, since visible shapes may refer to them.
    const bool drawing = elementKind == SvgRefused || (elementKind >= SvgPathElement && elementKind <= SvgLineElement);
    if (drawing && !(shown.displayed && shown.visible))
        return true;
    // Of these readers only the header's result can stop the document; the others' results are
    // ignored, as they have reported their own problems.
    switch (elementKind) {
    case SvgRoot:
        if (!readSvgHeader(map))
            return false;
        break;
    case SvgPathElement:
        readPath(map);
        break;
    case SvgRectElement:
        readRect(map);
        break;
    case SvgCircleElement:
        readCircle(map);
        break;
    case SvgEllipseElement:
        readEllipse(map);
        break;
    case SvgPolygonElement:
        readPolygon(map);
        break;
    case SvgPolylineElement:
        readPolyline(map);
        break;
    case SvgLineElement: readLine(map); break;
    case SvgLinearGradientElement:
        readLinearGradient(map);
        break;
    case SvgRadialGradientElement:
        readRadialGradient(map);
        break;
    case SvgStopElement:
        readStop(map);
        break;
    case SvgRefused: cannotDraw(QStringLiteral("the %1 element cannot be drawn").arg(qualifiedName)); break;
    case SvgUnknown:
        m_context->job->warning(QStringLiteral("SVG : \"%1\", line %2: '%3' is no SVG element this reader draws: it is "
                                               "left out, its content drawn")
                                    .arg(QString::fromStdString(m_context->job->documentName))
                                    .arg(m_line)
                                    .arg(qualifiedName)
                                    .toStdString());
        break;
    default:
        break;
    }
    return countShapePoints(shapesBefore);
}

// Walks back from the end of the list over the shapes just added and adds their points to the
// document's running total: with 3 shapes before and 5 now, it visits the fifth and the fourth.
// Shapes of other types count for nothing.
bool SvgReader::countShapePoints(size_t shapesBefore)
{
    auto shape = m_context->geometrics.end();
    for (size_t n = m_context->geometrics.size(); n > shapesBefore; --n) {
        --shape;
        if (const auto* polygon = dynamic_cast<const SvgGeometricPolygon*>(*shape))
            for (const SvgContour& contour : polygon->contours)
                m_documentPoints += contour.points.size();
    }
    if (m_documentPoints <= maxDocumentPoints)
        return true;
    refuse("SVG : shapes flatten to more than " + std::to_string(maxDocumentPoints) + " points");
    return false;
}

void SvgReader::endElement()
{
    // Both comparisons need the depth the element was opened at, so they come before the
    // decrement. A metadata depth of 0 means none is open and cannot match, as depths start at 1.
    if (m_depth == m_metadataDepth)
        m_metadataDepth = 0;
    if (!m_switches.empty() && m_switches.back().depth == m_depth)
        m_switches.pop_back();
    --m_depth;
    m_context->styles.pop();
}

// Called at the DTD, before any element is read, with the whole document, so that references
// anywhere in it are measured ahead of their expansion.
bool SvgReader::checkEntities(const QXmlStreamEntityDeclarations& declarations, QByteArrayView document)
{
    Core::XmlEntityBudget budget;
    if (budget.declare(declarations) && budget.count(document))
        return true;
    refuse("SVG : " + budget.refusal().toStdString());
    return false;
}

bool SvgReader::checkCounts(QByteArrayView document)
{
    Core::XmlCountBound bound;
    if (bound.feed(document))
        return true;
    refuse("SVG : " + bound.refusal().toStdString());
    return false;
}

// Text that is no number gives 0 with ok false and no message, leaving the report to the caller; a
// number that is not finite is reported here. The test is made on the float, so 1e39, fine as a
// double, is turned down as well.
float SvgReader::readNumber(const QString& text, const QString& name, bool& ok)
{
    const double value = text.trimmed().toDouble(&ok);
    // 1e999 is not ok but infinite; "inf" and "nan" are ok but not finite.
    if ((ok || std::isinf(value)) && !std::isfinite(float(value))) {
        m_context->job->error(QStringLiteral("SVG : number is not finite ('%1')").arg(name).toStdString());
        ok = false;
        return 0.0f;
    }
    return ok ? float(value) : 0.0f;
}

// "50%" gives 50 and the unit "%", and it is for the caller to decide whether that unit is usable.
// Empty text gives 0 and false without a message.
bool SvgReader::parseLength(const QString& text, const QString& name, float& value, QString& unit)
{
    const QString trimmed = text.trimmed();
    const qsizetype split = svgUnitStart(trimmed);
    unit = trimmed.mid(split);
    bool ok = false;
    value = trimmed.isEmpty() ? 0.0f : readNumber(trimmed.left(split), name, ok);
    return ok;
}

// Gives user units, and 0 for an attribute that is absent or cannot be read; absence is not
// reported. "2in" gives 2 * 96 = 192.
float SvgReader::readCoordinate(const AttributeMap& map, const QString& name)
{
    const auto found = map.find(name);
    if (found == map.end())
        return 0.0f;
    // A plain number is tried first so that "inf" is reported as not finite; parseLength would
    // take its letters for a unit.
    bool number = false;
    found->second.trimmed().toDouble(&number);
    if (number) {
        bool finite = false;
        const float value = readNumber(found->second, name, finite);
        return finite ? value : 0.0f;
    }
    // The count of messages shows below whether readNumber has already reported this value, so
    // that one fault does not give two messages.
    const size_t reported = m_context->job->messages.size();
    float value = 0.0f;
    QString unit;
    const bool read = parseLength(found->second, name, value, unit);
    // "50%" is read as a number but has no scale, so it is reported and counts as 0.
    const std::optional<float> scale = svgUserUnits(unit);
    if (read && scale)
        return value * *scale;
    // A number that is not finite has said so.
    if (m_context->job->messages.size() == reported)
        cannotDraw(QStringLiteral("'%1' cannot be read as a length ('%2')").arg(name, found->second));
    return 0.0f;
}

// Changes the top of the style stack, which startElement has just pushed. Properties the element
// does not name keep the value found there, and "inherit" does the same for paint.
bool SvgReader::applyStyle(AttributeMap& map)
{
    SvgJob& job = *m_context->job;
    SvgStyleStack& styles = m_context->styles;
    if (svgHasAttribute(map, QStringLiteral("style"))) {
        // "fill:red; stroke : none" adds fill with "red" and stroke with "none" to the map, so the
        // code below reads both notations in one way.
        const QString style = svgAttribute(map, QStringLiteral("style"));
        for (const QString& part : style.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            map.emplace(part.section(QLatin1Char(':'), 0, 0).trimmed(), part.section(QLatin1Char(':'), 1, 1).trimmed());
    }
    if (svgHasAttribute(map, QStringLiteral("fill"))) {
        const QString value = svgAttribute(map, QStringLiteral("fill"));
        // A paint server's reference, then the colour painted where the document lacks it.
        static const QRegularExpression reference(QStringLiteral("^\\s*url\\(\\s*(#[^)\\s]+)\\s*\\)\\s*(.*)$"),
                                                  QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch url = reference.match(value);
        const QString fallbackText = url.captured(2).trimmed();
        SvgRgb colour;
        SvgRgb fallback;
        // Text after the reference must be empty, "none" or a colour; with anything else the whole
        // fill is reported instead of being half used.
        const bool fallbackRead =
            fallbackText.isEmpty() || fallbackText == QLatin1String("none") || parseColour(fallbackText, fallback);
        if (parseColour(value, colour)) {
            auto* fill = new SvgFillSolid(colour);
            // The context's list holds the fill; the style merely points at it.
            m_context->fills.push_back(fill);
            styles.editableTop()->fill = fill;
        } else if (url.hasMatch() && fallbackRead) {
            // The map is searched with the "#" in front, while laterId is stored without it:
            // "#sky" becomes "sky".
            const QString key = url.captured(1);
            const auto gradient = m_gradientsById.find(key);
            // A gradient defined later in the document is found when the fills are prepared.
            auto* fill = new SvgFillGradient(gradient == m_gradientsById.end() ? nullptr : gradient->second);
            if (!fill->gradient)
                fill->laterId = key.mid(1).toStdString();
            // "url(#a)" leaves hasFallback false, "url(#a) none" sets it but does not touch the
            // fallback colour, and a colour after the reference sets both.
            fill->hasFallback = !fallbackText.isEmpty();
            if (fill->hasFallback && fallbackText != QLatin1String("none"))
                fill->fallback = fallback;
            m_context->fills.push_back(fill);
            styles.editableTop()->fill = fill;
        } else if (value.trimmed() == QLatin1String("none")) {
            // A null fill stands for no paint; the stroke below works the same way.
            styles.editableTop()->fill = nullptr;
        } else if (value.trimmed() != QLatin1String("inherit")) {
            cannotDraw(QStringLiteral("the fill '%1' cannot be drawn").arg(value.trimmed()));
        }
    }
    // There is no branch for a gradient here: text that is neither a colour, "none" nor "inherit"
    // is reported, and the stroke already in the style stays.
    if (svgHasAttribute(map, QStringLiteral("stroke"))) {
        const QString value = svgAttribute(map, QStringLiteral("stroke"));
        SvgRgb colour;
        if (parseColour(value, colour)) {
            auto* stroke = new SvgStrokeSolid(colour);
            m_context->strokes.push_back(stroke);
            styles.editableTop()->stroke = stroke;
        } else if (value.trimmed() == QLatin1String("none")) {
            styles.editableTop()->stroke = nullptr;
        } else if (value.trimmed() != QLatin1String("inherit")) {
            cannotDraw(QStringLiteral("the stroke '%1' cannot be drawn").arg(value.trimmed()));
        }
    }
    if (svgHasAttribute(map, QStringLiteral("stroke-width"))) {
        const float width = readCoordinate(map, QStringLiteral("stroke-width"));
        if (width < 0.0f)
            cannotDraw(QStringLiteral("a negative 'stroke-width'"));
        // A negative width is reported above and stored as 0, so no negative value reaches the
        // style.
        styles.editableTop()->strokeWidth = std::max(width, 0.0f);
    }
    readPen(map);
    // "display: none" hides the element and all below it; "visibility" is inherited and may
    // be set back.
    if (svgAttribute(map, QStringLiteral("display")).trimmed() == QLatin1String("none"))
        styles.editableTop()->displayed = false;
    // Other values, "inherit" among them, leave the visibility already in the style.
    const QString visibility = svgAttribute(map, QStringLiteral("visibility")).trimmed();
    if (visibility == QLatin1String("hidden") || visibility == QLatin1String("collapse"))
        styles.editableTop()->visible = false;
    else if (visibility == QLatin1String("visible"))
        styles.editableTop()->visible = true;
    if (svgHasAttribute(map, QStringLiteral("fill-rule")))
        styles.editableTop()->evenOdd = svgAttribute(map, QStringLiteral("fill-rule")) == QLatin1String("evenodd");
    if (svgHasAttribute(map, QStringLiteral("transform"))) {
        // Until it is assigned below, the top entry still holds the parent's matrix. In the
        // product the element's own transform acts on a point first, then the parent's; a
        // transform that is turned down leaves the parent's matrix in force.
        const SvgMatrix3 parent = styles.top()->matrix;
        SvgTransformParser parser(svgAttribute(map, QStringLiteral("transform")).toStdString());
        SvgStyle* top = styles.editableTop();
        // A product that overflows is refused like a value outside the language.
        if (parser.parse() && svgFiniteMatrix(parent * parser.matrix()))
            top->matrix = parent * parser.matrix();
        else
            job.error("SVG : incorrect 'transform' attribute");
    }
    // Paint is drawn opaque: a shape that asks for less cannot be drawn as written.
    for (const char* property : {"opacity", "fill-opacity", "stroke-opacity", "stop-opacity"}) {
        const QString name = QLatin1String(property);
        if (!svgHasAttribute(map, name))
            continue;
        bool number = false;
        const QString text = svgAttribute(map, name).trimmed();
        if (text != QLatin1String("inherit") && !(text.toDouble(&number) >= 1.0 && number))
            cannotDraw(QStringLiteral("'%1' %2 cannot be drawn: paint is opaque").arg(name, text));
    }
    return true;
}

// Sets the canvas size, and with a usable viewBox also the root matrix. It has to run before any
// shape is read, since shapes take their matrix and flattening step from the context.
bool SvgReader::readSvgHeader(AttributeMap& map)
{
    SvgJob& job = *m_context->job;
    // The canvas is the outermost element's: a nested one would need a viewport of its own.
    if (m_depth > 1) {
        // The nested element's children are still read, placed by the matrix they inherit.
        cannotDraw(QStringLiteral("a nested svg element cannot be drawn"));
        return true;
    }
    // The viewport in pixels; a percentage (of a viewport outside the document) is no size.
    const auto viewportSide = [&](const char* name) {
        // 0 stands for "not given" from here on, and also for units such as "%" or "em" that have
        // no fixed scale. The unit is lowercased first, so "2IN" is 192.
        float value = 0.0f;
        QString unit;
        if (!svgHasAttribute(map, QLatin1String(name)))
            return 0.0f;
        parseLength(svgAttribute(map, QLatin1String(name)), QLatin1String(name), value, unit);
        const std::optional<float> scale = svgUserUnits(unit.toLower());
        return scale ? value * *scale : 0.0f;
    };
    float width = viewportSide("width");
    float height = viewportSide("height");
    // A negative size is an error of the document: its canvas would be mirrored off the
    // picture, while curves are still flattened and cut against its size.
    if (width < 0.0f || height < 0.0f) {
        refuse("SVG header ('svg') : negative 'width' or 'height'");
        return false;
    }
    const QString viewBoxText = svgAttribute(map, QStringLiteral("viewBox")).trimmed();
    if (viewBoxText.isEmpty()) {
        // Without a viewBox one missing side is enough to drop both: a width of 100 with no height
        // becomes 256 by 256.
        if (width == 0.0f || height == 0.0f) {
            job.error("SVG header ('svg') doesn't specify sizes (->256x256)");
            width = 256.0f;
            height = 256.0f;
        }
        m_context->width = width;
        m_context->height = height;
        return true;
    }
    // The viewBox: four numbers apart by spaces or commas, its size positive.
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList parts = viewBoxText.split(separators, Qt::SkipEmptyParts);
    bool read = parts.size() == 4;
    float viewBox[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // readNumber writes its result to "read", so the loop ends at the first part that is no
    // number.
    for (qsizetype i = 0; read && i < 4; ++i)
        viewBox[i] = readNumber(parts[i], QStringLiteral("viewBox"), read);
    if (!read || !(viewBox[2] > 0.0f) || !(viewBox[3] > 0.0f)) {
        cannotDraw(QStringLiteral("the viewBox '%1' cannot be drawn").arg(viewBoxText));
        // The viewBox is given up but the document is not: a user unit is then a pixel, and 256
        // replaces a side that was not given.
        m_context->width = width > 0.0f ? width : 256.0f;
        m_context->height = height > 0.0f ? height : 256.0f;
        return true;
    }
    // A side not given follows the viewBox's shape.
    if (width == 0.0f && height == 0.0f) {
        width = viewBox[2];
        height = viewBox[3];
    } else if (width == 0.0f) {
        width = height * viewBox[2] / viewBox[3];
    } else if (height == 0.0f) {
        height = width * viewBox[3] / viewBox[2];
    }
    // The viewBox fills the viewport as "preserveAspectRatio" says (centred and whole by
    // default). The canvas is kept in user units: it is the viewport over the scale, and the
    // root's matrix moves the viewBox into place on it.
    const QStringList aspect =
        svgAttribute(map, QStringLiteral("preserveAspectRatio")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString align = aspect.value(0, QStringLiteral("xMidYMid"));
    const bool slice = aspect.value(1) == QLatin1String("slice");
    float scaleX = width / viewBox[2];
    float scaleY = height / viewBox[3];
    float alignX = 0.5f;
    float alignY = 0.5f;
    if (align != QLatin1String("none")) {
        static const QRegularExpression alignment(QStringLiteral("^x(Min|Mid|Max)Y(Min|Mid|Max)$"));
        const QRegularExpressionMatch placement = alignment.match(align);
        // A value that does not match is reported and then treated as the default: the captures
        // are empty, which place() turns into 0.5, the middle.
        if (!placement.hasMatch() || (aspect.size() > 1 && !slice && aspect.value(1) != QLatin1String("meet")))
            cannotDraw(
                QStringLiteral("the preserveAspectRatio '%1' cannot be drawn").arg(aspect.join(QLatin1Char(' '))));
        const auto place = [](const QString& where) {
            return where == QLatin1String("Min") ? 0.0f : where == QLatin1String("Max") ? 1.0f : 0.5f;
        };
        alignX = place(placement.captured(1));
        alignY = place(placement.captured(2));
        // One scale for both axes keeps the proportions: the smaller shows the whole viewBox, the
        // larger covers the whole viewport. With "none" the two scales stay apart.
        scaleX = scaleY = slice ? std::max(scaleX, scaleY) : std::min(scaleX, scaleY);
    }
    // For a 200 by 100 viewport and the viewBox "10 20 50 50", the scales 4 and 2 give 2, so the
    // canvas is 100 by 50. The offsets are (100 - 50) * 0.5 - 10 = 15 and 0 - 20 = -20, which puts
    // the viewBox at x 25 to 75 and y 0 to 50, centred.
    m_context->width = width / scaleX;
    m_context->height = height / scaleY;
    SvgMatrix3 placed;
    placed.m[2] = (m_context->width - viewBox[2]) * alignX - viewBox[0];
    placed.m[5] = (m_context->height - viewBox[3]) * alignY - viewBox[1];
    SvgStyle* root = m_context->styles.editableTop();
    // On the left of the product, so the placement acts after the root element's own transform.
    root->matrix = placed * root->matrix;
    return true;
}

bool SvgReader::readRect(AttributeMap& map)
{
    const float x = readCoordinate(map, QStringLiteral("x"));
    const float y = readCoordinate(map, QStringLiteral("y"));
    const float width = readCoordinate(map, QStringLiteral("width"));
    const float height = readCoordinate(map, QStringLiteral("height"));
    const bool hasRx = svgHasAttribute(map, QStringLiteral("rx"));
    const bool hasRy = svgHasAttribute(map, QStringLiteral("ry"));
    float rx = hasRx ? readCoordinate(map, QStringLiteral("rx")) : 0.0f;
    float ry = hasRy ? readCoordinate(map, QStringLiteral("ry")) : 0.0f;
    // A single radius given serves for both; with neither, both are 0 and the corners are square.
    if (!hasRx)
        rx = ry;
    if (!hasRy)
        ry = rx;
    if (rx < 0.0f || ry < 0.0f || width < 0.0f || height < 0.0f) {
        cannotDraw(QStringLiteral("a rect of negative width, height or corner radius"));
        return false;
    }
    // A rect without area draws nothing and is no error. This return comes before the polygon is
    // allocated.
    if (width == 0.0f || height == 0.0f)
        return true;
    SvgStyle* style = m_context->styles.top();
    auto* polygon = new SvgGeometricPolygon(style);
    // Corners turn through quarters of the ellipse of radii rx, ry, each at most half a side;
    // the outline is made in user space, then mapped.
    rx = std::min(rx, width / 2.0f);
    ry = std::min(ry, height / 2.0f);
    const bool rounded = rx > 0.0f && ry > 0.0f;
    const float step = m_context->flatteningStep();
    // Angles grow clockwise on the screen, as y points down: -90 is the top of the ellipse and 0
    // its right side. A corner therefore starts exactly where the line before it ended.
    const auto corner = [&](SvgVector2 centre, float startDegrees) {
        polygon->arcTo(centre, {rx, ry}, {1.0f, 0.0f}, startDegrees, startDegrees + 90.0f, step);
    };
    if (!rounded) {
        polygon->moveTo({x, y});
        polygon->lineTo({x + width, y});
        polygon->lineTo({x + width, y + height});
        polygon->lineTo({x, y + height});
    } else {
        polygon->moveTo({x + rx, y});
        polygon->lineTo({x + width - rx, y});
        corner({x + width - rx, y + ry}, -90.0f);
        polygon->lineTo({x + width, y + height - ry});
        corner({x + width - rx, y + height - ry}, 0.0f);
        polygon->lineTo({x + rx, y + height});
        corner({x + rx, y + height - ry}, 90.0f);
        polygon->lineTo({x, y + ry});
        corner({x + rx, y + ry}, 180.0f);
        // The last corner ends where the outline began.
        polygon->contours.back().points.pop_back();
    }
    polygon->closeContour();
    // Mapping the finished points lets the corners follow a rotation or skew without the arcs
    // knowing of it.
    for (SvgContour& contour : polygon->contours)
        for (SvgVector2& point : contour.points)
            point = style->matrix.map(point);
    m_context->geometrics.push_back(polygon);
    return true;
}

// An absent radius reads as 0, which drawEllipse leaves undrawn without a message.
bool SvgReader::readCircle(AttributeMap& map)
{
    const float cx = readCoordinate(map, QStringLiteral("cx"));
    const float cy = readCoordinate(map, QStringLiteral("cy"));
    const float r = readCoordinate(map, QStringLiteral("r"));
    if (r < 0.0f) {
        cannotDraw(QStringLiteral("a circle of negative radius 'r'"));
        return false;
    }
    return drawEllipse(cx, cy, r, r);
}

bool SvgReader::readEllipse(AttributeMap& map)
{
    const float cx = readCoordinate(map, QStringLiteral("cx"));
    const float cy = readCoordinate(map, QStringLiteral("cy"));
    const float rx = readCoordinate(map, QStringLiteral("rx"));
    const float ry = readCoordinate(map, QStringLiteral("ry"));
    if (rx < 0.0f || ry < 0.0f) {
        cannotDraw(QStringLiteral("an ellipse of negative radius 'rx' or 'ry'"));
        return false;
    }
    return drawEllipse(cx, cy, rx, ry);
}

// Unlike readRect, this maps the ellipse itself and flattens the result, so the flattening step
// applies to the curve at its final size.
bool SvgReader::drawEllipse(float cx, float cy, float rx, float ry)
{
    if (rx == 0.0f || ry == 0.0f)
        return true;
    SvgStyle* style = m_context->styles.top();
    SvgEllipse mapped;
    if (!transformEllipse(SvgEllipse{rx, ry, {cx, cy}, {1.0f, 0.0f}}, style->matrix, mapped))
        return true;
    // Tested on the mapped ellipse, before anything is allocated. Only this shape is left out; the
    // document goes on.
    if (!svgWithinRange(mapped.centre) || !svgWithinRange({mapped.rx, mapped.ry})) {
        m_context->job->error("SVG Ellipse ('ellipse') : a coordinate lies beyond " +
            std::to_string(int(svgMaxCoordinate)) + ", the ellipse is left out");
        return true;
    }
    auto* polygon = new SvgGeometricPolygon(style);
    // The point at 0 degrees: centre (5, 5), radius 3 and axis (1, 0) give (8, 5). The full turn
    // below starts and ends there.
    polygon->moveTo({mapped.centre.x + mapped.rx * mapped.axis.x, mapped.centre.y + mapped.rx * mapped.axis.y});
    polygon->arcTo(mapped.centre, {mapped.rx, mapped.ry}, mapped.axis, 0.0f, 360.0f, m_context->flatteningStep());
    m_context->geometrics.push_back(polygon);
    return true;
}

bool SvgReader::readPolygon(AttributeMap& map)
{
    return readPointList(map, true);
}

bool SvgReader::readPolyline(AttributeMap& map)
{
    return readPointList(map, false);
}

// Each effect asked for is reported but the job is not refused: the element is still drawn,
// without the effect.
void SvgReader::refuseEffects(const AttributeMap& map)
{
    for (const char* effect : {"clip-path", "mask", "filter", "marker-start", "marker-mid", "marker-end"}) {
        const QString value = svgAttribute(map, QLatin1String(effect)).trimmed();
        if (!value.isEmpty() && value != QLatin1String("none") && value != QLatin1String("inherit"))
            cannotDraw(QStringLiteral("'%1' %2 cannot be drawn").arg(QLatin1String(effect), value));
    }
}

void SvgReader::readPen(const AttributeMap& map)
{
    static const std::map<QString, int> joins{{QStringLiteral("miter"), SvgPen::MiterJoin},
                                              {QStringLiteral("round"), SvgPen::RoundJoin},
                                              {QStringLiteral("bevel"), SvgPen::BevelJoin}};
    static const std::map<QString, int> caps{{QStringLiteral("butt"), SvgPen::ButtCap},
                                             {QStringLiteral("round"), SvgPen::RoundCap},
                                             {QStringLiteral("square"), SvgPen::SquareCap}};
    // An absent property or "inherit" leaves the style's value alone, and so does an unknown
    // keyword, after a report. The member pointer lets joins and caps share this code.
    const auto choose = [&](const char* property, const std::map<QString, int>& choices, int SvgStyle::*field) {
        const auto found = map.find(QLatin1String(property));
        if (found == map.end() || found->second.trimmed() == QLatin1String("inherit"))
            return;
        const auto choice = choices.find(found->second.trimmed());
        if (choice == choices.end())
            cannotDraw(
                QStringLiteral("the %1 '%2' cannot be drawn").arg(QLatin1String(property), found->second.trimmed()));
        else
            m_context->styles.editableTop()->*field = choice->second;
    };
    choose("stroke-linejoin", joins, &SvgStyle::lineJoin);
    choose("stroke-linecap", caps, &SvgStyle::lineCap);
    if (svgHasAttribute(map, QStringLiteral("stroke-miterlimit"))) {
        bool read = false;
        const float limit = readNumber(svgAttribute(map, QStringLiteral("stroke-miterlimit")),
                                       QStringLiteral("stroke-miterlimit"), read);
        // Text that is no number is reported here too, and the limit in the style stays as it was.
        if (read && limit >= 1.0f)
            m_context->styles.editableTop()->miterLimit = limit;
        else
            cannotDraw(QStringLiteral("a 'stroke-miterlimit' below 1"));
    }
    const QString dashes = svgAttribute(map, QStringLiteral("stroke-dasharray")).trimmed();
    // The stroke is still drawn, as a solid line.
    if (!dashes.isEmpty() && dashes != QLatin1String("none") && dashes != QLatin1String("inherit"))
        cannotDraw(QStringLiteral("dashed strokes cannot be drawn"));
}

// Absent coordinates are 0, so a line with just x2 = 10 runs from (0, 0) to (10, 0) before the
// matrix. The contour stays open.
bool SvgReader::readLine(AttributeMap& map)
{
    const SvgMatrix3& matrix = m_context->styles.top()->matrix;
    auto* line = new SvgGeometricPolygon(m_context->styles.top());
    line->moveTo(matrix.map({readCoordinate(map, QStringLiteral("x1")), readCoordinate(map, QStringLiteral("y1"))}));
    line->lineTo(matrix.map({readCoordinate(map, QStringLiteral("x2")), readCoordinate(map, QStringLiteral("y2"))}));
    m_context->geometrics.push_back(line);
    return true;
}

// Reads the points of a polygon (closed) or a polyline (open), mapping each as it is read. An
// absent attribute draws nothing silently, an empty one draws nothing with a warning.
bool SvgReader::readPointList(AttributeMap& map, bool closed)
{
    SvgJob& job = *m_context->job;
    if (!svgHasAttribute(map, QStringLiteral("points")))
        return true;
    const QString points = svgAttribute(map, QStringLiteral("points"));
    if (points.isEmpty()) {
        job.warning(closed ? "SVG polygon is empty ('points');" : "SVG polyline is empty ('points');");
        return true;
    }
    const char* parseError = closed ? "SVG Polygon: cannot parse 'points'" : "SVG Polyline: cannot parse 'points'";
    SvgStyle* style = m_context->styles.top();
    SvgPathTokenizer tokens(points);
    auto* polygon = new SvgGeometricPolygon(style);
    bool first = true;
    bool badToken = false;
    while (!tokens.atEnd()) {
        if (!tokens.hasNumber()) {
            // The token is passed over, so that reading always moves on.
            badToken = true;
            tokens.skip();
            // A polygon whose very first token is no number is dropped whole; a bad token further
            // on, or in a polyline, is passed over and the other points are kept.
            if (first && closed) {
                job.error(parseError);
                delete polygon;
                return false;
            }
        } else {
            const SvgVector2 point = style->matrix.map(tokens.readPoint(false, true));
            if (first)
                polygon->moveTo(point);
            else
                polygon->lineTo(point);
        }
        first = false;
    }
    // Reported once after the loop, however many tokens were bad; the shape is still added.
    if (badToken || tokens.error())
        job.error(parseError);
    // The first point is added again at the end, so a triangle's contour holds four points before
    // it is closed. Without any point there is no contour to close.
    if (closed && !polygon->contours.empty()) {
        polygon->lineTo(polygon->contours.back().points.front());
        polygon->closeContour();
    }
    m_context->geometrics.push_back(polygon);
    return true;
}

// An absent "d" is passed on as empty text. The result is true whatever the path holds.
bool SvgReader::readPath(AttributeMap& map)
{
    readPathData(*m_context, svgAttribute(map, QStringLiteral("d")));
    return true;
}

} // namespace Zelk::Cooker::Detail::Svg

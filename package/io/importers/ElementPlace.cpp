/*
 * Describes where in an XML document a position lies, by reading it again from the start and
 * keeping a stack of the elements open at that point. Elements of known kinds get their name from
 * a child's "v" attribute, and the named ones are joined from the outermost to the innermost.
 */
#include "package/io/importers/ElementPlace.h"

#include <QIODevice>
#include <QStringList>
#include <QXmlStreamReader>

#include <vector>

namespace Zelk::QLMDataControl {

namespace {

// The elements that name a place, and how a line names each by its naming child.
struct PlaceKind
{
    const char* element;
    const char* child; // the child element whose "v" names it
    const char* form;  // %1 stands for the name
};
constexpr PlaceKind placeKinds[] = {
    {"graph", "identifier", "graph '%1'"},
    {"mdl_graph", "identifier", "MDL graph '%1'"},
    {"compNode", "uid", "node %1"},
    {"mdl_node", "uid", "node %1"},
    {"paramNode", "uid", "function node %1"},
    {"parameter", "name", "parameter \"%1\""},
    {"mdloperandvalue", "name", "operand '%1'"},
    {"graphoutput", "identifier", "output '%1'"},
    {"resource", "identifier", "resource '%1'"},
};

struct Frame
{
    const PlaceKind* kind = nullptr;
    QString name;
};

const PlaceKind* kindOf(QStringView element)
{
    for (const PlaceKind& kind : placeKinds)
        if (element == QLatin1String(kind.element))
            return &kind;
    return nullptr;
}

bool before(const QXmlStreamReader& reader, qint64 line, qint64 column)
{
    return reader.lineNumber() < line || (reader.lineNumber() == line && reader.columnNumber() < column);
}

} // namespace

QString describeElementPlace(QIODevice& device, qint64 line, qint64 column)
{
    // The second pass needs to rewind, so a device that cannot seek gives an empty description.
    if (device.isSequential() || !device.seek(0))
        return QString();
    QXmlStreamReader reader(&device);
    std::vector<Frame> frames;
    // A parse error also ends the loop, and the elements open at that point are still reported.
    while (!reader.atEnd() && before(reader, line, column)) {
        reader.readNext();
        if (reader.isStartElement()) {
            // A naming child fills the frame of its parent.
            if (!frames.empty() && frames.back().kind && frames.back().name.isNull() &&
                reader.name() == QLatin1String(frames.back().kind->child))
                frames.back().name = reader.attributes().value(QStringLiteral("v")).toString();
            // Elements of unknown kind are pushed too, with a null kind, so that each end tag pops
            // its own frame.
            frames.push_back({kindOf(reader.name()), QString()});
        } else if (reader.isEndElement() && !frames.empty() && before(reader, line, column)) {
            // An end tag that reaches the position does not pop, as the place still belongs to
            // that element.
            frames.pop_back();
        }
    }
    QStringList parts;
    // A known element whose naming child has not been read yet is left out.
    for (const Frame& frame : frames)
        if (frame.kind && !frame.name.isNull())
            parts << QString::fromLatin1(frame.kind->form).arg(frame.name);
    return parts.join(QStringLiteral(", "));
}

} // namespace Zelk::QLMDataControl

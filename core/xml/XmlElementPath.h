#pragma once
// A path of XML element names with a cursor on one step; "*" matches any depth.

#include <QList>
#include <QString>
#include <QStringList>

class QDomDocument;
class QDomElement;
class QDomNode;

namespace Zelk::Core {

// A path of element names ("/package/content/*/resource/type") with a cursor on one step.
// Empty steps are kept: a leading "/" gives an empty first step. The step "*" stands for
// one or more elements at any depth.
class XmlElementPath
{
public:
    XmlElementPath(const QString& text);
    XmlElementPath(const char* text);
    // The tag names of the node and its ancestor elements, outermost first.
    explicit XmlElementPath(const QDomNode& node);

    // The steps up to the current one, each behind a "/"; empty without a current step.
    QString toString() const;

    bool first();
    bool next();
    bool previous();
    bool setCurrent(int index);
    bool hasNext() const;
    bool isEmpty() const { return steps.isEmpty(); }
    bool isWildcard() const;

    // Whether the two step lists pair off; the cursors play no part.
    bool matches(const XmlElementPath& other) const;

    QStringList steps;
    int current = -1;
};

// Appends the elements the path selects below the document's root element (or the given
// start element); the start element's own name may lead the path or be left out. Elements
// nested deeper than the walk's limit are not visited.
void findElements(const QDomDocument& document, const XmlElementPath& path, QList<QDomElement>& out);
void findElements(const QDomElement& start, const XmlElementPath& path, QList<QDomElement>& out);

} // namespace Zelk::Core

/*
 * Helpers that format updaters use to search, build and rewrite package documents. The search
 * functions collect elements into lists first, which lets callers such as
 * renameInstanceSignatures() edit while looping. Values sit in the "v" attribute of child
 * elements, and childValue(), leaf() and appendLeaf() share that convention. QDom objects are
 * handles to shared nodes, so a parameter taken by value still edits the caller's tree.
 */
#include "control/updaters/framework/UpdaterDom.h"

#include "core/xml/XmlFunctions.h"
#include "package/content/identifiers/Uids.h"

#include <QDomNamedNodeMap>

#include <deque>

namespace Zelk::QLMDataControl::UpdaterDom {

namespace {

// Iterative pre-order walk (package texts may nest deeply) calling visit for every element;
// each step asks the DOM for one neighbour only, as its nodes are handles counted on every copy.
template <typename Visit>
void walkElements(const QDomNode& node, Visit&& visit)
{
    if (node.isNull())
        return;
    QDomNode current = node;
    for (;;) {
        if (current.isElement())
            visit(current.toElement());
        QDomNode next = current.firstChild();
        // Climbs until an ancestor has a next sibling, but never past the start node, whose own
        // siblings are outside the walk. For a(b(c), d) started at a: c has no neighbour, so it
        // climbs to b and moves on to d; from d it climbs back to a and ends.
        while (next.isNull() && current != node) {
            next = current.nextSibling();
            if (next.isNull())
                current = current.parentNode();
        }
        if (next.isNull())
            return;
        current = std::move(next);
    }
}

} // namespace

// Qt's own walk behind elementsByTagName follows the nodes' links without making a handle per
// node, several times faster than a walk through the public API over a large document.
void appendDescendantsNamed(const QDomNode& node, const QString& tagName, QList<QDomElement>& found)
{
    // Qt keeps this list live, following later changes to the tree; copying its elements out gives
    // callers a stable result.
    const QDomNodeList list = node.isDocument() ? node.toDocument().elementsByTagName(tagName)
                                                : node.toElement().elementsByTagName(tagName);
    const int count = list.size();
    found.reserve(found.size() + count);
    for (int i = 0; i < count; ++i)
        found.append(list.item(i).toElement());
}

QList<QDomElement> elementsNamed(const QDomNode& node, const QString& tagName)
{
    QList<QDomElement> found;
    if (node.isNull())
        return found;
    if (node.isDocument() || node.isElement()) {
        // elementsByTagName lists descendants only, so a matching start element is added by hand,
        // ahead of them to keep document order.
        if (node.isElement() && node.toElement().tagName() == tagName)
            found.append(node.toElement());
        appendDescendantsNamed(node, tagName, found);
        return found;
    }
    walkElements(node, [&](const QDomElement& element) {
        if (element.tagName() == tagName)
            found.append(element);
    });
    return found;
}

std::vector<QList<QDomElement>> elementsNamed(const QDomNode& node, const QStringList& tagNames)
{
    // List i belongs to tagNames[i] and stays empty without a match. If a name is given twice, its
    // elements go to the first position only.
    std::vector<QList<QDomElement>> found(std::size_t(tagNames.size()));
    walkElements(node, [&](const QDomElement& element) {
        const qsizetype index = tagNames.indexOf(element.tagName());
        if (index >= 0)
            found[std::size_t(index)].append(element);
    });
    return found;
}

bool isInDocument(QDomNode node)
{
    while (!node.isNull() && !node.isDocument())
        node = node.parentNode();
    // A detached subtree runs out of parents and ends at null, as does a null node.
    return !node.isNull();
}

QString childValue(const QDomElement& element, const QString& name)
{
    // A missing child, a missing "v" and an empty "v" all give an empty string, so callers cannot
    // tell them apart.
    return element.firstChildElement(name).attribute(QStringLiteral("v"));
}

QDomElement leaf(QDomDocument& document, const QString& name, const QString& value)
{
    QDomElement element = document.createElement(name);
    element.setAttribute(QStringLiteral("v"), value);
    return element;
}

QDomElement appendElement(QDomElement parent, const QString& name)
{
    return parent.appendChild(parent.ownerDocument().createElement(name)).toElement();
}

QDomElement appendLeaf(QDomElement parent, const QString& name, const QString& value)
{
    QDomElement element = appendElement(parent, name);
    element.setAttribute(QStringLiteral("v"), value);
    return element;
}

bool readUid(const QString& text, std::uint32_t& uid)
{
    // Ten digits are enough for 4294967295 and keep the sum far inside 64 bits; 4294967296 also
    // has ten and is caught by the range check below. Signs and spaces are refused, leading zeros
    // accepted, and uid is untouched on failure.
    if (text.isEmpty() || text.size() > 10)
        return false;
    std::uint64_t value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + std::uint64_t(c.unicode() - '0');
    }
    if (value > 0xFFFFFFFFull)
        return false;
    uid = std::uint32_t(value);
    return true;
}

std::uint32_t drawUid(const std::set<std::uint32_t>& used)
{
    // The new uid is not added to used; a caller drawing several must insert each one, as
    // DocumentUids::draw() does.
    return QLMData::generateUid([&](unsigned int candidate) { return used.count(candidate) != 0; });
}

bool isModelGraph(const QDomElement& graph)
{
    return !Core::getChildElementByPath(
                graph, {QStringLiteral("mdl_graph_implementation"), QStringLiteral("structure_graph_implementation")})
                .isNull();
}

bool replaceAttributeValues(QDomDocument& document, const QHash<QString, QString>& table)
{
    bool changed = false;
    std::deque<QDomElement> queue{document.documentElement()};
    while (!queue.empty()) {
        const QDomElement element = queue.front();
        queue.pop_front();
        if (element.isNull())
            continue;
        const QDomNamedNodeMap attributes = element.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            QDomAttr attribute = attributes.item(i).toAttr();
            // The whole value must match, whatever the attribute's name. Each attribute is looked
            // up once, so with rows a to b and b to c, an "a" becomes "b" and stays so.
            const auto found = table.constFind(attribute.value());
            if (found != table.constEnd()) {
                attribute.setValue(found.value());
                changed = true;
            }
        }
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            queue.push_back(child);
    }
    return changed;
}

bool renameInstanceSignatures(QDomDocument& document,
                              const std::function<std::optional<QString>(const QString&)>& rename)
{
    bool changed = false;
    for (const QDomElement& instance : elementsNamed(document, QStringLiteral("mdl_node_implementation_mdl_instance"))) {
        QDomElement path = instance.firstChildElement(QStringLiteral("mdl_path"));
        if (path.isNull())
            continue;
        // No value from rename means "leave as is"; a returned signature counts as a change even
        // if it equals the old one.
        if (const std::optional<QString> signature = rename(path.attribute(QStringLiteral("v")))) {
            path.setAttribute(QStringLiteral("v"), *signature);
            changed = true;
        }
    }
    return changed;
}

QString formatNumber(double value)
{
    // Six significant digits, independent of the locale: 0.1234567 gives "0.123457" and 1234567
    // gives "1.23457e+06".
    return QString::number(value, 'g', 6);
}

} // namespace Zelk::QLMDataControl::UpdaterDom

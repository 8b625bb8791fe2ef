/*
 * Turns slash-separated text or a DOM node into a list of steps, compares two such lists, and
 * selects the elements of a DOM tree that a path describes. The cursor in current serves the
 * stepping methods and toString; matches and findElements read the steps alone. findElements keeps
 * its pending visits on an explicit stack, so the depth of the tree does not use up the call
 * stack, whereas matchSteps recurses along the steps.
 */
#include "core/xml/XmlElementPath.h"

#include <QDomDocument>
#include <QDomElement>

#include <utility>
#include <vector>

namespace Zelk::Core {

namespace {

const QString Wildcard = QStringLiteral("*");

// Whether a[i..] and b[j..] pair off; "*" takes one or more steps of the other side.
bool matchSteps(const QStringList& a, qsizetype i, const QStringList& b, qsizetype j)
{
    // Both lists must run out together; a wildcard left over has no step to take and fails.
    if (i == a.size() || j == b.size())
        return i == a.size() && j == b.size();
    const bool aWild = a[i] == Wildcard;
    const bool bWild = b[j] == Wildcard;
    // Two wildcards pair off one to one; neither stretches over further steps.
    if (aWild && bWild)
        return matchSteps(a, i + 1, b, j + 1);
    if (aWild || bWild) {
        const QStringList& wild = aWild ? a : b;
        const QStringList& other = aWild ? b : a;
        const qsizetype w = aWild ? i : j;
        const qsizetype o = aWild ? j : i;
        if (w + 1 == wild.size())
            return true;
        for (qsizetype end = o + 1; end <= other.size(); ++end)
            if (aWild ? matchSteps(a, i + 1, b, end) : matchSteps(a, end, b, j + 1))
                return true;
        return false;
    }
    return a[i] == b[j] && matchSteps(a, i + 1, b, j + 1);
}

// Walks without recursion, so documents of any depth are safe.
QDomElement nextInPreOrder(const QDomElement& root, QDomElement element)
{
    const QDomElement child = element.firstChildElement();
    if (!child.isNull())
        return child;
    // The climb ends only at root, so element must be root or lie below it. Siblings of root are
    // never reached.
    while (element != root) {
        const QDomElement sibling = element.nextSiblingElement();
        if (!sibling.isNull())
            return sibling;
        element = element.parentNode().toElement();
    }
    return {};
}

// Follows first children down to a leaf, which is where a children-first walk of this subtree
// begins.
QDomElement deepestFirst(QDomElement element)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.firstChildElement())
        element = child;
    return element;
}

} // namespace

// Splitting "/a" gives an empty step and "a"; empty text gives one empty step. The cursor starts
// on the last step.
XmlElementPath::XmlElementPath(const QString& text)
    : steps(text.split(QLatin1Char('/')))
    , current(int(steps.size()) - 1)
{
}

// Lets a string literal stand for a path argument: going through QString would need two
// user-defined conversions, which C++ does not chain.
XmlElementPath::XmlElementPath(const char* text)
    : XmlElementPath(QString::fromUtf8(text))
{
}

// Unlike the text "/a/b", a node's path has no empty first step. A node with no element at or
// above it gives one empty step, as empty text does.
XmlElementPath::XmlElementPath(const QDomNode& node)
{
    for (QDomNode at = node; !at.isNull(); at = at.parentNode())
        if (at.isElement())
            steps.prepend(at.toElement().tagName());
    if (steps.isEmpty())
        steps.append(QString());
    current = int(steps.size()) - 1;
}

QString XmlElementPath::toString() const
{
    QString text;
    // With steps a, b, c and current 1 this gives "/a/b". Both members are public, hence the
    // second test on the size.
    for (int i = 0; i <= current && i < steps.size(); ++i)
        text += QLatin1Char('/') + steps[i];
    return text;
}

bool XmlElementPath::first()
{
    current = steps.isEmpty() ? -1 : 0;
    return current == 0;
}

bool XmlElementPath::next()
{
    return setCurrent(current + 1);
}

bool XmlElementPath::previous()
{
    return setCurrent(current - 1);
}

// An index out of range clears the cursor instead of clamping it, so next() on the last step loses
// the position, and a further next() lands on step 0.
bool XmlElementPath::setCurrent(int index)
{
    current = index >= 0 && index < steps.size() ? index : -1;
    return current != -1;
}

bool XmlElementPath::hasNext() const
{
    return current >= 0 && current + 1 < steps.size();
}

bool XmlElementPath::isWildcard() const
{
    return current >= 0 && current < steps.size() && steps[current] == Wildcard;
}

bool XmlElementPath::matches(const XmlElementPath& other) const
{
    return matchSteps(steps, 0, other.steps, 0);
}

void findElements(const QDomDocument& document, const XmlElementPath& path, QList<QDomElement>& out)
{
    findElements(document.documentElement(), path, out);
}

void findElements(const QDomElement& start, const XmlElementPath& path, QList<QDomElement>& out)
{
    const QStringList& steps = path.steps;
    const qsizetype count = steps.size();
    // The empty text gives one empty step, which leaves nothing to select.
    if (start.isNull() || count == 0 || (count == 1 && steps[0].isEmpty()))
        return;
    const qsizetype k = steps[0].isEmpty() ? 1 : 0;
    // Visits in the order a depth-first recursion would make them: a stack whose top is
    // the next visit.
    std::vector<std::pair<QDomElement, qsizetype>> pending;
    // The pair holds an element and the index of the step its children must meet. For
    // "/package/content" started at package, k is 1 and the name matches, so the walk begins at
    // index 2.
    pending.emplace_back(start, k < count && start.tagName() == steps[k] ? k + 1 : k);
    std::vector<std::pair<QDomElement, qsizetype>> visits;
    while (!pending.empty()) {
        auto [element, depth] = std::move(pending.back());
        pending.pop_back();
        if (depth >= count) {
            out.append(element);
            continue;
        }
        visits.clear();
        const QString& step = steps[depth];
        if (step != Wildcard) {
            for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
                if (step.isEmpty() || child.tagName() == step)
                    visits.emplace_back(child, depth + 1);
        } else if (depth + 1 < count) {
            // The wildcard and the name after it are settled in one walk over the descendants,
            // hence depth + 2.
            const QString& name = steps[depth + 1];
            for (QDomElement below = nextInPreOrder(element, element); !below.isNull();
                 below = nextInPreOrder(element, below))
                if (below.tagName() == name)
                    visits.emplace_back(below, depth + 2);
        } else {
            // Everything below, each subtree children first.
            QDomElement child = element.firstChildElement();
            // For children b (holding c) and d the order is c, b, d. A parent is appended once its
            // last child is done, and reaching element itself ends the walk without appending it.
            QDomElement at = child.isNull() ? QDomElement() : deepestFirst(child);
            while (!at.isNull()) {
                out.append(at);
                const QDomElement sibling = at.nextSiblingElement();
                if (!sibling.isNull())
                    at = deepestFirst(sibling);
                else {
                    at = at.parentNode().toElement();
                    if (at == element)
                        break;
                }
            }
            continue;
        }
        // Pushed in reverse, so the first match is on top and its whole subtree is finished before
        // the second is begun.
        for (auto it = visits.rbegin(); it != visits.rend(); ++it)
            pending.push_back(std::move(*it));
    }
}

} // namespace Zelk::Core

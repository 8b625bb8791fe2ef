/*
 * Finds elements of a package document and rewrites their "v" texts by ordered rules. The
 * accessors go down from the document's root; a missing level gives a null element, and a lookup
 * on that gives null again, so the lists come out empty instead of failing. Such a list can go to
 * replaceValues, which asks findReplacement about each text. A QDomElement is a handle to a shared
 * node, so writing through the copies in a list changes the document itself.
 */
#include "control/updaters/packages/PackageDom.h"

#include <utility>
#include <vector>

namespace Zelk::QLMDataControl {

namespace {

const QString ValueName = QStringLiteral("v");

// The outer loop runs over the names, so siblings come out grouped: children a, b, a with the
// names b, a give b, a, a.
void appendDirectMatches(const QDomElement& element, const QStringList& tagNames, QList<QDomElement>& out)
{
    for (const QString& name : tagNames)
        for (QDomElement child = element.firstChildElement(name); !child.isNull(); child = child.nextSiblingElement(name))
            out.append(child);
}

} // namespace

bool PackageDom::ValueReplacement::apply(QString& out, const QString& text) const
{
    switch (matchMode) {
    case Exact:
        if (text != from)
            return false;
        out = to;
        return true;
    case Prefix:
        // An empty from matches every text, a missing one included.
        if (!from.isEmpty() && !text.startsWith(from))
            return false;
        // With from "old/" and to "new/", "old/a.png" loses its first 4 characters and becomes
        // "new/a.png"; with an empty from, to is put in front of the whole text.
        out = to + text.mid(from.size());
        return true;
    }
    // Reached only with a matchMode outside the enum.
    return false;
}

PackageDom::PackageDom(QDomDocument* document)
    : m_document(document)
{
}

QDomElement PackageDom::packageElement() const
{
    return m_document ? m_document->firstChildElement(QStringLiteral("package")) : QDomElement();
}

QDomElement PackageDom::contentElement() const
{
    return packageElement().firstChildElement(QStringLiteral("content"));
}

QDomElement PackageDom::dependenciesElement() const
{
    return packageElement().firstChildElement(QStringLiteral("dependencies"));
}

QList<QDomElement> PackageDom::dependencyElements() const
{
    return findElements(dependenciesElement(), QStringLiteral("dependency"), false);
}

QList<QDomElement> PackageDom::dependencyFileNameElements() const
{
    QList<QDomElement> result;
    for (const QDomElement& dependency : dependencyElements()) {
        const QDomElement filename = dependency.firstChildElement(QStringLiteral("filename"));
        if (!filename.isNull())
            result.append(filename);
    }
    return result;
}

QList<QDomElement> PackageDom::compInstancePathValueElements() const
{
    QList<QDomElement> result;
    for (const QDomElement& instance : findElements(contentElement(), QStringLiteral("compInstance"), true)) {
        // Without a "path" the second lookup runs on a null element and gives null too, so one
        // check covers both.
        const QDomElement value =
            instance.firstChildElement(QStringLiteral("path")).firstChildElement(QStringLiteral("value"));
        if (!value.isNull())
            result.append(value);
    }
    return result;
}

QList<QDomElement> PackageDom::findElements(const QDomElement& element, const QString& tagName, bool recursive)
{
    return findElements(element, QStringList{tagName}, recursive);
}

// The start element itself is not in the result, whatever its name.
QList<QDomElement> PackageDom::findElements(const QDomElement& element, const QStringList& tagNames, bool recursive)
{
    QList<QDomElement> result;
    if (element.isNull())
        return result;
    appendDirectMatches(element, tagNames, result);
    if (!recursive)
        return result;
    // Depth first in document order, without recursion: each element's direct matches are
    // appended when it is entered.
    std::vector<QDomElement> pending;
    // Pushed from last to first, so the stack hands them back in document order, and what lies
    // below one child is finished before its next sibling.
    for (QDomElement child = element.lastChildElement(); !child.isNull(); child = child.previousSiblingElement())
        pending.push_back(child);
    while (!pending.empty()) {
        const QDomElement at = std::move(pending.back());
        pending.pop_back();
        appendDirectMatches(at, tagNames, result);
        for (QDomElement child = at.lastChildElement(); !child.isNull(); child = child.previousSiblingElement())
            pending.push_back(child);
    }
    return result;
}

QString PackageDom::valueAttribute(const QDomElement& element)
{
    return element.attribute(ValueName);
}

void PackageDom::setValueAttribute(QDomElement element, const QString& text)
{
    element.setAttribute(ValueName, text);
}

bool PackageDom::findReplacement(const Rules& rules, QString& out, const QString& text)
{
    // The order of the rules matters: a Prefix rule "a" ahead of "ab" takes "abc", and the longer
    // one is not asked.
    for (const ValueReplacement& rule : rules)
        if (rule.apply(out, text))
            return true;
    return false;
}

bool PackageDom::replaceValues(const QList<QDomElement>& elements, const Rules& rules)
{
    bool changed = false;
    for (const QDomElement& element : elements) {
        QString text;
        // A missing "v" reads as an empty text, so a rule that matches the empty text adds the
        // attribute.
        if (findReplacement(rules, text, valueAttribute(element))) {
            setValueAttribute(element, text);
            changed = true;
        }
    }
    return changed;
}

} // namespace Zelk::QLMDataControl

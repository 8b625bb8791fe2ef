#pragma once
// The parts of a package document the updaters rewrite, and value rewriting by rules.

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

namespace Zelk::QLMDataControl {

// Access to the parts of a package document the format updaters rewrite; it does not own
// the document. Element results are null when the element does not exist.
class PackageDom
{
public:
    enum MatchMode : int32_t { Exact = 0, Prefix = 1 };

    // One rewrite rule of a value: the whole text (Exact) or its beginning (Prefix).
    struct ValueReplacement
    {
        QString from;
        QString to;
        MatchMode matchMode = Exact;

        // Writes out only when the rule matches.
        bool apply(QString& out, const QString& text) const;
    };
    using Rules = QList<ValueReplacement>;

    explicit PackageDom(QDomDocument* document);

    QDomElement packageElement() const;
    QDomElement contentElement() const;
    QDomElement dependenciesElement() const;
    QList<QDomElement> dependencyElements() const;
    // The "filename" of each dependency that has one.
    QList<QDomElement> dependencyFileNameElements() const;
    // The "path"/"value" of each "compInstance" below the content that has both.
    QList<QDomElement> compInstancePathValueElements() const;

    // The children of element with one of the names (the name is never split), grouped by
    // name; when recursive, then the same below each child, depth first in document order.
    static QList<QDomElement> findElements(const QDomElement& element, const QString& tagName, bool recursive);
    static QList<QDomElement> findElements(const QDomElement& element, const QStringList& tagNames, bool recursive);

    // The attribute "v", empty when missing.
    static QString valueAttribute(const QDomElement& element);
    static void setValueAttribute(QDomElement element, const QString& text);

    // The first matching rule decides; false when none matches.
    static bool findReplacement(const Rules& rules, QString& out, const QString& text);
    // Rewrites the "v" of each element by the first matching rule; true when some rule
    // matched, even when the text stays the same.
    static bool replaceValues(const QList<QDomElement>& elements, const Rules& rules);

private:
    QDomDocument* m_document;
};

} // namespace Zelk::QLMDataControl

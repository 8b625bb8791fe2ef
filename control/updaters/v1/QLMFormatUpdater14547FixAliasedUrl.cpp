/*
 * Repairs aliased file names in two groups of elements, the dependency file names and the
 * "filename" elements found under the content. Both groups go through one helper, which asks the
 * static fixAliasedUrl about each value and writes back only those it changed. A repaired value no
 * longer matches, so a second run leaves it alone.
 */
#include "control/updaters/v1/QLMFormatUpdater14547FixAliasedUrl.h"

#include "core/messages/Msg.h"
#include "control/updaters/packages/PackageDom.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

constexpr const char* format14547FixAliasedUrlContext = "Dyx::Core::QLMFormatUpdater14547FixAliasedUrl";

bool fixValues(const QList<QDomElement>& elements, const QSharedPointer<Core::Msg>& message)
{
    bool changed = false;
    for (const QDomElement& element : elements) {
        QString fixed;
        // The output string is filled only when the call returns true, so the element is written
        // only then.
        if (QLMFormatUpdater14547FixAliasedUrl::fixAliasedUrl(fixed, PackageDom::valueAttribute(element), message)) {
            PackageDom::setValueAttribute(element, fixed);
            changed = true;
        }
    }
    return changed;
}

} // namespace

QString QLMFormatUpdater14547FixAliasedUrl::name() const
{
    return QCoreApplication::translate(format14547FixAliasedUrlContext, "Aliased URl format Fix");
}

QString QLMFormatUpdater14547FixAliasedUrl::description() const
{
    return QCoreApplication::translate(format14547FixAliasedUrlContext, "Fix wrong formated aliased url");
}

bool QLMFormatUpdater14547FixAliasedUrl::fixAliasedUrl(QString& out, const QString& value,
                                                       const QSharedPointer<Core::Msg>& message)
{
    // Looks at the first ":/" only. A missing one gives -1 and "C:/a.png" gives 1, so both are
    // turned away by the test below.
    const qsizetype i = value.indexOf(QLatin1String(":/"));
    // No alias, or a drive letter.
    if (i < 2)
        return false;
    const qsizetype j = i + 2;
    if (j >= value.size() || value[j] == QLatin1Char('/'))
        return false;
    out = value.left(i) + QLatin1String("://") + value.mid(j);
    if (message)
        message->addChild(QStringLiteral("Fix: %1 to %2").arg(value, out), Core::Msg::Important);
    return true;
}

bool QLMFormatUpdater14547FixAliasedUrl::transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                                                   Core::ProgressCB*) const
{
    const PackageDom dom(&document);
    const bool dependenciesChanged = fixValues(dom.dependencyFileNameElements(), message);
    // Computed before the results are combined, since a direct || would skip the content once a
    // dependency had changed.
    const bool contentChanged =
        fixValues(PackageDom::findElements(dom.contentElement(), QStringLiteral("filename"), true), message);
    return dependenciesChanged || contentChanged;
}

} // namespace Zelk::QLMDataControl

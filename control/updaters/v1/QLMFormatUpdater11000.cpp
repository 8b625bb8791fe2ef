/*
 * Rewrites the dependencies and graph instances of a package document in two passes. The first
 * pass drops dependencies on the deprecated libraries and gathers the uids still in use, then
 * looks up each instance path in the library URL table and groups the hits by the package that now
 * holds the graph. The second pass adds one dependency per group and points the instances of that
 * group at its new uid. Nothing is added until every instance has been looked at, so a malformed
 * instance ends the work before the second pass. The result tells whether the document was
 * altered.
 */
#include "control/updaters/v1/QLMFormatUpdater11000.h"

#include "core/messages/Msg.h"
#include "core/xml/XmlElementPath.h"
#include "package/content/identifiers/Uids.h"
#include "control/updaters/framework/LibraryUrlTable.h"
#include "control/updaters/packages/PackageDom.h"
#include "control/updaters/framework/PlaceholderTexts.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace Zelk::QLMDataControl {

namespace {

// Qt looks translations up by this context together with the source text, so changing either one
// loses the translation and shows the source text instead.
constexpr const char* format11000Context = "Dyx::Core::QLMFormatUpdater11000";

// File names are compared whole and case-sensitively, so a dependency spelled in any other way is
// kept.
const QStringList DeprecatedDependencies{
    QStringLiteral("qlm://baseelements.qlm"), QStringLiteral("qlm://basefilters.qlm"),
    QStringLiteral("qlm://advfilters.qlm"),   QStringLiteral("qlm://meshadaptivefilters.qlm"),
    QStringLiteral("qlm://templates.qlm"),
};

// The text goes into the attribute "v" of a new child, the form in which this updater writes every
// field of a dependency.
QDomElement appendValueElement(QDomDocument& document, QDomElement parent, const QString& name, const QString& value)
{
    QDomElement element = document.createElement(name);
    element.setAttribute(QStringLiteral("v"), value);
    parent.appendChild(element);
    return element;
}

// Removes the deprecated dependencies and collects the uids of the others; false when a
// dependency is malformed, which ends the rewrite.
bool removeDeprecated(QDomElement dependencies, std::vector<qint32>& usedUids, bool& changed,
                      const QSharedPointer<Core::Msg>& message)
{
    QDomElement dependency = dependencies.firstChildElement();
    while (!dependency.isNull()) {
        const QString filename = PackageDom::valueAttribute(dependency.firstChildElement(QStringLiteral("filename")));
        // A missing "filename" element ends the walk like an empty one. Removals made before this
        // point stay in the document, and changed already records them.
        if (filename.isEmpty())
            return false;
        // Fetched before a possible removal, because a node taken out of the tree no longer has a
        // next sibling to continue from.
        const QDomElement next = dependency.nextSiblingElement();
        if (DeprecatedDependencies.contains(filename)) {
            dependencies.removeChild(dependency);
            changed = true;
            if (message)
                message->addChild(
                    QCoreApplication::translate(format11000Context, "Remove deprecated dependency: \"%1\"")
                        .arg(filename));
        } else {
            bool ok = false;
            // Only kept dependencies reserve their uid; the uid of a removed one may be given out
            // again. The text is read as a signed decimal number, so "-1" is accepted.
            const qint32 uid =
                PackageDom::valueAttribute(dependency.firstChildElement(QStringLiteral("uid"))).toInt(&ok, 10);
            if (!ok)
                return false;
            usedUids.push_back(uid);
        }
        dependency = next;
    }
    return true;
}

} // namespace

QString QLMFormatUpdater11000::name() const
{
    return QCoreApplication::translate(format11000Context, PlaceholderName);
}

QString QLMFormatUpdater11000::description() const
{
    return QCoreApplication::translate(format11000Context, PlaceholderDescription);
}

bool QLMFormatUpdater11000::transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                                      Core::ProgressCB*) const
{
    const PackageDom dom(&document);
    QDomElement dependencies = dom.dependenciesElement();
    if (dependencies.isNull())
        return false;
    std::vector<qint32> usedUids;
    bool changed = false;
    // Returning changed instead of false reports the removals that were made before the malformed
    // dependency was met.
    if (!removeDeprecated(dependencies, usedUids, changed, message))
        return changed;

    // Package file URL -> (new instance path, the instance's path value), in URL order.
    std::map<QString, std::vector<std::pair<QString, QDomElement>>> newDependencies;
    const std::map<QString, LibraryUrl>& table = libraryUrlTable();
    QList<QDomElement> instances;
    Core::findElements(document, Core::XmlElementPath("/*/compInstance"), instances);
    for (const QDomElement& instance : instances) {
        const QDomElement value =
            instance.firstChildElement(QStringLiteral("path")).firstChildElement(QStringLiteral("value"));
        const QString path = PackageDom::valueAttribute(value);
        // Only the lookup has run so far, so stopping here leaves the instance paths as they were
        // and adds no dependency.
        if (value.isNull() || path.isEmpty())
            return changed;
        // The table is keyed by the path without its dependency part: for "a?dependency=7" the
        // query starts at 1 and the key is "a". A path without that part is looked up whole.
        const qsizetype query = path.indexOf(QLatin1String("?dependency="));
        const auto row = table.find(query < 0 ? path : path.left(query));
        // Paths not in the table are left alone. QDomElement is a handle to a shared node, so the
        // stored value still refers to the document when it is rewritten below.
        if (row != table.end())
            newDependencies[row->second.packageUrl].emplace_back(row->second.instancePath, value);
    }

    for (const auto& [packageUrl, instances] : newDependencies) {
        QDomElement dependency = document.createElement(QStringLiteral("dependency"));
        // Candidates are unsigned but the document's uids are signed, so they are compared after
        // the cast: 4294967295 counts as taken when -1 is in use.
        const unsigned int uid = QLMData::generateUid([&usedUids](unsigned int candidate) {
            return std::find(usedUids.begin(), usedUids.end(), qint32(candidate)) != usedUids.end();
        });
        // Reserved at once, so that the next package in this loop cannot be given the same uid.
        usedUids.push_back(qint32(uid));
        // Written signed, as the uids were read: 4294967295 is stored as "-1".
        const QString uidText = QString::number(qint32(uid));
        appendValueElement(document, dependency, QStringLiteral("filename"), packageUrl);
        appendValueElement(document, dependency, QStringLiteral("uid"), uidText);
        appendValueElement(document, dependency, QStringLiteral("type"), QStringLiteral("package"));
        appendValueElement(document, dependency, QStringLiteral("fileUID"), QStringLiteral("0"));
        appendValueElement(document, dependency, QStringLiteral("versionUID"), QStringLiteral("0"));
        dependencies.appendChild(dependency);
        changed = true;
        QSharedPointer<Core::Msg> created;
        if (message)
            created = message->addChild(
                QCoreApplication::translate(format11000Context, "Create new dependency: \"%1\"").arg(packageUrl));
        for (const auto& [instancePath, value] : instances) {
            const QString old = PackageDom::valueAttribute(value);
            // All instances of the group share the uid just created. With uid 42 the path becomes
            // the table's instance path followed by "?dependency=42".
            const QString redirected = instancePath + QLatin1String("?dependency=") + uidText;
            PackageDom::setValueAttribute(value, redirected);
            if (created)
                created->addChild(
                    QCoreApplication::translate(format11000Context, "Change instance path from \"%1\" to \"%2\"")
                        .arg(old, redirected));
        }
    }
    return changed;
}

} // namespace Zelk::QLMDataControl

/*
 * Relinks "pkg:" URLs that point into archive dependencies, from a form built on graph labels to
 * one built on identifiers. updatePackage gathers the package's URL attributes once, then reads
 * the archives in turn and passes each to relinkArchiveUrls. There the archive's graphs become
 * pairs of URLs, and the pair whose label URL matches supplies the new text. One change counter
 * runs through all archives, so the numbers in the notes continue from one to the next.
 */
#include "control/updaters/packages/PackageUpdater11231.h"

#include "core/messages/Msg.h"
#include "data/attribute/Attribute.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/updaters/framework/PlaceholderTexts.h"
#include "control/updaters/framework/UpdaterTools.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

const char* const package11231Context = "Dyx::Core::PackageUpdater11231";

// Two forms of one graph's URL that differ at most in the last segment: labelUrl is the key
// compared with the package's URLs, identifierUrl the replacement.
struct ArchiveGraph
{
    QString labelUrl;
    QString identifierUrl;
};

// The graph's package URL with its last segment replaced by text (kept when text is no
// valid segment); empty when the URL has no segments.
QString withLastSegment(const QString& graphUrl, const QString& text)
{
    PkgUrl::Segments segments;
    if (!PkgUrl::parse(graphUrl, segments) || segments.isEmpty())
        return QString();
    PkgUrl::assignIfValidSegment(segments.last().name, text);
    QString url;
    PkgUrl::compose(segments, url);
    return url;
}

void collectGraphs(Data::BaseObject* object, std::vector<ArchiveGraph>& graphs)
{
    object->forEachChild([&](Data::BaseObject* child) {
        collectGraphs(child, graphs);
        return false;
    });
    if (auto* graph = dynamic_cast<QLMData::Content::Graph*>(object)) {
        const QString url = PkgUrl::fromObject(graph);
        graphs.push_back({withLastSegment(url, QString::fromStdString(graph->attributes.label.value())),
                          withLastSegment(url, QString::fromStdString(graph->identifier.value()))});
    }
}

void note(const QSharedPointer<Core::Msg>& message, const QString& text)
{
    if (message)
        message->addChild(text, Core::Msg::Info);
}

} // namespace

QString PackageUpdater11231::name() const
{
    return QCoreApplication::translate(package11231Context, PlaceholderName);
}

QString PackageUpdater11231::description() const
{
    return QCoreApplication::translate(package11231Context, PlaceholderDescription);
}

void PackageUpdater11231::relinkArchiveUrls(const QLMData::Content::Package& archive, unsigned int uid,
                                            const UrlAttributes& urls, unsigned int& changes,
                                            const QSharedPointer<Core::Msg>& message)
{
    std::vector<ArchiveGraph> graphs;
    // The walk takes non-const objects, but collectGraphs only reads them.
    collectGraphs(const_cast<QLMData::Content::Package*>(&archive), graphs);
    if (graphs.empty())
        return;
    for (Data::Attribute<std::string>* attribute : urls) {
        const QString value = QString::fromStdString(attribute->value());
        const unsigned int named = PkgUrl::dependencyUid(value);
        if (named == 0) {
            note(message,
                 QCoreApplication::translate(package11231Context, "WARNING: Fail to read dependency uid from url (%1)")
                     .arg(value));
            continue;
        }
        // Equal labels in two archives do not mix: a URL is matched only against the archive whose
        // uid it names.
        if (named != uid)
            continue;
        QString labelUrl = value;
        PkgUrl::removeDependency(labelUrl);
        // The tail is found by length alone: if removeDependency shortens 30 characters to 20, it
        // is the last 10. This relies on the removed part standing at the end of the URL.
        const QString tail = value.mid(labelUrl.size());
        const ArchiveGraph* chosen = nullptr;
        for (const ArchiveGraph& graph : graphs) {
            if (graph.labelUrl != labelUrl)
                continue;
            if (chosen) {
                note(message, QCoreApplication::translate(package11231Context,
                                                          "WARNING: Multiple graphs found with the same label based "
                                                          "url. Invalid external references may occurs (%1)")
                                  .arg(value));
                // The first match stays chosen and is still linked; leaving the loop limits the
                // warning to one per URL, however many graphs share the label.
                break;
            }
            chosen = &graph;
        }
        if (!chosen) {
            note(message, QCoreApplication::translate(package11231Context, "WARNING: No valid Graph found."));
            continue;
        }
        const QString relinked = chosen->identifierUrl + tail;
        attribute->setValueWithoutHistory(relinked.toStdString());
        ++changes;
        // Both URLs go in through one arg call, so a "%2F" inside the first is not taken for a
        // place marker when the second is filled in.
        note(message, QStringLiteral("[%1] %2 -> %3").arg(changes).arg(value, relinked));
    }
}

bool PackageUpdater11231::updatePackage(QLMData::Content::Package* package, const QString&,
                                        const QSharedPointer<Core::Msg>& message, Core::ProgressCB*) const
{
    if (!package)
        return true;
    // Gathered once for all archives; relinking changes only the attributes' values, so the
    // pointers stay good throughout the loop.
    const UrlAttributes urls = UpdaterTools::packageUrlAttributes(package);
    unsigned int changes = 0;
    for (Data::BaseObject* item : package->dependencies) {
        // The cast is unchecked and relies on the list holding nothing but Dependency objects.
        const auto* dependency = static_cast<const QLMData::Content::Dependency*>(item);
        const QString filename = QString::fromStdString(dependency->filename.value());
        if (!filename.endsWith(QLatin1String(".qlmar")))
            continue;
        const auto archive = UpdaterTools::readOtherPackage(filename);
        // An archive that cannot be read leaves its URLs as they are. One that was read is freed
        // at the end of the turn, which is fine because ArchiveGraph keeps texts and no pointers
        // into it.
        if (archive)
            relinkArchiveUrls(*archive, dependency->uid.value(), urls, changes, message);
    }
    return true;
}

} // namespace Zelk::QLMDataControl

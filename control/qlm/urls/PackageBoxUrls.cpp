/*
 * Translates between live objects and file URLs built from the package's local path and uids:
 * package/uid for graphs and resources, package/graphUid/uid for graph outputs and nodes, and a
 * "compOutput" query item on the node's URL for a node's output. Writing appends segments to the
 * package path; reading takes them off from the end until the package path is left. Failures give
 * empty results, most of them with a warning. The last two functions ask the registered data
 * components instead.
 */
#include "control/qlm/urls/PackageBoxUrls.h"

#include "core/log/Log.h"
#include "package/content/ContentLookups.h"
#include "package/content/components/DataComponent.h"
#include "control/qlm/packages/PackageUidsDictionary.h"
#include "control/qlm/packages/PackagesListManager.h"

#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>

#include <optional>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;
using Data::BaseObject;

namespace {

const Core::Log::ChannelLogger s_dataLog("Data");

const QString compOutputKey = QStringLiteral("compOutput");

std::optional<unsigned int> toUid(const QString& text)
{
    // The whole text must be a base-10 number, so "12a", "-1" and empty text are refused. The
    // optional keeps a refused text apart from a real uid 0.
    bool ok = false;
    const unsigned int uid = text.toUInt(&ok, 10);
    return ok ? std::optional<unsigned int>(uid) : std::nullopt;
}

QString appendSegment(const QString& path, unsigned int uid)
{
    // Adds the separator as needed: on Windows "C:/3" and 12 give "C:/3/12".
    return QDir(path).absoluteFilePath(QString::number(uid));
}

// The local path of the package URL of the object's package, or empty after logging why.
QString packagePathOf(const PackagesListManagerPtr& manager, const BaseObject* object)
{
    if (!object || !object->isInDataTree()) {
        s_dataLog.warning(QStringLiteral("Can't get url from invalid box."));
        return {};
    }
    Package* package = Data::findAncestor<Package>(object);
    if (!package) {
        s_dataLog.warning(QStringLiteral("Cannot find a parent package for the given box"));
        return {};
    }
    const QString path = getPackageUrl(manager, Box<Package>(package)).toLocalFile();
    if (path.isEmpty())
        s_dataLog.warning(QStringLiteral("Package url is empty !"));
    return path;
}

unsigned int elementUid(const BaseObject* element)
{
    // The dictionary works on boxes of non-const objects, hence the casts. The uid is 0 when there
    // is no dictionary.
    PackageUidsDictionary* dictionary = PackageUidsDictionary::sGetDictionary(ObjectBox(const_cast<BaseObject*>(element)));
    return dictionary ? dictionary->getBoxUid(ObjectBox(const_cast<BaseObject*>(element))) : 0;
}

QUrl urlOfElement(const PackagesListManagerPtr& manager, const BaseObject* element)
{
    // The package path comes first: its failure is already logged, and no uid is looked up for an
    // object without a package.
    const QString path = packagePathOf(manager, element);
    if (path.isEmpty())
        return {};
    return QUrl::fromLocalFile(appendSegment(path, elementUid(element)));
}

// The package of the path left once the uid segments are taken off; logs when none.
Package* packageOfPath(const PackagesListManagerPtr& manager, const QString& path)
{
    // The tree is tested here because getPackageFromUrl returns a package found by id without that
    // test.
    Box<Package> package = getPackageFromUrl(manager, QUrl::fromLocalFile(path));
    if (!package || !package->isInDataTree()) {
        s_dataLog.warning(QStringLiteral("Package cannot be found !"));
        return nullptr;
    }
    return package.get();
}

template <class T>
T* liveElementOfClass(Package* package, unsigned int uid)
{
    // One dictionary serves graphs and resources alike, so the cast checks the kind: the uid of a
    // resource, asked for as a Graph, counts as not found.
    PackageUidsDictionary* dictionary = PackageUidsDictionary::sGetDictionary(ObjectBox(package));
    const ObjectBox box = dictionary ? dictionary->getBoxByUid(uid) : ObjectBox();
    return box && box->isInDataTree() ? dynamic_cast<T*>(box.get()) : nullptr;
}

// The graph named by the segment before the last one of path; logs each failure.
Graph* graphOfTwoSegmentPath(const PackagesListManagerPtr& manager, const QFileInfo& file)
{
    // For "C:/3/12/45" the file is 45, graphPath names the graph 12, and graphPath.path() leaves
    // the package path "C:/3".
    const QFileInfo graphPath(file.path());
    const std::optional<unsigned int> graphUid = toUid(graphPath.baseName());
    if (!graphUid) {
        s_dataLog.warning(QStringLiteral("Couldn't extract graphUid from url !"));
        return nullptr;
    }
    Package* package = packageOfPath(manager, graphPath.path());
    if (!package)
        return nullptr;
    Graph* graph = liveElementOfClass<Graph>(package, *graphUid);
    if (!graph)
        s_dataLog.warning(QStringLiteral("Graph cannot be found !"));
    return graph;
}

template <class T>
T* findLive(const Data::ContainerList<T>& list, unsigned int uid)
{
    // Nodes and graph outputs are looked up in their graph's own list, not in the package
    // dictionary, which is why their URLs need the graph segment.
    T* found = QLMData::findByUid(list, uid);
    return found && found->isInDataTree() ? found : nullptr;
}

} // namespace

QUrl getPackageUrl(const PackagesListManagerPtr& manager, const Box<Package>& package)
{
    // The functions that build URLs pass the manager on unchecked and rely on this test; a null
    // manager then shows up as an empty package path.
    if (!manager)
        return {};
    const QString recorded = manager->getPackageUrl(package);
    if (!recorded.isEmpty())
        return QUrl::fromLocalFile(recorded);
    // A package that is not open has no id to stand for its file.
    const std::optional<int> id = manager->getPackageId(package);
    if (!id)
        return {};
    // An open package without a recorded URL gets a path made from its id: id 3 gives "C:/3",
    // which getPackageFromUrl reads back.
    return QUrl::fromLocalFile(QStringLiteral("C:/%1").arg(static_cast<unsigned int>(*id)));
}

Box<Package> getPackageFromUrl(const PackagesListManagerPtr& manager, const QUrl& url)
{
    if (!manager)
        return {};
    // The recorded path is tried first. If it finds no package in the data tree, the last segment
    // is read as an id.
    Box<Package> package = manager->getPackageByUrl(url.toLocalFile());
    if (package && package->isInDataTree())
        return package;
    bool ok = false;
    // Only the last segment counts, so the drive in front of an id does not matter: "/C:/3" gives
    // 3.
    const int id = QFileInfo(url.path(QUrl::FullyDecoded)).baseName().toInt(&ok, 10);
    return ok ? manager->getPackageById(id) : Box<Package>();
}

QUrl getUrlFromBox(const PackagesListManagerPtr& manager, const Box<Graph>& graph)
{
    return urlOfElement(manager, graph.get());
}

QUrl getUrlFromBox(const PackagesListManagerPtr& manager, const Box<Resource>& resource)
{
    return urlOfElement(manager, resource.get());
}

QUrl getUrlFromGraphOutput(const PackagesListManagerPtr& manager, const Box<GraphOutput>& output)
{
    const QString path = packagePathOf(manager, output.get());
    if (path.isEmpty())
        return {};
    const Graph* graph = Data::findAncestor<Graph>(output.get());
    // Package path "C:/3", graph 12 and output 45 give "C:/3/12/45".
    return QUrl::fromLocalFile(appendSegment(appendSegment(path, elementUid(graph)), output->uid.value()));
}

QUrl getUrlFromCompNode(const PackagesListManagerPtr& manager, const Box<CompNode>& node)
{
    const QString path = packagePathOf(manager, node.get());
    if (path.isEmpty())
        return {};
    const Graph* graph = Data::findAncestor<Graph>(node.get());
    // Same form as a graph output's URL. The path does not tell the two apart; the reading
    // function that is called decides which list of the graph is searched.
    return QUrl::fromLocalFile(appendSegment(appendSegment(path, elementUid(graph)), node->uid.value()));
}

QUrl getUrlFromCompOutput(const PackagesListManagerPtr& manager, const Box<CompOutput>& output)
{
    // Tested here because the output is used to find its node before packagePathOf gets to test
    // anything.
    if (!output || !output->isInDataTree()) {
        s_dataLog.warning(QStringLiteral("the box is dead dude! Can't compute its url."));
        return {};
    }
    QUrl url = getUrlFromCompNode(manager, Box<CompNode>(Data::findAncestor<CompNode>(output.get())));
    if (!url.isValid() || url.isEmpty())
        return {};
    // Starting from the URL's own query keeps any items it has; an output with uid 7 adds
    // "compOutput=7".
    QUrlQuery query(url);
    query.addQueryItem(compOutputKey, QString::number(output->uid.value()));
    url.setQuery(query);
    return url;
}

Box<Graph> getGraphFromUrl(const PackagesListManagerPtr& manager, const QUrl& url)
{
    const QFileInfo file(url.toLocalFile());
    // The last segment is the graph's uid and everything before it the package path. The uid is
    // parsed first, so a malformed URL ends before any package lookup.
    const std::optional<unsigned int> uid = toUid(file.baseName());
    if (!uid) {
        s_dataLog.warning(QStringLiteral("Couldn't extract graphUid from url !"));
        return {};
    }
    Package* package = packageOfPath(manager, file.path());
    if (!package)
        return {};
    Graph* graph = liveElementOfClass<Graph>(package, *uid);
    if (!graph)
        s_dataLog.warning(QStringLiteral("Graph cannot be found !"));
    return Box<Graph>(graph);
}

Box<Resource> getResourceFromUrl(const PackagesListManagerPtr& manager, const QUrl& url)
{
    const QFileInfo file(url.toLocalFile());
    const std::optional<unsigned int> uid = toUid(file.baseName());
    if (!uid) {
        s_dataLog.warning(QStringLiteral("Couldn't extract resourceUid from url !"));
        return {};
    }
    Package* package = packageOfPath(manager, file.path());
    if (!package)
        return {};
    // Takes the same steps as getGraphFromUrl; the class asked for here is what keeps a graph's
    // uid from being accepted.
    Resource* resource = liveElementOfClass<Resource>(package, *uid);
    if (!resource)
        s_dataLog.warning(QStringLiteral("Resource cannot be found !"));
    return Box<Resource>(resource);
}

Box<GraphOutput> getGraphOutputFromUrl(const PackagesListManagerPtr& manager, const QUrl& url)
{
    const QFileInfo file(url.toLocalFile());
    const std::optional<unsigned int> uid = toUid(file.baseName());
    if (!uid) {
        s_dataLog.warning(QStringLiteral("Couldn't extract graphoutputUid from url !"));
        return {};
    }
    // The output's uid was checked above, so the graph is looked up only for a readable last
    // segment.
    Graph* graph = graphOfTwoSegmentPath(manager, file);
    if (!graph)
        return {};
    GraphOutput* output = findLive(graph->graphOutputs, *uid);
    if (!output)
        s_dataLog.warning(QStringLiteral("GraphOutput cannot be found !"));
    return Box<GraphOutput>(output);
}

Box<CompNode> getCompNodeFromUrl(const PackagesListManagerPtr& manager, const QUrl& url)
{
    const QFileInfo file(url.toLocalFile());
    const std::optional<unsigned int> uid = toUid(file.baseName());
    if (!uid) {
        s_dataLog.warning(QStringLiteral("Couldn't extract nodeUid from url !"));
        return {};
    }
    Graph* graph = graphOfTwoSegmentPath(manager, file);
    if (!graph)
        return {};
    CompNode* node = findLive(graph->compNodes, *uid);
    if (!node)
        s_dataLog.warning(QStringLiteral("Node cannot be found !"));
    return Box<CompNode>(node);
}

Box<CompOutput> getCompOutputFromUrl(const PackagesListManagerPtr& manager, const QUrl& url)
{
    QUrlQuery query(url);
    // A URL without the item does not name a node's output; it gives an empty box and, unlike the
    // readers above, no warning.
    if (!query.hasQueryItem(compOutputKey))
        return {};
    const QString value = query.queryItemValue(compOutputKey);
    QUrl nodeUrl = url;
    // Taking the item off restores the node's URL as getUrlFromCompNode writes it, while other
    // query items stay.
    query.removeAllQueryItems(compOutputKey);
    nodeUrl.setQuery(query);
    const Box<CompNode> node = getCompNodeFromUrl(manager, nodeUrl);
    if (!node)
        return {};
    const std::optional<unsigned int> uid = toUid(value);
    if (!uid)
        return {};
    for (BaseObject* item : node->compOutputs) {
        // The cast is unchecked and relies on compOutputs holding nothing but CompOutput objects.
        auto* output = static_cast<CompOutput*>(item);
        if (output->uid.value() == *uid)
            return Box<CompOutput>(output);
    }
    return {};
}

Box<BaseObject> findBoxForUrl(const QUrl& url)
{
    for (const auto& component : registeredDataComponents()) {
        const ObjectBox box = component->getBoxFromUrl(url);
        // A box outside the data tree does not end the search; the next component is asked. With
        // several live answers, registration order decides.
        if (box && box->isInDataTree())
            return box;
    }
    s_dataLog.warning(QStringLiteral("Unable to find box for Url %1").arg(url.toString()));
    return {};
}

QUrl findUrlForBox(const Box<BaseObject>& box)
{
    for (const auto& component : registeredDataComponents()) {
        const QUrl url = component->getBoxUrl(box);
        if (url.isValid() && !url.isEmpty())
            return url;
    }
    // No component knows the box: the URL is empty and, unlike in findBoxForUrl, nothing is
    // logged.
    return {};
}

} // namespace Zelk::QLMDataControl

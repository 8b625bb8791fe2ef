/*
 * Answers questions about a package's content tree and adds graphs, functions, folders and
 * resources to it. The add functions share one path: a unique identifier is made for the
 * container, the element is created inside one data modification, and the caller gets the
 * controller or listener that belongs to it. An external resource first needs its file copied to a
 * resources folder, which happens before the modification starts. Package controllers are reached
 * through PackageListener, which can start from an object inside the package and climb to the
 * package itself.
 */
#include "control/qlm/controllers/elements/PackageController.h"

#include "core/components/ComponentsTable.h"
#include "core/folders/TempFiles.h"
#include "core/log/Log.h"
#include "data/attribute/Attribute.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "package/content/Content.h"
#include "package/content/edits/ContentEdits.h"
#include "package/content/ContentQueries.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/resources/Resource.h"
#include "package/content/identifiers/UniqueIdentifier.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/elements/ElementControllers.h"
#include "control/qlm/resources/ResourceListener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

const Core::Log::ChannelLogger s_packageControllerLog("PackageController");

// Tries the four kinds of content element in turn and asks the matching controller or listener.
// Null, or an object of another kind, gives an empty string. The const is cast away because the
// lookups take boxes of non-const objects.
QString identifierOf(const Data::BaseObject* child)
{
    auto* object = const_cast<Data::BaseObject*>(child);
    if (auto* graph = dynamic_cast<Graph*>(object))
        return GraphControllerListener::sGetCompGraphController(Data::DataPointerBox<Graph>(graph))->getIdentifier();
    if (auto* function = dynamic_cast<Function*>(object))
        return FunctionListener::sGetController(Data::DataPointerBox<Function>(function))->getIdentifier();
    if (auto* resource = dynamic_cast<Resource*>(object))
        return ResourceListener::sGetListener(Data::DataPointerBox<Resource>(resource))->getIdentifier();
    if (auto* group = dynamic_cast<Group*>(object))
        return GroupListener::sGetController(Data::DataPointerBox<Group>(group))->getIdentifier();
    return QString();
}

// Runs the creation as one undoable data modification and hands back what it made.
template <class Element>
Element* addElement(const QString& text, const std::function<Element*(Data::ModificationContext&)>& create)
{
    // The lambda writes to a local variable by reference, and the result is read as soon as modify
    // returns, so this relies on the edit having run by then. The lambda reports true even if
    // `create` gave null; the returned pointer alone tells whether an element was made.
    const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
    Element* created = nullptr;
    modifier->modify(
        [&](Data::ModificationContext& context) {
            created = create(context);
            return true;
        },
        text, QString());
    return created;
}

QString uniqueIdentifier(const PackageController::ObjectBox& container, const QString& identifier, const char* fallback)
{
    // The fallback is put in before the name is made unique, so default names are kept apart as
    // well: two folders added without a name must not both be called "Untitled_Folder".
    return QLMData::makeUniqueChildIdentifier(
        container, identifier.isEmpty() ? QString::fromLatin1(fallback) : identifier, nullptr);
}

// The resource operations also record the file path as part of the command.
ResourceListener* finishResource(Resource* resource)
{
    return ResourceListener::sGetListener(Data::DataPointerBox<Resource>(resource));
}

// Called inside the creating modification, so that the path belongs to the same command as the
// resource. A null resource is passed on untouched.
Resource* withFilePath(Data::ModificationContext& context, Resource* resource, const QString& filePath)
{
    if (resource)
        resource->filepath.setValue(context, filePath.toStdString());
    return resource;
}

QString resourceCommandText(const char* text)
{
    return QCoreApplication::translate("PackageController", text);
}

} // namespace

PackageController::PackageController(const PackageBox& package)
    : package(package)
{
}

PackageController::~PackageController() = default;

const std::string& PackageController::getIdentifier() const
{
    // The reference leads into the package's own attribute; copy the string if it has to outlast
    // the package or a change of its identifier.
    return package->identifier.value();
}

QString PackageController::getFilePath() const
{
    // The package does not know its own place on disk, so the list manager is asked. Without a
    // manager or a url the path is empty, which copyFileNextToPackage takes as the sign to use a
    // temporary folder.
    const auto manager = Core::ComponentsTable::get<PackagesListManager>();
    const QString url = manager ? manager->getPackageUrl(package) : QString();
    return url.isEmpty() ? QString() : QFileInfo(url).absoluteFilePath();
}

QString PackageController::getFileName() const
{
    const QString path = getFilePath();
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

Data::DataPointerBox<Tree> PackageController::getMetadata() const
{
    return Data::DataPointerBox<Tree>(&package->metadata);
}

std::string PackageController::getDependencyFilename(unsigned int uid) const
{
    // The list is taken to hold nothing but Dependency objects, hence the unchecked cast. The
    // first match wins, and an unknown uid gives an empty string.
    for (Data::BaseObject* child : package->dependencies) {
        const auto* dependency = static_cast<const Dependency*>(child);
        if (dependency->uid.value() == uid)
            return dependency->filename.value();
    }
    return std::string();
}

bool PackageController::visitContentTree(const Data::BaseObject* object,
                                         const std::function<bool(const Data::BaseObject*)>& visitor,
                                         unsigned int depth)
{
    // The visitor sees an object before its children, and before the null test below, so it has to
    // accept null. Its false ends the whole walk, not just this branch, because each level passes
    // it up.
    if (!visitor(object))
        return false;
    // `depth` counts the levels below the start: 0 visits the object alone, 1 its children too.
    // Stopping at 0 also keeps the unsigned `depth - 1` below from wrapping round.
    if (depth == 0 || !object)
        return true;
    // The const is cast away only to reach the child lists; the walk itself changes nothing. A
    // packages list keeps its children in a member of its own, so it is handled apart from the
    // objects that contentOf knows.
    auto* target = const_cast<Data::BaseObject*>(object);
    Data::ContainerListBase* children = nullptr;
    if (auto* list = dynamic_cast<PackagesList*>(target))
        children = &list->content;
    else
        children = QLMData::contentOf(target);
    if (!children)
        return true;
    for (Data::BaseObject* child : *children)
        if (!visitContentTree(child, visitor, depth - 1))
            return false;
    return true;
}

int PackageController::getChildCount(const ObjectBox& container)
{
    // Uses the same call as getChildAt, so the valid indexes there run from 0 to this count less
    // one.
    return static_cast<int>(getChildElements<Data::BaseObject>(container, 0).size());
}

PackageController::ObjectBox PackageController::getChildAt(const ObjectBox& container, int index)
{
    const auto children = getChildElements<Data::BaseObject>(container, 0);
    // The unsigned cast folds two range tests into one: with a 32-bit int, -1 becomes 4294967295
    // and fails just like an index past the end. Either way the result is an empty box.
    return static_cast<unsigned int>(index) < static_cast<unsigned int>(children.size()) ? children[index]
                                                                                         : ObjectBox();
}

std::optional<int> PackageController::indexOfChild(const ObjectBox& container, const QString& identifier)
{
    // Counts only children that are in the data tree; the ones skipped take no number. If the
    // second of three children is out of the tree, the third has index 1.
    int counter = 0;
    for (const ObjectBox& child : getChildElements<Data::BaseObject>(container, 0)) {
        if (!child || !child->isInDataTree())
            continue;
        if (identifierOf(child.get()) == identifier)
            return counter;
        ++counter;
    }
    return std::nullopt;
}

ResourceListener* PackageController::findLinkedResource(const ObjectBox& container, std::string type,
                                                        const QString& format, const QString& filePath)
{
    // Looks at the container's direct children only and does not go into folders. A container
    // without a content list gives null, the same as no match.
    QLMData::Content::Content* content = QLMData::contentOf(container.get());
    if (!content)
        return nullptr;
    for (Data::BaseObject* child : *content) {
        auto* resource = dynamic_cast<Resource*>(child);
        if (!resource)
            continue;
        ResourceListener* listener = ResourceListener::sGetListener(Data::DataPointerBox<Resource>(resource));
        // A resource with a source of its own is not a linked one and is passed over. Type, format
        // and path must all be equal, and the path is compared as plain text, so another spelling
        // of the same file does not match.
        if (listener && !listener->hasSource() && listener->getType() == type && listener->getFormat() == format &&
            listener->getFilePath() == filePath)
            return listener;
    }
    return nullptr;
}

PackageController::ObjectBox PackageController::getParentContainer(const ObjectBox& element)
{
    // Two steps up, because an element's parent is the list that holds it and the list's parent is
    // the container. Both must exist, so the element has to be inside a container.
    return ObjectBox(element->parent()->parent());
}

Data::DataPointerBox<Group> PackageController::resolveGroup(const Data::BaseObject* root, const QString& url)
{
    // The cast gives an empty box both for a url that leads nowhere and for one that leads to
    // something other than a folder.
    return Data::DataPointerBox<Group>(dynamic_cast<Group*>(PkgUrl::resolve(root, url).get()));
}

CompGraphController* PackageController::addGraph(const ObjectBox& container, const QString& identifier,
                                                 std::uint64_t index)
{
    // addFunction and addGroup follow the same steps: the name is settled first, the element is
    // made in one modification, and its controller is looked up only after that has returned. The
    // result is null if nothing was made.
    const QString unique = uniqueIdentifier(container, identifier, "Quelm_graph");
    Graph* graph = addElement<Graph>(QString(), [&](Data::ModificationContext& context) {
        return QLMData::addGraph(context, container, unique, QString(), index);
    });
    return graph ? GraphControllerListener::sGetCompGraphController(Data::DataPointerBox<Graph>(graph)) : nullptr;
}

QSharedPointer<FunctionController> PackageController::addFunction(const ObjectBox& container, const QString& identifier,
                                                                  std::uint64_t index)
{
    const QString unique = uniqueIdentifier(container, identifier, "Quelm_Function_graph");
    Function* function = addElement<Function>(QString(), [&](Data::ModificationContext& context) {
        return QLMData::addFunction(context, container, unique, QString(), index);
    });
    return function ? FunctionListener::sGetController(Data::DataPointerBox<Function>(function))
                    : QSharedPointer<FunctionController>();
}

QSharedPointer<GroupController> PackageController::addGroup(const ObjectBox& container, const QString& identifier,
                                                            std::uint64_t index)
{
    const QString unique = uniqueIdentifier(container, identifier, "Untitled_Folder");
    Group* group = addElement<Group>(QString(), [&](Data::ModificationContext& context) {
        return QLMData::addGroup(context, container, unique, QString(), index);
    });
    return group ? GroupListener::sGetController(Data::DataPointerBox<Group>(group)) : QSharedPointer<GroupController>();
}

ResourceListener* PackageController::addLinkedResource(const ObjectBox& container, const std::string& type,
                                                       const QString& format, const QString& identifier,
                                                       const QString& filePath, std::uint64_t index)
{
    const QString unique = uniqueIdentifier(container, identifier, "Untitled_Resource");
    return finishResource(
        addElement<Resource>(resourceCommandText("Add Linked Resource"), [&](Data::ModificationContext& context) {
            return withFilePath(
                context,
                QLMData::addLinkedResource(context, container, unique, type, format.toStdString(), filePath, index),
                filePath);
        }));
}

ResourceListener* PackageController::addExternalLinkedResource(const ObjectBox& container, const std::string& type,
                                                               const QString& format, const QString& identifier,
                                                               const QString& filePath, std::uint64_t index)
{
    const QString unique = uniqueIdentifier(container, identifier, "Untitled_Resource");
    // The copy is made at once; undoing the command leaves it on disk.
    QString reason;
    // The copy comes before the modification, so a failed copy returns null with no resource added
    // and no command run. `overwrite` is false, so a file of the same name that is already there
    // keeps its content and the new copy gets a numbered name.
    const std::optional<QString> copyPath = copyFileNextToPackage(container, filePath, false, reason);
    if (!copyPath) {
        s_packageControllerLog.error(QStringLiteral("Fail to copy '%1': %2").arg(filePath, reason));
        return nullptr;
    }
    return finishResource(
        addElement<Resource>(resourceCommandText("Add Linked Resource"), [&](Data::ModificationContext& context) {
            // The edit receives both paths, while the path recorded on the resource is the one the
            // file came from, not that of the copy.
            return withFilePath(context,
                                QLMData::addExternalLinkedResource(context, container, unique, type,
                                                                   format.toStdString(), filePath, *copyPath, index),
                                filePath);
        }));
}

ResourceListener* PackageController::addBinEmbeddedResource(const ObjectBox& container, const std::string& type,
                                                            const QString& identifier, const QByteArray& data,
                                                            const QString& format, const QString& filePath,
                                                            std::uint64_t index)
{
    const QString unique = uniqueIdentifier(container, identifier, "Untitled_Resource");
    // A format given by the caller wins. Only for the type "svg" is a missing one filled in, with
    // "SVG"; other types go on with an empty format.
    const QString chosenFormat = !format.isEmpty() ? format : (type == "svg" ? QStringLiteral("SVG") : QString());
    return finishResource(
        addElement<Resource>(resourceCommandText("Add Embedded Resource"), [&](Data::ModificationContext& context) {
            return withFilePath(context,
                                QLMData::addBinEmbeddedResource(context, container, unique, type,
                                                                chosenFormat.toStdString(), data, index),
                                filePath);
        }));
}

QSharedPointer<GroupController> PackageController::getOrAddGroup(const ObjectBox& container, const QString& folderPath)
{
    static const QString prefix = QStringLiteral("pkg:///");
    const Data::BaseObject* start = Data::findAncestor<Package>(container.get());
    const Data::DataPointerBox<Group> found = resolveGroup(start ? start : container.get(), prefix + folderPath);
    // An existing folder is handed back without a modification; only a path that gives no folder
    // leads to a new one.
    if (found)
        return GroupListener::sGetController(found);
    return addGroup(container, folderPath, End);
}

QSharedPointer<PackageController> PackageListener::getController(const PackageController::PackageBox& package)
{
    // The box is dereferenced at once, so it must not be empty.
    return sGetListener(*package)->controller();
}

QSharedPointer<PackageController> PackageListener::getControllerForObject(const PackageController::ObjectBox& object)
{
    // The object itself counts if it is a package; otherwise the search climbs from its parent. An
    // object that belongs to no package gives a null pointer. The box must not be empty, which
    // copyFileNextToPackage tests before it calls.
    Package* package = dynamic_cast<Package*>(object.get());
    if (!package && object->parent())
        package = Data::findAncestor<Package>(object->parent());
    if (!package)
        return QSharedPointer<PackageController>();
    return getController(PackageController::PackageBox(package));
}

std::optional<QString> copyFileNextToPackage(const PackageController::ObjectBox& object, const QString& filePath,
                                             bool overwrite, QString& reason)
{
    const QSharedPointer<PackageController> controller =
        object ? PackageListener::getControllerForObject(object) : QSharedPointer<PackageController>();
    // No object, no package above it and a package without a file all end in an empty path here,
    // and so in the temporary folder.
    const QString packageFile = controller ? controller->getFilePath() : QString();
    QString folderPath;
    if (packageFile.isEmpty()) {
        // The application's own temporary folder: private to this run and removed at its end.
        const std::optional<QString> folder =
            Core::TempFiles::instance().createSubDirectory(QStringLiteral("resources"), reason);
        if (!folder)
            return std::nullopt;
        folderPath = *folder;
    } else {
        const QFileInfo info(packageFile);
        // Only a "qlm" ending is dropped, in upper or lower case, and only the last one:
        // "my.house.QLM" gives "my.house.resources". A file with another ending keeps its full
        // name, so "house.zip" gives "house.zip.resources".
        const QString base = info.suffix().compare(QLatin1String("qlm"), Qt::CaseInsensitive) == 0
                                 ? info.completeBaseName()
                                 : info.fileName();
        folderPath = info.dir().filePath(base + QStringLiteral(".resources"));
    }
    // mkpath fails while a plain file holds the folder's name, so that file is removed first. A
    // folder that is already there stays as it is, and mkpath then succeeds too, which lets later
    // copies share it.
    if (QFileInfo(folderPath).isFile())
        QFile::remove(folderPath);
    if (!QDir().mkpath(folderPath)) {
        reason = QStringLiteral("cannot make the folder '%1'").arg(folderPath);
        return std::nullopt;
    }
    const QDir folder(folderPath);
    // Only the file name is kept: the copy never leaves the resources folder.
    const QString fileName = QFileInfo(filePath).fileName();
    QString target = folder.filePath(fileName);
    // QFile::copy refuses to replace an existing file, so the target's name has to be free by the
    // time it runs: either the old file is removed or another name is sought.
    if (overwrite) {
        QFile::remove(target);
    } else {
        // The number goes in front, so the file's ending survives: if "wood.png" is taken,
        // "1-wood.png" is tried, then "2-wood.png", up to the first free name.
        for (int n = 1; QFileInfo::exists(target); ++n)
            target = folder.filePath(QStringLiteral("%1-%2").arg(n).arg(fileName));
    }
    // A QFile object is used in place of the static copy function because its errorString supplies
    // the cause for `reason`.
    QFile source(filePath);
    if (!source.copy(target)) {
        reason = QStringLiteral("cannot copy it to '%1': %2").arg(target, source.errorString());
        return std::nullopt;
    }
    return QFileInfo(target).absoluteFilePath();
}

} // namespace Zelk::QLMDataControl

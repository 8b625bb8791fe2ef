/*
 * Tests the package controller layer on a small tree that is rebuilt for each test. The fixture
 * builds the tree without undo history, registers it with the manager under a file path in a
 * temporary directory, then empties the recorded command list. The tests call PackageController
 * and PackageListener, then compare the resulting content, listeners, commands and files with the
 * expected ones. Tree order, registration and the cleared command list are shared preconditions,
 * so a change to the set-up shifts the expected indexes, names and counts below.
 */
#include "ControlTestSupport.h"

#include "package/content/Content.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/elements/ElementControllers.h"
#include "control/qlm/controllers/elements/PackageController.h"
#include "control/qlm/resources/ResourceListener.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using ObjectBox = PackageController::ObjectBox;

namespace {

// An open package [graph A, folder F holding graph B, graph C], file "<temp>/pkg.qlm".
class PackageControllerTest : public VornikTest::ControlTest
{
protected:
    // The order matters: the base set-up runs before its helpers are used, the tree is complete
    // before it is registered, and the commands are cleared last so that tests count only their
    // own.
    void SetUp() override
    {
        ControlTest::SetUp();
        package = createPackage(QStringLiteral("pkg"), QString());
        a = createGraph(QStringLiteral("A"), QString());
        folder = createGroup(QStringLiteral("F"), QString());
        b = createGraph(QStringLiteral("B"), QString());
        c = createGraph(QStringLiteral("C"), QString());
        // B goes into the folder and not the package, which makes it the one graph at depth 1. The
        // calls without history keep the tree itself out of undo, so undoAll() returns to this
        // state and not to an empty package.
        folder->content.pushBackWithoutHistory(b);
        package->content.pushBackWithoutHistory(a);
        package->content.pushBackWithoutHistory(folder);
        package->content.pushBackWithoutHistory(c);
        file = temp.filePath(QStringLiteral("pkg.qlm"));
        // Registration ties the package to its file path. The path getters and the external
        // resource copies depend on it, as the expected "pkg.resources" paths show.
        manager->registerPackages({{0, file, PackageBox(package), {}}});
        commands.clear();
    }

    // Reduces typed boxes to base pointers, so lists of any element type can be compared by object
    // identity and order with an Objects value.
    template <class T>
    static std::vector<const Zelk::Data::BaseObject*> objects(const QList<Zelk::Data::DataPointerBox<T>>& boxes)
    {
        std::vector<const Zelk::Data::BaseObject*> result;
        for (const auto& box : boxes)
            result.push_back(box.get());
        return result;
    }
    // Lists direct children only, in content order, so B never appears. The static_cast requires
    // that whatever a test puts into the package derives from ContentObjectBase.
    std::vector<std::string> identifiers() const
    {
        std::vector<std::string> result;
        for (auto* child : package->content)
            result.push_back(static_cast<ContentObjectBase*>(child)->identifier.value());
        return result;
    }

    // The directory is removed with the fixture, which also clears away the resource copies made
    // beside the package file.
    QTemporaryDir temp;
    QString file;
    Package* package = nullptr;
    Graph* a = nullptr;
    Graph* b = nullptr;
    Graph* c = nullptr;
    Group* folder = nullptr;
};

using Objects = std::vector<const Zelk::Data::BaseObject*>;

TEST_F(PackageControllerTest, ControllersAreSharedWhileHeld)
{
    QSharedPointer<PackageController> first = PackageListener::getController(PackageBox(package));
    EXPECT_EQ(PackageListener::getController(PackageBox(package)), first);
    // Starts from a member of B, so the lookup has to climb through B and folder F to reach the
    // package's controller.
    EXPECT_EQ(PackageListener::getControllerForObject(ObjectBox(&b->compNodes)), first);
    PackageController* old = first.get();
    first.reset();
    // After the held reference is dropped, a new request must still give a controller, and the
    // package must end up with one PackageListener entry, not one for each request.
    EXPECT_NE(PackageListener::getController(PackageBox(package)).get(), nullptr);
    const auto count =
        std::count_if(package->listenerEntries().begin(), package->listenerEntries().end(),
                      [](const auto& entry) { return dynamic_cast<PackageListener*>(entry.listener.get()); });
    EXPECT_EQ(count, 1);
    Q_UNUSED(old);

    // A graph with no package above it gives a null result, and the failed lookup must not leave a
    // listener behind on it.
    Graph loose;
    EXPECT_FALSE(PackageListener::getControllerForObject(ObjectBox(&loose)));
    EXPECT_TRUE(loose.listenerEntries().empty());

    const auto controller = PackageListener::getController(PackageBox(package));
    EXPECT_EQ(controller->getFilePath(), file);
    EXPECT_EQ(controller->getFileName(), QStringLiteral("pkg.qlm"));
    EXPECT_EQ(controller->getDependencyFilename(0), "");
    // This package was never registered with a path, so its file name is empty.
    Package unsaved;
    EXPECT_EQ(PackageController(PackageBox(&unsaved)).getFileName(), QString());
}

TEST_F(PackageControllerTest, ChildrenByTypeAndDepth)
{
    const ObjectBox container(package);
    // Depth 0 means direct children, 1 adds the contents of direct groups, and -1 sets no limit.
    // The tree nests only one level, so 1 and -1 give the same list here.
    EXPECT_EQ(objects(PackageController::getChildElements<Graph>(container, 0)), (Objects{a, c}));
    EXPECT_EQ(objects(PackageController::getChildElements<Graph>(container, -1)), (Objects{a, b, c}));
    EXPECT_EQ(objects(PackageController::getChildElements<Graph>(container, 1)), (Objects{a, b, c}));
    // A group comes just before its own contents: F, then B, then C. The container itself is left
    // out, which is why asking F for groups gives nothing.
    EXPECT_EQ(objects(PackageController::getChildElements<Zelk::Data::BaseObject>(container, -1)),
              (Objects{a, folder, b, c}));
    EXPECT_TRUE(PackageController::getChildElements<Group>(ObjectBox(folder), -1).isEmpty());
    // Only groups are descended into; a graph's inner objects do not count as package children.
    EXPECT_TRUE(PackageController::getChildElements<Zelk::Data::BaseObject>(ObjectBox(a), -1).isEmpty());
    EXPECT_EQ(PackageController::getChildCount(container), 3);
    EXPECT_EQ(PackageController::getChildAt(container, 2).get(), c);
    // Indexes outside 0 to 2 give an empty box.
    EXPECT_FALSE(PackageController::getChildAt(container, -1));
    EXPECT_FALSE(PackageController::getChildAt(container, 3));
    EXPECT_EQ(PackageController::getParentContainer(ObjectBox(b)).get(), folder);

    // Creates a duplicate name, A at index 0 and again at 2, to show that the search returns the
    // lowest index.
    c->identifier.setValueWithoutHistory("A");
    EXPECT_EQ(PackageController::indexOfChild(container, QStringLiteral("A")), 0) << "the first of two";
    EXPECT_EQ(PackageController::indexOfChild(container, QStringLiteral("F")), 1);
    EXPECT_EQ(PackageController::indexOfChild(container, QStringLiteral("B")), std::nullopt) << "direct children only";
    Package loose;
    loose.content.pushBackWithoutHistory(createGraph(QStringLiteral("A"), QString()));
    EXPECT_EQ(PackageController::indexOfChild(ObjectBox(&loose), QStringLiteral("A")), std::nullopt)
        << "outside the tree";
}

TEST_F(PackageControllerTest, AddedContentIsOneUndoableStepEach)
{
    const ObjectBox container(package);
    // Traced: End gives A, F, C, Quelm_graph. Index 0 then puts Quelm_graph_1 in front, as the
    // default name is taken. Index 1 puts "my graph" second, its space turned into an underscore.
    CompGraphController* added = PackageController::addGraph(container, QString(), PackageController::End);
    ASSERT_NE(added, nullptr);
    PackageController::addGraph(container, QString(), 0);
    PackageController::addGraph(container, QStringLiteral("my graph"), 1);
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"Quelm_graph_1", "my_graph", "A", "F", "C", "Quelm_graph"}));
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_TRUE(commands.front()->getName().isEmpty());
    // Kept to show that redo brings back the same uid and does not assign a fresh one. The graph
    // is read again through the package afterwards, so no pointer is held across undo.
    const unsigned int uid = static_cast<Graph*>(package->content.at(0))->uid.value();
    undoAll();
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"A", "F", "C"}));
    redoAll();
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"Quelm_graph_1", "my_graph", "A", "F", "C", "Quelm_graph"}));
    EXPECT_EQ(static_cast<Graph*>(package->content.at(0))->uid.value(), uid);

    // Folders: an existing one is reused; a name a graph holds is numbered.
    EXPECT_EQ(PackageController::getOrAddGroup(container, QStringLiteral("F"))->getElement().get(), folder);
    const auto group = PackageController::getOrAddGroup(container, QStringLiteral("A"));
    EXPECT_EQ(group->getIdentifier(), QStringLiteral("A_1"));
    EXPECT_EQ(PackageController::addFunction(container, QString(), PackageController::End)->getIdentifier(),
              QStringLiteral("Quelm_Function_graph"));
}

TEST_F(PackageControllerTest, ResourcesOfTheThreeKinds)
{
    const ObjectBox container(package);
    commands.clear();
    struct Case
    {
        const char* type;
        QString format;
        const char* stored;
    };
    // An svg without a format is stored as "SVG", a given format is kept as written, and a bitmap
    // without one stays empty.
    const Case cases[] = {
        {"svg", QString(), "SVG"}, {"svg", QStringLiteral("svgz"), "svgz"}, {"bitmap", QString(), ""}};
    for (const Case& c : cases) {
        ResourceListener* embedded =
            PackageController::addBinEmbeddedResource(container, c.type, QString(), QByteArray("data"), c.format,
                                                      QStringLiteral("/in/x.svg"), PackageController::End);
        ASSERT_NE(embedded, nullptr);
        EXPECT_EQ(embedded->getFormat(), QString::fromLatin1(c.stored));
        EXPECT_EQ(embedded->getFilePath(), QStringLiteral("/in/x.svg"));
        const auto* data = embedded->getResource()->source.valueAs<BinEmbedded>();
        ASSERT_NE(data, nullptr);
        // The length is that of the raw bytes, 4 for "data", although the stored text is
        // compressed and then Base64 encoded.
        EXPECT_EQ(data->datalength.value(), 4u);
        EXPECT_EQ(qUncompress(QByteArray::fromBase64(QByteArray::fromStdString(data->strdata.value()))), "data");
    }
    EXPECT_EQ(commands.back()->getName(), QStringLiteral("Add Embedded Resource"));

    ResourceListener* scene =
        PackageController::addLinkedResource(container, "scene", QStringLiteral("fbx"), QStringLiteral("mesh"),
                                             QStringLiteral("/in/m.fbx"), PackageController::End);
    EXPECT_NE(dynamic_cast<ResourceScene*>(scene->getResource().get()), nullptr);
    EXPECT_EQ(commands.back()->getName(), QStringLiteral("Add Linked Resource"));
    // The search returns the same listener that the add call gave. Type, format and path are
    // passed, and the type is case-sensitive, as the "SCENE" call shows.
    EXPECT_EQ(
        PackageController::findLinkedResource(container, "scene", QStringLiteral("fbx"), QStringLiteral("/in/m.fbx")),
        scene);
    EXPECT_EQ(
        PackageController::findLinkedResource(container, "SCENE", QStringLiteral("fbx"), QStringLiteral("/in/m.fbx")),
        nullptr);
    // Type, format and path all match the first embedded svg, so only its being embedded can rule
    // it out.
    EXPECT_EQ(
        PackageController::findLinkedResource(container, "svg", QStringLiteral("SVG"), QStringLiteral("/in/x.svg")),
        nullptr)
        << "embedded data is not a linked resource";

    // External copies go into "pkg.resources" beside the package file, never overwriting.
    const QString source = temp.filePath(QStringLiteral("tex.png"));
    // Creates an empty file to copy from; the temporary QFile closes it at the end of the
    // statement.
    QFile(source).open(QIODevice::WriteOnly);
    ResourceListener* first = PackageController::addExternalLinkedResource(container, "bitmap", QStringLiteral("png"),
                                                                           QString(), source, PackageController::End);
    // Adding the same source again must make a second file, with "1-" put before the name, and
    // leave the first copy in place.
    ResourceListener* second = PackageController::addExternalLinkedResource(container, "bitmap", QStringLiteral("png"),
                                                                            QString(), source, PackageController::End);
    EXPECT_EQ(first->getFilePath(), temp.filePath(QStringLiteral("pkg.resources/tex.png")));
    EXPECT_EQ(second->getFilePath(), temp.filePath(QStringLiteral("pkg.resources/1-tex.png")));
    EXPECT_TRUE(QFile::exists(second->getFilePath()));
    // The unnamed resources run from Untitled_Resource through _1 and _2 for the embedded ones to
    // _3 for the first copy; the scene was named "mesh" and takes no number.
    EXPECT_EQ(second->getIdentifier(), QStringLiteral("Untitled_Resource_4")) << "after three embedded and one copy";
}

} // namespace

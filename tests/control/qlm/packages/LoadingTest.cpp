/*
 * Loads fixture packages through the shared manager and checks which packages end up open, in what
 * order, and under which ids and paths. A load returns 0 on success and hands back records for the
 * requested files alone, so the tests find dependencies by identifier among the open packages.
 * Several tests then follow an id from the entry table into the dependent's dependency record and
 * the pkg URL stored in its graph, since the three have to agree. The rest cover reuse of open
 * packages, failed reads, aliases, and undo and redo.
 */
#include "tests/control/qlm/ControlTestSupport.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/urls/PkgUrl.h"

#include <optional>

using namespace Zelk::QLMDataControl;
using VornikTest::ControlTest;
using Zelk::QLMData::Content::CompInstance;
using Zelk::QLMData::Content::CompNode;
using Zelk::QLMData::Content::Dependency;
using Zelk::QLMData::Content::Graph;
using Zelk::QLMData::Content::Package;

namespace {

// The size check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
// value. The reference is valid as long as the package keeps the record.
const Dependency& onlyDependency(const Package& package)
{
    EXPECT_EQ(package.dependencies.size(), 1u);
    return *static_cast<const Dependency*>(package.dependencies.at(0));
}

// The path of the instance in the first node of the package's first graph.
std::string instancePath(const Package& package)
{
    // The casts are unchecked: this suits fixtures whose first content is a graph and whose first
    // node is implemented by a CompInstance.
    const auto* graph = static_cast<const Graph*>(package.content.at(0));
    const auto* node = static_cast<const CompNode*>(graph->compNodes.at(0));
    return node->compImplementation.valueAs<CompInstance>()->path.value();
}

} // namespace

TEST_F(ControlTest, LoadsDependenciesBreadthFirstAndEachFileOnce)
{
    struct Case
    {
        const char* file;
        // Identifiers in the order the packages open, the requested one first.
        std::vector<std::string> open;
    };
    // The diamond tells the orders apart: depth first would open bottom before right. It also
    // shows that a package with two dependents opens once, and the cycle shows that a way back to
    // x ends the walk.
    const Case cases[] = {
        {"chain/a.qlm", {"a", "b", "c"}},
        {"diamond/top.qlm", {"top", "left", "right", "bottom"}},
        {"cycle/x.qlm", {"x", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Refs loaded;
        ASSERT_EQ(load(loaded, {fixture(c.file)}), 0);
        ASSERT_EQ(loaded.size(), 1) << "only the requested file comes back";
        EXPECT_EQ(loaded.first().url, fixture(c.file));
        // The record must point to the very object that is open, not to an equal copy.
        EXPECT_EQ(loaded.first().package.get(), openPackage(c.open.front()).get());
        EXPECT_EQ(openIdentifiers(), c.open);
        EXPECT_EQ(manager->getEntryTable().getEntries().size(), static_cast<qsizetype>(c.open.size()));
        // Empties the manager for the next case, whose expected list names its own packages alone.
        manager->unregisterData(manager->getPackages());
    }
}

TEST_F(ControlTest, DeclaredUidsBecomeEntryIdsAndUrlsResolveAcrossPackages)
{
    Refs loaded;
    ASSERT_EQ(load(loaded, {fixture("chain/a.qlm")}), 0);
    const PackageBox a = openPackage("a");
    const PackageBox b = openPackage("b");
    EXPECT_EQ(manager->getPackageId(b), 11) << "no entry had the declared uid";
    EXPECT_EQ(manager->getPackageId(openPackage("c")), 12);
    EXPECT_EQ(manager->getPackageUrl(b), fixture("chain/b.qlm"));
    EXPECT_EQ(manager->getPackageByUrl(fixture("chain/b.qlm")).get(), b.get());
    // Tests that an id is present, not its value: a was requested directly, so no dependency
    // record declares a uid for it.
    EXPECT_TRUE(manager->getPackageId(a));

    // The path stored in a names a graph and a dependency id. Resolving it looks among the open
    // packages, so it works only if b is really open under the id that the path carries.
    const auto found = PkgUrl::resolve(manager->getPackagesList(), QString::fromStdString(instancePath(*a)));
    ASSERT_TRUE(found);
    EXPECT_EQ(static_cast<Graph*>(found.get())->identifier.value(), "mid");
    // The way back from the object gives a URL with the same id, 11.
    EXPECT_EQ(PkgUrl::fromObject(found.get()), QStringLiteral("pkg:///mid?dependency=11"));
}

// The id is blocked by an entry with an empty package box. b therefore opens under another id, and
// a, which still refers to 11, has to be rewritten in two places: the uid of its record and the
// dependency number in its instance path.
TEST_F(ControlTest, ATakenUidIsReplacedInTheDependentsRecordAndUrls)
{
    // Another open package already holds id 11.
    ASSERT_TRUE(manager->getEntryTable().addEntry(11, QStringLiteral("/elsewhere/other.qlm"), PackageBox()));
    Refs loaded;
    ASSERT_EQ(load(loaded, {fixture("chain/a.qlm")}), 0);
    const PackageBox a = openPackage("a");
    const PackageBox b = openPackage("b");
    // A missing id becomes 0, so the check against 0 below also catches a package without an
    // entry.
    const int id = manager->getPackageId(b).value_or(0);
    EXPECT_NE(id, 11);
    EXPECT_NE(id, 0);
    const Dependency& dependency = onlyDependency(*a);
    EXPECT_EQ(dependency.uid.value(), static_cast<unsigned int>(id));
    EXPECT_EQ(QString::fromStdString(dependency.filename.value()), fixture("chain/b.qlm"));
    EXPECT_EQ(QString::fromStdString(instancePath(*a)), QStringLiteral("pkg:///mid?dependency=%1").arg(id));
    // The rewritten URL must still lead to b's graph, which a mere comparison of the text would
    // not prove.
    EXPECT_EQ(PkgUrl::resolve(manager->getPackagesList(), QString::fromStdString(instancePath(*a))).get(),
              b->content.at(0));
}

TEST_F(ControlTest, ASelfReferenceTakesThePackagesNewId)
{
    Refs loaded;
    ASSERT_EQ(load(loaded, {fixture("self/s.qlm")}), 0);
    const PackageBox s = openPackage("s");
    const int id = manager->getPackageId(s).value_or(0);
    ASSERT_NE(id, 42) << "a requested file gets a fresh id";
    const Dependency& dependency = onlyDependency(*s);
    // A self-reference keeps this marker in place of a file path, so only its uid and the URLs
    // follow the new id.
    EXPECT_EQ(dependency.filename.value(), "?himself");
    EXPECT_EQ(dependency.uid.value(), static_cast<unsigned int>(id));
    EXPECT_EQ(QString::fromStdString(instancePath(*s)), QStringLiteral("pkg:///top?dependency=%1").arg(id));
    // The reference to itself must not open a second copy.
    EXPECT_EQ(manager->getPackages().size(), 1);
}

TEST_F(ControlTest, OpenPackagesAreReusedAndNotRegisteredTwice)
{
    Refs first;
    // Opening b brings in c, so the second load finds two of its three packages already open.
    ASSERT_EQ(load(first, {fixture("chain/b.qlm")}), 0);
    EXPECT_EQ(openIdentifiers(), (std::vector<std::string>{"b", "c"}));
    const PackageBox b = openPackage("b");
    Refs second;
    ASSERT_EQ(load(second, {fixture("chain/a.qlm"), fixture("chain/b.qlm")}), 0);
    // Only a is new, so it is appended and the others keep their places.
    EXPECT_EQ(openIdentifiers(), (std::vector<std::string>{"b", "c", "a"}));
    ASSERT_EQ(second.size(), 2);
    // Records follow the order of the request: index 0 is a, index 1 is b.
    EXPECT_EQ(second[1].package.get(), b.get()) << "the record names the open package, not a second copy";
    // The dependent's record names b by the id it is open under.
    EXPECT_EQ(onlyDependency(*openPackage("a")).uid.value(), static_cast<unsigned int>(*manager->getPackageId(b)));
}

TEST_F(ControlTest, WithoutDependenciesOnlyTheNamedFilesOpen)
{
    Refs loaded;
    // The false switches off the loading of dependencies, so b and c stay closed although a leads
    // to them.
    ASSERT_EQ(load(loaded, {fixture("chain/a.qlm"), fixture("chain/a.qlm")}, false), 0);
    EXPECT_EQ(openIdentifiers(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(loaded.size(), 1) << "the same file named twice is one record";
}

TEST_F(ControlTest, AFailedReadRegistersNothingAndSaysWhy)
{
    struct Case
    {
        QString file;
        std::string expected;
    };
    const QString missingRequest = fixtureFolder("chain/none.qlm");
    // A missing requested file gives one line. A missing dependency gives two, the first naming
    // the dependent and the second the file that was not found.
    const Case cases[] = {
        {missingRequest, "Cannot load: " + missingRequest.toStdString() + "\n"},
        {fixture("missing/m.qlm"),
         "Cannot load dependency from : " + fixture("missing/m.qlm").toStdString() +
             "\nCannot load dependency: " + fixtureFolder("missing/nothere.qlm").toStdString() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Starts with a record of its own, so that an untouched output differs from a cleared one.
        Refs loaded{{0, QStringLiteral("kept"), {}, {}}};
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(loaded, {c.file}), 1);
        // Compares the whole captured text, so an extra message fails the test too.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
        EXPECT_TRUE(manager->getPackages().isEmpty());
        // In the second case m.qlm itself can be read, yet it must not be registered without its
        // dependency.
        EXPECT_TRUE(manager->getEntryTable().getEntries().isEmpty());
        ASSERT_EQ(loaded.size(), 1);
        EXPECT_EQ(loaded.first().url, QStringLiteral("kept")) << "the output is left alone on failure";
    }
}

TEST_F(ControlTest, DependenciesThroughAliasesLoad)
{
    Zelk::Core::UrlAliases aliases;
    aliases.add(QStringLiteral("qlm"), fixtureFolder("alias/library"));
    aliases.add(QStringLiteral("lib"), fixtureFolder("alias/lib"));
    Refs loaded;
    ASSERT_EQ(load(loaded, {fixture("alias/al.qlm")}, true, aliases), 0);
    EXPECT_EQ(openIdentifiers(), (std::vector<std::string>{"al", "dep", "libpkg"}));
    // The path lies in the folder set for the "qlm" alias, which shows that this alias was used.
    EXPECT_EQ(manager->getPackageUrl(openPackage("libpkg")), fixture("alias/library/libpkg.qlm"));

    // Packages still open would be reused, so they are closed to make the second load read the
    // files.
    manager->unregisterData(manager->getPackages());
    // Captured just to keep the expected error out of the test output; the text is dropped.
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(loaded, {fixture("alias/al.qlm")}), 1) << "without the aliases the files are not found";
    testing::internal::GetCapturedStderr();
}

TEST_F(ControlTest, RegistrationIsUndoneAndRedoneThroughItsCommands)
{
    Refs loaded;
    ASSERT_EQ(load(loaded, {fixture("chain/b.qlm")}), 0);
    const std::optional<int> idOfC = manager->getPackageId(openPackage("c"));
    ASSERT_TRUE(idOfC);
    // A box does not keep its package alive and turns false once the package is destroyed, so it
    // can tell whether undo kept it.
    const PackageBox c = openPackage("c");
    undoAll();
    EXPECT_TRUE(manager->getPackages().isEmpty());
    EXPECT_TRUE(manager->getEntryTable().getEntries().isEmpty());
    EXPECT_TRUE(c) << "undo keeps the packages for redo";
    redoAll();
    EXPECT_EQ(openIdentifiers(), (std::vector<std::string>{"b", "c"}));
    // Redo must restore the earlier id, not hand out a fresh one, because stored URLs contain it.
    EXPECT_EQ(manager->getPackageId(c), idOfC);
    EXPECT_EQ(manager->getPackageUrl(c), fixture("chain/c.qlm"));

    // Drops the load's commands, so that the next undoAll takes back the removal of c and not the
    // load as well.
    commands.clear();
    manager->unregisterData({c});
    EXPECT_EQ(openIdentifiers(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(manager->getPackageId(c), std::nullopt);
    undoAll();
    EXPECT_EQ(openIdentifiers(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(manager->getPackageId(c), idOfC) << "the entry comes back with its id";
}

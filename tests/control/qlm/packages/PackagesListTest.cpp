/*
 * Checks the list of open packages on two levels. The first tests use the entry table alone, over
 * a bare list root filled without history, and settle which ids, paths and packages it accepts and
 * which entry a path finds. The later ones go through the manager and cover its announcements, the
 * dependency records, the collecting order and the rewriting of stored URLs. Entries refer to
 * packages by box, so an entry can outlive its package. The last test runs a manager outside the
 * fixture, where changes have no undo history.
 */
#include "tests/control/qlm/ControlTestSupport.h"

#include "data/modification/ModificationContext.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/behaviors/DependencyManager.h"

#include <QTemporaryDir>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using VornikTest::ControlTest;

namespace {

// Turns the records into pairs that compare and print easily, in their stored order.
std::vector<std::pair<std::string, unsigned int>> dependencyRecords(const PackageEntry::PackageBox& package)
{
    std::vector<std::pair<std::string, unsigned int>> result;
    for (const auto& record : DependencyManager::packageDependencies(package))
        result.emplace_back(record.filename, record.uid);
    return result;
}

} // namespace

TEST(PackageEntries, TableRules)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("p.qlm"));
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    // Names the same file with a different text, to separate comparing paths from comparing files.
    const QString otherSpelling = folder.path() + QStringLiteral("/./p.qlm");

    PackagesList root;
    PackageEntryTable& table = getPackageEntryTable(root);
    EXPECT_EQ(&getPackageEntryTable(root), &table);
    // The table hangs on the root as a listener, so a second table would show up as a second entry
    // here.
    EXPECT_EQ(root.listenerEntries().size(), 1u) << "one table per root";

    auto* p = new Package;
    auto* q = new Package;
    auto* r = new Package;
    // The list owns the packages from here on; erasing one below destroys it.
    root.content.pushBackWithoutHistory(p);
    root.content.pushBackWithoutHistory(q);
    root.content.pushBackWithoutHistory(r);
    const PackageEntry::PackageBox pb(p), qb(q), rb(r);
    struct Case
    {
        int id;
        QString path;
        PackageEntry::PackageBox package;
        bool accepted;
    };
    // The rows build on each other in one table. Id 5 is refused twice, first for the path and
    // then for the package, and remains free for the fifth row. Afterwards the table holds 0 for
    // p, 5 for q and 6 for r.
    const Case cases[] = {
        {0, file, pb, true},          {0, QString(), qb, false}, // id 0 again
        {5, file, qb, false}, // same path text
        {5, QString(), pb, false}, // same package
        {5, otherSpelling, qb, true}, // same file, other text
        {6, QString(), rb, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.addEntry(c.id, c.path, c.package), c.accepted) << c.id << " " << c.path.toStdString();
    // Id 0 is stored, and blocks a second 0, but a lookup by 0 finds nothing.
    EXPECT_EQ(table.getEntryById(0), nullptr);
    // The text is exactly that of q's entry, yet p is found, because p's older entry names the
    // same file.
    EXPECT_EQ(table.getEntryByFilePath(otherSpelling)->getPackage().get(), p) << "the older entry names the file";
    EXPECT_EQ(table.getEntryByFilePath(QString()), nullptr);
    EXPECT_TRUE(table.getEntryById(6)->isWritable()) << "no path, no status";
    EXPECT_EQ(getPackageEntryTableOfPackage(pb), &table);

    // No entry has id 99; the call succeeds because of the entry q already has under 5.
    EXPECT_TRUE(table.setEntryPackage(99, qb)) << "q already has an entry";
    EXPECT_FALSE(table.setEntryPackage(0, PackageEntry::PackageBox()));

    // A destroyed package leaves its entry behind, found by an empty box.
    root.content.eraseWithoutHistory(std::next(root.content.begin(), 2));
    EXPECT_FALSE(table.getEntryById(6)->getPackage());
    // An empty box is compared like a package: entry 6 now holds one, so a second is refused as a
    // duplicate.
    EXPECT_FALSE(table.addEntry(7, QString(), PackageEntry::PackageBox()));
    // The same match removes entry 6 and leaves 0 and 5.
    table.removeEntry(PackageEntry::PackageBox());
    EXPECT_EQ(table.getEntries().size(), 2);
    EXPECT_EQ(table.getEntryById(6), nullptr);
}

TEST(PackageEntries, LookupsByPathFollowTheFiles)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("p.qlm"));
    const QString link = folder.filePath(QStringLiteral("link.qlm"));
    const QString later = folder.filePath(QStringLiteral("later.qlm"));
    const QString moved = folder.filePath(QStringLiteral("moved.qlm"));
    // Gives a path with the same target but another text, so a match has to come from the file
    // itself.
    const auto otherSpelling = [&folder](const char* name) { return folder.path() + QStringLiteral("/./") + name; };
    QFile(file).open(QIODevice::WriteOnly);
    // From here link.qlm and p.qlm lead to one file.
    ASSERT_TRUE(QFile::link(file, link));

    PackagesList root;
    PackageEntryTable& table = getPackageEntryTable(root);
    auto* a = new Package;
    auto* b = new Package;
    auto* c = new Package;
    for (Package* package : {a, b, c})
        root.content.pushBackWithoutHistory(package);
    const PackageEntry::PackageBox ab(a), bb(b), cb(c);
    // The order matters: a's entry must be older than b's, though b's has the plain path.
    ASSERT_TRUE(table.addEntry(1, link, ab));
    ASSERT_TRUE(table.addEntry(2, file, bb));
    ASSERT_TRUE(table.addEntry(3, later, cb)); // no such file yet

    struct Lookup
    {
        QString path;
        const Package* expected;
    };
    // A path without an entry compares as null, so one table of lookups covers hits and misses.
    const auto expectLookups = [&table](const char* step, std::initializer_list<Lookup> lookups) {
        for (const Lookup& lookup : lookups) {
            const PackageEntry* entry = table.getEntryByFilePath(lookup.path);
            EXPECT_EQ(entry ? entry->getPackage().get() : nullptr, lookup.expected) << step << ": " << lookup.path.toStdString();
        }
    };
    // While later.qlm does not exist, its entry is found by the exact text alone; the other
    // spelling has no file to be compared by.
    expectLookups("added", {{file, a}, // the link's entry is older than the one with the same text
                            {link, a},
                            {otherSpelling("p.qlm"), a},
                            {later, c},
                            {otherSpelling("later.qlm"), nullptr}});

    // Only the disk changes here, not the table, so a lookup must not rely on what was known when
    // the entry was added.
    QFile(later).open(QIODevice::WriteOnly);
    expectLookups("the file appeared", {{otherSpelling("later.qlm"), c}});

    table.removeEntry(ab);
    // With a gone, b's entry is the oldest one for the file, and the link leads to it as well.
    expectLookups("the first removed", {{file, b}, {link, b}, {otherSpelling("p.qlm"), b}});

    ASSERT_TRUE(table.setEntryFilePath(bb, moved));
    // No entry names p.qlm now, so both of its paths find nothing, while moved.qlm is matched by
    // its text without a file.
    expectLookups("path changed", {{file, nullptr}, {link, nullptr}, {moved, b}});

    ASSERT_TRUE(table.addEntry(1, file, ab)) << "the path text is free again";
    expectLookups("added again", {{file, a}, {link, a}, {moved, b}});
    std::vector<int> ids;
    for (const PackageEntry* entry : table.getEntries())
        ids.push_back(entry->getId());
    // Taking id 1 again does not restore its old place: the new entry goes to the end.
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 1})) << "insertion order";

    Package replacement;
    // The entry keeps its id 3 and its path, and only the package behind it changes.
    ASSERT_TRUE(table.setEntryPackage(3, PackageEntry::PackageBox(&replacement)));
    EXPECT_EQ(table.getEntryByPackage(cb), nullptr) << "c's entry went to the replacement";
    EXPECT_EQ(table.getEntryByPackage(PackageEntry::PackageBox(&replacement)), table.getEntryById(3));
}

TEST_F(ControlTest, TheListAnnouncesAdditionsAndRemovalsInOrder)
{
    std::vector<std::string> heard;
    // The connections end with the test body: the teardown's removals must not reach heard.
    const QObject listening;
    QObject::connect(manager.data(), &PackagesListManager::packageAdded, &listening, [&heard](const PackageEntry* entry) {
        // Writes the id, so that the order of the additions shows; a null entry would appear as
        // text instead of crashing the test.
        heard.push_back(std::string("+").append(entry ? std::to_string(entry->getId()) : std::string("null")));
    });
    QObject::connect(manager.data(), &PackagesListManager::packageRemoved, &listening,
                     [&heard](const PackageEntry*) { heard.push_back("-"); });
    Package* a = createPackage(QStringLiteral("A"), QString());
    Package* b = createPackage(QStringLiteral("B"), QString());
    Package* c = createPackage(QStringLiteral("C"), QString());
    manager->registerPackages(
        {{1, QString(), PackageBox(a), {}}, {2, QString(), PackageBox(b), {}}, {3, QString(), PackageBox(c), {}}});
    EXPECT_EQ(heard, (std::vector<std::string>{"+1", "+2", "+3"}));
    EXPECT_EQ(manager->getPackageAt(1).get(), b);
    // Three packages give the positions 0 to 2; -1 and 3 lie just outside and yield an empty box.
    EXPECT_FALSE(manager->getPackageAt(-1));
    EXPECT_FALSE(manager->getPackageAt(3));
    EXPECT_EQ(manager->getPackageById(2).get(), b);
    EXPECT_FALSE(manager->getPackageById(0));

    heard.clear();
    // Three boxes but two removals: the empty one is skipped without an announcement.
    manager->unregisterData({PackageBox(a), PackageBox(c), PackageBox()});
    EXPECT_EQ(heard, (std::vector<std::string>{"-", "-"}));
    EXPECT_EQ(openIdentifiers(), std::vector<std::string>{"B"});
    EXPECT_EQ(manager->getPackageById(1).get(), nullptr);
    EXPECT_FALSE(manager->getPackageUrl(PackageBox()).size());
}

TEST_F(ControlTest, NewPackagesAndFilePaths)
{
    const PackageBox first = PackagesListManager::newPackage(QString());
    const PackageBox second = PackagesListManager::newPackage(QStringLiteral("named"));
    EXPECT_EQ(first->identifier.value(), "Unsaved Package");
    EXPECT_EQ(second->identifier.value(), "named");
    EXPECT_EQ(first->fileUID.value().size(), 38u);
    EXPECT_EQ(first->fileUID.value().front(), '{');
    EXPECT_NE(first->fileUID.value(), second->fileUID.value());
    // A new package belongs to no list until it is registered.
    EXPECT_FALSE(first->isInDataTree());

    int emitted = 0;
    // The scoped connection ends with the test, before the counter it refers to is gone.
    const boost::signals2::scoped_connection counting =
        manager->packageUrlChangedSignal.connect([&emitted](const PackageBox&, const QString&) { ++emitted; });
    // Refused because the package has no entry yet. The final count of 1 shows that neither this
    // call nor the registration emits the signal.
    EXPECT_FALSE(manager->setPackageUrl(QStringLiteral("/x/p.qlm"), first));
    manager->registerPackages({{0, QStringLiteral("/x/p.qlm"), first, {}}});
    EXPECT_TRUE(manager->setPackageUrl(QStringLiteral("/x/p.qlm"), first));
    EXPECT_EQ(emitted, 1) << "emitted even for the same path";
    // It was never registered, so no list owns it and the test has to delete it; first went to the
    // manager.
    delete second.get();
}

TEST_F(ControlTest, DependencyRecordsBetweenOpenPackages)
{
    Package* p = createPackage(QStringLiteral("p"), QString());
    Package* q = createPackage(QStringLiteral("q"), QString());
    manager->registerPackages({{5, QString(), PackageBox(p), {}}, {6, QString(), PackageBox(q), {}}});
    // Set after registration, because the record for q below takes its file name from the entry.
    manager->getEntryTable().setEntryFilePath(PackageBox(q), QStringLiteral("/x/q.qlm"));
    // The dependency comes first and the package that receives the record second. Adding the same
    // one again succeeds but leaves a single record.
    EXPECT_TRUE(manager->addDependency(PackageBox(p), PackageBox(p)));
    EXPECT_TRUE(manager->addDependency(PackageBox(p), PackageBox(p)));
    EXPECT_TRUE(manager->addDependency(PackageBox(q), PackageBox(p)));
    const auto records = dependencyRecords(PackageBox(p));
    EXPECT_EQ(records, (std::vector<std::pair<std::string, unsigned int>>{{"?himself", 5}, {"/x/q.qlm", 6}}));

    Package* loose = createPackage(QStringLiteral("loose"), QString());
    EXPECT_FALSE(manager->addDependency(PackageBox(loose), PackageBox(p))) << "no entry";
    // The refused package was not taken over, so it is still the test's to delete.
    delete loose;

    // Removes by uid: 5 is p's own id, so the self-reference goes and q's record stays.
    manager->removeDependency(PackageBox(p), 5);
    EXPECT_EQ(dependencyRecords(PackageBox(p)), (std::vector<std::pair<std::string, unsigned int>>{{"/x/q.qlm", 6}}));
}

TEST_F(ControlTest, PackagesAreCollectedAfterTheirDependencies)
{
    struct Case
    {
        const char* file;
        const char* first;
        std::vector<std::string> expected;
    };
    // The dependent comes last, the reverse of the loading order. In the cycle, y leads back to x,
    // where the walk has already been, so each package is collected once.
    const Case cases[] = {
        {"chain/a.qlm", "a", {"c", "b", "a"}},
        {"cycle/x.qlm", "x", {"y", "x"}},
    };
    for (const Case& c : cases) {
        Refs loaded;
        ASSERT_EQ(load(loaded, {fixture(c.file)}), 0);
        PackagesListManager::PackageBoxes collected;
        manager->collectPackagesWithDependencies(collected, openPackage(c.first));
        std::vector<std::string> identifiers;
        for (const PackageBox& package : collected)
            identifiers.push_back(package->identifier.value());
        EXPECT_EQ(identifiers, c.expected) << c.file;
        // Closes the packages, so the next case collects from its own.
        manager->unregisterData(manager->getPackages());
    }
}

TEST_F(ControlTest, StoredUrlsFollowARenamedGraph)
{
    Refs loaded;
    ASSERT_EQ(load(loaded, {fixture("chain/a.qlm")}), 0);
    // b is open under 11, so this is the URL by which a refers to b's graph.
    const QString oldPath = QStringLiteral("pkg:///mid?dependency=11");
    const QStringList affected = manager->getAffectedPath(oldPath);
    EXPECT_EQ(affected, QStringList{oldPath}) << "a's instance path";
    EXPECT_TRUE(manager->getAffectedPath(QStringLiteral("pkg:///nothing?dependency=11")).isEmpty());

    auto* node = static_cast<CompNode*>(static_cast<Graph*>(openPackage("a")->content.at(0))->compNodes.at(0));
    // A reference, so the check after the edit reads the changed value.
    auto& path = node->compImplementation.valueAs<CompInstance>()->path;
    bool rewritten = false;
    edit([&](Zelk::Data::ModificationContext& context) {
        // Without affected URLs there is nothing to rewrite, and the result is false.
        EXPECT_FALSE(manager->replaceOldIdentifierInPath(context, manager->getPackagesList(), {}, oldPath,
                                                         QStringLiteral("pkg:///x?dependency=11")));
        // The new URL comes before the old one.
        rewritten = manager->replaceOldIdentifierInPath(context, manager->getPackagesList(), affected,
                                                        QStringLiteral("pkg:///renamed?dependency=11"), oldPath);
    });
    EXPECT_TRUE(rewritten);
    EXPECT_EQ(path.value(), "pkg:///renamed?dependency=11");
}

TEST(PackagesListWithoutServices, RegistersAndRemovesDirectly)
{
    PackagesListManager manager;
    Package* a = createPackage(QStringLiteral("A"), QString());
    // Id 9 is free in the new table and is therefore kept.
    const auto boxes = manager.registerPackages({{9, QString(), PackageEntry::PackageBox(a), {}}});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(a->isInDataTree());
    EXPECT_EQ(manager.getPackageId(boxes.first()), 9);
    // Uses the returned boxes, which stay behind as observers of the removed package.
    manager.unregisterData(boxes);
    EXPECT_TRUE(manager.getPackages().isEmpty());
    EXPECT_FALSE(boxes.first()) << "nothing keeps a removed package without an undo history";
}

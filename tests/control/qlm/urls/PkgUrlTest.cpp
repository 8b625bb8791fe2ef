/*
 * Checks how pkg URLs behave as text and how they map to objects of a package tree. The first
 * three tests hand plain strings to PkgUrl: parsing into segments, composing them again, editing
 * query items, comparing and swapping parent paths. The other tests share a fixture that builds
 * two packages in memory and call registerBoth to list them under ids 42 and 7. Once listed, an
 * object's URL carries that id as its dependency item, and resolve picks the package by it. The
 * last test edits the tree after a first lookup, so an outdated name index would show.
 */
#include "tests/control/qlm/ControlTestSupport.h"

#include "package/content/Content.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/urls/PkgUrl.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using VornikTest::ControlTest;

TEST(PkgUrlText, ParsesAndNormalisesOrRefuses)
{
    struct Case
    {
        const char* url;
        const char* composed; // null: does not parse
        // Compared for rows that parse; the loop leaves a refused row before reading it.
        int segments;
    };
    // Composing gives one settled spelling. The query z=1&b=2&z=3 keeps the first value of the
    // repeated key and sorts the keys, so it comes out as b=2&z=1. Empty path parts vanish, but a
    // bare query or a bare # still makes one segment without a name. An empty pair between two &
    // signs is skipped, whereas a pair with no =, no key or a second = refuses the whole text, as
    // does a second ? or # in one segment.
    const Case cases[] = {
        {"pkg:///", "pkg:///", 0},
        {"pkg:///?dependency=42", "pkg:///?dependency=42", 1},
        {"pkg:///a//b/", "pkg:///a/b", 2},
        {"pkg:///a?z=1&b=2&z=3", "pkg:///a?b=2&z=1", 1},
        {"pkg:///a?x=1&&y=2", "pkg:///a?x=1&y=2", 1},
        {"pkg:///a?x=", "pkg:///a?x=", 1},
        {"pkg:///#", "pkg:///", 1},
        {"pkg:///a#frag/b", "pkg:///a#frag/b", 2},
        {"pkg://a", nullptr, 0},
        {"PKG:///a", nullptr, 0},
        {"pkg:///a?x", nullptr, 0},
        {"pkg:///a?=1", nullptr, 0},
        {"pkg:///a?x=1=2", nullptr, 0},
        {"pkg:///a#f#g", nullptr, 0},
        {"pkg:///a?b=1?c=2", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        PkgUrl::Segments segments;
        // Fatal on a mismatch, since the checks below would otherwise judge segments from a parse
        // that went the wrong way.
        ASSERT_EQ(PkgUrl::parse(QString::fromLatin1(c.url), segments), c.composed != nullptr);
        if (!c.composed)
            continue;
        EXPECT_EQ(segments.size(), c.segments);
        QString composed;
        ASSERT_TRUE(PkgUrl::compose(segments, composed));
        EXPECT_EQ(composed, QString::fromLatin1(c.composed));
    }
}

TEST(PkgUrlText, QueryItemsOfTheLastSegment)
{
    QString out = QStringLiteral("untouched");
    // The new item lands at its sorted place, b before z, not at the end.
    EXPECT_TRUE(PkgUrl::setQueryItem(QStringLiteral("pkg:///a?z=1"), QStringLiteral("b"), QStringLiteral("2"), out));
    EXPECT_EQ(out, QStringLiteral("pkg:///a?b=2&z=1"));

    QString url = QStringLiteral("pkg:///materials/wood?dependency=42");
    // setUid edits the string in place, unlike setQueryItem, which writes to a separate output.
    // Sorted order puts uid after dependency.
    EXPECT_TRUE(PkgUrl::setUid(url, 9));
    EXPECT_EQ(url, QStringLiteral("pkg:///materials/wood?dependency=42&uid=9"));
    EXPECT_EQ(PkgUrl::getUid(url), 9u);
    // With both items removed the question mark must go too, or the comparison below fails.
    EXPECT_TRUE(PkgUrl::removeUid(url));
    PkgUrl::removeDependency(url);
    EXPECT_EQ(url, QStringLiteral("pkg:///materials/wood"));
    EXPECT_TRUE(PkgUrl::setDependency(url, 7));
    EXPECT_EQ(PkgUrl::dependencyUid(url), 7u);

    // Failures leave the outputs alone.
    out = QStringLiteral("untouched");
    // The first call fails because a URL without segments has nothing to carry an item, the second
    // because there is no item b to remove.
    EXPECT_FALSE(PkgUrl::setQueryItem(QStringLiteral("pkg:///"), QStringLiteral("b"), QStringLiteral("2"), out));
    EXPECT_FALSE(PkgUrl::removeQueryItem(QStringLiteral("pkg:///a"), QStringLiteral("b"), out));
    EXPECT_EQ(out, QStringLiteral("untouched"));

    struct UidCase
    {
        const char* url;
        // 0 stands for no usable dependency, whether the item is missing, not a number, or the URL
        // does not parse.
        unsigned int dependency;
    };
    // The item counts on the last segment alone: dependency=1 on a and dependency=2 on b give 2,
    // while an item on a followed by a plain b gives 0. Trailing slashes add no segment, so the 6
    // before them is still found. Of two dependency items in one segment the first wins, giving 8.
    // One malformed segment spoils the whole URL, even if the item itself is well formed.
    // 4294967295 is the largest value an unsigned 32-bit id can hold.
    const UidCase uids[] = {
        {"pkg:///a?dependency=12", 12},
        {"pkg:///a?dependency=x", 0},
        {"pkg:///a?dependency=5/b", 0},
        {"pkg:///a", 0},
        {"pkg:///", 0},
        {"pkg://a?dependency=3", 0},
        {"pkg:///a?dependency=4294967295", 4294967295u},
        {"pkg:///a?dependency=1/b?dependency=2", 2},
        {"pkg:///a?dependency=1/b#f", 0},
        {"pkg:///a?uid=1&&dependency=8&dependency=9", 8},
        {"pkg:///a?dependency=6#frag", 6},
        {"pkg:///a?dependency=6=7", 0},
        {"pkg:///a?dependency=6/b?x", 0},
        {"pkg:///a?dependency=6//", 6},
    };
    for (const UidCase& c : uids)
        EXPECT_EQ(PkgUrl::dependencyUid(QString::fromLatin1(c.url)), c.dependency) << c.url;
}

TEST(PkgUrlText, SameOrChildAndRebase)
{
    struct Case
    {
        const char* parent;
        const char* url;
        bool child;
    };
    // Names are compared as whole segments, so materialsX is no child of materials, and the dot in
    // m.x is an ordinary character that does not match the A in mAx. The dependency must agree as
    // well: 42 against 7, or against none, is refused. The bare package URL does not count as the
    // parent of what lies in the package.
    const Case cases[] = {
        {"pkg:///materials?dependency=42", "pkg:///materials/wood?dependency=42", true},
        {"pkg:///materials?dependency=42", "pkg:///materials?dependency=42", true},
        {"pkg:///materials?dependency=42", "pkg:///materials/wood?dependency=7", false},
        {"pkg:///materials?dependency=42", "pkg:///materialsX?dependency=42", false},
        {"pkg:///materials?dependency=42", "pkg:///materials/wood", false},
        {"pkg:///?dependency=42", "pkg:///materials/wood?dependency=42", false},
        {"pkg:///materials?dependency=42", "pkg:///materials/wood?dependency=42#f", false},
        {"pkg:///m.x?dependency=1", "pkg:///mAx?dependency=1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PkgUrl::isSameOrChild(QString::fromLatin1(c.parent), QString::fromLatin1(c.url)), c.child)
            << c.parent << " " << c.url;

    QString url = QStringLiteral("pkg:///materials/wood?dependency=42");
    // Rebasing swaps the parent's path and keeps the rest: wood stays below the new folder, with
    // the dependency item at the end.
    EXPECT_TRUE(PkgUrl::rebase(QStringLiteral("pkg:///materials?dependency=42"),
                               QStringLiteral("pkg:///textures?dependency=42"), url));
    EXPECT_EQ(url, QStringLiteral("pkg:///textures/wood?dependency=42"));
    // The URL now lies below textures, so other is not its parent and the text must stay as it is.
    EXPECT_FALSE(PkgUrl::rebase(QStringLiteral("pkg:///other?dependency=42"),
                                QStringLiteral("pkg:///textures?dependency=42"), url));
    EXPECT_EQ(url, QStringLiteral("pkg:///textures/wood?dependency=42"));
}

namespace {

// P (id 42): materials/wood, the resource noise, lib/remap, and two folders "dup" of which
// only the second holds "deep". D (id 7): x/base.
class PkgUrlObjects : public ControlTest
{
protected:
    // Children are appended without history. The order gives P the indices materials 0, noise 1,
    // lib 2, dup 3 and dup 4, and the move in the last test relies on them.
    void SetUp() override
    {
        ControlTest::SetUp();
        p = createPackage(QStringLiteral("P"), QString());
        auto* materials = createGroup(QStringLiteral("materials"), QString());
        wood = createGraph(QStringLiteral("wood"), QString());
        materials->content.pushBackWithoutHistory(wood);
        p->content.pushBackWithoutHistory(materials);
        noise = createResource(QStringLiteral("noise"), "bitmap", "png", 3, QStringLiteral("noise.png"));
        p->content.pushBackWithoutHistory(noise);
        auto* lib = createGroup(QStringLiteral("lib"), QString());
        remap = createFunction(QStringLiteral("remap"), QString());
        lib->content.pushBackWithoutHistory(remap);
        p->content.pushBackWithoutHistory(lib);
        p->content.pushBackWithoutHistory(createGroup(QStringLiteral("dup"), QString()));
        auto* secondDup = createGroup(QStringLiteral("dup"), QString());
        deep = createGraph(QStringLiteral("deep"), QString());
        secondDup->content.pushBackWithoutHistory(deep);
        p->content.pushBackWithoutHistory(secondDup);

        d = createPackage(QStringLiteral("D"), QString());
        auto* x = createGroup(QStringLiteral("x"), QString());
        base = createGraph(QStringLiteral("base"), QString());
        x->content.pushBackWithoutHistory(base);
        d->content.pushBackWithoutHistory(x);
    }

    // Kept out of SetUp so that a test can look at the packages while they are still outside the
    // list.
    void registerBoth()
    {
        manager->registerPackages({{42, QString(), PackageBox(p), {}}, {7, QString(), PackageBox(d), {}}});
    }

    // Expected results are compared with these pointers by address, so an equal name on another
    // object does not pass.
    Package* p = nullptr;
    Package* d = nullptr;
    Graph* wood = nullptr;
    Graph* deep = nullptr;
    Graph* base = nullptr;
    Resource* noise = nullptr;
    Function* remap = nullptr;
};

TEST_F(PkgUrlObjects, ObjectsAndUrlsTranslateBothWays)
{
    // Must run before registerBoth: without a list entry there is no id to add, and the URL has
    // the path alone.
    EXPECT_EQ(PkgUrl::fromObject(wood), QStringLiteral("pkg:///materials/wood")) << "relative outside the list";
    registerBoth();
    const auto* node = &wood->compNodes; // anything inside a graph has the graph's URL
    struct Case
    {
        const Zelk::Data::BaseObject* object;
        const char* url;
    };
    // The graph's direct parent is the content collection of its folder, so two steps up are
    // needed to reach the folder itself.
    const Case cases[] = {
        {p, "pkg:///?dependency=42"},
        {wood, "pkg:///materials/wood?dependency=42"},
        {node, "pkg:///materials/wood?dependency=42"},
        {wood->parent()->parent(), "pkg:///materials?dependency=42"},
        {noise, "pkg:///noise?dependency=42"},
        {remap, "pkg:///lib/remap?dependency=42"},
        {base, "pkg:///x/base?dependency=7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PkgUrl::fromObject(c.object), QString::fromLatin1(c.url));
        // The inner collection shares the graph's URL, so resolving that URL leads back to the
        // graph and not to the collection.
        if (c.object != node) {
            EXPECT_EQ(PkgUrl::resolve(manager->getPackagesList(), QString::fromLatin1(c.url)).get(), c.object) << c.url;
        }
    }
    EXPECT_EQ(PkgUrl::fromObject(nullptr), QString());
}

TEST_F(PkgUrlObjects, ResolutionOfUrlsThatNameNothingGivesNothing)
{
    registerBoth();
    const Zelk::Data::BaseObject* root = manager->getPackagesList();
    struct Case
    {
        const Zelk::Data::BaseObject* from;
        const char* url;
        const Zelk::Data::BaseObject* expected;
    };
    // Without a dependency item the packages are searched for the path. With one that matches no
    // entry, such as 0, 999 or abc, the search must not fall back to that, although x/base does
    // exist in D. For dup/deep the lookup has to go on to the second folder of the same name after
    // the empty first one.
    const Case cases[] = {
        {root, "pkg:///materials/wood", wood}, // first package holding the path
        {p, "pkg:///materials/wood", wood},
        {base, "pkg:///?dependency=7", d}, // from any object in the list
        {p, "pkg:///materials/wood/node1", nullptr}, // nothing below a graph
        {root, "pkg:///x/base?dependency=999", nullptr}, // no such entry
        {root, "pkg:///x/base?dependency=0", nullptr},
        {root, "pkg:///x/base?dependency=abc", nullptr},
        {root, "pkg:///", nullptr},
        {root, "pkg:///nothing?dependency=42", nullptr},
        {root, "not a url", nullptr},
        {root, "pkg:///dup/deep?dependency=42", deep}, // the first folder leads nowhere
    };
    for (const Case& c : cases)
        EXPECT_EQ(PkgUrl::resolve(c.from, QString::fromLatin1(c.url)).get(), c.expected) << c.url;

    // A URL with a dependency item cannot be resolved from outside the list.
    Package* loose = createPackage(QStringLiteral("loose"), QString());
    EXPECT_FALSE(PkgUrl::resolve(loose, QStringLiteral("pkg:///?dependency=42")));
    // This package was never registered, so the test deletes it itself.
    delete loose;

    // getPackage returns the package that holds the path: by id 7 in the first call, by searching
    // for lib/remap in the second, and null when no package has the path.
    EXPECT_EQ(PkgUrl::getPackage(QStringLiteral("pkg:///x/base?dependency=7"), manager->getRootBox()).get(), d);
    EXPECT_EQ(PkgUrl::getPackage(QStringLiteral("pkg:///lib/remap"), manager->getRootBox()).get(), p);
    EXPECT_FALSE(PkgUrl::getPackage(QStringLiteral("pkg:///none"), manager->getRootBox()));

    // Closing a package makes its URLs name nothing.
    manager->unregisterData({PackageBox(d)});
    // The lookup starts at the list, because the objects of D belong to the package that was just
    // closed.
    EXPECT_FALSE(PkgUrl::resolve(root, QStringLiteral("pkg:///x/base?dependency=7")));
}

// Resolution goes through a name index per folder; every kind of change must reach it.
TEST_F(PkgUrlObjects, ResolutionFollowsInsertionsRenamesMovesRemovalsAndUndo)
{
    using Zelk::Data::ModificationContext;
    registerBoth();
    commands.clear(); // undo reaches the edits below, not the registration
    const Zelk::Data::BaseObject* root = manager->getPackagesList();
    const auto resolved = [root](const char* url) { return PkgUrl::resolve(root, QString::fromLatin1(url)).get(); };
    // Both folders are reached through their children before the edits, while the children still
    // hang in their places.
    auto* materials = static_cast<Group*>(wood->parent()->parent());
    auto* lib = static_cast<Group*>(remap->parent()->parent());
    ASSERT_EQ(resolved("pkg:///materials/wood?dependency=42"), wood); // the index is built here

    Graph* oak = createGraph(QStringLiteral("oak"), QString());
    edit([&](ModificationContext& context) { materials->content.pushBack(context, oak); });
    edit([&](ModificationContext& context) { wood->identifier.setValue(context, "pine"); });
    edit([&](ModificationContext& context) { p->content.erase(context, lib); });
    // The erase before it matters for the index. With lib gone the order is materials 0, noise 1,
    // dup 2, dup 3, so index 3 is the folder holding deep, and -1 moves it to 2. Before the erase,
    // index 3 was the empty dup.
    edit([&](ModificationContext& context) { p->content.move(context, 3, -1); }); // the second "dup" first
    const struct
    {
        const char* url;
        // What the URL resolves to once everything is undone; after is the result with all edits
        // applied.
        const Zelk::Data::BaseObject* before;
        const Zelk::Data::BaseObject* after;
    } cases[] = {
        {"pkg:///materials/oak?dependency=42", nullptr, oak},
        {"pkg:///materials/pine?dependency=42", nullptr, wood},
        {"pkg:///materials/wood?dependency=42", wood, nullptr},
        {"pkg:///lib/remap?dependency=42", remap, nullptr},
        {"pkg:///dup/deep?dependency=42", deep, deep},
        {"pkg:///noise?dependency=42", noise, noise},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolved(c.url), c.after) << c.url;

    // Undo has to bring back the very same objects, not equal copies: remap must be found at its
    // old address after the erase of lib is reverted.
    undoAll();
    for (const auto& c : cases)
        EXPECT_EQ(resolved(c.url), c.before) << "after undo: " << c.url;
    redoAll();
    for (const auto& c : cases)
        EXPECT_EQ(resolved(c.url), c.after) << "after redo: " << c.url;

    // Plain edits, without history, reach the index as well.
    noise->identifier.setValueWithoutHistory("grain");
    EXPECT_EQ(resolved("pkg:///grain?dependency=42"), noise);
    // Checked along with the new name, because an index could add grain and still keep the old
    // entry.
    EXPECT_EQ(resolved("pkg:///noise?dependency=42"), nullptr);
    Graph* ash = createGraph(QStringLiteral("ash"), QString());
    materials->content.pushBackWithoutHistory(ash);
    EXPECT_EQ(resolved("pkg:///materials/ash?dependency=42"), ash);
}

} // namespace

/*
 * Exercises the tree of named values attached to a resource, through two interfaces to the same
 * data: direct typed access by key, and an ISettings view with groups and arrays. Writes through
 * the controller become undoable commands, so the tests count commands as well as reading values
 * back.
 */
#include "ResourcesFixture.h"

#include "core/settings/ISettings.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/controllers/elements/TreeController.h"

#include <QUrl>

using namespace Zelk::QLMDataControl;
using VornikTest::ResourcesTest;

TEST_F(ResourcesTest, TreeValuesAreReadAndWrittenByKind)
{
    open(QStringLiteral("textures.qlm"));
    TreeController tree(ResourceListener::sGetListener(resource("pattern"))->getTree());
    // A missing key reads as empty text, the same as a stored empty string. Only contains() on a
    // view tells them apart.
    EXPECT_EQ(tree.getValueStr("fullframe"), "");
    // An empty path means the root of the tree.
    EXPECT_FALSE(tree.hasValues({}));
    commands.clear();
    tree.setValueStr("fullframe", "1");
    tree.setValueUrl("link", "file:///x.png");
    EXPECT_EQ(tree.getValueStr("fullframe"), "1");
    EXPECT_EQ(tree.getValueUrl("link"), "file:///x.png");
    EXPECT_EQ(tree.getValueStr("link"), "") << "a URL is not a text value";
    tree.setValueStr("link", "other"); // the other kind: refused
    EXPECT_EQ(tree.getValueUrl("link"), "file:///x.png");
    // Three writes have been tried but only two commands made: the refused one leaves nothing to
    // undo.
    EXPECT_EQ(commands.size(), 2u);
    undoAll();
    EXPECT_EQ(tree.getValueStr("fullframe"), "");
}

TEST_F(ResourcesTest, SettingsViewsWorkOnGroupsOfTheTree)
{
    open(QStringLiteral("textures.qlm"));
    TreeController tree(ResourceListener::sGetListener(resource("pattern"))->getTree());
    const QSharedPointer<Zelk::Core::ISettings> view = tree.getValues({});
    view->setValue(QStringLiteral("a/b/c"), QUrl(QStringLiteral("file:///c.png")));
    view->setValue(QStringLiteral("empty"), QString());
    EXPECT_EQ(view->value(QStringLiteral("a/b/c")).toUrl(), QUrl(QStringLiteral("file:///c.png")));
    // contains() answers for values only. The group a/b exists, because a/b/c was stored below it,
    // yet it has no value of its own.
    EXPECT_FALSE(view->contains(QStringLiteral("a/b")));
    EXPECT_TRUE(view->contains(QStringLiteral("empty")));
    EXPECT_EQ(view->childGroups(), QStringList{"a"});
    EXPECT_EQ(view->childKeys(), QStringList{"empty"});
    EXPECT_EQ(view->allKeys(), (QStringList{"a/b/c", "empty"}));
    EXPECT_TRUE(tree.hasValues({"a", "b"}));

    // An array is an ordinary group whose "size" value gives its length, so writing 3 here makes
    // beginReadArray() return 3.
    view->beginGroup(QStringLiteral("arr"));
    view->setValue(QStringLiteral("size"), QStringLiteral("3"));
    view->endGroup();
    EXPECT_EQ(view->beginReadArray(QStringLiteral("arr")), 3);
    // Indices count from 0 but the item groups are named from 1, so index 0 writes to arr/1/v.
    view->setArrayIndex(0);
    view->setValue(QStringLiteral("v"), QStringLiteral("first"));
    // Moves to item group 2 and stores nothing there, so that group exists without values.
    view->setArrayIndex(1);
    view->endArray();
    EXPECT_EQ(view->value(QStringLiteral("arr/1/v")).toString(), QStringLiteral("first"));
    EXPECT_TRUE(tree.hasValues({"arr", "2"}) == false) << "item group 2 was entered, created empty";
    EXPECT_EQ(view->childGroups(), (QStringList{"a", "arr"})) << "back at the top";

    // Replacing a group keeps only the given values; empty ones only when asked.
    tree.setValues(view, {"copy"}, false);
    // The false passed above leaves out values that are empty, so "empty" is dropped while the
    // nested a/b/c is copied.
    EXPECT_FALSE(tree.getValues({"copy"})->contains(QStringLiteral("empty")));
    EXPECT_TRUE(tree.getValues({"copy"})->contains(QStringLiteral("a/b/c")));
    // Removing a group takes everything below it along, here a/b/c.
    view->remove(QStringLiteral("a"));
    EXPECT_FALSE(tree.hasValues({"a"}));
}

#include "core/urls/Url.h"

#include <gtest/gtest.h>

namespace Url = Zelk::Core::Url;

namespace {

TEST(Url, AliasAndPathParts)
{
    const struct { const char* url; const char* alias; const char* path; int separator; } cases[] = {
        {"qlm://baseelements.qlm", "qlm", "baseelements.qlm", 3},
        {"qlm://materials/pbr/", "qlm", "materials/pbr/", 3},
        {"C:/textures/a.png", "", "C:/textures/a.png", -1}, // ":/" is not "://"
        {"pkg:///graph?uid=4", "pkg", "/graph", 3},
        {"a?b://c", "a?b", "a", 3}, // the alias reads the whole text, the path drops the query first
        {"://p", "", "p", 0},
        {"", "", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Url::getAlias(c.url), c.alias);
        EXPECT_EQ(Url::getPath(c.url), c.path);
        EXPECT_EQ(Url::getAliasSeparatorPosition(c.url), c.separator);
        EXPECT_EQ(Url::getPathPosition(c.url), c.separator < 0 ? -1 : c.separator + 3);
        EXPECT_EQ(Url::hasAlias(c.url), *c.alias != 0);
        EXPECT_EQ(Url::isAliasedUrl(c.url), *c.alias != 0);
    }
    EXPECT_EQ(Url::makeUrl("qlm", ""), "qlm://");
    EXPECT_TRUE(Url::isFileUrl("file:///tmp/a"));
    EXPECT_FALSE(Url::isFileUrl("FILE:///tmp/a"));
}

TEST(Url, UpperCaseDriveLetter)
{
    EXPECT_EQ(Url::upperCaseDriveLetter("c:/x"), "C:/x");
    EXPECT_EQ(Url::upperCaseDriveLetter("C:/x"), "C:/x");
    EXPECT_EQ(Url::upperCaseDriveLetter("file:///c:/x"), "file:///c:/x");
    EXPECT_EQ(Url::upperCaseDriveLetter("ab:/x"), "ab:/x");
    EXPECT_EQ(Url::upperCaseDriveLetter("1:/x"), "1:/x");
    EXPECT_EQ(Url::upperCaseDriveLetter("/home/c:/x"), "/home/c:/x");
    EXPECT_EQ(Url::upperCaseDriveLetter(""), "");
}

TEST(Url, QueryItems)
{
    using Items = Url::QueryItems;
    EXPECT_EQ(Url::getQueryItems("x?a=1&&b=c=d"), (Items{{"a", "1"}, {"", ""}, {"b", "c=d"}}));
    EXPECT_EQ(Url::getQueryItems("x?=v"), (Items{{"=v", ""}}));
    EXPECT_EQ(Url::getQueryItems("x?flag"), (Items{{"flag", ""}}));
    EXPECT_TRUE(Url::getQueryItems("x?").isEmpty());
    EXPECT_TRUE(Url::getQueryItems("x").isEmpty());

    EXPECT_EQ(Url::getQueryValue("pkg:///g?uid=1&uid=2&name=a%20b", "uid"), "1");
    EXPECT_EQ(Url::getQueryValue("pkg:///g?uid=1&name=a%20b", "name"), "a%20b"); // no decoding
    EXPECT_EQ(Url::getQueryValue("pkg:///g?uid=1", "UID"), "");

    EXPECT_TRUE(Url::hasQuery("x?"));
    EXPECT_EQ(Url::getUrlWithoutQuery("a.png?x=1?y"), "a.png");
    QString url = "x?old";
    Url::removeQuery(url);
    EXPECT_EQ(url, "x");
}

TEST(Url, SetQueryReplacesWholeQuery)
{
    QString url = "x?old";
    Url::setQuery(url, {{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(url, "x?a=1&b=2");
    Url::setQuery(url, {});
    EXPECT_EQ(url, "x");
    // Round trip through the parser.
    Url::setQuery(url, {{"k", "v=w"}, {"b", ""}});
    EXPECT_EQ(url, "x?k=v=w&b=");
    EXPECT_EQ(Url::getQueryItems(url), (Url::QueryItems{{"k", "v=w"}, {"b", ""}}));
}

TEST(Url, FolderContainment)
{
    const struct { const char* path; const char* folder; bool inside; } cases[] = {
        {"C:/lib", "C:/lib", true},
        {"C:/lib/a", "C:/lib/", true},
        {"C:/lib/a", "C:/lib", true},
        {"C:/library/a", "C:/lib", false},
        {"C:/lib", "C:/lib/", false},
        {"c:/lib/a", "C:/lib", false}, // exact comparison: callers normalise drive letters
        {"/lib/a/b", "/lib", true},
        {"/li", "/lib", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Url::isSubPathOf(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
        EXPECT_EQ(Url::isParentPathOf(c.folder, c.path), c.inside) << c.path << " in " << c.folder;
    }
    EXPECT_TRUE(Url::isSubPathOf(Url::upperCaseDriveLetter("c:/lib/a"), Url::upperCaseDriveLetter("C:/lib")));
}

TEST(Url, LocalFileConversions)
{
    EXPECT_EQ(Url::fromLocalFile("/tmp/a b.png"), "file:///tmp/a b.png");
    EXPECT_EQ(Url::toLocalFile("file:///tmp/a%20b.png"), "/tmp/a b.png");
    EXPECT_EQ(Url::toLocalFile(Url::fromLocalFile("/tmp/x#1.png")), "/tmp/x#1.png");
    EXPECT_EQ(Url::toLocalFile("qlm://a.qlm"), "");
    EXPECT_EQ(Url::toLocalFile("http://host/a"), "");
}

} // namespace

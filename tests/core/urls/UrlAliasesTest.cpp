#include "core/urls/FilePathMgr.h"
#include "core/urls/UrlAliases.h"
#include "core/urls/UrlAliasesMgr.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using Zelk::Core::FilePathMgr;
using Zelk::Core::UrlAliases;

namespace {

UrlAliases libraryAliases()
{
    UrlAliases aliases;
    aliases.add("qlm", "/lib");
    aliases.add("mat", "/lib/materials");
    return aliases;
}

TEST(UrlAliases, AddDefinitionsSkipsMalformedOnes)
{
    UrlAliases aliases;
    aliases.addDefinitions({"ab", "x://", "no-separator", "://p", "qlm:///abs/lib",
                            "tex://a://b", QString::fromUtf8("é://dossier/ü").toUtf8()});
    QStringList names = aliases.getAliases();
    names.sort();
    EXPECT_EQ(names, (QStringList{"", "qlm", "tex", QString::fromUtf8("é")}));
    EXPECT_EQ(aliases.getAliasPath(""), "p");
    EXPECT_EQ(aliases.getAliasPath("qlm"), "/abs/lib");
    EXPECT_EQ(aliases.getAliasPath("tex"), "a://b"); // split at the first "://"
    EXPECT_EQ(aliases.getAliasPath(QString::fromUtf8("é")), QString::fromUtf8("dossier/ü"));
    EXPECT_EQ(aliases.getAliasPath("x"), "");
}

TEST(UrlAliases, AddMergeAndRemove)
{
    UrlAliases aliases;
    EXPECT_FALSE(aliases.add("qlm", ""));
    EXPECT_TRUE(aliases.getAliases().isEmpty());
    EXPECT_TRUE(aliases.add("qlm", "/a"));
    EXPECT_TRUE(aliases.add("qlm", "/b"));
    EXPECT_EQ(aliases.getAliasPath("qlm"), "/b");
    EXPECT_EQ(aliases.getAliasPath("QLM"), "");

    UrlAliases other;
    other.add("qlm", "/other");
    other.add("tex", "/textures");
    const UrlAliases before = aliases;
    aliases.merge(other);
    EXPECT_EQ(aliases.getAliasPath("qlm"), "/b");
    EXPECT_EQ(aliases.getAliasPath("tex"), "/textures");
    EXPECT_EQ(before.getAliasPath("tex"), "") << "copies must not share changes";

    EXPECT_TRUE(aliases.remove("tex"));
    EXPECT_FALSE(aliases.remove("tex"));
    EXPECT_EQ(aliases.getAliases(), QStringList{"qlm"});
}

TEST(UrlAliases, ResolveUrl)
{
    UrlAliases aliases = libraryAliases();
    aliases.add("slash", "/slash/");
    const struct { const char* url; const char* resolved; } cases[] = {
        {"qlm://baseelements.qlm", "/lib/baseelements.qlm"},
        {"qlm://materials/pbr/", "/lib/materials/pbr/"},
        {"qlm://", "/lib"},
        {"qlm://a.qlm?x=1", "/lib/a.qlm"},
        {"slash://a.png", "/slash/a.png"},
        {"QLM://a.qlm", "QLM://a.qlm"},
        {"other://a.qlm", "other://a.qlm"},
        {"plain/path.png", "plain/path.png"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aliases.resolveUrl(c.url), c.resolved) << c.url;

    EXPECT_EQ(UrlAliases().resolveUrl("qlm://a?x"), "qlm://a?x");

    // A relative folder is taken from the current folder at the time of use.
    UrlAliases relative;
    relative.add("rel", "sub");
    EXPECT_EQ(relative.resolveUrl("rel://a"), QDir::current().absoluteFilePath("sub/a"));
}

TEST(UrlAliases, MakeAliasedUrlPrefersLongestFolder)
{
    const UrlAliases aliases = libraryAliases();
    const struct { const char* base; const char* path; const char* result; bool aliased; } cases[] = {
        {"/lib", "materials/wood.qlm", "mat://wood.qlm", true},
        {"/lib", "base.qlm", "qlm://base.qlm", true},
        {"/pkg", "../lib/x/../Base.qlm", "qlm://Base.qlm", true},
        {"/pkg", "/lib", "qlm://", true},
        {"/pkg", "/lib/materials/", "mat://", true},
        {"/pkg", "/library/a.qlm", "../library/a.qlm", false},
        {"/pkg", "/other/a.png", "../other/a.png", false},
        {"/pkg", "tex/a.png", "tex/a.png", false},
        {"/pkg", "?himself", "?himself", false},
        {"/pkg", ":/icons/a.png", ":/icons/a.png", false},
        {"/pkg", "file:///lib/a.png", "file:///lib/a.png", false},
        {"/pkg", "", "", false},
    };
    for (const auto& c : cases) {
        bool aliased = !c.aliased;
        EXPECT_EQ(aliases.makeAliasedUrl(c.base, c.path, nullptr, &aliased), c.result) << c.path;
        EXPECT_EQ(aliased, c.aliased) << c.path;
    }
    EXPECT_EQ(aliases.makeAliasedUrl("/lib", "a", nullptr, nullptr), "qlm://a");
}

TEST(UrlAliases, MakeAliasedUrlKeepsFirstOfEqualFolders)
{
    UrlAliases aliases;
    aliases.add("one", "/same");
    aliases.add("two", "/same/");
    aliases.add("three", "/same");
    // All three folders are "/same" once absolute; the first in table order wins.
    EXPECT_EQ(aliases.makeAliasedUrl("/", "/same/a", nullptr, nullptr), aliases.getAliases().first() + "://a");
}

TEST(UrlAliases, MakeAliasedUrlFallsBackToPolicy)
{
    const UrlAliases aliases = libraryAliases();
    auto keepOutside = std::make_shared<FilePathMgr>();
    keepOutside->keepAbsoluteOutside = 1;
    EXPECT_EQ(aliases.makeAliasedUrl("/pkg", "/other/a.png", keepOutside, nullptr), "/other/a.png");
    EXPECT_EQ(aliases.makeAliasedUrl("/pkg", "/pkg/a.png", keepOutside, nullptr), "a.png");
}

TEST(FilePathMgr, StoredPathFollowsPolicy)
{
    const struct { int inside; int outside; const char* path; const char* stored; } cases[] = {
        {0, 0, "/pkg/tex/a.png", "tex/a.png"},
        {0, 0, "/other/a.png", "../other/a.png"},
        {0, 1, "/other/a.png", "/other/a.png"},
        {0, 1, "/pkg/tex/a.png", "tex/a.png"},
        {1, 0, "/pkg/tex/a.png", "/pkg/tex/a.png"},
        {1, 0, "/other/a.png", "../other/a.png"},
        {-1, -1, "/other/a.png", "/other/a.png"},
    };
    for (const auto& c : cases) {
        FilePathMgr policy;
        policy.keepAbsoluteInside = c.inside;
        policy.keepAbsoluteOutside = c.outside;
        EXPECT_EQ(policy.toStoredPath(c.path, "/pkg"), c.stored) << c.path << " " << c.inside << c.outside;
    }
    EXPECT_EQ(FilePathMgr().toStoredPath("/other/a.png", ""), "/other/a.png");
}

TEST(UrlAliases, RelativeToAndAbsoluteFromFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path();
    ASSERT_TRUE(QDir(base).mkpath("pkg/tex") && QDir(base).mkpath("other"));
    for (const char* name : {"pkg/tex/a.png", "other/b.png"}) {
        QFile file(base + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString package = base + "/pkg/p.qlm";
    const UrlAliases aliases = libraryAliases();

    const struct { QString url; QString stored; } cases[] = {
        {"tex/a.png", "tex/a.png"},
        {base + "/pkg/tex/a.png", "tex/a.png"},
        {base + "/other/b.png", "../other/b.png"},
        {base + "/missing.png", base + "/missing.png"},
        {"qlm://a.qlm", "qlm://a.qlm"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aliases.makeRelativeToFile(package, c.url, nullptr), c.stored) << c.url.toStdString();

    auto keepInside = std::make_shared<FilePathMgr>();
    keepInside->keepAbsoluteInside = 1;
    EXPECT_EQ(aliases.makeRelativeToFile(package, base + "/pkg/tex/a.png", keepInside), base + "/pkg/tex/a.png");

    EXPECT_EQ(aliases.makeAbsoluteFromFile(package, "../other/./b.png"), base + "/other/b.png");
    EXPECT_EQ(aliases.makeAbsoluteFromFile(package, "/abs//x.png"), "/abs/x.png");
    EXPECT_EQ(aliases.makeAbsoluteFromFile(package, ""), "");
}

TEST(UrlAliasesMgr, StartsWithEmptyTableAndDefaultPolicy)
{
    Zelk::Core::UrlAliasesMgr manager;
    ASSERT_TRUE(manager.aliases && manager.filePathMgr);
    EXPECT_TRUE(manager.aliases->getAliases().isEmpty());
    EXPECT_EQ(manager.filePathMgr->keepAbsoluteInside, 0);
    EXPECT_EQ(manager.filePathMgr->keepAbsoluteOutside, 0);
    EXPECT_EQ(manager.parent(), nullptr);
}

} // namespace

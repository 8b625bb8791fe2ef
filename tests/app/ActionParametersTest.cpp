/*
 * Tests the parameter listing that the manager logs after a successful parse, action by action,
 * and the reading of manifest entries. A test parses a command line, has the parameters logged and
 * compares the recorded lines, usually as a complete list so that additional lines fail too. Where
 * a test needs a second command line without traces of the first, it makes a new manager and
 * clears the shared recorder before logging.
 */
#include "AppTestSupport.h"

#include "app/ActionArchiveCreate.h"

using VornikTest::ActionManagerFixture;
using VornikTest::LoggedMessage;

namespace {

TEST_F(ActionManagerFixture, qlmActionWithOnlyThePackageFileLogsTheDefaults)
{
    ASSERT_EQ(parse({"qlm-graph-distill", "pkg.qlm", "--qlm-graph-url", "g"}), 0);
    // Options left out still show their defaults: the library line stays with an empty value, and
    // the output folder is the current one. The alias and root folder headings are missing because
    // their lists are empty.
    EXPECT_EQ(loggedParameters(), (QStringList{"Parameters:", "  Action: qlm-graph-distill", "  QLM File: pkg.qlm",
                                               "  QLM Library: ", "  Output Dir: " + QDir::current().absolutePath(),
                                               "  QLM EngineId: quelm_sse2_blend", "  QLM Graph Relative Path: g",
                                               "  Size: 1024 x 1024", "  Target: ue4"}));
}

TEST_F(ActionManagerFixture, qlmActionLogsEveryOptionInCommandLineOrder)
{
    // The aliases are given as b, then a, to show that they are not sorted.
    ASSERT_EQ(parse({"qlm-graph-export-preset", "pkg.qlm", "--qlm-alias", "b://x", "--qlm-library", "lib",
                     "--qlm-alias", "a://y", "--mdl-root-dir", "r1", "--qlm-engine=", "--output-dir", "out",
                     "--qlm-graph-url", "myFolder/wood"}),
              0);
    // The lines have a fixed order, and command-line order counts only within a repeated option:
    // --qlm-library comes after the first alias but is listed before both. The relative "out" is
    // made absolute against the current folder.
    EXPECT_EQ(loggedParameters(),
              (QStringList{"Parameters:", "  Action: qlm-graph-export-preset", "  QLM File: pkg.qlm",
                           "  QLM Library: lib", "  Output Dir: " + QDir::current().absoluteFilePath("out"),
                           // An empty engine id falls back to the default one.
                           "  QLM EngineId: quelm_sse2_blend", "QLM Aliases:", "    b://x", "    a://y",
                           "MDL Root Dirs:", "    r1", "  QLM Graph Relative Path: myFolder/wood"}));
}

TEST_F(ActionManagerFixture, exportActionsShareTheGraphOption)
{
    for (const char* action : {"qlm-graph-export-mdle", "qlm-graph-export-preset"}) {
        // The recorder outlives the loop's manager, so lines of the previous round would otherwise
        // stay in the comparison.
        ActionManagerFixture::recorder->messages.clear();
        Vornik::ActionManager fresh;
        // An absolute package path, output folder and engine path are all listed exactly as given.
        const QString package = tempDir.filePath(QStringLiteral("pkg.qlm"));
        ASSERT_EQ(fresh.parse({"vornik", action, package, "--od", "/abs/out", "--qlm-engine", "/e/x.so",
                               "--qlm-graph-url", "g"}),
                  0);
        fresh.logParameters();
        EXPECT_EQ(recorder->texts(),
                  (QStringList{"Parameters:", QStringLiteral("  Action: %1").arg(action), "  QLM File: " + package,
                               "  QLM Library: ", "  Output Dir: /abs/out", "  QLM EngineId: /e/x.so",
                               "  QLM Graph Relative Path: g"}));
    }
}

TEST_F(ActionManagerFixture, packageExportHasNoOptionsOfItsOwn)
{
    // --target belongs to qlm-graph-distill and is refused here. The same manager then parses a
    // valid line, so a failed parse does not block the next one.
    ASSERT_EQ(parse({"qlm-pkg-export", "pkg.qlm", "--target", "ue4"}), 3);
    ASSERT_EQ(parse({"qlm-pkg-export", "pkg.qlm"}), 0);
    // The engine is the last of the common lines; nothing after it means that the action adds none
    // of its own.
    EXPECT_EQ(loggedParameters().last(), "  QLM EngineId: quelm_sse2_blend");
}

TEST_F(ActionManagerFixture, distillTargetIsTakenAsGiven)
{
    ASSERT_EQ(parse({"qlm-graph-distill", "pkg.qlm", "--qlm-graph-url", "g", "--target", "diffuse_glossy"}), 0);
    EXPECT_EQ(loggedParameters().last(), "  Target: diffuse_glossy");
}

TEST_F(ActionManagerFixture, archiveCreateLogsItsFolderAndRootFolders)
{
    // The source must be an existing folder, or the parse gives 3.
    const QString src = tempDir.path();
    // The two root folders are collected although --me stands between them. The manifest entry is
    // accepted but has no line in the listing.
    ASSERT_EQ(parse({"archive-create", src, "--mdl-root-dir", "r1", "--me", "k,v", "--mdl-root-dir", "r2"}), 0);
    EXPECT_EQ(loggedParameters(), (QStringList{"Parameters:", "  Action: archive-create", "  SrcDirectory: " + src,
                                               "  MDL Paths:", "    r1", "    r2"}));

    Vornik::ActionManager withoutRoots;
    ASSERT_EQ(withoutRoots.parse({"vornik", "archive-create", src}), 0);
    recorder->messages.clear();
    withoutRoots.logParameters();
    // Without root folders the "MDL Paths:" heading disappears as well.
    EXPECT_EQ(recorder->texts(), (QStringList{"Parameters:", "  Action: archive-create", "  SrcDirectory: " + src}));
}

TEST_F(ActionManagerFixture, archiveActionsLogTheArchiveAndTheOutputFolder)
{
    // The file must exist, because the parse itself checks for the archive.
    const QString archive = makeFile("material.mdr");
    ASSERT_EQ(parse({"archive-extract", archive}), 3) << "the output folder is required";
    ASSERT_EQ(parse({"archive-extract", archive, "--od", "/abs/out"}), 0);
    EXPECT_EQ(loggedParameters(),
              (QStringList{"Parameters:", "  Action: archive-extract", "  MDLArchive: " + archive, "  OutputDir: /abs/out"}));

    Vornik::ActionManager info;
    ASSERT_EQ(Vornik::ActionManager().parse({"vornik", "archive-info", archive, "other.mdr"}), 3) << "one archive only";
    ASSERT_EQ(info.parse({"vornik", "archive-info", archive}), 0);
    // Drops whatever the refused parse above logged, so that only the listing is compared.
    recorder->messages.clear();
    info.logParameters();
    EXPECT_EQ(recorder->texts(), (QStringList{"Parameters:", "  Action: archive-info", "  MDLArchive: " + archive}));
}

TEST_F(ActionManagerFixture, moduleInfoHeadersCarryNoIndent)
{
    ASSERT_EQ(parse({"module-info"}), 0);
    // Unlike the QLM actions, this one lists its output folder without leading blanks.
    EXPECT_EQ(loggedParameters(), (QStringList{"Parameters:", "  Action: module-info", "Output Dir: " + QDir::current().absolutePath()}));

    Vornik::ActionManager full;
    // --debug is accepted but adds no line. The module paths keep their order and their text, with
    // or without the leading "::".
    ASSERT_EQ(full.parse({"vornik", "module-info", "--module-path", "mdl::base", "--mdl-root-dir", "r", "--debug",
                          "--module-path", "::df", "--od", "/abs/out"}),
              0);
    recorder->messages.clear();
    full.logParameters();
    EXPECT_EQ(recorder->texts(),
              (QStringList{"Parameters:", "  Action: module-info", "MDL Root Dirs:", "  r", "MDL Paths:",
                           "  mdl::base", "  ::df", "Output Dir: /abs/out"}));
}

TEST(ArchiveManifest, readsKeyValueEntries)
{
    // This test uses no fixture, so it brings its own recorder; the guard has to be in place
    // before readManifest logs.
    auto recorder = QSharedPointer<VornikTest::LogRecorder>::create();
    Zelk::Core::Log::ScopedPushLogDelegate guard(recorder);

    // An entry splits at its first comma, so "a,b,c" gives a = "b,c", and both sides are trimmed.
    // An empty value is allowed, an empty key is not, even one that is empty only after trimming.
    // The later of two equal keys wins, so k is "2". "b,later" shows that reading goes on after
    // bad entries.
    const QMap<QString, QString> fields = Vornik::ActionArchiveCreate::readManifest(
        {" category , metal ", "a,b,c", "e,", "ab", ",b", " ,b", "k,1", "k,2", "b,later"});
    EXPECT_EQ(fields, (QMap<QString, QString>{
                          {"category", "metal"}, {"a", "b,c"}, {"e", ""}, {"k", "2"}, {"b", "later"}}));
    const QString channel = QStringLiteral("App");
    // The messages quote an entry untrimmed, as the blank in ' ,b' shows.
    EXPECT_EQ(recorder->messages, (QList<LoggedMessage>{{1, channel, "Invalid manifest key definition: 'ab'"},
                                                       {1, channel, "Invalid manifest key definition: ',b'"},
                                                       {1, channel, "Invalid manifest key definition: ' ,b'"}}));
    // The fields go to the archive in key order.
    EXPECT_EQ(fields.keys(), (QStringList{"a", "b", "category", "e", "k"}));
}

TEST_F(ActionManagerFixture, manifestOptionHasALongAndAShortName)
{
    for (const char* name : {"--manifest-entry", "--me"}) {
        Vornik::ActionManager fresh;
        recorder->messages.clear();
        // "ab" has no comma, so its message proves that the value reached the manifest reader
        // during the parse. The result is still 0: a bad entry is reported and skipped, and does
        // not refuse the action.
        EXPECT_EQ(fresh.parse({"vornik", "archive-create", tempDir.path(), name, "ab"}), 0) << name;
        EXPECT_EQ(recorder->texts(), QStringList{"Invalid manifest key definition: 'ab'"}) << name;
    }
}

} // namespace

/*
 * Runs the program on QLM packages inside a sandbox folder and compares its log lines, and in many
 * cases its exit code and error stream, with expected text. Each test first copies or writes its
 * input there, then runs the program with relative or sandbox paths, then builds the expected
 * lines from the canonical paths of the same files. The lines of the engine set-up come from one
 * shared helper and are spliced between those before and after them, so order is checked as well
 * as wording. Packages that fail to load are rows of a table that drives a single parameterised
 * test.
 */
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <utility>

using VornikTest::containsInOrder;
using VornikTest::lastWarningOrError;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// The package "al" depends on "lib://dep.qlm" and on "qlm://libpkg.qlm"; the fixture is
// copied into the sandbox, so that the paths below are relative to the working folder.
const QString aliasFixture = QStringLiteral("qlm/control/alias");

// The path must exist when this is called: canonicalFilePath() gives an empty string otherwise. It
// also resolves symbolic links, so the result holds when the sandbox lies behind one.
QString canonical(const VornikSandbox& sandbox, const QString& relative)
{
    return QFileInfo(sandbox.path(relative)).canonicalFilePath();
}

// The four lines stand in the order in which they are logged. The version text is pinned here
// alone, so a new engine version means one edit for all the tests that splice these lines in.
QStringList engineLines(const QString& engineFile)
{
    return {"[INFO][App]QLM Engine 'quelm_sse2_blend' found:", "[INFO][App]   File: '" + engineFile + "'",
            "[INFO][App]   Version: '(Vornik CPU engine) 8.5.0-vornik commit 0x13080500'",
            "[INFO][App]QLM Engine 'quelm_sse2_blend' initialized"};
}

// The engine is expected beside the program: for a program at /b/app this gives
// /b/plugins/engines/quelm_sse2_blend.so. cleanPath() tidies the text and leaves symbolic links as
// they are, unlike canonical().
QString cpuEngine()
{
    return QDir::cleanPath(QFileInfo(VornikTest::programPath()).dir().filePath("plugins/engines/quelm_sse2_blend.so"));
}

// Counts lines that contain the text, so two hits in one line count once. Where a whole line has
// to match, the tests call count() on the lines instead.
qsizetype countContaining(const RunResult& result, const QString& text)
{
    return result.lines().filter(text).size();
}

TEST(QLMAction, loadsThePackageAndItsDependenciesThroughTheAliasesThenHandsOver)
{
    VornikSandbox sandbox;
    sandbox.copyData(aliasFixture);
    const QString package = aliasFixture + "/al.qlm";
    const RunResult result = sandbox.run({"qlm-pkg-export", package, "--qlm-library", aliasFixture + "/library",
                                          "--qlm-alias", "lib://" + aliasFixture + "/lib"});
    // The requested file alone is reported, by its canonical path.
    EXPECT_TRUE(containsInOrder(result.lines(),
                                QStringList{"[INFO][Vornik]Instance Execute"} + engineLines(cpuEngine()) +
                                    QStringList{"[INFO][App]QLM Package loaded '" + canonical(sandbox, package) + "'",
                                                "[ERROR][MDL Exporter]QLM Package 'al' holds no MDL "
                                                "graph to export"}));
    // Three packages are read in this run, so reporting the dependencies too would raise the count
    // above 1.
    EXPECT_EQ(countContaining(result, "QLM Package loaded"), 1);
    EXPECT_EQ(countContaining(result, "No QLM library given"), 0);
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    // The package holds no MDL graph, so there is nothing to export.
    EXPECT_EQ(result.exitCode, 1);
}

// The definition "no-separator" holds no "://". It comes first, so the two valid aliases after it
// also show that reading goes on past it.
TEST(QLMAction, aUserAliasQlmReplacesTheLibraryAndAMalformedDefinitionIsSkipped)
{
    VornikSandbox sandbox;
    sandbox.copyData(aliasFixture);
    // The library folder given does not hold "libpkg.qlm"; the user's "qlm" alias does.
    const RunResult result = sandbox.run({"qlm-pkg-export", aliasFixture + "/al.qlm", "--qlm-library",
                                          aliasFixture + "/lib", "--qlm-alias", "no-separator",
                                          "--qlm-alias", "qlm://" + aliasFixture + "/library", "--qlm-alias",
                                          "lib://" + aliasFixture + "/lib"});
    // This one line proves both points: "libpkg.qlm" would not be found in the "lib" folder given
    // as the library, and without the "lib" alias "dep.qlm" would not be found either.
    EXPECT_EQ(countContaining(result, "QLM Package loaded"), 1) << result.out.toStdString();
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
}

// One row of the table below. An empty readError marks a package that fails through a dependency,
// and this choice decides which final error line the test expects.
struct LoadFailure
{
    // Becomes the end of the test's name, so it must be unique among the rows and hold letters,
    // digits or underscores alone.
    const char* name;
    // The package path has to come first, because the test takes first() for its expected message;
    // options follow it.
    QStringList arguments;
    // The standard error stream, with "%1" for the sandbox's canonical path.
    QString err;
    // The one output line that says why the file does not read as a package, if any.
    QString readError = {};
    // For a dependency that does not load: the error line naming the package, the dependency
    // and where it was looked for (or the option that gives the folder).
    QString dependencyError = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoadFailure. Without it a failing row is printed as raw bytes.
void PrintTo(const LoadFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

class PackageLoadFailure : public ::testing::TestWithParam<LoadFailure>
{
};

// A dependency that does not load is named on both streams; a file that does not read as a
// package ends the run with the line that says why, as the error.
TEST_P(PackageLoadFailure, isReportedAndFailsBeforeTheActionsWork)
{
    VornikSandbox sandbox;
    // Both folders are copied for each row, since the rows take their packages from either.
    sandbox.copyData("qlm/control");
    sandbox.copyData("qlm/io");
    const LoadFailure& failure = GetParam();
    const RunResult result = sandbox.run(QStringList{"qlm-pkg-export"} + failure.arguments);
    EXPECT_EQ(result.exitCode, 1);
    // For a row without a read error, arg() finds no "%1" and returns the string still empty, so
    // the isEmpty() checks below hold.
    const QString readError = failure.readError.arg(canonical(sandbox, "."));
    // A dependency failure quotes the package as it was typed, for example
    // 'qlm/control/missing/m.qlm', while a read error carries the canonical path put in for "%1".
    const QString last = readError.isEmpty()
                             ? "[ERROR][App]Fail to load QLM Package '" + failure.arguments.first() + "' (errorCode=1)"
                             : "[ERROR][Vornik]" + readError;
    EXPECT_TRUE(containsInOrder(result.lines(), engineLines(cpuEngine()) + QStringList{last}))
        << result.out.toStdString();
    // Nothing may warn or fail after this line, which shows that the action's own work did not
    // start.
    EXPECT_EQ(lastWarningOrError(result), last);
    // The whole stream is compared. The rows for read errors expect it empty, as their message
    // belongs to the log.
    EXPECT_EQ(result.err, failure.err.arg(canonical(sandbox, ".")));
    EXPECT_EQ(countContaining(result, "QLM Package loaded"), 0);
    EXPECT_EQ(countContaining(result, "is not available in this build"), 0);
    if (!readError.isEmpty()) {
        EXPECT_EQ(result.lines().count(last), 1) << result.out.toStdString();
        // The row over the size limit starts with "Unable to open file", so it expects 0 such
        // lines; the rows that start with "Xml" expect 1.
        EXPECT_EQ(countContaining(result, "Xml read error"), readError.startsWith("Xml") ? 1 : 0)
            << result.out.toStdString();
    }
    if (!failure.dependencyError.isEmpty()) {
        // This line is logged besides the final one, and count() matches it whole.
        EXPECT_EQ(result.lines().count("[ERROR][Vornik]" + failure.dependencyError.arg(canonical(sandbox, "."))), 1)
            << result.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    QLMAction, PackageLoadFailure,
    ::testing::Values(
        LoadFailure{"missingDependency",
                    {"qlm/control/missing/m.qlm"},
                    "Cannot load dependency from : %1/qlm/control/missing/m.qlm\n"
                    "Cannot load dependency: %1/qlm/control/missing/nothere.qlm\n",
                    {},
                    "QLM Package '%1/qlm/control/missing/m.qlm' needs 'nothere.qlm', which is not in the folder searched: "
                    "%1/qlm/control/missing"},
        // Without a library folder "qlm://" names nothing.
        LoadFailure{"noLibrary",
                    {"qlm/control/alias/al.qlm", "--qlm-alias", "lib://qlm/control/alias/lib"},
                    "Cannot load dependency from : %1/qlm/control/alias/al.qlm\n"
                    "Cannot load dependency: qlm://libpkg.qlm\n",
                    {},
                    "QLM Package '%1/qlm/control/alias/al.qlm' needs 'qlm://libpkg.qlm' from the QLM library, but no "
                    "library folder is set: give it with --qlm-library <folder>"},
        LoadFailure{"noAliasFolder",
                    {"qlm/control/alias/al.qlm"},
                    "Cannot load dependency from : %1/qlm/control/alias/al.qlm\n"
                    "Cannot load dependency: lib://dep.qlm\n",
                    {},
                    "QLM Package '%1/qlm/control/alias/al.qlm' needs 'lib://dep.qlm', but no folder is set for the alias "
                    "'lib': give it with --qlm-alias lib://<folder>"},
        LoadFailure{"truncatedPackage",
                    {"qlm/control/damaged/truncated.qlm"},
                    "",
                    "Xml read error in \"%1/qlm/control/damaged/truncated.qlm\" at line 9, column 0: "
                    "Premature end of document."},
        // Refused by its archive's header before it is unpacked (memory stays small).
        LoadFailure{"descriptionAboveTheLimit",
                    {"qlm/io/description-over-limit.qlmar"},
                    "",
                    "Unable to open file '%1/qlm/io/description-over-limit.qlmar': a block of 39847 packed bytes "
                    "declares 268435457 bytes inflated, more than 1000 times as many"},
        LoadFailure{"valueThatIsNoNumber",
                    {"qlm/control/damaged/badnumber.qlm"},
                    "",
                    "Xml read error in \"%1/qlm/control/damaged/badnumber.qlm\" at line 7, column 22: "
                    "'abc' in element 'versionUID' is not valid, expected an unsigned integer"},
        LoadFailure{"elementsNestedInAValue",
                    {"qlm/control/damaged/nested-value.qlm"},
                    "",
                    "Xml read error in \"%1/qlm/control/damaged/nested-value.qlm\" at line 7, column 22: "
                    "Element 'a' is nested in a value element, which holds none"}),
    [](const ::testing::TestParamInfo<LoadFailure>& info) { return std::string(info.param.name); });

TEST(QLMAction, withoutTheMdlRuntimeTheActionDoesNotRunAndSaysSo)
{
    VornikSandbox sandbox;
    sandbox.copyData("qlm/control/chain");
    // The runtime reports at start-up that it cannot be loaded.
    const RunResult result =
        sandbox.run({"qlm-pkg-export", "qlm/control/chain/a.qlm", "--sdk-library", sandbox.path("absent.so")});
    EXPECT_EQ(result.exitCode, 1);
    const QStringList lines = result.lines();
    // Must end the test if the marker is missing: indexOf() would give -1, and the mid() below
    // would then start at the first line.
    ASSERT_TRUE(lines.contains("[INFO][Vornik]Instance Execute")) << result.out.toStdString();
    // Everything after the marker has to be this single line, so an engine set-up or a package
    // load would fail the comparison.
    EXPECT_EQ(lines.mid(lines.indexOf("[INFO][Vornik]Instance Execute") + 1),
              QStringList{"[ERROR][App]The action qlm-pkg-export did not run: the MDL runtime library '" +
                          sandbox.path("absent.so") + "' (--sdk-library) does not exist"});
}

TEST(QLMAction, withoutALibraryFolderSaysWhatResolvesBeforeTheEngineSetUp)
{
    VornikSandbox sandbox;
    sandbox.copyData("qlm/control/chain");
    const RunResult result = sandbox.run({"qlm-pkg-export", "qlm/control/chain/a.qlm"});
    // The notice has to come before the engine lines and the load after them. The package loads
    // even so, because its dependencies do not need a library folder.
    EXPECT_TRUE(containsInOrder(
        result.lines(),
        QStringList{"[INFO][Vornik]Instance Execute", "[INFO][App]No QLM library given (--qlm-library): qlm:// "
                                                      "references do not resolve, pkg:// URLs and file paths do"} +
            engineLines(cpuEngine()) +
            QStringList{"[INFO][App]QLM Package loaded '" + canonical(sandbox, "qlm/control/chain/a.qlm") + "'"}));
}

} // namespace

namespace {

// Packages are read from format version 1.1.0.7049 on (older formats migrated); an older one
// is refused, as the README says.
TEST(QLMAction, packagesAreReadFromTheOldestMigratedFormatOn)
{
    VornikSandbox sandbox;
    const QString shared = sandbox.copyData("mdl_graph") + "/shared.qlm";
    QFile source(shared);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The text is read once and copied for each version, as replace() changes the array it is
    // called on. The fixture must contain "1.1.0.202501"; otherwise both files would keep its own
    // version.
    const QByteArray text = source.readAll();
    for (const auto& [version, readable] : {std::pair{"1.1.0.7049", true}, std::pair{"1.1.0.3", false}}) {
        const QString file = sandbox.path(QStringLiteral("v%1.qlm").arg(QLatin1String(version)));
        QFile package(file);
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write(QByteArray(text).replace("1.1.0.202501", version));
        package.close();
        const RunResult result = sandbox.run({"qlm-pkg-export", file, "--od", sandbox.path("out")});
        // The exit code is left out, since the question here is whether the package loads: exactly
        // one of this line and the refusal below is expected.
        EXPECT_EQ(countContaining(result, "QLM Package loaded"), readable ? 1 : 0) << version;
        EXPECT_EQ(countContaining(result, "is older than \"1.1.0.7049\", the oldest format this application reads"),
                  readable ? 0 : 1)
            << version << "\n" << result.out.toStdString();
    }
}

} // namespace

namespace {

// An MDL root folder is read whole: a module there that nothing uses and that does not compile
// is one warning naming it, and the run succeeds with no error line; a module the graph uses
// that does not compile fails the run, naming it.
TEST(QLMAction, aModuleOfAnMdlRootThatNothingUsesIsOneWarning)
{
    VornikSandbox sandbox;
    const QString fixtures = sandbox.copyData("mdl_export");
    const QString unused = sandbox.copyData("e2e/unused_root_modules");
    // Whole lines, compared with count(), so the position in the module and the reason are pinned
    // too.
    const QStringList warnings{
        "[WARNING][IRay]MDL module '::newer' of an MDL root folder does not compile and is left out: " + unused +
            "/newer.mdl(1,5): unsupported MDL version 1.9 (this runtime reads MDL 1.0 to 1.7)",
        "[WARNING][IRay]MDL module '::tiles' of an MDL root folder does not compile and is left out: " + unused +
            "/tiles.mdl(3,40): no tile of resource './tiles/stone.<UDIM>.png' found"};
    const QStringList roots{"--mdl-root-dir", fixtures + "/mdl", "--mdl-root-dir", unused};
    QFile packed(sandbox.makeFile("pack/packed.mdl"));
    ASSERT_TRUE(packed.open(QIODevice::WriteOnly) && packed.write("mdl 1.7;\nexport float weight() = 0.5;\n") > 0);
    // Closing writes the buffered text to disk, which has to happen before the program reads the
    // module.
    packed.close();
    // Two different actions get the same root folders, so the warnings are shown not to depend on
    // a graph being exported.
    for (const QStringList& arguments : {QStringList{"qlm-graph-export-mdle", fixtures + "/materials.qlm",
                                                     "--qlm-graph-url", "plastic_basic", "--od", sandbox.path("out")},
                                         QStringList{"archive-create", sandbox.path("pack")}}) {
        SCOPED_TRACE(arguments.first().toStdString());
        const RunResult result = sandbox.run(arguments + roots);
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        EXPECT_EQ(VornikTest::errorLines(result), QStringList()) << result.out.toStdString();
        for (const QString& warning : warnings)
            EXPECT_EQ(result.lines().count(warning), 1) << warning.toStdString() << "\nin\n"
                                                        << result.out.toStdString();
    }

    // The graph needs this module, so it is spoilt only after the runs above, which have to
    // succeed with it.
    QFile studio(fixtures + "/mdl/studio.mdl");
    ASSERT_TRUE(studio.open(QIODevice::ReadOnly));
    const QByteArray text = studio.readAll();
    studio.close();
    // Opened a second time because the first open was for reading; the old text is dropped before
    // the changed one is written.
    ASSERT_TRUE(studio.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The version begins at the fifth character of "mdl 1.9;", which is the (1,5) in the message
    // expected below.
    studio.write(QByteArray(text).replace("mdl 1.7;", "mdl 1.9;"));
    studio.close();
    // A folder of its own keeps this run apart from what the first export wrote to "out".
    const RunResult used = sandbox.run(QStringList{"qlm-graph-export-mdle", fixtures + "/materials.qlm",
                                                   "--qlm-graph-url", "plastic_basic", "--od", sandbox.path("used")} +
                                       roots);
    EXPECT_EQ(used.exitCode, 1);
    // What was a warning for an unused module is an error here, and it leads from the graph and
    // its node through the definition to the module's file and the reason.
    EXPECT_EQ(
        used.lines().count("[ERROR][MDLE Exporter]MDL Graph 'plastic_basic': node 10 (surface) uses the MDL "
                           "definition 'mdl::studio::plastic', which is not loaded. The module 'mdl::studio' ('" +
                           fixtures + "/mdl/studio.mdl') does not compile: " + fixtures +
                           "/mdl/studio.mdl(1,5): unsupported MDL version 1.9 (this runtime reads MDL 1.0 to 1.7)"),
        1)
        << used.out.toStdString();
}

} // namespace

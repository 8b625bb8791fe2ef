/*
 * Tests how the action manager reads a command line: the result code, the log lines that explain a
 * refusal, the help texts, the SDK library option and a run that cannot start. The parse results
 * used here are 0 for an action ready to run, 1 for help printed, 2 for no action given and 3 for
 * a refused action or argument. Most tests go through the fixture, whose recorder collects the log
 * lines, while standard output is captured to read or drop the help. One table holds the result
 * and log cases; the tests after it look at help contents and option values.
 */
#include "AppTestSupport.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>

using VornikTest::ActionManagerFixture;
using VornikTest::LoggedMessage;

namespace {

// The help texts name the program through the application object.
class QtApplicationEnvironment : public ::testing::Environment
{
public:
    // The application object is made here rather than at static initialisation, because googletest
    // calls SetUp after main has started and before the first test.
    void SetUp() override { app = std::make_unique<QCoreApplication>(argc, argv); }
    void TearDown() override { app.reset(); }

private:
    // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so both are
    // members that outlast it, not locals of SetUp.
    int argc = 1;
    // An array rather than a literal, since argv needs writable characters; "vornik" and its
    // terminator take 7 of the 8 bytes.
    char name[8] = "vornik";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
};

// Registers the environment before main runs. The variable exists only to make that call happen;
// googletest owns and deletes the object.
const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Help texts wrap their columns; compare them with runs of blanks collapsed.
QString capturedHelp()
{
    // Ends the running capture, so each call needs its own CaptureStdout before it. Line breaks
    // collapse to single blanks too, which is why the expected help texts are written as one line.
    return QString::fromStdString(::testing::internal::GetCapturedStdout()).simplified();
}

struct ParseCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    // The arguments after the program name.
    QStringList arguments;
    int result;
    // The log lines of the parse, in order.
    QList<LoggedMessage> logged;

    // Lets googletest show the case by its name in failure messages instead of dumping the bytes
    // of the struct.
    friend void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }
};

const QString app = QStringLiteral("App");

class ParseResults : public ActionManagerFixture, public ::testing::WithParamInterface<ParseCase>
{
};

TEST_P(ParseResults, returnsTheResultAndLogsWhy)
{
    // The help is captured only to keep it out of the test output, and its text is dropped. The
    // log is compared as a whole list, so an additional, missing or reordered line fails the case;
    // the help cases thereby also prove that help logs nothing.
    const ParseCase& c = GetParam();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(parse(c.arguments), c.result);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(recorder->messages, c.logged);
}

// The rows also fix which check comes first. An unknown action beats a help request: "foo --help"
// gives 3. Help beats the check of the file: "archive-info x.mdr --help" gives 1, while the same
// file without help is reported as not found. Hints depend on the chosen action: "-od" suggests
// "--od" under qlm-pkg-export but nothing under archive-info. A reported option loses its value,
// so "-qlm-librray=lib" is named without "=lib".
INSTANTIATE_TEST_SUITE_P(
    TopLevelAndActions, ParseResults,
    ::testing::Values(
        ParseCase{"noArguments", {}, 2, {{2, app, "No action given"}}},
        // The all-help option prints the help, as the help option does.
        ParseCase{"helpAllAlone", {"--help-all"}, 1, {}},
        ParseCase{"helpAllBesideAnAction", {"archive-info", "--help-all"}, 1, {}},
        ParseCase{"helpAfterAction", {"archive-info", "x.mdr", "--help"}, 1, {}},
        ParseCase{"shortHelp", {"-h"}, 1, {}},
        ParseCase{"unknownAction", {"no-such-action"}, 3, {{2, app, "Action not found 'no-such-action'"}}},
        ParseCase{"misspeltAction", {"archive-infos", "x.mdr"}, 3,
                  {{2, app, "Action not found 'archive-infos': did you mean 'archive-info'?"}}},
        // The start of several names: each of them.
        ParseCase{"startOfSeveralActions", {"archive"}, 3,
                  {{2, app, "Action not found 'archive': did you mean 'archive-create', 'archive-extract' or 'archive-info'?"}}},
        ParseCase{"helpBesideAnUnknownAction", {"foo", "--help"}, 3, {{2, app, "Action not found 'foo'"}}},
        ParseCase{"helpBeforeAnUnknownAction", {"-h", "archive-infos"}, 3,
                  {{2, app, "Action not found 'archive-infos': did you mean 'archive-info'?"}}},
        // Nothing close: no guess.
        ParseCase{"farFromEveryAction", {"archive-everything", "x.mdr"}, 3, {{2, app, "Action not found 'archive-everything'"}}},
        // An unknown option at the top level leaves its value to be taken as the action name.
        ParseCase{"optionBeforeActionName",
                  {"--od", "folder", "archive-info"},
                  3,
                  {{2, app, "Options follow the action: vornik <action> [positional argument] [options]"}}},
        ParseCase{"unknownTopLevelOptions", {"--bogus", "-x", "--y"}, 2,
                  {{2, app, "Unknown option '--bogus'"},
                   {2, app, "Unknown option '-x'"},
                   {2, app, "Unknown option '--y'"}}},
        ParseCase{"unknownActionOption", {"archive-info", "x.mdr", "--bogus"},
                  3,
                  {{2, app, "Fail to process arguments"}, {2, app, "Unknown option '--bogus'"}}},
        // Every action's parser knows the SDK library option, before or after the action name.
        ParseCase{"sdkLibraryAfterTheActionName", {"archive-info", "--sdk-library", "lib.so", "x.mdr"},
                  3,
                  {{2, app, "MDL Archive file not found 'x.mdr'"}}},
        ParseCase{"sdkLibraryBeforeTheActionName",
                  {"--sdk-library", "lib.so", "archive-info", "x.mdr"},
                  3,
                  {{2, app, "MDL Archive file not found 'x.mdr'"}}},
        ParseCase{"missingOptionValue", {"qlm-pkg-export", "--qlm-engine"},
                  3,
                  {{2, app, "Fail to process arguments"}, {2, app, "Missing value after '--qlm-engine'."}}},
        ParseCase{"moduleInfoUnknownOption", {"module-info", "--bogus", "-x"},
                  3,
                  {{2, app, "Fail to process arguments"}, {2, app, "Unknown option '--bogus'"}, {2, app, "Unknown option '-x'"}}},
        ParseCase{"moduleInfoHelp", {"module-info", "--help"}, 1, {}},
        ParseCase{"archiveInfoMissingFile", {"archive-info", "missing.mdr"}, 3,
                  {{2, app, "MDL Archive file not found 'missing.mdr'"}}},
        ParseCase{"archiveExtractMissingFile", {"archive-extract", "missing.mdr", "--od", "out"}, 3,
                  {{2, app, "MDL Archive file not found 'missing.mdr'"}}},
        ParseCase{"archiveCreateMissingFolder", {"archive-create", "missing-dir"}, 3,
                  {{2, app, "Source Directory not found 'missing-dir'"}}},
        // The QLM actions check their package file before anything starts.
        ParseCase{"qlmPackageMissing", {"qlm-graph-export-mdle", "missing.qlm", "--qlm-graph-url", "g"}, 3,
                  {{2, app, "QLM File not found 'missing.qlm'"}}},
        ParseCase{"extraPositionalArgument", {"qlm-graph-export-mdle", "pkg.qlm", "pkg.qlm", "--qlm-graph-url", "g"}, 3,
                  {{2, app, "Unexpected argument 'pkg.qlm': qlm-graph-export-mdle takes one positional argument"}}},
        ParseCase{"singleDashLongOption", {"qlm-pkg-export", "pkg.qlm", "-od", "out"}, 3,
                  {{2, app, "Fail to process arguments"}, {2, app, "Unknown option '-od': did you mean '--od'?"}}},
        ParseCase{"singleDashUnknownWord", {"archive-info", "x.mdr", "-od", "out"}, 3,
                  {{2, app, "Fail to process arguments"}, {2, app, "Unknown option '-od'"}}},
        // A near miss gets its hint whatever its dashes.
        ParseCase{"doubleDashNearMiss", {"qlm-pkg-export", "pkg.qlm", "--odd", "out"}, 3,
                  {{2, app, "Fail to process arguments"}, {2, app, "Unknown option '--odd': did you mean '--od'?"}}},
        ParseCase{"singleDashNearMiss", {"qlm-pkg-export", "pkg.qlm", "-qlm-librray=lib"}, 3,
                  {{2, app, "Fail to process arguments"},
                   {2, app, "Unknown option '-qlm-librray': did you mean '--qlm-library'?"}}},
        ParseCase{"graphUrlMissing", {"qlm-graph-export-mdle", "pkg.qlm"}, 3,
                  {{2, app, "Missing option --qlm-graph-url: the path of the MDL graph inside the package"}}},
        ParseCase{"unknownTarget", {"qlm-graph-distill", "pkg.qlm", "--qlm-graph-url", "g", "--target", "UE4"}, 3,
                  {{2, app, "Unknown distillation target 'UE4': the targets are diffuse, diffuse_glossy and ue4"}}},
        ParseCase{"moduleInfoWithoutArguments", {"module-info"}, 0, {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST_F(ActionManagerFixture, topLevelHelpListsTheActionsInNameOrderAndHidesTheSdkLibrary)
{
    ::testing::internal::CaptureStdout();
    // "out" follows an unknown option here, and the help request still wins with 1; a lone unknown
    // word beside --help, such as "foo" in the table, gives 3.
    ASSERT_EQ(parse({"--od", "out", "--help"}), 1);
    // Read before the next capture starts, as googletest allows only one capture of standard
    // output at a time.
    const QString help = capturedHelp();
    EXPECT_TRUE(help.startsWith("Usage: vornik <action> [positional argument] [options] Actions: archive-create Packs "))
        << help.toStdString();
    // Each action with its line, in name order.
    qsizetype at = 0;
    // Each search starts at the previous hit, so a name listed too early is not found again and
    // fails the check.
    for (const char* action : {"archive-create", "archive-extract", "archive-info", "module-info", "qlm-graph-distill",
                               "qlm-graph-export-mdle", "qlm-graph-export-preset", "qlm-pkg-export"}) {
        // The blanks on both sides make the name match as a whole word only.
        const qsizetype found = help.indexOf(QLatin1String(" ") + QLatin1String(action) + QLatin1String(" "), at);
        EXPECT_GT(found, at) << action;
        // A missing name gives -1; keeping the larger position lets the remaining names still be
        // checked from the last good hit.
        at = std::max(at, found);
    }
    EXPECT_TRUE(help.contains("qlm-graph-export-mdle Exports one MDL graph of a QLM package as the MDLE file "
                              "'<package>_<graph>.mdle'."));
    EXPECT_TRUE(help.contains("-v, --version"));
    // Hidden but working: the table shows that --help-all is accepted and gives 1.
    EXPECT_FALSE(help.contains("--help-all"));
    EXPECT_FALSE(help.contains("sdk-library"));
    EXPECT_FALSE(help.contains("qlm-file")) << "the top-level help, not the action's";

    // With an action named, the help is the action's, wherever it stands.
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(parse({"qlm-pkg-export", "pkg.qlm", "--help"}), 1);
    EXPECT_TRUE(capturedHelp().contains("qlm-file"));
}

TEST_F(ActionManagerFixture, helpBesideAnActionPrintsItsOwnHelp)
{
    ::testing::internal::CaptureStdout();
    // Neither the package file nor the required --qlm-graph-url is given, yet the result is 1:
    // help is answered before required arguments are checked.
    ASSERT_EQ(parse({"qlm-graph-distill", "--target", "diffuse", "--help"}), 1);
    const QString help = capturedHelp();
    // Each text is searched for on its own, so the order of the options is not tested. A text that
    // joins an option to its description proves that the two stand together.
    for (const char* expected :
         {"Usage: vornik qlm-graph-distill [options] qlm-file Distils the material of one MDL graph of a QLM package and "
          "saves its baked maps as '<map>.exr'.",
          "qlm-file The QLM package file (.qlm, .qlmar or .qlmasm)",
          "--qlm-graph-url <path> The path of the MDL graph to distill inside the package, such as \"myFolder/myGraphId\" "
          "(required)",
          "--target <target> The target of the distillation: diffuse, diffuse_glossy or ue4 (default: ue4)",
          "--qlm-engine <engineId> The QLM engine, by identifier or plug-in path (default: quelm_sse2_blend)",
          "--mdl-root-dir <path> A folder that holds MDL modules (repeatable)", "--od, --output-dir <path>"})
        EXPECT_TRUE(help.contains(expected)) << expected << " in\n" << help.toStdString();
    // The SDK library option stays out of the action's help as well, although every action accepts
    // it.
    EXPECT_FALSE(help.contains("sdk-library"));
}

TEST_F(ActionManagerFixture, sdkLibraryBeforeTheActionNameKeepsItsValue)
{
    // Only the action name leaves the command line, so the library path is not taken for
    // the package file.
    ASSERT_EQ(parse({"--sdk-library", "/opt/sdk.so", "qlm-pkg-export", "pkg.qlm"}), 0);
    EXPECT_EQ(manager.sdkLibraryPath(), "/opt/sdk.so");
    // Only the first four lines are compared; the lines after them belong to the action's other
    // parameters. The SDK library line comes before the action's name.
    EXPECT_EQ(loggedParameters().mid(0, 4), (QStringList{"Parameters:", "  SDK Library: /opt/sdk.so",
                                                         "  Action: qlm-pkg-export", "  QLM File: pkg.qlm"}));

    // The second form joins the value with "=" and puts "--" before the action name, which must
    // still be recognised as the action. A new manager keeps the first parse out of the result.
    Vornik::ActionManager afterSeparator;
    ASSERT_EQ(afterSeparator.parse({"vornik", "--sdk-library=/opt/sdk.so", "--", "qlm-pkg-export", "pkg.qlm"}), 0);
    EXPECT_EQ(afterSeparator.sdkLibraryPath(), "/opt/sdk.so");
    // The recorder still holds the lines of the first manager, which would shift the index below.
    recorder->messages.clear();
    afterSeparator.logParameters();
    // Index 3 follows the heading, the SDK library and the action. value() gives an empty string
    // for a shorter list, so a missing line fails the comparison instead of stopping the program.
    EXPECT_EQ(recorder->texts().value(3), "  QLM File: pkg.qlm");
}

TEST_F(ActionManagerFixture, sdkLibraryAfterTheActionNameIsReadByBothParsers)
{
    // The option's position makes no difference: the path and the first four lines equal those of
    // the test above.
    ASSERT_EQ(parse({"qlm-pkg-export", "pkg.qlm", "--sdk-library", "/opt/sdk.so"}), 0);
    EXPECT_EQ(manager.sdkLibraryPath(), "/opt/sdk.so");
    EXPECT_EQ(loggedParameters().mid(0, 4), (QStringList{"Parameters:", "  SDK Library: /opt/sdk.so",
                                                         "  Action: qlm-pkg-export", "  QLM File: pkg.qlm"}));
}

TEST_F(ActionManagerFixture, runFailsWithoutAChosenActionOrWithoutTheMdlRuntime)
{
    // Nothing has been parsed yet, so there is no action to run. The 1 is run's failure code, not
    // the help result of parse. This case fails silently, and there are no parameters to list
    // either.
    EXPECT_EQ(manager.run(nullptr), 1);
    EXPECT_TRUE(recorder->messages.isEmpty());
    EXPECT_TRUE(loggedParameters().isEmpty());

    // No MDL SDK manager is registered here: the action does not run, and the run says why.
    ASSERT_EQ(parse({"module-info"}), 0);
    // A successful parse is not enough to run. The list compared below holds one line only, so the
    // parse itself must have logged nothing.
    EXPECT_EQ(manager.run(nullptr), 1);
    EXPECT_EQ(recorder->messages,
              (QList<LoggedMessage>{{2, app, "The action module-info did not run: the MDL runtime did not start (the lines "
                                             "above say why)"}}));
}

} // namespace

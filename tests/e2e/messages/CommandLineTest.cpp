/*
 * Runs the vornik program with chosen argument lists and compares its exit code, its printed lines
 * and the files it leaves with what a user should see. Each test makes its own VornikSandbox, puts
 * in the input files a case needs, calls run() and reads the RunResult, so the tests share no
 * files. Three outcomes are told apart: 0 for help, version and finished actions, 255 for a line
 * that names no action, 1 for an action that is unknown, refused or fails. Most comparisons take
 * the whole list of lines, so an added, dropped or reordered message fails them. Help is compared
 * through simplifiedHelp(), which makes the texts independent of column widths.
 */
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using VornikTest::containsInOrder;
using VornikTest::errorLines;
using VornikTest::programPath;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// Help texts wrap their columns; compare them with runs of blanks collapsed.
QString simplifiedHelp(const RunResult& result)
{
    // simplified() trims both ends and turns each run of white space, line breaks included, into
    // one blank, so a description wrapped over two lines reads as one sentence. Column spacing is
    // lost with it: a check of the layout has to read result.out instead.
    return result.lines().join(QLatin1Char('\n')).simplified();
}

// The lines of the log: a help run has none, its help is all it prints.
QStringList logLines(const RunResult& result)
{
    // Matches a level tag in capitals at the start of a line, such as "[ERROR]" in "[ERROR][App]No
    // action given". The "[options]" of a usage line is in lower case and not at the start, so
    // help text is not taken for a log line.
    static const QRegularExpression tagged(QStringLiteral("^\\[[A-Z]+\\]"));
    return result.lines().filter(tagged);
}

// Without an action the run names each unknown option and says how the command line goes.
TEST(CommandLine, noActionPrintsTheUsageAndFailsToParse)
{
    VornikSandbox sandbox;
    // The two closing lines follow the errors in both runs below. Because the lists are compared
    // whole, they also prove that the full help is not printed here.
    const QStringList usage{"Usage: vornik <action> [positional argument] [options]", "Run 'vornik --help' for the actions"};
    const RunResult bare = sandbox.run({});
    EXPECT_EQ(bare.exitCode, 255);
    EXPECT_EQ(bare.lines(), QStringList{"[ERROR][App]No action given"} + usage);
    // "-v" alone prints the version, but next to an unknown option it is reported as unknown too,
    // in the order typed.
    const RunResult bogus = sandbox.run({"--bogus", "-v"});
    EXPECT_EQ(bogus.exitCode, 255);
    EXPECT_EQ(bogus.lines(),
              QStringList({"[ERROR][App]Unknown option '--bogus'", "[ERROR][App]Unknown option '-v'"}) + usage);
}

// The parameter is a complete argument list without an action name. Help must win wherever it
// stands in the list and whatever other options surround it.
class HelpAnywhere : public ::testing::TestWithParam<QStringList>
{
};

TEST_P(HelpAnywhere, printsTheTopLevelHelp)
{
    VornikSandbox sandbox;
    const RunResult result = sandbox.run(GetParam());
    EXPECT_EQ(result.exitCode, 0);
    // No tagged line at all: the options beside the help request are neither reported nor acted
    // upon.
    EXPECT_EQ(logLines(result), QStringList()) << result.out.toStdString();
    const QString help = simplifiedHelp(result);
    // The prefix runs on into the first entry after "Actions:", so it also fixes archive-create as
    // the first action listed.
    EXPECT_TRUE(help.startsWith("Usage: vornik <action> [positional argument] [options] Actions: archive-create "))
        << help.toStdString();
    // Each fragment joins a name to its description across the column gap, which works only
    // because the blanks are collapsed. The order of the fragments among each other is not
    // checked.
    for (const char* line : {"archive-extract Unpacks an MDL archive", "module-info Describes MDL modules",
                             "qlm-pkg-export Exports the MDL graphs of a QLM package",
                             "Options: -h, --help Displays help on commandline options. -v, --version",
                             "Run 'vornik <action> --help' for the options of an action."})
        EXPECT_TRUE(help.contains(QLatin1String(line))) << line << " in " << help.toStdString();
    // The option is accepted, as the last parameter of the suite shows, yet it stays out of the
    // help text.
    EXPECT_FALSE(help.contains("sdk-library"));
}

// "lib.so" is not made in the sandbox: a request for help must succeed without that library being
// there.
INSTANTIATE_TEST_SUITE_P(CommandLine, HelpAnywhere,
                         ::testing::Values(QStringList{"--help"}, QStringList{"--od", "out", "-h"},
                                           QStringList{"--help", "-v"}, QStringList{"--sdk-library", "lib.so", "-h"}),
                         [](const ::testing::TestParamInfo<QStringList>& info) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter's name, so arguments such as "--help" cannot serve. The
                             // index counts from 0, which gives case0 to case3.
                             return "case" + std::to_string(info.index);
                         });

TEST(CommandLine, versionPrintsTheVersionAlone)
{
    VornikSandbox sandbox;
    // "-vh" bundles both short options and yields the version, whereas "--help" and "-v" given
    // separately yield the help (case2 of HelpAnywhere). "--v" is accepted as another spelling.
    for (const QStringList& arguments :
         {QStringList{"--version"}, QStringList{"-v"}, QStringList{"-vh"}, QStringList{"--v"}}) {
        const RunResult result = sandbox.run(arguments);
        EXPECT_EQ(result.exitCode, 0);
        // Compares the raw output, line break included, so a banner or log line before or after
        // the version would fail.
        EXPECT_EQ(result.out, "Vornik 0.1.0\n") << arguments.join(' ').toStdString();
    }
}

// Beside an action the version option is an option the action does not know ("-v" means
// "verbose" to many tools): the run names it and fails before anything runs.
TEST(CommandLine, versionOptionBesideAnActionIsRefused)
{
    VornikSandbox sandbox;
    // The option stands last after a positional argument, first before the action, and last after
    // other options. std::pair deduces const char* for the literals, which gives the elements one
    // common type although the strings differ in length; the braced list needs that.
    for (const auto& [arguments, option] :
         {std::pair{QStringList{"archive-info", "x.mdr", "--version"}, "--version"},
          std::pair{QStringList{"-v", "qlm-pkg-export", "x.qlm", "--od", "out"}, "-v"},
          std::pair{QStringList{"qlm-graph-export-mdle", "x.qlm", "--qlm-graph-url", "g", "-v"}, "-v"}}) {
        const RunResult result = sandbox.run(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_EQ(result.lines(), QStringList({"[ERROR][App]Fail to process arguments",
                                               "[ERROR][App]Unknown option '" + QLatin1String(option) + "'"}))
            << arguments.join(' ').toStdString();
    }
    // Only the second argument list names "out". Its absence shows that the refusal came before
    // the output folder was made.
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("out")));
}

TEST(CommandLine, unknownActionFailsWithExitCodeOne)
{
    VornikSandbox sandbox;
    // An action name was given, so the code is 1 and not the 255 of an empty command line. The
    // name resembles no action, hence no "did you mean" in the expected line.
    const RunResult result = sandbox.run({"export-everything", "pkg.qlm"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.lines(),
              QStringList({"[ERROR][App]Action not found 'export-everything'", "Run 'vornik --help' for the actions"}));
}

// One action and the start of its help. The usage is compared as a prefix, so an entry may stop
// early: the QLM actions give only their usage line here, and
// qlmActionHelpListsTheCommonOptionsThenItsOwn checks the rest for two of them.
struct ActionHelpCase
{
    const char* action;
    // The action's help after "Usage: " and the program, blanks collapsed.
    const char* usage;

    // GoogleTest finds this friend through the argument's type and prints the action's name in
    // failure messages instead of the bytes of the struct.
    friend void PrintTo(const ActionHelpCase& c, std::ostream* out) { *out << c.action; }
};

// Takes actions that have a positional argument, as the test insists on an "Arguments:" section.
// module-info has none, so its help is checked in helpBesideAnActionNameIsItsOwnHelp.
class ActionHelp : public ::testing::TestWithParam<ActionHelpCase>
{
};

TEST_P(ActionHelp, helpAloneBesideAnActionPrintsItsOwnHelp)
{
    VornikSandbox sandbox;
    const RunResult result = sandbox.run({GetParam().action, "--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(logLines(result), QStringList()) << result.out.toStdString();
    const QString help = simplifiedHelp(result);
    // The usage line names the action.
    EXPECT_TRUE(help.startsWith("Usage: vornik " + QString::fromLatin1(GetParam().action) +
                                QString::fromLatin1(GetParam().usage)))
        << help.toStdString();
    EXPECT_FALSE(help.contains("Actions:")) << "not the top-level help";
    EXPECT_FALSE(help.contains("--help-all")) << "it prints the same help";
    // Two blanks at least part each argument's name from its text, as the options' are.
    const QStringList lines = result.out.split('\n');
    // Searches the raw lines, since simplifiedHelp() would have removed the spacing under test.
    // indexOf() wants the whole line to match and gives -1 when there is none, which the assertion
    // below stops on.
    const qsizetype arguments = lines.indexOf(QStringLiteral("Arguments:"));
    ASSERT_GT(arguments, 0) << result.out.toStdString();
    // Two blanks of indent, a name, at least two blanks, then text. "  qlm-file  The QLM" matches;
    // "  qlm-file The QLM" does not, because a single blank after the name is too few.
    static const QRegularExpression entry(QStringLiteral("^  [^ ]+  +[^ ]"));
    // value() returns an empty string past the end of the list, so a help that stops after
    // "Arguments:" fails the match instead of reading out of range.
    EXPECT_TRUE(entry.match(lines.value(arguments + 1)).hasMatch()) << lines.value(arguments + 1).toStdString();
}

// The options shared by the QLM actions, in the order the help prints them and with blanks
// collapsed. The literals are joined as they stand, so each piece must keep its trailing blank, or
// two words run together and the comparison fails.
const char* const qlmOptions =
    "Options: -h, --help Displays help on commandline options. --qlm-library <path> The folder of the QLM library "
    "(qlm://<package> references) --qlm-alias <path> Make <alias>://... URLs resolve below a folder, given as "
    "<alias>://<path> (repeatable) --mdl-root-dir <path> A folder that holds MDL modules (repeatable) --qlm-engine "
    "<engineId> The QLM engine, by identifier or plug-in path (default: quelm_sse2_blend) --od, --output-dir <path> "
    "The output folder, made when missing (default: the current folder)";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ActionHelp,
    ::testing::Values(
        ActionHelpCase{"archive-create",
                       " [options] src-dir Packs a folder holding one MDL module, its package, into the MDL "
                       "archive '<folder>.mdr' in that folder. Options: -h, --help Displays help on "
                       "commandline options. --mdl-root-dir <path> A folder that holds MDL modules "
                       "(repeatable) --manifest-entry, --me <key,value> A manifest entry, its key and "
                       "value separated by a comma (repeatable) "
                       "Arguments: src-dir Source directory to create an archive from. The archive is "
                       "written into it."},
        ActionHelpCase{"archive-extract",
                       " [options] mdl-archive Unpacks an MDL archive (its module and resources) into "
                       "the output folder. Options: -h, --help Displays help "
                       "on commandline options. --od, --output-dir <path> The folder to extract into; its "
                       "subfolder named after the archive is replaced, keeping the files no extraction wrote "
                       "(required) --replace-whole Replace the subfolder named after the archive whole, "
                       "removing the files no extraction wrote too Arguments: mdl-archive The MDL "
                       "archive file (.mdr)"},
        ActionHelpCase{"archive-info", " [options] mdl-archive Lists the manifest of an MDL archive; writes nothing. "
                                       "Options: -h, --help Displays help on "
                                       "commandline options. Arguments: mdl-archive The MDL archive file (.mdr)"},
        ActionHelpCase{"qlm-pkg-export", " [options] qlm-file"},
        ActionHelpCase{"qlm-graph-export-preset", " [options] qlm-file"},
        ActionHelpCase{"qlm-graph-export-mdle", " [options] qlm-file"},
        ActionHelpCase{"qlm-graph-distill", " [options] qlm-file"}),
    [](const ::testing::TestParamInfo<ActionHelpCase>& info) {
        // Turns "qlm-pkg-export" into "qlm_pkg_export", as a dash is not allowed in a test name.
        // The names must also be unique, so an action can appear only once in the table above.
        std::string name = info.param.action;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// An action given its options but not its input does nothing and says what is missing in one
// line, exit code 1 (a script whose variable is empty is told).
TEST(CommandLine, anActionWithoutItsInputNamesItAndFails)
{
    // After the argument's name comes the same description that the "Arguments:" section of the
    // help prints. Rewording it changes both, and the expected help texts in this suite with them.
    const QString qlmFile = QStringLiteral("[ERROR][App]Missing argument <qlm-file>: The QLM package file (.qlm, .qlmar or .qlmasm)");
    const QString archive = QStringLiteral("[ERROR][App]Missing argument <mdl-archive>: The MDL archive file (.mdr)");
    // "qlm-graph-distill" and "qlm-graph-export-mdle" share one message: the input is what gets
    // named, even where the required --qlm-graph-url is absent as well, as in the bare
    // "qlm-graph-distill". Exactly one error line is allowed.
    const std::pair<QStringList, QString> cases[] = {
        {{"qlm-pkg-export", "--od", "out"}, qlmFile},
        {{"qlm-graph-export-mdle", "--qlm-graph-url", "g", "--od", "out"}, qlmFile},
        {{"qlm-graph-distill"}, qlmFile},
        {{"archive-extract", "--od", "out"}, archive},
        {{"archive-info"}, archive},
        {{"archive-create"},
         QStringLiteral("[ERROR][App]Missing argument <src-dir>: Source directory to create an archive from. The archive is written into it.")},
    };
    for (const auto& [arguments, line] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        // A fresh sandbox for each case, so that an "out" folder found below can only come from
        // this very run.
        VornikSandbox sandbox;
        const RunResult result = sandbox.run(arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(errorLines(result), QStringList{line}) << result.out.toStdString();
        EXPECT_FALSE(result.out.contains(QLatin1String("Usage:"))) << result.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(sandbox.path("out")));
    }
}

// module-info runs without a positional argument, so its help is asked for with --help; an
// action name with --help or --help-all alone gives that action's help.
TEST(CommandLine, helpBesideAnActionNameIsItsOwnHelp)
{
    VornikSandbox sandbox;
    // "--help-all" stands before the action name here, so the order of the two does not matter.
    for (const QStringList& arguments : {QStringList{"module-info", "--help"}, QStringList{"module-info", "-h"},
                                         QStringList{"--help-all", "module-info"}}) {
        const RunResult result = sandbox.run(arguments);
        EXPECT_EQ(result.exitCode, 0) << arguments.join(' ').toStdString();
        const QString help = simplifiedHelp(result);
        EXPECT_TRUE(help.startsWith("Usage: vornik module-info [options] Describes MDL modules"))
            << help.toStdString();
        EXPECT_TRUE(help.contains(" Options: -h, --help")) << help.toStdString();
        EXPECT_TRUE(help.contains("--module-path <path>")) << help.toStdString();
    }
    // With an action name present, help anywhere on the line is that action's help, and the
    // action does not run.
    for (const auto& [arguments, action] :
         {std::pair{QStringList{"qlm-pkg-export", "x.qlm", "--help"}, "qlm-pkg-export"},
          std::pair{QStringList{"-h", "qlm-graph-export-mdle", "x.qlm", "--qlm-graph-url", "g", "--od", "out"}, "qlm-graph-export-mdle"},
          std::pair{QStringList{"archive-info", "x.mdr", "-h"}, "archive-info"},
          std::pair{QStringList{"--sdk-library", "lib.so", "module-info", "--od", "out", "--help"}, "module-info"}}) {
        // The named inputs are not created, so exit code 0 is possible only if help is answered
        // before the files are checked.
        const RunResult result = sandbox.run(arguments);
        EXPECT_EQ(result.exitCode, 0) << arguments.join(' ').toStdString();
        EXPECT_TRUE(simplifiedHelp(result).startsWith("Usage: vornik " + QLatin1String(action) + " [options]"))
            << result.out.toStdString();
        // This line is logged when an action starts to run, as
        // validCommandLineLogsParametersAndBannerThenRunsTheAction expects; finding none means
        // that only the help was printed.
        EXPECT_TRUE(result.lines().filter("Instance Execute").isEmpty()) << result.out.toStdString();
    }
    const RunResult all = sandbox.run({"--help-all"});
    EXPECT_EQ(all.exitCode, 0);
    // Without an action name "--help-all" is the same top-level help, not a longer one.
    EXPECT_EQ(simplifiedHelp(all), simplifiedHelp(sandbox.run({"--help"})));
}

// The top level's "--sdk-library" may stand before the action name of every action.
TEST(CommandLine, sdkLibraryBeforeTheActionNameWorksForEveryAction)
{
    VornikSandbox sandbox;
    // The library lies below the program's own folder: for a program at /build/vornik this gives
    // /build/plugins/mdl/libmdl_sdk.so. It has to be the real one, as the last run of this test
    // describes a module with it.
    const QString runtime = QFileInfo(programPath()).dir().filePath(QStringLiteral("plugins/mdl/libmdl_sdk.so"));
    const QStringList actions{"archive-create", "archive-extract", "archive-info", "module-info",
                              "qlm-graph-distill", "qlm-graph-export-mdle", "qlm-graph-export-preset", "qlm-pkg-export"};
    for (const QString& action : actions) {
        // Builds a line each action can parse: a positional argument for those that take one, --od
        // only where the action has that option. An argument the action does not know would be
        // refused and hide what is tested here.
        QStringList arguments{"--sdk-library", runtime, action};
        if (action != QLatin1String("module-info"))
            arguments << QStringLiteral("missing.input");
        if (action != QLatin1String("archive-create") && action != QLatin1String("archive-info"))
            arguments << "--od" << sandbox.path(QStringLiteral("out"));
        if (action == QLatin1String("module-info"))
            arguments << "--module-path" << "::base";
        const RunResult result = sandbox.run(arguments);
        // "missing.input" is not created, so a run may well fail with 1. Only the signs of a
        // misread command line are excluded: 255 for no action found, and the two parser messages
        // below.
        EXPECT_NE(result.exitCode, 255) << arguments.join(' ').toStdString() << "\n" << result.out.toStdString();
        EXPECT_TRUE(result.lines().filter(QStringLiteral("Unknown option")).isEmpty()) << action.toStdString();
        EXPECT_TRUE(result.lines().filter(QStringLiteral("Fail to process arguments")).isEmpty()) << action.toStdString();
    }
    // A complete run with exit code 0, to show that the option's value arrives in the action's
    // parameters and not merely that the parser lets it pass.
    const RunResult described = sandbox.run({"--sdk-library", runtime, "module-info", "--module-path", "::base", "--od",
                                             sandbox.path(QStringLiteral("out"))});
    EXPECT_EQ(described.exitCode, 0);
    EXPECT_TRUE(described.lines().contains(QStringLiteral("[INFO][App]  SDK Library: ") + runtime));
    // The file is named after the full module name: "::base" is mdl::base, written as
    // mdl__base.json.
    EXPECT_TRUE(QFileInfo::exists(sandbox.path(QStringLiteral("out/mdl__base.json"))));
}

TEST(CommandLine, qlmActionHelpListsTheCommonOptionsThenItsOwn)
{
    VornikSandbox sandbox;
    const QString help = simplifiedHelp(sandbox.run({"qlm-graph-distill", "--help"}));
    // One contiguous text, from the common options through the action's own to the argument. An
    // option added to either group, or moved between them, has to be entered here too.
    EXPECT_TRUE(
        help.contains(QString::fromLatin1(qlmOptions) +
                      " --qlm-graph-url <path> The path of the MDL graph to distill inside the package, such as "
                      "\"myFolder/myGraphId\" (required) --target <target> The target of the distillation: "
                      "diffuse, diffuse_glossy or ue4 (default: ue4). --size <texels> The side of the baked "
                      "maps in texels, from 1 to 16384 (default 1024). "
                      "Arguments: qlm-file The QLM package file (.qlm, .qlmar or .qlmasm)"))
        << help.toStdString();
    // This action adds no options of its own: the common ones are followed directly by the
    // argument, and the help ends there.
    const QString packageHelp = simplifiedHelp(sandbox.run({"qlm-pkg-export", "--help"}));
    EXPECT_TRUE(packageHelp.endsWith(QString::fromLatin1(qlmOptions) +
                                     " Arguments: qlm-file The QLM package file (.qlm, .qlmar or .qlmasm)"))
        << packageHelp.toStdString();
}

TEST(CommandLine, unknownOptionBesideAnActionIsNamedWithExitCodeOne)
{
    VornikSandbox sandbox;
    // The parser refuses the option before the file is looked for, so the absent "x.mdr" is not
    // mentioned.
    const RunResult result = sandbox.run({"archive-info", "x.mdr", "--bogus"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.lines(),
              QStringList({"[ERROR][App]Fail to process arguments", "[ERROR][App]Unknown option '--bogus'"}));
}

// A failed check of an action's options is one line naming the file, folder or option, then
// exit code 1, before anything runs.
TEST(CommandLine, failedCheckOfAnActionsOptionEndsWithExitCodeOne)
{
    VornikSandbox sandbox;
    // Both files must exist for the cases on missing options and on the target: the missing-file
    // cases show that an absent input is reported instead.
    sandbox.makeFile("pkg.qlm");
    sandbox.makeFile("wood.mdr");
    // Target names are compared with their case, so "UE4" is refused although "ue4" is the
    // default.
    const std::pair<QStringList, QString> cases[] = {
        {{"archive-create", "no-such-folder"}, "[ERROR][App]Source Directory not found 'no-such-folder'"},
        {{"archive-info", "no-such.mdr"}, "[ERROR][App]MDL Archive file not found 'no-such.mdr'"},
        {{"archive-extract", "no-such.mdr", "--od", "out"}, "[ERROR][App]MDL Archive file not found 'no-such.mdr'"},
        {{"archive-extract", "wood.mdr"}, "[ERROR][App]Missing option --od (--output-dir): the folder to extract into"},
        {{"qlm-graph-export-mdle", "pkg.qlm"},
         "[ERROR][App]Missing option --qlm-graph-url: the path of the MDL graph inside the package"},
        {{"qlm-graph-distill", "pkg.qlm", "--qlm-graph-url", "wood", "--target", "UE4"},
         "[ERROR][App]Unknown distillation target 'UE4': the targets are diffuse, diffuse_glossy and ue4"},
    };
    for (const auto& [arguments, line] : cases) {
        const RunResult result = sandbox.run(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments.join(' ').toStdString();
        // Exactly one line, without "Fail to process arguments": these command lines parse, and it
        // is the check of the parsed values that fails.
        EXPECT_EQ(result.lines(), QStringList{line}) << arguments.join(' ').toStdString();
    }
    // The cases share one sandbox, so a folder made by any of them would still be found here.
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("out")));
}

TEST(CommandLine, validCommandLineLogsParametersAndBannerThenRunsTheAction)
{
    VornikSandbox sandbox;
    // The package file must exist for the action to get past its file check.
    sandbox.makeFile("pkg.qlm");
    const RunResult result =
        sandbox.run({"qlm-graph-distill", "pkg.qlm", "--qlm-alias", "lib://folder", "--qlm-graph-url", "g/wood"});
    EXPECT_EQ(result.exitCode, 1);
    const QStringList lines = result.lines();
    // The parameters are logged with the defaults filled in: the working folder as output, the
    // engine, a size of 1024 shown as both sides, and the target ue4. The order of the lines
    // counts.
    const QStringList parameters{"[INFO][App]Parameters:",
                                 "[INFO][App]  Action: qlm-graph-distill",
                                 "[INFO][App]  QLM File: pkg.qlm",
                                 "[INFO][App]  QLM Library: ",
                                 "[INFO][App]  Output Dir: " + QDir(sandbox.path(".")).absolutePath(),
                                 "[INFO][App]  QLM EngineId: quelm_sse2_blend",
                                 "[INFO][App]QLM Aliases:",
                                 "[INFO][App]    lib://folder",
                                 "[INFO][App]  QLM Graph Relative Path: g/wood",
                                 "[INFO][App]  Size: 1024 x 1024",
                                 "[INFO][App]  Target: ue4"};
    ASSERT_GT(lines.size(), parameters.size() + 6) << result.out.toStdString();
    EXPECT_EQ(lines.mid(0, parameters.size()), parameters);
    // Then the banner, then the application folders of the settings.
    EXPECT_TRUE(QRegularExpression(R"(^\[INFO\]\[ApplicationVersion\]Version 0\.1\.0 \(\d{4}-\d\d-\d\d\)$)")
                    .match(lines[parameters.size()])
                    .hasMatch())
        << lines[parameters.size()].toStdString();
    EXPECT_TRUE(lines[parameters.size() + 1].startsWith("[INFO][ApplicationSettings]ApplicationInstallDir: "));
    // An empty file is no package, the run's last line: the shutdown of the services (the MDL
    // runtime's, for one) logs at debug level.
    const QString notAPackage =
        "[ERROR][Vornik]'" + QDir(sandbox.path("pkg.qlm")).absolutePath() +
        "' is not a package: the file is empty: a package is an XML document with a format version";
    EXPECT_TRUE(containsInOrder(lines, {"[INFO][Vornik]Instance Execute", notAPackage}));
    // The order check above would accept lines after the error; this one does not.
    EXPECT_EQ(lines.constLast(), notAPackage);
}

TEST(CommandLine, moduleInfoNeedsNoPositionalArgument)
{
    VornikSandbox sandbox;
    // With no --module-path either, the module described is mdl::base.
    const RunResult result = sandbox.run({"module-info"});
    EXPECT_EQ(result.exitCode, 0);
    // Without "output-dir" the descriptions go to the working folder.
    const QString json = QDir(sandbox.path(".")).absoluteFilePath("mdl__base.json");
    EXPECT_TRUE(
        containsInOrder(result.lines(), QStringList{"[INFO][App]Parameters:", "[INFO][App]  Action: module-info",
                                                    "[INFO][App]Output Dir: " + QDir(sandbox.path(".")).absolutePath(),
                                                    "[INFO][Vornik]Instance Execute"}));
    EXPECT_TRUE(result.lines().contains("[INFO][App]MDL Module info of 'mdl::base' saved to '" + json + "'"));
    EXPECT_TRUE(QFile::exists(json));
}

TEST(CommandLine, identicalConsecutiveLinesCollapse)
{
    VornikSandbox sandbox;
    // makeFile() gives the path of the file, and absolutePath() drops the file name, leaving the
    // folder that archive-create takes.
    const QString folder = QFileInfo(sandbox.makeFile("module/a.mdl")).absolutePath();
    // A manifest entry is a key and a value parted by a comma, so "bad" and "worse" each bring a
    // warning. The first of the three "bad" warnings is printed and the other two are counted,
    // hence "repeated 2 more times". The differing "worse" ends the run of equal lines.
    const RunResult result =
        sandbox.run({"archive-create", folder, "--me", "bad", "--me", "bad", "--me", "bad", "--me", "worse"});
    EXPECT_TRUE(containsInOrder(result.out.split('\n'), {"[WARNING][App]Invalid manifest key definition: 'bad'",
                                                         "   ... (repeated 2 more times)",
                                                         "[WARNING][App]Invalid manifest key definition: 'worse'",
                                                         "[INFO][App]Parameters:"}))
        << result.out.toStdString();
    // Counts in the whole output, to be sure that the collapsed warnings are not printed anywhere
    // else either.
    EXPECT_EQ(result.out.count("'bad'"), 1);
}

} // namespace

namespace {

// What the parser would let slip is one line naming it as typed, exit code 1, before anything
// runs; a repetition that changes nothing, and the options that collect values, are no slip.
TEST(CommandLine, slipsOnTheCommandLineAreNamedAsTyped)
{
    VornikSandbox sandbox;
    // With the input files present, the slip on the command line is the only thing left to report.
    sandbox.makeFile("a.qlm");
    sandbox.makeFile("b.qlm");
    sandbox.makeFile("wood/wood.mdl");
    // Expected lines are complete. Faults of options come after "Fail to process arguments";
    // surplus arguments, unknown actions and options ahead of the action do not. Suggestions
    // depend on closeness: "qlm-graph-export-mdl" gets one name, "qlm-graph-export" two, "foo"
    // none, and "--help" does not rescue an unknown action. In the last case "-od" is reported as
    // standing where a value belongs, not as an unknown option, and "--size=--target" adds no line
    // because the equals sign ties the value to its option.
    const std::pair<QStringList, QStringList> cases[] = {
        {{"qlm-graph-export-mdle", "a.qlm", "b.qlm", "--qlm-graph-url", "g"},
         {"[ERROR][App]Unexpected argument 'b.qlm': qlm-graph-export-mdle takes one positional argument"}},
        {{"module-info", "::base"},
         {"[ERROR][App]Unexpected argument '::base': module-info takes no positional argument"}},
        {{"qlm-pkg-export", "a.qlm", "--od", "x", "--output-dir", "y"},
         {"[ERROR][App]Fail to process arguments",
          "[ERROR][App]Option '--od' is given more than once with different values: 'x', 'y'"}},
        {{"qlm-graph-export-mdle", "a.qlm", "-od", "out", "-qlm-graph-url=g"},
         {"[ERROR][App]Fail to process arguments", "[ERROR][App]Unknown option '-od': did you mean '--od'?",
          "[ERROR][App]Unknown option '-qlm-graph-url': did you mean '--qlm-graph-url'?"}},
        {{"archive-info", "x.mdr", "-manifest", "--bogus"},
         {"[ERROR][App]Fail to process arguments", "[ERROR][App]Unknown option '-manifest'",
          "[ERROR][App]Unknown option '--bogus'"}},
        {{"qlm-graph-export-mdl", "a.qlm"},
         {"[ERROR][App]Action not found 'qlm-graph-export-mdl': did you mean 'qlm-graph-export-mdle'?",
          "Run 'vornik --help' for the actions"}},
        {{"qlm-graph-export", "a.qlm"},
         {"[ERROR][App]Action not found 'qlm-graph-export': did you mean 'qlm-graph-export-mdle' or "
          "'qlm-graph-export-preset'?",
          "Run 'vornik --help' for the actions"}},
        {{"foo", "--help"}, {"[ERROR][App]Action not found 'foo'", "Run 'vornik --help' for the actions"}},
        {{"archive-create", "wood/wood.mdl"},
         {"[ERROR][App]Source Directory 'wood/wood.mdl' is a file: archive-create packs a folder, the one holding "
          "the module ('wood')"}},
        {{"qlm-graph-export-mdle", "a.qlm", "--qlm-graph-ur", "g"},
         {"[ERROR][App]Fail to process arguments",
          "[ERROR][App]Unknown option '--qlm-graph-ur': did you mean '--qlm-graph-url'?"}},
        {{"--od", "o1", "qlm-graph-export-mdle", "a.qlm", "--qlm-graph-url", "g"},
         {"[ERROR][App]Options follow the action: vornik <action> [positional argument] [options]",
          "Run 'vornik --help' for the actions"}},
        {{"qlm-graph-distill", "a.qlm", "--qlm-graph-url", "g", "--size", "--od", "d1"},
         {"[ERROR][App]Fail to process arguments", "[ERROR][App]Option '--size' wants a value: '--od' is an option"}},
        // An option hidden from the help is an option all the same.
        {{"qlm-graph-distill", "a.qlm", "--size", "--sdk-library", "lib.so"},
         {"[ERROR][App]Fail to process arguments",
          "[ERROR][App]Option '--size' wants a value: '--sdk-library' is an option"}},
        {{"qlm-graph-distill", "a.qlm", "--qlm-graph-url", "-od", "d1", "--size=--target"},
         {"[ERROR][App]Fail to process arguments",
          "[ERROR][App]Option '--qlm-graph-url' wants a value: '-od' is an option"}},
    };
    for (const auto& [arguments, expected] : cases) {
        const RunResult result = sandbox.run(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_EQ(result.lines(), expected) << arguments.join(' ').toStdString();
    }
    // The counterpart that must pass: --od is repeated with the same value, and --module-path
    // collects both of its values.
    const RunResult same = sandbox.run({"module-info", "--od", "out", "--od", "out", "--module-path", "::base",
                                        "--module-path", "::anno"});
    EXPECT_EQ(same.exitCode, 0) << same.out.toStdString();
}

// Without --od an action writes into the working folder, and says so in its last line.
TEST(CommandLine, writingActionsNameTheFolderTheyWroteInto)
{
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_export"));
    // The program reports the folder with symbolic links resolved, so the expected path is made
    // canonical too; a temporary folder reached through a link would otherwise not compare equal.
    const QString here = QFileInfo(sandbox.path(QStringLiteral("."))).canonicalFilePath();
    const RunResult described = sandbox.run({"module-info", "--module-path", "::base"});
    EXPECT_EQ(described.exitCode, 0) << described.out.toStdString();
    EXPECT_TRUE(QFile::exists(sandbox.path(QStringLiteral("mdl__base.json"))));
    // count() compares whole lines, and 1 means that the folder is named once, not once for each
    // file written.
    EXPECT_EQ(described.lines().count("[INFO][App]Output written into '" + here + "'"), 1) << described.out.toStdString();

    // The relative "exports" is reported as a full path below the working folder. The package
    // materials.qlm becomes materials.mdl there.
    const RunResult exported = sandbox.run({"qlm-pkg-export", "mdl_export/materials.qlm", "--mdl-root-dir",
                                            sandbox.path(QStringLiteral("mdl_export/mdl")), "--od", "exports"});
    EXPECT_EQ(exported.exitCode, 0) << exported.out.toStdString();
    EXPECT_TRUE(QFile::exists(sandbox.path(QStringLiteral("exports/materials.mdl"))));
    EXPECT_EQ(exported.lines().count("[INFO][App]Output written into '" + here + "/exports'"), 1) << exported.out.toStdString();
}

// A failed run takes back the output folders it made and left empty; a folder that was there,
// or that holds something, stays.
TEST(CommandLine, failedRunRemovesTheEmptyOutputFoldersItMade)
{
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_export"));
    // An export that gets past the command line and then fails because of the graph "no_root", so
    // that the output folder has been dealt with by the time of the failure. Only the folder
    // varies between the calls.
    const auto failedExport = [&](const QString& folder) {
        return sandbox.run({"qlm-graph-export-mdle", "mdl_export/materials.qlm", "--mdl-root-dir",
                            sandbox.path(QStringLiteral("mdl_export/mdl")), "--qlm-graph-url", "no_root", "--od", folder});
    };
    const RunResult made = failedExport(QStringLiteral("new/deeper"));
    EXPECT_EQ(made.exitCode, 1) << made.out.toStdString();
    // Neither "new" nor "new/deeper" existed, so both levels have to go. Looking for the upper one
    // covers the two.
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("new")))) << made.out.toStdString();

    // Made before the run, so "there" must survive although it is empty again afterwards. Only
    // "deeper", which the run added, is taken back.
    ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("there"))));
    EXPECT_EQ(failedExport(QStringLiteral("there/deeper")).exitCode, 1);
    EXPECT_TRUE(QFileInfo(sandbox.path(QStringLiteral("there"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("there/deeper"))));
}

} // namespace

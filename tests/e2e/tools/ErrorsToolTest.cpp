// vornik-graph errors: the findings of every provider on the fixture packages, aggregated up
// to the package, gone once their cause is mended; the program itself registers no error
// manager.
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace VornikTest;

namespace {

// The report lines, with the package's entry id (drawn at load) written as <id>.
QStringList reportLines(const RunResult& result)
{
    // The id changes between loads, so "dependency=1234" becomes "dependency=<id>" to compare with
    // fixed text.
    static const QRegularExpression id(QStringLiteral("dependency=\\d+"));
    QStringList lines;
    for (QString line : result.lines())
        if (line.startsWith(QLatin1String("report ")) || line.startsWith(QLatin1String("finding "))
            || line.startsWith(QLatin1String("package ")) || line.startsWith(QLatin1String("  tip ")))
            lines.append(line.replace(id, QStringLiteral("dependency=<id>")));
    return lines;
}

// The lines after `header` up to the next report or the end, without either header. From "report
// 1", a, b, "report 2" it takes a and b. A missing header gives an empty list, just as an empty
// section does.
QStringList section(const QStringList& lines, const QString& header)
{
    const qsizetype start = lines.indexOf(header);
    if (start < 0)
        return {};
    qsizetype end = start + 1;
    while (end < lines.size() && !lines.at(end).startsWith(QLatin1String("report ")))
        ++end;
    return lines.mid(start + 1, end - start - 1);
}

// Counts lines that contain the text, not occurrences within a line.
qsizetype countOf(const QStringList& lines, const QString& text)
{
    return std::count_if(lines.begin(), lines.end(), [&text](const QString& line) { return line.contains(text); });
}

} // namespace

// One run gives two reports: the first with linked/restored.png absent, the second after the copy
// has put it there. Comparing them shows which findings the file clears and which must stay.
TEST(ErrorsTool, ReportsEveryFindingOnceAndForgetsWhatTheRestoredFileMends)
{
    const VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("qlm/errors"));
    const RunResult run = sandbox.run({"errors", QDir(folder).filePath("errors.qlm"), "--copy",
                                       QDir(folder).filePath("restored.png"), "linked/restored.png"},
                                      toolPath(QStringLiteral("vornik-graph")));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // Reduced to report lines, so log output in between cannot disturb the sections.
    const QStringList lines = reportLines(run);
    const QStringList first = section(lines, "report 1");
    const QString restored = QDir(folder).filePath("linked/restored.png");
    const QStringList expected = {
        "finding GraphRootErrorProvider 3 pkg:///no_outputs?dependency=<id>#root: No output node defined",
        "finding FuncNodeErrorProvider 3 pkg:///getter?dependency=<id>#paramNode: Some <b>Get</b> nodes don't have a "
        "variable name",
        "finding FuncNodeErrorProviderOutputNodeType 3 pkg:///main?dependency=<id>#paramNode: The current output node "
        "returns a value of type Float2.",
        "finding ResourceErrorProviderCheckLinkedFile 3 pkg:///missing_file?dependency=<id>#filepath: Linked file not "
        "found: " +
            restored,
        "finding CompNodeErrorProviderCheckFont 3 pkg:///main?dependency=<id>#parameters: Text node names no font: it "
        "draws in DejaVu Sans|Book",
        "finding ResourceWatcherIsReferenceValid 3 pkg:///main?dependency=<id>#constantValueString: Referenced "
        "resource "
        "not found: pkg:///nowhere",
        "finding ResourceWatcherHasReferencers 3 pkg:///main?dependency=<id>#constantValueString: The referenced data "
        "has some warnings",
        "finding UVSetMaterialMapErrorProvider 3 pkg:///scene?dependency=<id>#uvSetMaterialMap: UV tiles are assigned "
        "multiple times: 1002 1003",
    };
    // A count of exactly 1 catches both a missing and a repeated finding; their order is left
    // open.
    for (const QString& line : expected)
        EXPECT_EQ(first.count(line), 1) << line.toStdString() << "\n" << first.join('\n').toStdString();
    EXPECT_EQ(countOf(first, "Invalid UV tiles"), 0);
    // The disabled root and the present file say nothing.
    EXPECT_EQ(countOf(first, "disabled_root"), 0);
    // These zero counts mean something because the findings above prove that the report was
    // filled.
    EXPECT_EQ(countOf(first, "pkg:///present"), 0);
    // The package carries the 3 of its findings; the clean package in the next test shows 0.
    EXPECT_TRUE(first.contains("package pkg:///?dependency=<id> 3"));
    EXPECT_TRUE(first.contains("  tip 3 No output node defined"));
    // "ErrorMgr" lines come as they are logged.
    EXPECT_GE(countOf(run.lines(), "[WARNING][ErrorMgr]"), 9);

    const QStringList second = section(lines, "report 2");
    // The zero counts below would also pass on a missing section, so its presence is required
    // first.
    ASSERT_FALSE(second.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(countOf(second, "Linked file not found"), 0) << second.join('\n').toStdString();
    // Reported on main rather than on missing_file, yet the copied file is expected to clear it
    // too.
    EXPECT_EQ(countOf(second, "The referenced data has some warnings"), 0);
    EXPECT_EQ(countOf(second, "ResourceWatcherIsReferenceValid 3 pkg:///main"), 1);
    // Six of the expected findings have "Provider" in their name, and the linked file's is the one
    // that goes. The ResourceWatcher findings lack the word, so the one cleared among them does
    // not change this difference.
    EXPECT_EQ(countOf(second, "Provider"), countOf(first, "Provider") - 1);
}

TEST(ErrorsTool, CleanPackageHasNoFindingAndANonPackageFails)
{
    const VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("qlm/errors"));
    const RunResult clean = sandbox.run({"errors", QDir(folder).filePath("clean.qlm"), "--wait-ms", "3000"}, toolPath(QStringLiteral("vornik-graph")));
    EXPECT_EQ(clean.exitCode, 0);
    // Comparing the whole list rules out findings, tips and a second report, which is not expected
    // without --copy.
    EXPECT_EQ(reportLines(clean), (QStringList{"report 1", "package pkg:///?dependency=<id> 0"}));
    // The tool finds the program's resources and MDL runtime beside the program.
    EXPECT_TRUE(clean.lines().filter(QStringLiteral("[WARNING]")).isEmpty()) << clean.out.toStdString();

    const QString bad = sandbox.makeFile("bad/not_a_package.qlm");
    const RunResult failed = sandbox.run({"errors", bad}, toolPath(QStringLiteral("vornik-graph")));
    EXPECT_EQ(failed.exitCode, 1);
    // The message quotes the absolute path, so the expected text is built from it.
    EXPECT_EQ(VornikTest::lastWarningOrError(failed), "[ERROR][Vornik]'" + QFileInfo(bad).absoluteFilePath() +
                                                           "' is not a package: the file is empty: a package is an XML "
                                                           "document with a format version")
        << failed.out.toStdString();
    // Not even a "report 1" header may appear for a file that failed to load.
    EXPECT_TRUE(reportLines(failed).isEmpty());
}

// The program registers no error manager: exporting the same fixtures logs no finding.
TEST(ErrorsTool, ProgramLogsNoErrorManagerLine)
{
    const VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("qlm/errors"));
    // errors.qlm is the telling case, as the tool does report findings on it; clean.qlm alone
    // would stay silent either way.
    for (const char* package : {"errors.qlm", "clean.qlm"}) {
        const RunResult run = sandbox.run({"qlm-pkg-export", QDir(folder).filePath(package), "--od", sandbox.path("out")});
        EXPECT_EQ(countOf(run.lines(), "ErrorMgr"), 0) << package;
        // Shows that the export got under way, so the missing lines are not due to a program that
        // stopped early.
        EXPECT_TRUE(run.lines().contains("[INFO][Vornik]Instance Execute")) << run.out.toStdString();
    }
}

// Packages of every older era (tests/data/qlm/updaters/chains) read by the program and by the
// developer tool qlm-read exactly as their twins written in the current format.
#include "tests/e2e/support/VornikRun.h"
#include "tests/support/DrawnUids.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace VornikTest;

namespace {

// Runs the command-line tools as separate processes on sandboxed package data and judges them by
// exit code, output and log lines. Each test has its own sandbox and data copy, so the broken
// packages written by the last one never reach the others. The first two tests walk the same list
// of era folders, comparing old.qlm with twin.qlm through qlm-read, then loading old.qlm through
// the program's export action. Every test ends by searching its whole data tree for leftover
// .autosave folders, which covers all the runs before it.
QStringList autosaveFolders(const QString& root)
{
    QStringList found;
    // Names that start with a dot count as hidden on Unix, so without QDir::Hidden the search
    // would find nothing there and the checks built on it would pass emptily.
    QDirIterator folders(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (folders.hasNext())
        if (QFileInfo(folders.next()).fileName() == QLatin1String(".autosave"))
            found << folders.filePath();
    return found;
}

// Each name is also a folder under chains, which must hold both old.qlm and twin.qlm.
const char* const Eras[] = {"pre11000", "2017", "201803", "201904", "mdl", "202204"};

} // namespace

TEST(QlmChains, OldPackagesReadAsTheirTwins)
{
    const VornikSandbox sandbox;
    const QDir chains(sandbox.copyData(QStringLiteral("qlm/updaters/chains")));
    const QString library = chains.filePath(QStringLiteral("lib"));
    for (const char* era : Eras) {
        const QDir folder(chains.filePath(QString::fromLatin1(era)));
        const RunResult old = sandbox.run({QStringLiteral("--library"), library, folder.filePath("old.qlm")}, toolPath(QStringLiteral("qlm-read")));
        const RunResult twin = sandbox.run({QStringLiteral("--library"), library, folder.filePath("twin.qlm")}, toolPath(QStringLiteral("qlm-read")));
        // An ASSERT ends the whole test, so a failed read leaves the later eras untried, while the
        // EXPECTs below let the loop go on.
        ASSERT_EQ(old.exitCode, 0) << era << old.err.toStdString();
        ASSERT_EQ(twin.exitCode, 0) << era << twin.err.toStdString();
        // Equality with the twin alone would also hold if both outputs carried the same outdated
        // version, so the current one is required by value.
        EXPECT_TRUE(old.out.contains(QStringLiteral("<formatVersion v=\"1.1.0.202501\"/>"))) << era;
        EXPECT_TRUE(old.out.contains(QStringLiteral("<updaterVersion v=\"1.1.0.202501\"/>"))) << era;
        // Only this era is compared with its uids masked, on both sides; the others must match
        // character for character.
        if (QLatin1String(era) == QLatin1String("pre11000"))
            EXPECT_EQ(maskDrawnUids(old.out), maskDrawnUids(twin.out)) << era;
        else
            EXPECT_EQ(old.out, twin.out) << era;
    }
    // The MDL graph of 1.1.0.202002 leaves the format updaters with the signatures of the MDL SDK
    // 2020.0 and 2021.1 steps.
    const RunResult text = sandbox.run(
        {QStringLiteral("--library"), library, QStringLiteral("--format-text"), chains.filePath("mdl/old.qlm")}, toolPath(QStringLiteral("qlm-read")));
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(
        QStringLiteral("mdl::df::simple_glossy_bsdf$1.5(float,float,color,float3,::df::scatter_mode,string)")))
        << text.out.toStdString();
    // The match runs to the closing parenthesis, so a signature ending in "float2,float2)",
    // without the last float, would fail.
    EXPECT_TRUE(text.out.contains(
        QStringLiteral("mdl::tex::lookup_float(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2,float)")))
        << text.out.toStdString();
    // Checked once, after 13 runs: two for each of the six eras and the text one.
    EXPECT_EQ(autosaveFolders(chains.path()), QStringList());
}

TEST(QlmChains, TheProgramLoadsEveryEra)
{
    const VornikSandbox sandbox;
    const QDir chains(sandbox.copyData(QStringLiteral("qlm/updaters/chains")));
    for (const char* era : Eras) {
        const QString old = chains.filePath(QString::fromLatin1(era) + "/old.qlm");
        const RunResult run = sandbox.run({QStringLiteral("qlm-pkg-export"), old, QStringLiteral("--qlm-library"),
                                           chains.filePath(QStringLiteral("lib")), QStringLiteral("--od"),
                                           sandbox.path(QStringLiteral("out/") + era)});
        // Success is read from the log: exactly one loaded line and, below, no failure line.
        EXPECT_EQ(run.lines().filter(QStringLiteral("[INFO][App]QLM Package loaded '")).size(), 1)
            << era << '\n' << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(run.lines().filter(QStringLiteral("Fail to load QLM Package")).size(), 0) << era;
    }
    EXPECT_EQ(autosaveFolders(chains.path()), QStringList());
}

// A malformed old package fails its first parsing updater in both tools; one below 1.1.0.7049
// is refused as too old.
TEST(QlmChains, BrokenOrTooOldPackagesFailInBothTools)
{
    const VornikSandbox sandbox;
    const QDir chains(sandbox.copyData(QStringLiteral("qlm/updaters/chains")));
    QFile source(chains.filePath(QStringLiteral("2017/old.qlm")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray text = source.readAll();
    struct Case
    {
        const char* name;
        QByteArray content;
        // The end of the line naming the cause in full: it ends the run as the error, with no
        // line after it.
        QString line;
    };
    const Case cases[] = {
        {"broken.qlm", QByteArray(text).replace("</compNodes>", "</compNode>"),
         QStringLiteral("broken.qlm\" with the format updater \"Fix Material program url of the Mesh resource for QA "
                        "2017.1\": Xml error (line=43, column=14): Opening and ending tag mismatch.")},
        {"ancient.qlm", QByteArray(text).replace("1.1.0.20170", "1.1.0.7000"),
         QStringLiteral(
             "Cannot open package: its formatVersion \"1.1.0.7000\" is older than \"1.1.0.7049\", the oldest "
             "format this application reads")},
    };
    for (const Case& c : cases) {
        const QString file = chains.filePath(QStringLiteral("2017/") + c.name);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        // Closing flushes the buffered bytes before another process opens the file.
        out.close();

        const RunResult tool = sandbox.run({file}, toolPath(QStringLiteral("qlm-read")));
        EXPECT_EQ(tool.exitCode, 1) << c.name;
        // qlm-read must leave standard output empty on failure and give the cause on standard
        // error.
        EXPECT_TRUE(tool.out.isEmpty()) << c.name;
        EXPECT_TRUE(tool.err.contains(c.line)) << c.name << '\n' << tool.err.toStdString();

        const RunResult program = sandbox.run(
            {QStringLiteral("qlm-pkg-export"), file, QStringLiteral("--od"), sandbox.path(QStringLiteral("out"))});
        EXPECT_EQ(program.exitCode, 1) << c.name;
        EXPECT_EQ(program.lines().filter(c.line).size(), 1) << c.name << '\n' << program.out.toStdString();
        EXPECT_EQ(program.lines().filter(QStringLiteral("Fail to load QLM Package")).size(), 0) << c.name;
        const QString last = VornikTest::lastWarningOrError(program);
        // Prefix and ending are fixed while the text between them, such as a path, stays free.
        EXPECT_TRUE(last.startsWith(QLatin1String("[ERROR][Vornik]")) && last.endsWith(c.line)) << c.name;
    }
    EXPECT_EQ(autosaveFolders(chains.path()), QStringList());
}

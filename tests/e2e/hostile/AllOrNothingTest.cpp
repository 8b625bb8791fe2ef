// A failed run of every writing action leaves every entry of its output folder as it was, byte
// for byte, and no temporary file there nor in the temporary folder (TMPDIR): a target it cannot write (a link where its texture
// folder goes, a folder or a file where one of its files goes), a disk that fills, a stop
// signal in the middle of a write, the file-size limit. Each run is bounded by a timeout.
//
// The full disk and the stopped write come from a library preloaded into the program
// (WriteFaultShim.cpp), so that the test needs neither root nor a file system of its own.

#include "core/files/CommitPlan.h"
#include "core/files/WrittenFilesRecord.h"
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using VornikTest::fileBytes;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// What stands, in the failing run, at an entry of the output folder the first run wrote.
enum class Planted { LinkToOutside, Folder, File };

struct WritingAction
{
    const char* name;
    // Data folder copied into the sandbox, and the arguments after the action name.
    const char* data;
    QStringList arguments;
    // The folder whose every entry is compared, relative to the sandbox: the output folder,
    // or for archive-create the folder above the packed one, which holds the run's stage.
    const char* watched;
    // The entry (relative to the watched folder) that cannot be written, and what stands there.
    const char* blocked;
    Planted planted;
};

// The rows keep their layout, one action a row: clang-format would give every field a line.
// clang-format off
const WritingAction writingActions[] = {
    {"qlm-pkg-export", "e2e/qlm_instances",
     {"e2e/qlm_instances/instances.qlm", "--mdl-root-dir", "e2e/qlm_instances/mdl", "--od", "out"}, "out", "instances",
     Planted::LinkToOutside},
    {"qlm-graph-export-preset", "e2e/qlm_instances",
     {"e2e/qlm_instances/instances.qlm", "--mdl-root-dir", "e2e/qlm_instances/mdl", "--qlm-graph-url", "surface_material",
      "--od", "out"},
     "out", "surface_material_preset", Planted::LinkToOutside},
    {"qlm-graph-export-mdle", "e2e/qlm_instances",
     {"e2e/qlm_instances/instances.qlm", "--mdl-root-dir", "e2e/qlm_instances/mdl", "--qlm-graph-url", "surface_material",
      "--od", "out"},
     "out", "instances_surface_material.mdle", Planted::Folder},
    {"qlm-graph-distill", "mdl_export",
     {"mdl_export/distill.qlm", "--mdl-root-dir", "mdl_export/mdl", "--qlm-graph-url", "textured_graph", "--od", "out"},
     "out", "normal.exr", Planted::Folder},
    {"archive-create", "mdl_archive/wood", {"mdl_archive/wood"}, "mdl_archive", "wood/wood.mdr", Planted::Folder},
    {"archive-extract", "mdl_archive/wood", {"made/wood.mdr", "--od", "out"}, "out", "wood", Planted::File},
    // A standard module and one of the root, four files: a commit of several renames, each a
    // step the cut tests cut at (all the modules, 28 files, repeat the same step 28 times).
    {"module-info", "mdl/module_info",
     {"--mdl-root-dir", "mdl/module_info", "--module-path", "::base", "--module-path", "::info::described", "--debug",
      "--od", "out"},
     "out", "mdl__base.json", Planted::Folder},
};
// clang-format on

// Every entry below the folder (hidden ones too, links not followed): a file by its bytes, a
// link by its target, a folder as such.
QMap<QString, QByteArray> entriesOf(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString name = QDir(folder).relativeFilePath(entry.filePath());
        if (entry.isSymLink())
            entries.insert(name, "link to " + entry.symLinkTarget().toUtf8());
        else if (entry.isDir())
            entries.insert(name, "folder");
        else
            entries.insert(name, fileBytes(entry.filePath()));
    }
    return entries;
}

// Whether the entry is a writer's record of the files it wrote: kept as written, so that the
// files it names stay the earlier run's own whatever bytes they are given.
bool isWrittenFilesRecord(const QString& entry)
{
    static const QStringList records{".vornik-distill", ".vornik-export", ".vornik-extract"};
    return records.contains(QFileInfo(entry).fileName());
}

qint64 bytesOf(const QMap<QString, QByteArray>& entries)
{
    qint64 total = 0;
    for (const QByteArray& bytes : entries)
        total += bytes.size();
    return total;
}

enum class Fault { Blocked, FullDisk, Interrupted, FileSizeLimit };

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::Blocked: return "an entry it cannot write";
    case Fault::FullDisk: return "a full disk";
    case Fault::Interrupted: return "SIGINT in the middle of a write";
    case Fault::FileSizeLimit: return "the file-size limit";
    }
    return "";
}

// The environment the shim reads, set for the runs started while it lives.
class ShimEnvironment
{
public:
    // `overflow`: the paused write overflows the writing thread's stack in place of the wait.
    ShimEnvironment(const QString& folder, qint64 budget, const QString& pause, bool overflow = false)
    {
        set("LD_PRELOAD", VORNIK_WRITE_FAULT_SHIM);
        set("VORNIK_TEST_WRITE_FOLDER", folder.toUtf8());
        if (budget >= 0)
            set("VORNIK_TEST_WRITE_BUDGET", QByteArray::number(budget));
        if (!pause.isEmpty())
            set("VORNIK_TEST_WRITE_PAUSE", pause.toUtf8());
        if (overflow)
            set("VORNIK_TEST_PAUSE_OVERFLOWS", "1");
    }
    ~ShimEnvironment()
    {
        for (const char* name : m_set)
            qunsetenv(name);
    }
    ShimEnvironment(const ShimEnvironment&) = delete;
    ShimEnvironment& operator=(const ShimEnvironment&) = delete;

private:
    void set(const char* name, const QByteArray& value)
    {
        qputenv(name, value);
        m_set.push_back(name);
    }
    std::vector<const char*> m_set;
};

void plant(const QString& path, Planted planted, const QString& outside)
{
    QDir(path).removeRecursively();
    QFile::remove(path);
    switch (planted) {
    case Planted::LinkToOutside:
        ASSERT_TRUE(QFile::link(outside, path));
        break;
    case Planted::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        ASSERT_TRUE(QFile(path + QStringLiteral("/user")).open(QIODevice::WriteOnly));
        break;
    case Planted::File: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's");
        break;
    }
    }
}

void runFailingCase(const WritingAction& action, Fault fault)
{
    SCOPED_TRACE(std::string(action.name) + ", " + faultName(fault));
    const VornikSandbox sandbox;
    sandbox.copyData(QString::fromLatin1(action.data));
    const QStringList arguments = QStringList{QString::fromLatin1(action.name)} + action.arguments;
    if (QLatin1String(action.name) == QLatin1String("archive-extract")) {
        ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), QStringLiteral("mdl_archive/wood")}).exitCode, 0);
        ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("made"))));
        ASSERT_TRUE(QFile::rename(sandbox.path(QStringLiteral("mdl_archive/wood/wood.mdr")), sandbox.path(QStringLiteral("made/wood.mdr"))));
    }
    const QString watched = sandbox.path(QString::fromLatin1(action.watched));
    QDir().mkpath(watched);
    const QMap<QString, QByteArray> beforeFirst = entriesOf(watched);
    const VornikTest::RunResult first = sandbox.run(arguments);
    ASSERT_EQ(first.exitCode, 0) << first.out.toStdString();
    // What the first run wrote gets bytes of its own, so that any replacement shows.
    QMap<QString, QByteArray> written = entriesOf(watched);
    for (auto entry = written.cbegin(); entry != written.cend(); ++entry)
        if (!beforeFirst.contains(entry.key()) && entry.value() != "folder" && !entry.value().startsWith("link to ") &&
            !isWrittenFilesRecord(entry.key())) {
            QFile file(QDir(watched).filePath(entry.key()));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("earlier " + entry.key().toUtf8());
        }
    const qint64 outputBytes = bytesOf(written) - bytesOf(beforeFirst);
    const QString outside = sandbox.path(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    if (fault == Fault::Blocked)
        plant(QDir(watched).filePath(QString::fromLatin1(action.blocked)), action.planted, outside);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const QMap<QString, QByteArray> before = entriesOf(watched);

    const QString canonical = QFileInfo(watched).canonicalFilePath();
    const QString pause = sandbox.path(QStringLiteral("paused"));
    std::unique_ptr<ShimEnvironment> shim;
    if (fault == Fault::FullDisk)
        shim = std::make_unique<ShimEnvironment>(canonical, outputBytes / 2, QString());
    else if (fault == Fault::Interrupted)
        shim = std::make_unique<ShimEnvironment>(canonical, -1, pause);
    // Half the size of the largest file the first run wrote.
    qint64 largest = 0;
    for (auto entry = written.cbegin(); entry != written.cend(); ++entry)
        if (!beforeFirst.contains(entry.key()))
            largest = std::max<qint64>(largest, entry.value().size());
    const rlim_t limit = rlim_t(largest / 2);
    const std::function<void()> inChild = fault == Fault::FileSizeLimit ? std::function<void()>([limit] {
        const struct rlimit bytes = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &bytes);
    })
                                                                       : std::function<void()>();
    const std::unique_ptr<QProcess> run = sandbox.start(arguments, QString(), inChild);
    ASSERT_TRUE(run->waitForStarted());
    if (fault == Fault::Interrupted) {
        for (int waited = 0; waited < 60000 && !QFileInfo::exists(pause) && run->state() == QProcess::Running; waited += 10)
            QThread::msleep(10);
        EXPECT_TRUE(QFileInfo::exists(pause)) << "the run wrote nothing into its output folder";
        ::kill(pid_t(run->processId()), SIGINT);
    }
    if (!run->waitForFinished(120000)) {
        run->kill();
        run->waitForFinished();
        ADD_FAILURE() << "the run did not end within two minutes";
    }
    const QString out = QString::fromUtf8(run->readAllStandardOutput());
    const QStringList lines = out.split(QLatin1Char('\n'));
    if (fault == Fault::Interrupted) {
        EXPECT_EQ(run->exitStatus(), QProcess::CrashExit) << out.toStdString();
        EXPECT_EQ(run->exitCode(), SIGINT) << out.toStdString();
        EXPECT_EQ(lines.count(QStringLiteral("[ERROR][App]Stopped by SIGINT: the run's temporary files are removed")), 1)
            << out.toStdString();
    } else {
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(run->exitCode(), 1) << out.toStdString();
    }
    const QString reason = fault == Fault::FullDisk ? QStringLiteral("No space left on device")
                           : fault == Fault::FileSizeLimit ? QStringLiteral("File too large")
                                                           : QString();
    if (!reason.isEmpty()) {
        EXPECT_FALSE(lines.filter(reason).isEmpty()) << out.toStdString();
    }
    // No line says that a file was written when none was put in place.
    for (const char* written : {"Baked texture saved to", "MDL archive written", "Extracted ", "' save to '"})
        EXPECT_TRUE(lines.filter(QLatin1String(written)).isEmpty()) << out.toStdString();
    EXPECT_EQ(entriesOf(watched), before) << out.toStdString();
    EXPECT_TRUE(entriesOf(outside).isEmpty());
    // The sandbox's TMPDIR: the program's temporary folder and the MDL runtime's go too.
    EXPECT_EQ(entriesOf(sandbox.path(QStringLiteral("tmp"))).keys(), QStringList()) << out.toStdString();
}

TEST(AllOrNothing, aFailedRunOfEveryWritingActionLeavesItsOutputFolderAsItWas)
{
    for (const WritingAction& action : writingActions)
        for (const Fault fault : {Fault::Blocked, Fault::FullDisk, Fault::Interrupted, Fault::FileSizeLimit})
            runFailingCase(action, fault);
}

} // namespace

namespace {

// An output folder that cannot take files: each writing action names it with the system's
// reason before any work (nothing is loaded, baked or packed), and makes no folder.
struct UnusableFolder
{
    const char* name;
    // Shell commands run in the sandbox before the run; "$OD" is the output folder.
    const char* setup;
    const char* folder;
    const char* reason;
    // Run as another user than root (permissions do not stop root).
    bool unprivileged;
};

const UnusableFolder unusableFolders[] = {
    {"a regular file", "touch file", "file", "Not a directory", false},
    {"/dev/null", ":", "/dev/null", "Not a directory", false},
    {"a read-only folder", "mkdir ro && chmod 555 ro && chmod 755 .", "ro", "Permission denied", true},
};

TEST(AllOrNothing, everyWritingActionChecksItsOutputFolderBeforeAnyWork)
{
    for (const UnusableFolder& folder : unusableFolders)
        for (const WritingAction& action : writingActions) {
            SCOPED_TRACE(std::string(action.name) + ", " + folder.name);
            const VornikSandbox sandbox;
            sandbox.copyData(QString::fromLatin1(action.data));
            if (QLatin1String(action.data) != QLatin1String("mdl_archive/wood"))
                sandbox.copyData(QStringLiteral("mdl_archive/wood"));
            ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), QStringLiteral("mdl_archive/wood")}).exitCode, 0);
            ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("made"))));
            ASSERT_TRUE(QFile::copy(sandbox.path(QStringLiteral("mdl_archive/wood/wood.mdr")), sandbox.path(QStringLiteral("made/wood.mdr"))));
            // archive-create writes into the folder it packs: that folder is the one at fault.
            const bool packs = QLatin1String(action.name) == QLatin1String("archive-create");
            const QString od = QString::fromLatin1(folder.folder);
            QStringList words{QString::fromLatin1(action.name)};
            for (const QString& argument : action.arguments)
                words << (argument == QLatin1String("out") ? od : argument);
            if (packs)
                words = QStringList{words.first(), od == QLatin1String("ro") ? QStringLiteral("mdl_archive/wood") : od};
            const QString setup = packs && od == QLatin1String("ro") ? QStringLiteral("chmod 555 mdl_archive/wood && chmod -R a+rX . && chmod 755 .")
                                                                     : QString::fromLatin1(folder.setup) + QStringLiteral(" && chmod -R a+rX .");
            const QString dropRoot = folder.unprivileged && ::geteuid() == 0
                                         ? QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups")
                                         : QString();
            const QString script = QStringLiteral("%1\n%2 timeout 60 \"$0\" %3").arg(setup, dropRoot, words.join(u' '));
            const VornikTest::RunResult result = sandbox.run({QStringLiteral("-c"), script, VornikTest::programPath()},
                                                             QStringLiteral("/bin/sh"));
            EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
            const QString named = packs && od == QLatin1String("ro") ? sandbox.path(QStringLiteral("mdl_archive/wood"))
                                  : od.startsWith(u'/')               ? od
                                                                      : sandbox.path(od);
            // A file given to archive-create is refused as no folder to pack.
            const QStringList expected =
                packs && od != QLatin1String("ro")
                    ? QStringList{"[ERROR][App]Source Directory '" + od +
                                  "' is not a folder: archive-create packs a folder holding one MDL module"}
                    : QStringList{QStringLiteral("[ERROR][App]Fail To Create Output Directory"),
                                  "[ERROR][App]'" + named + "': " + QString::fromLatin1(folder.reason)};
            EXPECT_EQ(VornikTest::errorLines(result), expected) << result.out.toStdString();
            EXPECT_TRUE(VornikTest::linesWith(result, QStringLiteral("QLM Package loaded")).isEmpty()) << result.out.toStdString();
        }
}

// A failed extraction into a folder that is not there yet leaves no folder behind.
TEST(AllOrNothing, aFailedExtractionLeavesNoFolderItMade)
{
    const VornikSandbox sandbox;
    const QString damaged = sandbox.makeFile(QStringLiteral("damaged.mdr"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an archive");
    }
    const VornikTest::RunResult result =
        sandbox.run({QStringLiteral("archive-extract"), damaged, QStringLiteral("--od"), QStringLiteral("new/out")});
    EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("new")))) << result.out.toStdString();
}

} // namespace

namespace {

// The entries that are not a stage's (nor below one).
QMap<QString, QByteArray> outsideStages(const QMap<QString, QByteArray>& entries)
{
    QMap<QString, QByteArray> kept;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
        if (!entry.key().contains(QLatin1String(".vornik-stage-")))
            kept.insert(entry.key(), entry.value());
    return kept;
}

// Makes the folder hold exactly the entries (folders and files; entriesOf's form).
void restore(const QString& folder, const QMap<QString, QByteArray>& entries)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        const QString path = QDir(folder).filePath(entry.key());
        if (entry.value() == "folder") {
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(entry.value());
    }
}

// A run bounded in memory (4 GiB of address space) and in time (two minutes), killed by the
// shim after `steps` renames of its commit (Kill, Interrupt) or `steps` removals of entries
// below a stage (KillInRemoval), or with no room for a byte in the watched folder; its exit
// status.
enum class Cut { Kill, Interrupt, KillInRemoval, NoRoom };
QProcess::ExitStatus boundedRun(const VornikSandbox& sandbox, const QStringList& arguments, const QString& watched,
                                Cut cut, int steps, QString& out)
{
    const ShimEnvironment shim(QFileInfo(watched).canonicalFilePath(), cut == Cut::NoRoom ? 0 : -1, QString());
    if (cut == Cut::Kill || cut == Cut::Interrupt)
        qputenv("VORNIK_TEST_KILL_AFTER_RENAMES", QByteArray::number(steps));
    if (cut == Cut::KillInRemoval)
        qputenv("VORNIK_TEST_KILL_AFTER_REMOVALS", QByteArray::number(steps));
    if (cut == Cut::Interrupt)
        qputenv("VORNIK_TEST_KILL_SIGNAL", QByteArray::number(SIGINT));
    const std::unique_ptr<QProcess> run = sandbox.start(arguments, QString(), [] {
        const rlim_t bytes = rlim_t(4) << 30;
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
    });
    qunsetenv("VORNIK_TEST_KILL_AFTER_RENAMES");
    qunsetenv("VORNIK_TEST_KILL_AFTER_REMOVALS");
    qunsetenv("VORNIK_TEST_KILL_SIGNAL");
    EXPECT_TRUE(run->waitForStarted());
    if (!run->waitForFinished(120000)) {
        run->kill();
        run->waitForFinished();
        ADD_FAILURE() << "the run did not end within two minutes";
    }
    out = QString::fromUtf8(run->readAllStandardOutput());
    return run->exitStatus();
}

// A writing action's sandbox ready for runs cut in their commit: the archive that
// archive-extract reads made first, a file of the user's in the watched folder, the action run
// once (`newSet`: the folder then), and `earlier`, that set with bytes of its own in every file
// the run wrote, which each cut run starts from.
struct CommitRound
{
    QStringList arguments;
    QString watched;
    QMap<QString, QByteArray> newSet;
    QMap<QString, QByteArray> earlier;
};

void prepareCommitRound(const VornikSandbox& sandbox, const WritingAction& action, CommitRound& round)
{
    sandbox.copyData(QString::fromLatin1(action.data));
    round.arguments = QStringList{QString::fromLatin1(action.name)} + action.arguments;
    if (QLatin1String(action.name) == QLatin1String("archive-extract")) {
        ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), QStringLiteral("mdl_archive/wood")}).exitCode, 0);
        ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("made"))));
        ASSERT_TRUE(QFile::rename(sandbox.path(QStringLiteral("mdl_archive/wood/wood.mdr")),
                                  sandbox.path(QStringLiteral("made/wood.mdr"))));
    }
    round.watched = sandbox.path(QString::fromLatin1(action.watched));
    QDir().mkpath(round.watched);
    {
        QFile user(QDir(round.watched).filePath(QStringLiteral("user.txt")));
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write("the user's");
    }
    const QMap<QString, QByteArray> beforeFirst = entriesOf(round.watched);
    ASSERT_EQ(sandbox.run(round.arguments).exitCode, 0);
    round.newSet = entriesOf(round.watched);
    round.earlier = round.newSet;
    for (auto entry = round.earlier.begin(); entry != round.earlier.end(); ++entry)
        if (!beforeFirst.contains(entry.key()) && entry.value() != "folder" && !isWrittenFilesRecord(entry.key()))
            entry.value() = "earlier " + entry.key().toUtf8();
}

// Runs every writing action cut (`cut`) after each step (rename of its commit, or removal below
// a stage) in turn, from the `first` on, each run starting from the earlier set and from what
// `before` (when given) did to it, until a run ends uncut; `check` judges each cut run by its
// output and the folder it left. Each action is cut at least once.
using RoundCheck = std::function<void(const VornikSandbox&, const CommitRound&, const QString&)>;
void cutAtEveryStep(Cut cut, int first, const std::function<void(const VornikSandbox&, const CommitRound&)>& before,
                    const RoundCheck& check)
{
    for (const WritingAction& action : writingActions) {
        SCOPED_TRACE(action.name);
        const VornikSandbox sandbox;
        CommitRound round;
        prepareCommitRound(sandbox, action, round);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        int cuts = 0;
        for (int steps = first; steps < 400; ++steps) {
            SCOPED_TRACE("cut after step " + std::to_string(steps));
            restore(round.watched, round.earlier);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            if (before) {
                before(sandbox, round);
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
            }
            QString out;
            if (boundedRun(sandbox, round.arguments, round.watched, cut, steps, out) == QProcess::NormalExit)
                break;
            ++cuts;
            check(sandbox, round, out);
        }
        EXPECT_GT(cuts, 0);
    }
}

void cutAtEveryRename(Cut cut, int first, const RoundCheck& check)
{
    cutAtEveryStep(cut, first, {}, check);
}

// Whether the folder holds the earlier set or the new one whole.
void expectEarlierOrNewSet(const CommitRound& round, const QMap<QString, QByteArray>& after, const QString& out)
{
    EXPECT_TRUE(after == round.newSet || after == round.earlier)
        << "the folder holds: " << QStringList(after.keys()).join(u' ').toStdString() << "\n" << out.toStdString();
}

// A SIGKILL after any rename of a commit (and before its first) cuts the commit: once the next
// run into the folder has started, the folder holds the earlier set or the new one whole, and
// every file of the user's. The next run finds no room for its own files, so that what it found
// and finished shows, not what it writes.
TEST(AllOrNothing, aCommitCutByAKillIsFinishedByTheNextRun)
{
    cutAtEveryRename(Cut::Kill, 0, [](const VornikSandbox& sandbox, const CommitRound& round, const QString&) {
        QString out;
        boundedRun(sandbox, round.arguments, round.watched, Cut::NoRoom, 0, out);
        expectEarlierOrNewSet(round, outsideStages(entriesOf(round.watched)), out);
    });
}

// The same cut commit, its folder copied (new inode numbers for every entry, as a backup
// restored gives) or moved away and back before the next run: the next run finishes it as it
// finishes the folder itself.
TEST(AllOrNothing, aCommitCutByAKillIsFinishedInAFolderCopiedOrMovedMeanwhile)
{
    for (const bool copied : {true, false}) {
        SCOPED_TRACE(copied ? "copied with cp -a" : "moved with mv");
        cutAtEveryRename(
            Cut::Kill, 0, [copied](const VornikSandbox& sandbox, const CommitRound& round, const QString&) {
                const QString away = round.watched + QStringLiteral(".away");
                if (copied) {
                    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), round.watched, away}), 0);
                    ASSERT_TRUE(QDir(round.watched).removeRecursively());
                } else {
                    ASSERT_TRUE(QDir().rename(round.watched, away));
                }
                ASSERT_TRUE(QDir().rename(away, round.watched));
                QString out;
                boundedRun(sandbox, round.arguments, round.watched, Cut::NoRoom, 0, out);
                const QMap<QString, QByteArray> after = entriesOf(round.watched);
                EXPECT_EQ(QStringList(after.keys()).filter(QStringLiteral(".vornik-stage-")), QStringList())
                    << out.toStdString();
                expectEarlierOrNewSet(round, after, out);
            });
    }
}

// A SIGKILL after any file step of a stage's removal, the next run's removal of a dead stage
// (a commit killed after its first rename, which it finishes) or the end of its own commit,
// leaves nothing the run after it does not remove: no stage stays, and the folder holds the
// earlier set or the new one whole.
TEST(AllOrNothing, aStageRemovalCutByAKillLeavesNoStage)
{
    const auto leaveDeadStage = [](const VornikSandbox& sandbox, const CommitRound& round) {
        QString out;
        ASSERT_EQ(boundedRun(sandbox, round.arguments, round.watched, Cut::Kill, 1, out), QProcess::CrashExit) << out.toStdString();
        ASSERT_FALSE(entriesOf(round.watched).keys().filter(QStringLiteral(".vornik-stage-")).isEmpty());
    };
    cutAtEveryStep(Cut::KillInRemoval, 1, leaveDeadStage, [](const VornikSandbox& sandbox, const CommitRound& round, const QString&) {
        // At every step the stage holds its marker, or nothing: it is still known as a stage.
        const QDir watched(round.watched);
        for (const QString& stage : watched.entryList({QStringLiteral(".vornik-stage-*")}, QDir::Dirs | QDir::Hidden)) {
            const QStringList held = QDir(watched.filePath(stage)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            EXPECT_TRUE(held.isEmpty() || held.contains(QStringLiteral(".vornik-stage-marker")))
                << stage.toStdString() << " holds " << held.join(u' ').toStdString();
        }
        QString out;
        boundedRun(sandbox, round.arguments, round.watched, Cut::NoRoom, 0, out);
        const QMap<QString, QByteArray> after = entriesOf(round.watched);
        EXPECT_EQ(QStringList(after.keys()).filter(QStringLiteral(".vornik-stage-")), QStringList()) << out.toStdString();
        expectEarlierOrNewSet(round, after, out);
    });
}

// SIGINT after any rename of a commit waits for the commit and the removal of the stage to
// end: the run says its temporary files are removed, and they are.
TEST(AllOrNothing, aStopDuringACommitWaitsForItAndForTheStagesRemoval)
{
    cutAtEveryRename(Cut::Interrupt, 1, [](const VornikSandbox&, const CommitRound& round, const QString& out) {
        EXPECT_EQ(out.split(u'\n').count(QStringLiteral("[ERROR][App]Stopped by SIGINT: the run's temporary files are removed")), 1)
            << out.toStdString();
        expectEarlierOrNewSet(round, entriesOf(round.watched), out);
    });
}

} // namespace

namespace {

// A disk with room for the textures once but not twice: the export writes each texture once
// (the module twice, and 2 KiB for the stage's marker and plan) and puts them in its texture
// folder as on any disk, leaving nothing beside the module.
TEST(AllOrNothing, anExportNeedsRoomForItsTexturesOnce)
{
    for (const WritingAction& action : writingActions) {
        if (QLatin1String(action.data) != QLatin1String("e2e/qlm_instances") || QLatin1String(action.blocked).endsWith(QLatin1String(".mdle")))
            continue;
        SCOPED_TRACE(action.name);
        const VornikSandbox sandbox;
        sandbox.copyData(QString::fromLatin1(action.data));
        const QStringList arguments = QStringList{QString::fromLatin1(action.name)} + action.arguments;
        const QString watched = sandbox.path(QString::fromLatin1(action.watched));
        ASSERT_EQ(sandbox.run(arguments).exitCode, 0);
        const QMap<QString, QByteArray> written = entriesOf(watched);
        qint64 modules = 0;
        for (auto entry = written.cbegin(); entry != written.cend(); ++entry)
            if (entry.key().endsWith(QLatin1String(".mdl")))
                modules += entry.value().size();
        QDir(watched).removeRecursively();
        QDir().mkpath(watched);
        const qint64 room = bytesOf(written) + modules + 2048;
        const ShimEnvironment shim(QFileInfo(watched).canonicalFilePath(), room, QString());
        const VornikTest::RunResult tight = sandbox.run(arguments);
        EXPECT_EQ(tight.exitCode, 0) << tight.out.toStdString();
        EXPECT_EQ(entriesOf(watched), written) << tight.out.toStdString();
    }
}

// A run that crashes in the middle of an MDLE export (an abort, as an exception no thread
// caught ends it, a fault, or a stack overflow, where the handler finds no stack left but its
// own), its bundled resources half written into the runtime's folder in TMPDIR, removes that
// folder and its stage itself, and ends by the signal.
TEST(AllOrNothing, aRunThatCrashesInAnExportLeavesNoTemporaryFolderOrStage)
{
    struct Crash
    {
        const char* name;
        int signal;
        bool overflow; // the run overflows its stack itself; no signal is sent
    };
    for (const Crash& crash :
         {Crash{"abort", SIGABRT, false}, Crash{"fault", SIGSEGV, false}, Crash{"stack overflow", SIGSEGV, true}}) {
        SCOPED_TRACE(crash.name);
        const int signal = crash.signal;
        const VornikSandbox sandbox;
        sandbox.copyData(QStringLiteral("e2e/qlm_instances"));
        const QString temporaries = sandbox.path(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkpath(temporaries));
        const QString paused = sandbox.path(QStringLiteral("paused"));
        const QStringList arguments{QStringLiteral("qlm-graph-export-mdle"),
                                    QStringLiteral("e2e/qlm_instances/instances.qlm"),
                                    QStringLiteral("--mdl-root-dir"),
                                    QStringLiteral("e2e/qlm_instances/mdl"),
                                    QStringLiteral("--qlm-graph-url"),
                                    QStringLiteral("surface_material"),
                                    QStringLiteral("--od"),
                                    QStringLiteral("out")};
        std::unique_ptr<QProcess> run;
        {
            const ShimEnvironment shim(QFileInfo(temporaries).canonicalFilePath(), -1, paused, crash.overflow);
            run = sandbox.start(arguments);
        }
        ASSERT_TRUE(run->waitForStarted());
        // The shim holds the first write into TMPDIR (a resource of the MDLE) for a minute.
        for (int tries = 0; tries < 600 && !QFileInfo::exists(paused) && !crash.overflow; ++tries)
            QThread::msleep(100);
        if (!crash.overflow) {
            ASSERT_TRUE(QFileInfo::exists(paused));
            ASSERT_EQ(QDir(temporaries).entryList({QStringLiteral("mdlrt_mdle_*")}, QDir::Dirs).size(), 1);
            ::kill(static_cast<pid_t>(run->processId()), signal);
        }
        ASSERT_TRUE(run->waitForFinished(60000));
        EXPECT_EQ(run->exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(run->exitCode(), signal);
        EXPECT_TRUE(QFileInfo::exists(paused));
        EXPECT_EQ(QDir(temporaries).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        EXPECT_EQ(
            QDir(sandbox.path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }
}

} // namespace

namespace {

// An extraction over an earlier one whose folder was made read-only: the earlier tree goes
// whole, the read-only folder with it, and no copy of it stays behind in a stage. Run as
// another user than root (permissions do not stop root).
TEST(AllOrNothing, anExtractionReplacesAReadOnlyEarlierTree)
{
    const VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_archive/wood"));
    const QString dropRoot = ::geteuid() == 0 ? QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups") : QString();
    const QString extract = QStringLiteral("timeout 60 \"$0\" archive-extract mdl_archive/wood/wood.mdr --od out");
    const QString script = QStringLiteral("chmod -R a+rwX . && chmod 777 . && %1 sh -c 'timeout 60 \"$0\" archive-create mdl_archive/wood"
                                          " && %2 && chmod 555 out/wood/wood/textures && %2' \"$0\"")
                               .arg(dropRoot, extract);
    const VornikTest::RunResult result =
        sandbox.run({QStringLiteral("-c"), script, VornikTest::programPath()}, QStringLiteral("/bin/sh"));
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
    const QStringList entries = entriesOf(sandbox.path(QStringLiteral("out"))).keys();
    EXPECT_TRUE(entries.filter(QStringLiteral(".vornik-stage-")).isEmpty()) << entries.join(u' ').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("wood/wood/textures/grain.png"))) << entries.join(u' ').toStdString();
}

// A killed run's commit that a file in the way stops (one where the folder of its target was)
// is kept with its stage, and the next run fails on one line naming the file and the system's
// reason before it writes; once the way is clear, a run finishes that commit and writes its own.
TEST(AllOrNothing, aKilledCommitThatCannotBeFinishedHoldsTheFolderUntilItCan)
{
    const WritingAction& action = writingActions[0];
    const VornikSandbox sandbox;
    sandbox.copyData(QString::fromLatin1(action.data));
    const QStringList arguments = QStringList{QString::fromLatin1(action.name)} + action.arguments;
    const QString out = sandbox.path(QString::fromLatin1(action.watched));
    const QString stage = sandbox.makeStage(QString::fromLatin1(action.watched) + "/.vornik-stage-99999999_Ab3dEf",
                                            {QStringLiteral("killed.txt")});
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(stage + "/killed.txt").constData(), &info), 0);
    Zelk::Core::CommitPlan plan;
    plan.steps.push_back({"killed.txt", "f/killed.txt"});
    ASSERT_TRUE(Zelk::Core::writeCommitPlan(stage.toStdString(), plan));
    sandbox.makeFile(QString::fromLatin1(action.watched) + "/f");

    const RunResult blocked = sandbox.run(arguments);
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_EQ(blocked.lines().filter(QStringLiteral("[ERROR][App]")),
              QStringList{QStringLiteral("[ERROR][App]Cannot make the run's stage: '%1/f/killed.txt': an earlier run's "
                                         "unfinished commit cannot be finished (Not a directory); its stage '%2' is "
                                         "kept, and the next run into the folder finishes it once what stands in its "
                                         "way is moved")
                              .arg(out, stage)})
        << blocked.out.toStdString();
    EXPECT_EQ(entriesOf(out).keys(), (QList<QString>{".vornik-stage-99999999_Ab3dEf", ".vornik-stage-99999999_Ab3dEf/.vornik-stage-marker",
                                                     ".vornik-stage-99999999_Ab3dEf/.vornik-stage-plan",
                                                     ".vornik-stage-99999999_Ab3dEf/killed.txt", "f"}));

    ASSERT_TRUE(QFile::remove(out + "/f"));
    const RunResult cleared = sandbox.run(arguments);
    EXPECT_EQ(cleared.exitCode, 0) << cleared.out.toStdString();
    EXPECT_TRUE(QFileInfo(out + "/f/killed.txt").isFile());
    EXPECT_TRUE(QFileInfo::exists(out + "/" + QString::fromLatin1(action.blocked)));
    EXPECT_FALSE(QFileInfo::exists(stage));
}

// Whether the process is stopped (by SIGSTOP), read from its /proc entry.
bool isStopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype state = text.lastIndexOf(')') + 2;
    return state > 1 && state < text.size() && text[state] == 'T';
}

// Starts a run that the shim cuts with `signal` right after its `renames`-th rename into the
// folder `watched` (its canonical path; at the first rename, before it, for 0), and waits until
// it is stopped (SIGSTOP) or has ended; whether it was so cut.
[[nodiscard]] bool startCutRun(const VornikSandbox& sandbox, const QStringList& arguments, const QString& watched,
                               int renames, int signal, std::unique_ptr<QProcess>& run)
{
    {
        const ShimEnvironment shim(watched, -1, QString());
        qputenv("VORNIK_TEST_KILL_AFTER_RENAMES", QByteArray::number(renames));
        qputenv("VORNIK_TEST_KILL_SIGNAL", QByteArray::number(signal));
        run = sandbox.start(arguments);
        qunsetenv("VORNIK_TEST_KILL_AFTER_RENAMES");
        qunsetenv("VORNIK_TEST_KILL_SIGNAL");
    }
    if (!run->waitForStarted())
        return false;
    if (signal != SIGSTOP)
        return run->waitForFinished(60000) && run->exitStatus() == QProcess::CrashExit;
    for (int tries = 0; tries < 600 && !isStopped(run->processId()); ++tries)
        QThread::msleep(50);
    return isStopped(run->processId());
}

// Reads the run's output until it says that it waits for another run's commit.
QByteArray untilItWaits(QProcess& run)
{
    QByteArray out;
    for (int tries = 0; tries < 600 && !out.contains("Waiting for the run") && run.state() == QProcess::Running;
         ++tries) {
        run.waitForReadyRead(50);
        out += run.readAllStandardOutput();
    }
    return out;
}

// A run stopped (SIGSTOP) inside its commit holds the folder: the next run into it says that
// it waits, for which run and how long, and fails on one line naming that run once the bound
// is over; a run that waits while the stopped one is resumed writes its set after it.
TEST(AllOrNothing, aRunStoppedInItsCommitIsWaitedForABoundedTime)
{
    // archive-create: the one rename of its commit is the first the shim counts.
    const WritingAction& action = writingActions[4];
    const VornikSandbox sandbox;
    sandbox.copyData(QString::fromLatin1(action.data));
    const QStringList arguments = QStringList{QString::fromLatin1(action.name)} + action.arguments;
    const QString out = sandbox.path(QString::fromLatin1(action.watched));
    std::unique_ptr<QProcess> stopped;
    ASSERT_TRUE(startCutRun(sandbox, arguments, QFileInfo(out).canonicalFilePath(), 1, SIGSTOP, stopped))
        << "the first run did not stop in its commit";
    const qint64 pid = stopped->processId();

    const QString canonical = QFileInfo(out).canonicalFilePath();
    qputenv("VORNIK_COMMIT_WAIT_SECONDS", "1");
    const RunResult bounded = sandbox.run(arguments);
    qunsetenv("VORNIK_COMMIT_WAIT_SECONDS");
    EXPECT_EQ(bounded.exitCode, 1);
    EXPECT_EQ(
        bounded.lines().filter(QStringLiteral("Waiting for")),
        QStringList{QStringLiteral("[WARNING][App]Waiting for the run %1 to end its commit into '%2' (at most 1 s)")
                        .arg(pid)
                        .arg(canonical)})
        << bounded.out.toStdString();
    EXPECT_EQ(
        bounded.lines().filter(QStringLiteral("[ERROR]")),
        QStringList{
            QStringLiteral("[ERROR][App]Cannot write '%1/wood': the run %2 holds the folder in its commit and did not "
                           "end it within 1 s (a stopped run is ended or resumed with SIGCONT)")
                .arg(canonical)
                .arg(pid)})
        << bounded.out.toStdString();

    const std::unique_ptr<QProcess> waiting = sandbox.start(arguments);
    ASSERT_TRUE(waiting->waitForStarted());
    const QByteArray waited = untilItWaits(*waiting);
    EXPECT_TRUE(waited.contains("Waiting for the run")) << waited.toStdString();
    ::kill(pid_t(pid), SIGCONT);
    ASSERT_TRUE(stopped->waitForFinished(60000));
    EXPECT_EQ(stopped->exitCode(), 0);
    ASSERT_TRUE(waiting->waitForFinished(60000));
    EXPECT_EQ(waiting->exitCode(), 0) << (waited + waiting->readAllStandardOutput()).toStdString();
    EXPECT_EQ(QDir(out).entryList({QStringLiteral(".vornik-stage-*")}, QDir::Dirs | QDir::Hidden), QStringList());
}

// A commit whose renames fail after its first, the undo of that one too, ends the run on one
// line naming the file that could not be put back, the step that failed and the system's
// reasons: the folder holds part of the new set, and that is said.
TEST(AllOrNothing, aCommitWhoseUndoFailsSaysTheFolderHoldsPartOfTheSet)
{
    const WritingAction& action = writingActions[0];
    const VornikSandbox sandbox;
    sandbox.copyData(QString::fromLatin1(action.data));
    const QString out = sandbox.path(QString::fromLatin1(action.watched));
    QDir().mkpath(out);
    RunResult result;
    {
        const ShimEnvironment shim(QFileInfo(out).canonicalFilePath(), -1, QString());
        qputenv("VORNIK_TEST_FAIL_AFTER_RENAMES", "1");
        result = sandbox.run(QStringList{QString::fromLatin1(action.name)} + action.arguments);
        qunsetenv("VORNIK_TEST_FAIL_AFTER_RENAMES");
    }
    EXPECT_EQ(result.exitCode, 1);
    const QStringList errors = result.lines().filter(QStringLiteral("[ERROR][App]"));
    ASSERT_EQ(errors.size(), 1) << result.out.toStdString();
    const QRegularExpression line(
        "^\\[ERROR\\]\\[App\\]Cannot write '" + QRegularExpression::escape(out) +
        "/[^']+': what it replaced cannot be put back \\(Input/output error\\) after '" +
        QRegularExpression::escape(out) +
        "/[^']+' failed \\(Input/output error\\): the folder holds part of the new set; the "
        "earlier '[^']+' is kept as '" +
        QRegularExpression::escape(out) +
        "/\\.vornik-stage-[^']+/\\.vornik-stage-replaced-[0-9]+', in the stage '[^']+'; once what stands "
        "in the way of '[^']+' is moved away, the next run into the folder finishes the commit$");
    EXPECT_TRUE(line.match(errors.front()).hasMatch()) << errors.front().toStdString();
    // The next run finishes the commit the stage kept: the folder holds the new set, no stage.
    const RunResult next = sandbox.run(QStringList{QString::fromLatin1(action.name)} + action.arguments);
    EXPECT_EQ(next.exitCode, 0) << next.out.toStdString();
    EXPECT_EQ(QDir(out).entryList({QStringLiteral(".vornik-stage-*")}, QDir::Dirs | QDir::Hidden), QStringList());
}

} // namespace

namespace {

// An extraction into "out" over an earlier one holding a file of the user's ("out/wood/user.txt"),
// stopped (SIGSTOP) or killed (SIGKILL) right after the first step of its commit has moved the
// earlier "out/wood" into its stage.
struct CutExtraction
{
    QString out;
    QStringList arguments;
    std::unique_ptr<QProcess> run;
};

void startCutExtraction(const VornikSandbox& sandbox, CutExtraction& extraction, int signal = SIGSTOP)
{
    sandbox.copyData(QStringLiteral("mdl_archive/wood"));
    ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), QStringLiteral("mdl_archive/wood")}).exitCode, 0);
    ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("made"))));
    ASSERT_TRUE(QFile::rename(sandbox.path(QStringLiteral("mdl_archive/wood/wood.mdr")),
                              sandbox.path(QStringLiteral("made/wood.mdr"))));
    extraction.arguments = QStringList{QStringLiteral("archive-extract"), QStringLiteral("made/wood.mdr"),
                                       QStringLiteral("--od"), QStringLiteral("out")};
    ASSERT_EQ(sandbox.run(extraction.arguments).exitCode, 0);
    extraction.out = QFileInfo(sandbox.path(QStringLiteral("out"))).canonicalFilePath();
    {
        QFile user(extraction.out + QStringLiteral("/wood/user.txt"));
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write("the user's");
    }
    ASSERT_TRUE(startCutRun(sandbox, extraction.arguments, extraction.out, 1, signal, extraction.run))
        << "the extraction was not cut in its commit";
    ASSERT_FALSE(QFileInfo::exists(extraction.out + QStringLiteral("/wood")));
}

// A folder made where the commit's step had moved the earlier one away (as a run into a folder
// below it would make its own) stops the step and its undo: the run fails on one line saying
// where the earlier folder is kept, its stage stays with marker and plan holding it, and once
// the way is clear the next run finishes that commit, the user's file in place.
TEST(AllOrNothing, aCommitWhoseUndoFailsKeepsItsStageAndSaysWhereTheEarlierFilesAre)
{
    const VornikSandbox sandbox;
    CutExtraction extraction;
    startCutExtraction(sandbox, extraction);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const QString wood = extraction.out + QStringLiteral("/wood");
    sandbox.makeFile(QStringLiteral("out/wood/other/made.txt"));
    ::kill(pid_t(extraction.run->processId()), SIGCONT);
    ASSERT_TRUE(extraction.run->waitForFinished(60000));
    const QString out = QString::fromUtf8(extraction.run->readAllStandardOutput());
    EXPECT_EQ(extraction.run->exitCode(), 1) << out.toStdString();

    const QStringList stages =
        QDir(extraction.out).entryList({QStringLiteral(".vornik-stage-*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(stages.size(), 1) << out.toStdString();
    const QString stage = extraction.out + u'/' + stages.front();
    const QString aside = stage + QStringLiteral("/.vornik-stage-replaced-0");
    EXPECT_EQ(out.split(u'\n').filter(QStringLiteral("[ERROR]")),
              QStringList{
                  "[ERROR][App]Cannot write '" + wood + "': what it replaced cannot be put back (File exists) after '" +
                  wood + "' failed (Directory not empty): the folder holds part of the new set; the earlier '" + wood +
                  "' is kept as '" + aside + "', in the stage '" + stage + "'; once what stands in the way of '" +
                  wood + "' is moved away, the next run into the folder finishes the commit"})
        << out.toStdString();
    EXPECT_EQ(fileBytes(aside + QStringLiteral("/user.txt")), QByteArray("the user's"));
    EXPECT_TRUE(QFileInfo::exists(stage + QStringLiteral("/.vornik-stage-marker")));
    EXPECT_TRUE(QFileInfo::exists(stage + QStringLiteral("/.vornik-stage-plan")));

    ASSERT_TRUE(QDir(wood).removeRecursively());
    const VornikTest::RunResult next = sandbox.run(extraction.arguments);
    EXPECT_EQ(next.exitCode, 0) << next.out.toStdString();
    EXPECT_EQ(fileBytes(wood + QStringLiteral("/user.txt")), QByteArray("the user's")) << next.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(wood + QStringLiteral("/wood/wood.mdl")));
    EXPECT_EQ(QDir(extraction.out).entryList({QStringLiteral(".vornik-stage-*")}, QDir::Dirs | QDir::Hidden),
              QStringList());
}

// A run whose output folder lies inside the folder another run's commit is replacing waits for
// that commit, says so, and then writes into the new folder: the two sets stand side by side.
TEST(AllOrNothing, aRunIntoAFolderBeingReplacedWaitsForThatCommit)
{
    const VornikSandbox sandbox;
    CutExtraction extraction;
    startCutExtraction(sandbox, extraction);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::unique_ptr<QProcess> inside =
        sandbox.start({QStringLiteral("archive-extract"), QStringLiteral("made/wood.mdr"), QStringLiteral("--od"),
                       QStringLiteral("out/wood/copy")});
    ASSERT_TRUE(inside->waitForStarted());
    const QByteArray waited = untilItWaits(*inside);
    EXPECT_TRUE(waited.contains(
        QStringLiteral("[WARNING][App]Waiting for the run %1 to end its commit into '%2' (at most 120 s)")
            .arg(extraction.run->processId())
            .arg(extraction.out)
            .toUtf8()))
        << waited.toStdString();
    EXPECT_FALSE(QFileInfo::exists(extraction.out + QStringLiteral("/wood")));
    ::kill(pid_t(extraction.run->processId()), SIGCONT);
    ASSERT_TRUE(extraction.run->waitForFinished(60000));
    EXPECT_EQ(extraction.run->exitCode(), 0) << extraction.run->readAllStandardOutput().toStdString();
    ASSERT_TRUE(inside->waitForFinished(60000));
    EXPECT_EQ(inside->exitCode(), 0) << (waited + inside->readAllStandardOutput()).toStdString();
    EXPECT_TRUE(QFileInfo::exists(extraction.out + QStringLiteral("/wood/wood/wood.mdl")));
    EXPECT_TRUE(QFileInfo::exists(extraction.out + QStringLiteral("/wood/copy/wood/wood/wood.mdl")));
    EXPECT_EQ(fileBytes(extraction.out + QStringLiteral("/wood/user.txt")), QByteArray("the user's"));
    EXPECT_EQ(QDir(extraction.out).entryList({QStringLiteral(".vornik-stage-*")}, QDir::Dirs | QDir::Hidden),
              QStringList());
}

// The same run into the folder after a kill cut that commit: it finishes the killed commit before
// it makes its folder, so both sets stand, and the next run into "out" finds nothing to settle.
TEST(AllOrNothing, aRunIntoAFolderAKilledCommitWasReplacingFinishesThatCommitFirst)
{
    const VornikSandbox sandbox;
    CutExtraction extraction;
    startCutExtraction(sandbox, extraction, SIGKILL);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const VornikTest::RunResult inside =
        sandbox.run({QStringLiteral("archive-extract"), QStringLiteral("made/wood.mdr"), QStringLiteral("--od"),
                     QStringLiteral("out/wood/copy")});
    EXPECT_EQ(inside.exitCode, 0) << inside.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(extraction.out + QStringLiteral("/wood/wood/wood.mdl")));
    EXPECT_TRUE(QFileInfo::exists(extraction.out + QStringLiteral("/wood/copy/wood/wood/wood.mdl")));
    EXPECT_EQ(fileBytes(extraction.out + QStringLiteral("/wood/user.txt")), QByteArray("the user's"));
    EXPECT_EQ(QDir(extraction.out).entryList({QStringLiteral(".vornik-stage-*")}, QDir::Dirs | QDir::Hidden),
              QStringList());
    EXPECT_EQ(sandbox.run(extraction.arguments).exitCode, 0);
}

} // namespace

namespace {

// The distil of the fixture's material into "o", for the target ue4 (base_color.exr,
// metallic.exr and four more maps) or diffuse (diffuse_color.exr, diffuse_roughness.exr).
QStringList distilInto(const char* target)
{
    return QStringLiteral("qlm-graph-distill e2e/qlm_instances/instances.qlm --mdl-root-dir e2e/qlm_instances/mdl "
                          "--qlm-graph-url surface_material --size 16 --od o --target %1")
        .arg(QLatin1String(target))
        .split(u' ');
}

const QStringList describeInto{QStringLiteral("module-info"), QStringLiteral("--module-path"), QStringLiteral("::tex"),
                               QStringLiteral("--od"), QStringLiteral("o")};
const QStringList extractInto{QStringLiteral("archive-extract"), QStringLiteral("made/wood.mdr"),
                              QStringLiteral("--od"), QStringLiteral("o")};

// A window between what a run decides about its output folder and what its commit does there,
// made by a run cut in its commit: stopped (SIGSTOP, resumed after the window) or killed after
// `renames` renames into "o" (at the first, before it, for 0).
struct DecisionWindow
{
    const char* name;
    // The runs before the window, in turn.
    std::vector<QStringList> before;
    QStringList cut;
    int renames;
    int signal;
    // Started while the cut run holds the folder: it waits for it (none when empty).
    QStringList waiting;
    // The file of "o" the user writes in the window (none when empty).
    QString userFile;
    // The run after the window, which finishes a killed commit (none when empty).
    QStringList after;
    // A line of the run that decides ("@" the folder "o"), and what "o" then holds, with the
    // files its distil record names.
    QString line;
    QStringList held;
    QStringList recorded;
};

QString finished(QProcess& run, const QByteArray& read)
{
    EXPECT_TRUE(run.waitForFinished(60000));
    return QString::fromUtf8(read + run.readAllStandardOutput());
}

void runDecisionWindow(const DecisionWindow& window)
{
    SCOPED_TRACE(window.name);
    const VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("e2e/qlm_instances"));
    sandbox.copyData(QStringLiteral("mdl_archive/wood"));
    ASSERT_EQ(sandbox.run({QStringLiteral("archive-create"), QStringLiteral("mdl_archive/wood")}).exitCode, 0);
    ASSERT_TRUE(QDir().mkpath(sandbox.path(QStringLiteral("made"))));
    ASSERT_TRUE(QFile::rename(sandbox.path(QStringLiteral("mdl_archive/wood/wood.mdr")),
                              sandbox.path(QStringLiteral("made/wood.mdr"))));
    const QString o = sandbox.path(QStringLiteral("o"));
    ASSERT_TRUE(QDir().mkpath(o));
    for (const QStringList& arguments : window.before)
        ASSERT_EQ(sandbox.run(arguments).exitCode, 0) << arguments.join(u' ').toStdString();

    std::unique_ptr<QProcess> cut;
    ASSERT_TRUE(startCutRun(sandbox, window.cut, QFileInfo(o).canonicalFilePath(), window.renames, window.signal, cut))
        << "the run was not cut in its commit";
    std::unique_ptr<QProcess> waiting;
    QByteArray waited;
    if (!window.waiting.isEmpty()) {
        waiting = sandbox.start(window.waiting);
        ASSERT_TRUE(waiting->waitForStarted());
        waited = untilItWaits(*waiting);
        ASSERT_TRUE(waited.contains("Waiting for the run")) << waited.toStdString();
    }
    if (!window.userFile.isEmpty()) {
        QFile user(QDir(o).filePath(window.userFile));
        ASSERT_TRUE(user.open(QIODevice::WriteOnly | QIODevice::Truncate));
        user.write("the user's");
    }
    QString deciding;
    if (window.signal == SIGSTOP) {
        ::kill(pid_t(cut->processId()), SIGCONT);
        deciding = finished(*cut, {});
        EXPECT_EQ(cut->exitCode(), 0) << deciding.toStdString();
    }
    if (waiting) {
        deciding = finished(*waiting, waited);
        EXPECT_EQ(waiting->exitCode(), 0) << deciding.toStdString();
    }
    if (!window.after.isEmpty()) {
        const VornikTest::RunResult after = sandbox.run(window.after);
        EXPECT_EQ(after.exitCode, 0) << after.out.toStdString();
        deciding = after.out;
    }
    if (!window.line.isEmpty()) {
        QString line = window.line;
        EXPECT_EQ(deciding.split(u'\n').count(line.replace(u'@', o)), 1) << deciding.toStdString();
    }
    EXPECT_EQ(QDir(o).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), window.held)
        << deciding.toStdString();
    QStringList recorded;
    for (const Zelk::Core::WrittenFile& file :
         Zelk::Core::readWrittenFilesRecord(QFile::encodeName(o + "/.vornik-distill").toStdString()))
        recorded.append(QString::fromStdString(file.path));
    EXPECT_EQ(recorded, window.recorded);
    if (!window.userFile.isEmpty()) {
        EXPECT_EQ(fileBytes(QDir(o).filePath(window.userFile)), QByteArray("the user's"));
    }
}

} // namespace

// What a run decides about its output folder (which of an earlier run's files go, what an
// extraction keeps of the folder it replaces) it decides holding the folder, and each removal
// reads its file again as it goes: a file the user writes while the run waits for the folder,
// between its plan and its removals, or before another action finishes a killed commit, is kept
// with the line that names it; a run that commits while another waits has its files seen by it.
TEST(AllOrNothing, whatACommitDecidesItDecidesHoldingTheFolder)
{
    const QString mapChanged = QStringLiteral("[WARNING][App]The map '@/base_color.exr' that an earlier distil wrote "
                                              "has changed since: it is kept, and no longer recorded as the distil's");
    const QStringList diffuse{".vornik-distill", "base_color.exr", "diffuse_color.exr", "diffuse_roughness.exr"};
    const QStringList diffuseRecorded{"diffuse_color.exr", "diffuse_roughness.exr"};
    // clang-format off
    const DecisionWindow windows[] = {
        {"a map edited while the distil waits for another run's commit", {distilInto("ue4")}, describeInto, 1, SIGSTOP,
         distilInto("diffuse"), "base_color.exr", {}, mapChanged, diffuse + QStringList{"mdl__tex.json"},
         diffuseRecorded},
        {"a map edited between the distil's plan and its removals", {distilInto("ue4")}, distilInto("diffuse"), 0,
         SIGSTOP, {}, "base_color.exr", {}, mapChanged, diffuse, diffuseRecorded},
        {"a map edited before another action finishes a killed distil's commit", {distilInto("ue4")},
         distilInto("diffuse"), 0, SIGKILL, {}, "base_color.exr", describeInto, mapChanged,
         diffuse + QStringList{"mdl__tex.json"}, diffuseRecorded},
        {"a distil that commits while another into the folder waits", {}, distilInto("ue4"), 1, SIGSTOP,
         distilInto("diffuse"), {}, {}, {}, {".vornik-distill", "diffuse_color.exr", "diffuse_roughness.exr"},
         diffuseRecorded},
        {"a file written into the extracted folder while the extraction waits", {extractInto}, describeInto, 1,
         SIGSTOP, extractInto, "wood/new.txt", {}, "[INFO][App]Kept in '@/wood' 1 file(s) that no extraction wrote: "
         "'new.txt'", {"mdl__tex.json", "wood"}, {}},
    };
    // clang-format on
    for (const DecisionWindow& window : windows)
        runDecisionWindow(window);
}

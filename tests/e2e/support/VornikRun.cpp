/*
 * Gives a test a temporary folder, runs a program inside it and turns what it printed into lines
 * that checks can search. A test first fills the sandbox with data, files or stages, then calls
 * run, which is start followed by finish; a test that needs several processes at once calls those
 * two itself. The free functions below work on the RunResult or on files the run left behind.
 * Setup problems are reported by non-fatal expectations, so the methods carry on and still return
 * a value.
 */
#include "tests/e2e/support/VornikRun.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so it stands in the global namespace,
// next to QString, and not in VornikTest.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << "{\n";
    for (const QString& line : list)
        *out << "  \"" << line.toStdString() << "\"\n";
    *out << '}';
}

namespace VornikTest {

QStringList RunResult::lines() const
{
    // Splitting "a\nb\n" gives "a", "b" and an empty text after the last newline, which is
    // dropped. Empty output gives no lines at all, while a blank line before the end is kept.
    QStringList result = out.split(QLatin1Char('\n'));
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

VornikSandbox::VornikSandbox()
{
    EXPECT_TRUE(root.isValid());
}

VornikSandbox::~VornikSandbox()
{
    // Closing a descriptor releases its lock. This runs before the members are destroyed, so the
    // locks go before the temporary folder is removed.
    for (const int fd : stageLocks)
        ::close(fd);
}

QString VornikSandbox::path(const QString& relative) const
{
    return root.filePath(relative);
}

QString VornikSandbox::makeFile(const QString& relative) const
{
    const QString filePath = path(relative);
    // Opening a file does not create its folders, so they are made first. A file already there is
    // emptied.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QFile file(filePath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << filePath.toStdString();
    return filePath;
}

QString VornikSandbox::makeStage(const QString& relative, const QStringList& files) const
{
    const QString stage = path(relative);
    // Takes the text after the 14-character prefix: ".vornik-stage-123_out_a" leaves "123_out_a".
    // The marker line splits that at the first underscore only, giving "vornik-stage 1 123 out_a".
    const QString name = QFileInfo(stage).fileName().mid(int(qstrlen(".vornik-stage-")));
    QDir().mkpath(stage);
    QFile marker(stage + QStringLiteral("/.vornik-stage-marker"));
    EXPECT_TRUE(marker.open(QIODevice::WriteOnly)) << stage.toStdString();
    marker.write("vornik-stage 1 " + name.section(u'_', 0, 0).toUtf8() + ' ' + name.section(u'_', 1).toUtf8() + '\n');
    for (const QString& file : files)
        makeFile(relative + u'/' + file);
    return stage;
}

QString VornikSandbox::makeLiveStage(const QString& relative, const QStringList& files)
{
    const QString stage = makeStage(relative, files);
    // The lock belongs to this opening of the marker, so another process that opens the file meets
    // it. Close-on-exec keeps a program started later from inheriting the descriptor and holding
    // the lock after the sandbox closes it.
    const int fd = ::open(QFile::encodeName(stage + QStringLiteral("/.vornik-stage-marker")).constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(fd >= 0 && ::flock(fd, LOCK_EX) == 0) << stage.toStdString();
    // Kept even when locking failed, so that the destructor closes it.
    if (fd >= 0)
        stageLocks.push_back(fd);
    return stage;
}

QString VornikSandbox::copyData(const QString& dataFolder) const
{
    const QDir source(QDir(QString::fromStdString(dataDir())).filePath(dataFolder));
    EXPECT_TRUE(source.exists()) << source.path().toStdString() << " (VORNIK_TEST_DATA_DIR)";
    const QDir target(path(dataFolder));
    QDirIterator files(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // The path below the source folder is kept: mdl/a.mdl in the data folder becomes mdl/a.mdl
        // in the copy. QFile::copy does not overwrite, so copying the same folder twice into one
        // sandbox fails the test.
        const QString copy = target.filePath(source.relativeFilePath(file));
        QDir().mkpath(QFileInfo(copy).absolutePath());
        EXPECT_TRUE(QFile::copy(file, copy)) << copy.toStdString();
    }
    return target.path();
}

// CTest names the program's folder; a test program started by hand from the build tree
// finds it beside its own folder ("tests" and "bin").
QString programPath()
{
    QString folder = QString::fromStdString(binDir());
    if (folder.isEmpty())
        folder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).dir().filePath(
            QStringLiteral("../bin"));
    // Cleaning resolves the "..": a test in build/tests leads to build/tests/../bin and so to
    // build/bin/vornik.
    return QDir::cleanPath(QDir(folder).filePath(QStringLiteral("vornik")));
}

QString toolPath(const QString& name)
{
    return QFileInfo(programPath()).dir().filePath(QStringLiteral("tools/") + name);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::unique_ptr<QProcess> VornikSandbox::start(const QStringList& arguments, const QString& chosenProgram,
                                               const std::function<void()>& inChild) const
{
    const QString program = chosenProgram.isEmpty() ? programPath() : chosenProgram;
    EXPECT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString() << " (VORNIK_BIN_DIR)";

    // The caller's environment is the base, so variables not replaced below reach the program
    // unchanged.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Folders that exist are left as they are, so later runs in the same sandbox see the settings
    // and caches of earlier ones.
    for (const char* folder : {"home", "config", "data", "cache", "state", "runtime", "tmp"})
        QDir(root.path()).mkpath(QString::fromLatin1(folder));
    // Qt refuses a runtime folder that others may read.
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));

    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(root.path());
    // The modifier runs between fork and exec, so it should keep to async-signal-safe calls such
    // as setrlimit or dup2.
    if (inChild)
        process->setChildProcessModifier(inChild);
    process->start(program, arguments);
    return process;
}

RunResult VornikSandbox::run(const QStringList& arguments, const QString& chosenProgram,
                             const std::function<void()>& inChild) const
{
    // The temporary process object lives until the end of this full expression, long enough for
    // finish to read from it.
    return finish(*start(arguments, chosenProgram, inChild));
}

RunResult VornikSandbox::finish(QProcess& process)
{
    RunResult result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "vornik did not finish normally: " << process.errorString().toStdString();
        // The second wait lets the killed process end, so the code below can still collect what it
        // wrote. The failure is already recorded, and the caller gets a filled result.
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString noDeviceLine()
{
    return QStringLiteral("[INFO][Internal]No device found matching requested Virel requirements.");
}

QStringList linesWith(const RunResult& result, const QString& text)
{
    return result.lines().filter(text);
}

QString lastWarningOrError(const RunResult& result)
{
    const QStringList lines = result.lines();
    // Searches from the end, then gathers forward. For "[ERROR]a", "    b", "[INFO]c" it passes
    // over the last two, stops at the first and returns "[ERROR]a" joined with "    b"; "[INFO]c"
    // is not indented and ends the message.
    for (qsizetype at = lines.size() - 1; at >= 0; --at) {
        if (!lines[at].startsWith(QLatin1String("[WARNING]")) && !lines[at].startsWith(QLatin1String("[ERROR]")))
            continue;
        QStringList message{lines[at]};
        for (qsizetype next = at + 1; next < lines.size() && lines[next].startsWith(QLatin1String("    ")); ++next)
            message.append(lines[next]);
        return message.join(QLatin1Char('\n'));
    }
    return QString();
}

QStringList errorLines(const RunResult& result)
{
    QStringList errors;
    // Continuation lines do not start with the level, so a message of several lines contributes
    // its first line.
    for (const QString& line : result.lines())
        if (line.startsWith(QLatin1String("[ERROR]")))
            errors.append(line);
    return errors;
}

::testing::AssertionResult containsInOrder(const QStringList& lines, const QStringList& expected)
{
    qsizetype at = 0;
    for (const QString& line : expected) {
        at = lines.indexOf(line, at);
        if (at < 0)
            return ::testing::AssertionFailure() << "missing or out of order: " << line.toStdString() << "\nin:\n"
                                                 << lines.join(QLatin1Char('\n')).toStdString();
        // Moves past the match, so one line cannot serve two expectations: expecting "a" twice
        // needs two lines "a". Lines must match whole.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that is not valid JSON, or whose top level is an array, also gives an empty object.
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString jsonAt(const QJsonObject& object, const QString& path)
{
    QJsonValue current = object;
    for (const QString& step : path.split(QLatin1Char('/'))) {
        // A step that reads as a number is taken as an array index, otherwise as a key. A missing
        // step yields an undefined value that the later steps carry on, so the result is an empty
        // text, as it is for a value that is not a string.
        bool isIndex = false;
        const int index = step.toInt(&isIndex);
        current = isIndex ? current.toArray().at(index) : current.toObject().value(step);
    }
    return current.toString();
}

} // namespace VornikTest

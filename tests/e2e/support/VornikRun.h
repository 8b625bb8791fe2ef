#pragma once
// Runs the real vornik program for the end-to-end tests and gives its exit code, output and log.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

// Readable failure output for Qt strings.
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QStringList& list, std::ostream* out);

namespace VornikTest {

// The outcome of one run of the program.
struct RunResult
{
    int exitCode = -1;
    // Standard output as written.
    QString out;
    QString err;

    QStringList lines() const;
};

// Runs the built program in a sandbox of its own: home, settings, data, cache and
// temporary folders all point into a fresh temporary folder, which is also the
// working folder.
class VornikSandbox
{
public:
    VornikSandbox();
    ~VornikSandbox();
    VornikSandbox(const VornikSandbox&) = delete;
    VornikSandbox& operator=(const VornikSandbox&) = delete;

    // An empty program runs the built one; `inChild` as for start.
    RunResult run(const QStringList& arguments, const QString& program = QString(),
                  const std::function<void()>& inChild = {}) const;
    // Starts the built program in the sandbox and returns at once (runs side by side, runs
    // that are killed). `inChild` runs in the child before the program (standard streams of
    // its own).
    std::unique_ptr<QProcess> start(const QStringList& arguments, const QString& program = QString(),
                                    const std::function<void()>& inChild = {}) const;
    // Waits for a started run (start) and takes what it wrote; a run that does not end
    // normally within two minutes fails the test and is killed.
    static RunResult finish(QProcess& process);
    // A path inside the sandbox.
    QString path(const QString& relative) const;
    // Creates an empty file (and its folders) inside the sandbox; returns its path.
    QString makeFile(const QString& relative) const;
    // Makes the folder (relative, named ".vornik-stage-<pid>_<end>") a stage as its run marks
    // it, with the files below it given; returns its path.
    QString makeStage(const QString& relative, const QStringList& files = {}) const;
    // The same, with its marker's lock held as its run holds it while going on, until the
    // sandbox goes: the stage of a run still going, whatever the pid in its name.
    QString makeLiveStage(const QString& relative, const QStringList& files = {});
    // Copies a folder of the test data, with everything below it, into the sandbox under
    // the same relative path; returns the copy's path.
    QString copyData(const QString& dataFolder) const;

private:
    QTemporaryDir root;
    // The descriptors that hold the locks of the live stages.
    std::vector<int> stageLocks;
};

// The line every run logs when the render engine finds no Vulkan device, as the tests' runs do
// unless a test picks lavapipe.
QString noDeviceLine();
// The run's error lines, without the no-device line.
QStringList errorLines(const RunResult& result);

// The run's last message of level WARNING or ERROR, its continuation lines joined to it by
// '\n': the run's last word on what went wrong. Empty when there is none.
QString lastWarningOrError(const RunResult& result);

// The run's lines that contain the text.
QStringList linesWith(const RunResult& result, const QString& text);

// True when the expected lines appear among the lines in this order (others may come between).
::testing::AssertionResult containsInOrder(const QStringList& lines, const QStringList& expected);

// The program under test, as the runs start it.
QString programPath();
// A tool built beside the program: toolPath("vornik-graph").
QString toolPath(const QString& name);

// A file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString& path);

// The JSON object of a file; empty when it cannot be read.
QJsonObject readJson(const QString& path);
// A text by a path of keys and array indexes: "materials/0/parameters/1/name".
QString jsonAt(const QJsonObject& object, const QString& path);

} // namespace VornikTest

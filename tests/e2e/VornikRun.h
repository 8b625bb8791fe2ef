#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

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

    // An empty program runs the built one.
    RunResult run(const QStringList& arguments, const QString& program = QString()) const;
    // A path inside the sandbox.
    QString path(const QString& relative) const;
    // Creates an empty file (and its folders) inside the sandbox; returns its path.
    QString makeFile(const QString& relative) const;

private:
    QTemporaryDir root;
};

// The lines that every run ends with, except a version request.
QStringList teardownLines();

// The program under test, as the runs start it.
QString programPath();

} // namespace VornikTest

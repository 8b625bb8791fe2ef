// Every module the export actions write imports each module once: no import line twice, and
// no single entity of a module that a wildcard import brings in whole.

#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/ZipFiles.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

using VornikTest::VornikSandbox;

namespace {

// What is wrong with the import lines of one module's text; empty when nothing is.
QStringList importProblems(const QString& text)
{
    QStringList imports;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QStringLiteral("import ")))
            imports << line.trimmed();
    QSet<QString> wholeModules;
    for (const QString& line : imports)
        if (line.endsWith(QStringLiteral("::*;")))
            wholeModules.insert(line.chopped(4).mid(7));
    QStringList problems;
    QSet<QString> seen;
    for (const QString& line : imports) {
        if (seen.contains(line))
            problems << QStringLiteral("twice: ") + line;
        seen.insert(line);
        const QString name = line.chopped(1).mid(7);
        const QString module = name.left(name.lastIndexOf(QStringLiteral("::")));
        if (!name.endsWith(QStringLiteral("::*")) && wholeModules.contains(module))
            problems << QStringLiteral("covered by ") + module + QStringLiteral("::*: ") + line;
    }
    return problems;
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct Export {
    QStringList arguments;
    QString out;
    // How the run ended: its exit code, or a text saying it did not end normally.
    QString outcome;
};

// The package module of every package with an MDL graph, and the MDLE of each of its graphs
// (those in package folders are refused by their bare name and have nothing to check).
std::vector<Export> exportsOf(const QString& package, const VornikSandbox& sandbox, int& row)
{
    const QString text = readText(package);
    if (!text.contains(QStringLiteral("<mdl_graph>")))
        return {};
    QStringList common{package};
    const QString mdlRoot = QFileInfo(package).dir().filePath(QStringLiteral("mdl"));
    if (QFileInfo(mdlRoot).isDir())
        common << QStringLiteral("--mdl-root-dir") << mdlRoot;
    const auto out = [&sandbox, &row] { return sandbox.path(QStringLiteral("out%1").arg(++row)); };
    std::vector<Export> exports;
    exports.push_back({QStringList{QStringLiteral("qlm-pkg-export")} + common, out(), {}});
    static const QRegularExpression graph(QStringLiteral("<mdl_graph>\\s*<identifier v=\"([^\"]+)\""));
    for (auto match = graph.globalMatch(text); match.hasNext();)
        exports.push_back({QStringList{QStringLiteral("qlm-graph-export-mdle")} + common
                               + QStringList{QStringLiteral("--qlm-graph-url"), match.next().captured(1)},
                           out(), {}});
    return exports;
}

QString outcomeOf(QProcess& process)
{
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("timed out");
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("crashed");
    return QStringLiteral("exit code %1").arg(process.exitCode());
}

// Runs the exports, a few side by side.
void runAll(std::vector<Export>& exports, const VornikSandbox& sandbox)
{
    constexpr std::size_t sideBySide = 4;
    std::deque<std::pair<Export*, std::unique_ptr<QProcess>>> running;
    for (Export& run : exports) {
        if (running.size() == sideBySide) {
            running.front().first->outcome = outcomeOf(*running.front().second);
            running.pop_front();
        }
        running.emplace_back(&run, sandbox.start(run.arguments + QStringList{QStringLiteral("--od"), run.out}));
    }
    for (const auto& [run, process] : running)
        run->outcome = outcomeOf(*process);
}

TEST(WrittenImports, EveryExportedModuleImportsEachModuleOnce)
{
    const QDir data(QString::fromStdString(VornikTest::dataDir()));
    QStringList packages;
    for (const QString& folder : {data.path(), data.filePath(QStringLiteral("../../examples"))}) {
        QDirIterator files(folder, {QStringLiteral("*.qlm")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            packages << files.next();
    }
    packages.sort();
    ASSERT_FALSE(packages.isEmpty()) << "VORNIK_TEST_DATA_DIR";

    VornikSandbox sandbox;
    std::vector<Export> exports;
    int row = 0;
    for (const QString& package : packages)
        for (Export& run : exportsOf(package, sandbox, row))
            exports.push_back(std::move(run));
    runAll(exports, sandbox);
    // Many fixtures are made to fail their exports (exit code 1). None may hang or crash, one
    // that wrote anything must have succeeded, and the examples export.
    for (const Export& run : exports) {
        const std::string command = run.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.outcome.startsWith(QStringLiteral("exit code"))) << run.outcome.toStdString() << ": " << command;
        const bool wrote = !QDir(run.out).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (wrote || run.arguments.at(1).contains(QStringLiteral("/examples/"))) {
            EXPECT_EQ(run.outcome, QStringLiteral("exit code 0")) << command;
        }
    }

    QStringList checked;
    for (const Export& run : exports) {
        QDirIterator files(run.out, {QStringLiteral("*.mdl"), QStringLiteral("*.mdle")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            QString module = file;
            const QTemporaryDir unpacked;
            if (file.endsWith(QStringLiteral(".mdle"))) {
                ASSERT_TRUE(unzip(file, unpacked.path()).contains(QStringLiteral("main.mdl"))) << file.toStdString();
                module = QDir(unpacked.path()).filePath(QStringLiteral("main.mdl"));
            }
            EXPECT_EQ(importProblems(readText(module)), QStringList()) << run.arguments.join(QLatin1Char(' ')).toStdString();
            checked << QFileInfo(file).fileName();
        }
    }
    // The two examples carry wildcard and single imports of the same modules.
    EXPECT_TRUE(checked.contains(QStringLiteral("plaster.mdl"))) << checked.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(checked.contains(QStringLiteral("ceramic_ceramic.mdle"))) << checked.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(checked.size(), 50) << checked.join(QLatin1Char(' ')).toStdString();
}

} // namespace

// What the export actions write reads back in another consumer. Every MDL graph of every
// fixture package whose package export succeeds (the others are there to be refused) is
// exported as an MDLE file and as a preset, the package as a module; each written file is
// then loaded by our MDL runtime alone in a process of its own (tools/mdl-load): an MDLE file
// with no search folder, a module with its output folder and the MDL folder the export read
// the package's user modules from (besides the built-in standard modules). Any error or
// warning line fails. The runs go side by side.

#include "VornikRun.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

struct Job {
    QStringList arguments;
    QString program; // empty: vornik
    RunResult result;
};

// Runs the jobs, a few at a time.
void runAll(const VornikSandbox& sandbox, std::vector<Job>& jobs)
{
    const std::size_t width = static_cast<std::size_t>(std::clamp(QThread::idealThreadCount(), 2, 8));
    std::vector<std::unique_ptr<QProcess>> running(jobs.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        for (; next < jobs.size() && next < i + width; ++next)
            running[next] = sandbox.start(jobs[next].arguments, jobs[next].program);
        QProcess& process = *running[i];
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << jobs[i].arguments.join(QLatin1Char(' ')).toStdString() << " did not finish normally";
            process.kill();
            process.waitForFinished();
        }
        jobs[i].result.exitCode = process.exitCode();
        jobs[i].result.out = QString::fromUtf8(process.readAllStandardOutput());
        jobs[i].result.err = QString::fromUtf8(process.readAllStandardError());
        running[i].reset();
    }
}

// The paths of the package's MDL graphs ("folder/graph"): their identifiers below the
// identifiers of the groups around them.
QStringList mdlGraphsOf(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&in);
    QStringList elements;
    QStringList groups;
    QStringList graphs;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            const QString parent = elements.isEmpty() ? QString() : elements.back();
            elements << name;
            if (name == QLatin1String("group"))
                groups << QString();
            else if (name == QLatin1String("identifier") && parent == QLatin1String("group") && !groups.isEmpty())
                groups.back() = xml.attributes().value(QLatin1String("v")).toString();
            else if (name == QLatin1String("identifier") && parent == QLatin1String("mdl_graph"))
                graphs << (groups + QStringList{xml.attributes().value(QLatin1String("v")).toString()}).join(QLatin1Char('/'));
        } else if (xml.isEndElement()) {
            if (elements.back() == QLatin1String("group"))
                groups.removeLast();
            elements.removeLast();
        }
    }
    return graphs;
}

// The packages of the test data and the examples that hold MDL graphs.
QStringList packagesWithMdlGraphs()
{
    QStringList packages;
    const QString data = QString::fromStdString(VornikTest::dataDir());
    for (const QString& folder : {data, data + QStringLiteral("/../../examples")}) {
        QDirIterator files(QDir::cleanPath(folder), {QStringLiteral("*.qlm")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            if (!mdlGraphsOf(file).isEmpty())
                packages << file;
        }
    }
    packages.sort();
    return packages;
}

enum class Kind { Mdle, Preset, Package };

struct Written {
    Kind kind;
    QString what;    // the export that wrote it
    QString folder;  // its output folder
    QString mdlRoot; // the MDL folder of the package, empty for none
};

class ReadBack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sandbox = std::make_unique<VornikSandbox>();
        const QStringList packages = packagesWithMdlGraphs();
        std::vector<Job> packageExports;
        for (const QString& package : packages)
            packageExports.push_back({exportArguments(QStringLiteral("qlm-pkg-export"), package, {}, packageExports.size()), {}, {}});
        runAll(*sandbox, packageExports);
        std::vector<Job> graphExports;
        std::vector<Written> candidates;
        for (std::size_t p = 0; p < packageExports.size(); ++p) {
            if (packageExports[p].result.exitCode != 0)
                continue;
            written.push_back({Kind::Package, packageExports[p].arguments.join(QLatin1Char(' ')), outFolder(p), mdlRootOf(packages[static_cast<qsizetype>(p)])});
            for (const QString& graph : mdlGraphsOf(packages[static_cast<qsizetype>(p)])) {
                for (const char* action : {"qlm-graph-export-mdle", "qlm-graph-export-preset"}) {
                    const std::size_t index = packageExports.size() + graphExports.size();
                    graphExports.push_back({exportArguments(QLatin1String(action), packages[p], graph, index), {}, {}});
                    candidates.push_back({QLatin1String(action).endsWith(QLatin1String("mdle")) ? Kind::Mdle : Kind::Preset,
                                          graphExports.back().arguments.join(QLatin1Char(' ')), outFolder(index),
                                          mdlRootOf(packages[static_cast<qsizetype>(p)])});
                }
            }
        }
        runAll(*sandbox, graphExports);
        // A graph without a material at its root exports alone with an error and writes nothing.
        for (std::size_t i = 0; i < graphExports.size(); ++i)
            if (graphExports[i].result.exitCode == 0)
                written.push_back(candidates[i]);
    }
    static void TearDownTestSuite() { sandbox.reset(); }

    static QString outFolder(std::size_t index) { return sandbox->path(QStringLiteral("out%1").arg(index)); }

    // The user modules of a package's graphs lie in the folder "mdl" beside it.
    static QString mdlRootOf(const QString& package)
    {
        const QString root = QFileInfo(package).dir().filePath(QStringLiteral("mdl"));
        return QFileInfo(root).isDir() ? root : QString();
    }

    static QStringList exportArguments(const QString& action, const QString& package, const QString& graph, std::size_t index)
    {
        QStringList arguments{action, package, QStringLiteral("--od"), outFolder(index)};
        if (const QString mdlRoot = mdlRootOf(package); !mdlRoot.isEmpty())
            arguments << QStringLiteral("--mdl-root-dir") << mdlRoot;
        if (!graph.isEmpty())
            arguments << QStringLiteral("--qlm-graph-url") << graph;
        return arguments;
    }

    // Reads every file of that kind back; the count of files read.
    static int expectAllReadBack(Kind kind)
    {
        const QString loader = VornikTest::toolPath(QStringLiteral("mdl-load"));
        std::vector<Job> loads;
        std::vector<const Written*> sources;
        for (const Written& w : written) {
            if (w.kind != kind)
                continue;
            // The files the export wrote at the top of its folder; a module's imports beside it.
            const QStringList files = QDir(w.folder).entryList({kind == Kind::Mdle ? QStringLiteral("*.mdle") : QStringLiteral("*.mdl")}, QDir::Files);
            EXPECT_EQ(files.size(), 1) << w.what.toStdString();
            QStringList arguments;
            if (kind != Kind::Mdle)
                arguments << QStringLiteral("--mdl-root-dir") << w.folder;
            if (kind != Kind::Mdle && !w.mdlRoot.isEmpty())
                arguments << QStringLiteral("--mdl-root-dir") << w.mdlRoot;
            for (const QString& file : files)
                arguments << (kind == Kind::Mdle ? QDir(w.folder).filePath(file) : QStringLiteral("::") + QFileInfo(file).completeBaseName());
            loads.push_back({arguments, loader, {}});
            sources.push_back(&w);
        }
        runAll(*sandbox, loads);
        for (std::size_t i = 0; i < loads.size(); ++i)
            EXPECT_EQ(loads[i].result.exitCode, 0) << sources[i]->what.toStdString() << "\nwrote what does not read back:\n"
                                                   << loads[i].result.out.toStdString() << loads[i].result.err.toStdString();
        return static_cast<int>(loads.size());
    }

    static std::unique_ptr<VornikSandbox> sandbox;
    static std::vector<Written> written;
};

std::unique_ptr<VornikSandbox> ReadBack::sandbox;
std::vector<Written> ReadBack::written;

// One test, so that the three kinds share the exports. The fixtures write dozens of each
// (the counts only guard against the discovery finding none).
TEST_F(ReadBack, EveryWrittenFileReadsBackInAnotherConsumer)
{
    EXPECT_GE(expectAllReadBack(Kind::Mdle), 20) << "MDLE files";
    EXPECT_GE(expectAllReadBack(Kind::Preset), 20) << "presets";
    EXPECT_GE(expectAllReadBack(Kind::Package), 10) << "package modules";
}

} // namespace

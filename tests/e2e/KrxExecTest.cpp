// krx-exec compile: the engine's shader compiler and shader cache driven from the command line.
#include "VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <functional>

#include <gtest/gtest.h>

using namespace VornikTest;

namespace {

// Runs the krx-exec tool as a separate process on shaders copied into a sandbox and judges it by
// exit code, output and error text. One test compiles files that must succeed and files that must
// fail. The other repeats a single compile command against one cache file and expects a miss or a
// hit after each change. Its steps build on the cache the step before left behind, so their order
// is part of the test.
QString krxExecPath()
{
    return QFileInfo(programPath()).dir().filePath(QStringLiteral("tools/krx-exec"));
}

TEST(KrxExec, compileWritesValidSpirvAndFailsLoudly)
{
    const VornikSandbox sandbox;
    const QString shaders = sandbox.copyData(QStringLiteral("krx/shaders"));
    const QString out = sandbox.path(QStringLiteral("out.spv"));
    // execute() gives -2 when the program cannot be started, so without spirv-val this is false
    // and the loop checks the exit codes alone.
    const bool haveValidator = QProcess::execute(QStringLiteral("spirv-val"), {QStringLiteral("--version")}) == 0;
    // Every shader compiles to the same out.spv, so the validator has to run inside the loop,
    // before the next compile.
    for (const char* file : {"triangle.vert", "patch.tesc", "patch.tese", "passthrough.geom", "gradient.frag",
                             "transform.comp", "include_chain.frag"}) {
        SCOPED_TRACE(file);
        const RunResult run = sandbox.run({QStringLiteral("compile"), shaders + QLatin1Char('/') + QLatin1String(file), out},
                                          krxExecPath());
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        if (haveValidator) {
            EXPECT_EQ(QProcess::execute(QStringLiteral("spirv-val"), {QStringLiteral("--target-env"),
                                                                     QStringLiteral("vulkan1.1"), out}),
                      0);
        }
    }
    struct Case {
        const char* file;
        const char* expected; // a text the error output holds
    };
    for (const Case& c : {Case{"syntax_error.frag", "syntax_error.frag:5:"}, Case{"angle_include.frag", "include"},
                          Case{"lib/scale.glsl", "krx-exec: cannot tell the stage of"}}) {
        SCOPED_TRACE(c.file);
        const RunResult run = sandbox.run({QStringLiteral("compile"), shaders + QLatin1Char('/') + QLatin1String(c.file), out},
                                          krxExecPath());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.expected))) << run.err.toStdString();
    }
}

TEST(KrxExec, cacheAnswersHitsAndCompilesAgainAfterAChangeOrDamage)
{
    const VornikSandbox sandbox;
    const QString shaders = sandbox.copyData(QStringLiteral("krx/shaders"));
    const QString cache = sandbox.path(QStringLiteral("shader_cache"));
    // The command stays the same in every step, so a different answer can come only from the files
    // that before() edits.
    const QStringList arguments{QStringLiteral("compile"), QStringLiteral("--cache"), cache,
                                shaders + QStringLiteral("/include_chain.frag"), sandbox.path(QStringLiteral("o.spv"))};
    // Rewrites a file through an edit of its bytes. The file is closed in between because an open
    // QFile cannot be opened again for writing.
    const auto change = [&](const std::function<void(QByteArray&)>& edit, const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        edit(bytes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    struct Step {
        const char* what;
        std::function<void()> before;
        const char* output;
        bool corrupted;
    };
    // The include step edits lib/scale.glsl and not the compiled file, so a hit there would mean
    // that includes are left out of the comparison. The last step flips the lowest bit of byte 80
    // and keeps the file's size.
    const Step steps[] = {
        {"first run", [] {}, "cache: miss", false},
        {"same shader", [] {}, "cache: hit", false},
        {"include changed", [&] { change([](QByteArray& b) { b.append("// changed\n"); },
                                         shaders + QStringLiteral("/lib/scale.glsl")); },
         "cache: miss", false},
        {"byte flipped after 64", [&] { change([](QByteArray& b) { b[80] = char(b[80] ^ 1); }, cache); },
         "cache: miss", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        const RunResult run = sandbox.run(arguments, krxExecPath());
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.lines(), QStringList{QLatin1String(step.output)});
        // Compared as two booleans, so the message must also be absent in the steps where the
        // cache is merely empty or outdated.
        EXPECT_EQ(run.err.contains(QLatin1String("ShaderCache: Shader cache corrupted")), step.corrupted) << run.err.toStdString();
    }
}

} // namespace

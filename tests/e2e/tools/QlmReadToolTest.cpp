// The developer tool qlm-read: reads a package as the QLM actions do.
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace VornikTest;

namespace {

// EXPECT, unlike ASSERT, may stand in a function that returns a value. If the file does not open,
// the failure is recorded with its path, the read gives empty bytes and the test goes on with
// them.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// ASSERT needs a void function and leaves only this helper, so the calling test runs on after a
// failed open. The bytes are flushed when the QFile goes out of scope, so a tool started after the
// call reads the whole text.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

} // namespace

TEST(QlmReadTool, WritesTheReadPackageOrItsFormatText)
{
    const VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("qlm/io"));
    const QString package = QDir(folder).filePath(QStringLiteral("minimal.qlm"));

    const RunResult read = sandbox.run({package}, toolPath(QStringLiteral("qlm-read")));
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_TRUE(read.out.startsWith(QStringLiteral("<?xml"))) << read.out.toStdString();
    EXPECT_TRUE(read.out.contains(QStringLiteral("<formatVersion v=\"1.1.0.202501\"/>"))) << read.out.toStdString();
    // Relative file names come out absolute, as the actions see them.
    EXPECT_TRUE(read.out.contains(QStringLiteral("<filename v=\"%1\"/>").arg(QDir(folder).filePath("lib/dep.qlm"))))
        << read.out.toStdString();

    const RunResult text = sandbox.run({QStringLiteral("--format-text"), package}, toolPath(QStringLiteral("qlm-read")));
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    // This mode must give the file back byte for byte, so the output is compared with the package
    // as it lies on disk, its file names still relative, unlike the first run's output.
    EXPECT_EQ(text.out.toUtf8(), readAll(package)) << "a current package runs no format updater";
    EXPECT_FALSE(QDir(folder).exists(QStringLiteral(".autosave")));
}

TEST(QlmReadTool, FailuresGoToStandardErrorWithExitCode1)
{
    const VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("qlm/io"));
    // The broken package is made from the text of minimal.qlm, so the line and column expected in
    // the error below depend on that file: a line added above its closing content tag moves them.
    const QString old = QDir(folder).filePath(QStringLiteral("old.qlm"));
    // An old package whose text is not well-formed fails its first parsing updater.
    writeAll(old, readAll(QDir(folder).filePath(QStringLiteral("minimal.qlm")))
                      .replace("1.1.0.202501", "1.1.0.17000")
                      .replace("</content>", "</contents>"));

    const RunResult refused = sandbox.run({QStringLiteral("--library"), folder, old}, toolPath(QStringLiteral("qlm-read")));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("old.qlm\" with the format updater \"Change resources type\": Xml "
                                                    "error (line=23, column=12): Opening and ending tag mismatch.")))
        << refused.err.toStdString();
    EXPECT_FALSE(QDir(folder).exists(QStringLiteral(".autosave")));

    // The package is still the malformed one, so exit code 1 alone would not tell which failure
    // came; the message does.
    const RunResult badAlias = sandbox.run({QStringLiteral("--alias"), QStringLiteral("nofolder"), old}, toolPath(QStringLiteral("qlm-read")));
    EXPECT_EQ(badAlias.exitCode, 1);
    EXPECT_TRUE(badAlias.err.contains(QStringLiteral("Bad alias"))) << badAlias.err.toStdString();
}

// Packages of the 2017 formats go through the whole chain of real updaters and come out in
// the current format, each with the mark of one step of the chain.
TEST(QlmReadTool, MigratesPackagesOfThe2017Formats)
{
    const VornikSandbox sandbox;
    // The first text of a pair is both the data folder's name and the label of its failures; the
    // second is a piece of XML, escapes included, that must stand in the output exactly so.
    const std::pair<const char*, const char*> cases[] = {
        {"15151", "<name v=\"opacitymult\"/>"},
        {"20171", "<description v=\"&lt;b&gt;bold&lt;/b&gt; then &gt;&lt;\"/>"},
        {"20174", "<identifier v=\"scene_programs\"/>"},
        {"20175", "<value v=\"int2(1920,1080)\"/>"},
        {"20176", "<name v=\"psd/layerStack/layers/1/data/img/graphRelativeDataUrl\"/>"},
    };
    for (const auto& [folderName, mark] : cases) {
        const QString folder = sandbox.copyData(QStringLiteral("qlm/updaters/") + folderName);
        const RunResult read = sandbox.run({QDir(folder).filePath(QStringLiteral("input.qlm"))}, toolPath(QStringLiteral("qlm-read")));
        EXPECT_EQ(read.exitCode, 0) << folderName << read.err.toStdString();
        EXPECT_TRUE(read.out.contains(QStringLiteral("<formatVersion v=\"1.1.0.202501\"/>"))) << folderName;
        EXPECT_TRUE(read.out.contains(QString::fromUtf8(mark))) << folderName;
        // Even a read that ran updaters leaves no autosave folder beside the package.
        EXPECT_FALSE(QDir(folder).exists(QStringLiteral(".autosave"))) << folderName;
    }
}

/*
 * Joins fixed relative names to a base folder to give the rendering tests their paths; whether a
 * path exists is left to the caller.
 */
#include "tests/rendering/EngineFiles.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFileInfo>

namespace RenderingTest {

namespace {
// The kernel's link to the running program gives its folder, whatever the current directory is.
QString testsFolder()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}
} // namespace

QString cpuEnginePath()
{
    QString bin = QString::fromStdString(VornikTest::binDir());
    if (bin.isEmpty())
        bin = QDir(testsFolder()).filePath(QStringLiteral("../bin"));
    // Cleaning the path folds the fallback's "..": /t/tests/../bin/plugins becomes /t/bin/plugins.
    return QDir::cleanPath(QDir(bin).filePath(QStringLiteral("plugins/engines/quelm_sse2_blend.so")));
}

QString graphToolPath()
{
    QString bin = QString::fromStdString(VornikTest::binDir());
    if (bin.isEmpty())
        bin = QDir(testsFolder()).filePath(QStringLiteral("../bin"));
    return QDir::cleanPath(QDir(bin).filePath(QStringLiteral("tools/vornik-graph")));
}

QString missingEntryEnginePath()
{
    return QDir(testsFolder()).filePath(QStringLiteral("engines/quelm_missing_blend.so"));
}

QString fakeEnginesFolder()
{
    return QDir(testsFolder()).filePath(QStringLiteral("engines/fakes"));
}

} // namespace RenderingTest

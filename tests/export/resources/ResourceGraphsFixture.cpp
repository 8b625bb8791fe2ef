/*
 * Builds and takes down the surroundings of the resource graph tests. SetUp fills the temporary
 * copy and makes it the working folder before the base fixture starts, and TearDown goes back in
 * reverse order.
 */
#include "tests/export/resources/ResourceGraphsFixture.h"

#include "app/Services.h"
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "tests/support/DataCopy.h"
#include "tests/support/TestPaths.h"

#include <QFile>

namespace ResourceGraphsTest {

void ResourceGraphsFixture::SetUp()
{
    // The program's image codecs, registered once per process.
    static const bool codecs = [] {
        Zelk::Image::Codec::SurfaceCodecManager::instance()->addFactory(
            QSharedPointer<Zelk::Image::Codec::SurfaceCodecFactory>(new Zelk::Image::Codec::FreeimageSurfaceCodecFactory({})));
        return true;
    }();
    (void)codecs;
    ASSERT_TRUE(VornikTest::copyDataFolder(QStringLiteral("mdl_resources"), QDir(copy.path())));
    previousFolder = QDir::currentPath();
    // Has to come before the base SetUp, so that relative paths already lead into the copy while
    // the base starts up.
    QDir::setCurrent(copy.path());
    EvaluationFixture::SetUp();
}

void ResourceGraphsFixture::TearDown()
{
    EvaluationFixture::TearDown();
    QDir::setCurrent(previousFolder);
}

std::string ResourceGraphsFixture::mdlRoot() const
{
    return path(QStringLiteral("mdl")).toStdString();
}

bool ResourceGraphsFixture::open(const QString& package)
{
    QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
    const int code = Vornik::Services::loadPackageWithDependencies(loaded, {path(package)}, Zelk::Core::UrlAliases(), true);
    // Cleared after loading, whether or not it succeeded, so that a test does not see entries left
    // by the load.
    commands.clear();
    return code == 0;
}

bool ResourceGraphsFixture::replaceFile(const QString& relative, const QString& byRelative) const
{
    QFile source(path(byRelative));
    QFile target(path(relative));
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Write gives -1 on an error and 0 for an empty source, and both count as failure.
    return target.write(source.readAll()) > 0;
}

} // namespace ResourceGraphsTest

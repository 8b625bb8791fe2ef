#pragma once
// The fixture of the resource controllers' tests: a private copy of tests/data/resources with a
// package open.

#include "tests/core/watchers/WatchTestSupport.h"
#include "tests/control/qlm/ControlTestSupport.h"
#include "tests/support/DataCopy.h"

#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "package/content/resources/Resource.h"

#include <QTemporaryDir>

namespace VornikTest {

// A private copy of tests/data/resources (tests may change its files) with one of its
// packages open.
class ResourcesTest : public ControlTest
{
protected:
    using ResourceBox = Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Resource>;

    void open(const QString& package)
    {
        // The program's image codecs (PNG, EXR, ...), registered once per process.
        static const bool codecs = [] {
            Zelk::Image::Codec::SurfaceCodecManager::instance()->addFactory(
                QSharedPointer<Zelk::Image::Codec::SurfaceCodecFactory>(
                    new Zelk::Image::Codec::FreeimageSurfaceCodecFactory({})));
            return true;
        }();
        (void)codecs;
        ASSERT_TRUE(copyDataFolder(QStringLiteral("resources"), QDir(temp.path())));
        Refs loaded;
        ASSERT_EQ(load(loaded, {temp.filePath(package)}), 0);
        ASSERT_EQ(loaded.size(), 1);
        package_ = loaded.first().package;
    }

    ResourceBox resource(const std::string& identifier) const
    {
        for (auto* child : package_->content)
            if (auto* found = dynamic_cast<Zelk::QLMData::Content::Resource*>(child))
                if (found->identifier.value() == identifier)
                    return ResourceBox(found);
        return ResourceBox();
    }

    QString path(const QString& relative) const { return QFileInfo(temp.filePath(relative)).absoluteFilePath(); }

    static QByteArray bytes(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QTemporaryDir temp;
    PackageBox package_;
};

} // namespace VornikTest

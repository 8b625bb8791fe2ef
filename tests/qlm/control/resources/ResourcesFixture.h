/*
 * Gives resource tests a disposable package on disk. open() copies the resource tree into a
 * temporary folder, loads one package from there and keeps its box, and the lookups then work on
 * that state. open() has to succeed before resource() is called, because resource() dereferences
 * the package box without a check.
 */
#pragma once

#include "tests/core/watch/WaitFor.h"
#include "tests/qlm/control/ControlTestSupport.h"

#include "image/FreeimageSurfaceCodecFactory.h"
#include "image/SurfaceCodecManager.h"
#include "qlm/content/Resource.h"

#include <QDirIterator>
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
        const QDir source(QString::fromStdString(dataDir()) + QStringLiteral("/resources"));
        QDirIterator files(source.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString target = temp.filePath(source.relativeFilePath(file));
            // QFile::copy() creates no folders, so the parent of a nested file has to exist first.
            QDir().mkpath(QFileInfo(target).path());
            // A failed assertion only returns from open(); the calling test goes on unless it
            // checks for the fatal failure itself.
            ASSERT_TRUE(QFile::copy(file, target));
        }
        Refs loaded;
        ASSERT_EQ(load(loaded, {temp.filePath(package)}), 0);
        ASSERT_EQ(loaded.size(), 1);
        package_ = loaded.first().package;
    }

    // Looks at the direct children of the package content and returns the first match, or an empty
    // box when there is none.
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
        // A file that cannot be opened gives the same empty array as an empty file.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QTemporaryDir temp;
    PackageBox package_;
};

} // namespace VornikTest

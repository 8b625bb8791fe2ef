#pragma once
// The version readers: a package's versions from its head, none for archives and assemblies.

#include "package/io/ReadingExtensions.h"

#include <QObject>

namespace Zelk::QLMDataControl {

// The version readers: a ".qlm" package's versions come from a text search of its head;
// archives and assemblies have none (0.0.0.0).
template <class Interface, class Importer>
class VersionReader : public QObject, public Interface
{
public:
    bool accepts(const Core::Extensions::IDataImporter* importer) const override
    {
        return dynamic_cast<const Importer*>(importer) != nullptr;
    }
    Core::Version getVersion() const override { return Core::Version(3, 0, 0, 0); }
};

class QLMImporter;
class QLMARImporter;
class QLMASMImporter;

class QLMDataFormatVersionReader : public VersionReader<Core::Extensions::IDataFormatVersionReader, QLMImporter>
{
public:
    bool readVersion(QIODevice* device, Core::Version& version) const override;
};

class QLMUpdaterVersionReader : public VersionReader<Core::Extensions::IUpdaterVersionReader, QLMImporter>
{
public:
    bool readVersion(QIODevice* device, Core::Version& version) const override;
};

class QLMARDataFormatVersionReader : public VersionReader<Core::Extensions::IDataFormatVersionReader, QLMARImporter>
{
public:
    bool readVersion(QIODevice* device, Core::Version& version) const override;
};

class QLMASMDataFormatVersionReader : public VersionReader<Core::Extensions::IDataFormatVersionReader, QLMASMImporter>
{
public:
    bool readVersion(QIODevice* device, Core::Version& version) const override;
};

} // namespace Zelk::QLMDataControl

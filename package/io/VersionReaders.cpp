/*
 * The two package readers search the device for an opening tag and pass on whether that worked;
 * the archive and assembly readers leave the device untouched and succeed with a default version.
 */
#include "package/io/VersionReaders.h"

#include "package/io/PackageReader.h"
#include "package/io/importers/QLMARImporter.h"
#include "package/io/importers/QLMASMImporter.h"
#include "package/io/importers/QLMImporter.h"

namespace Zelk::QLMDataControl {

bool QLMDataFormatVersionReader::readVersion(QIODevice* device, Core::Version& version) const
{
    return PackageReader::readVersionTag(device, "<formatVersion", version);
}

bool QLMUpdaterVersionReader::readVersion(QIODevice* device, Core::Version& version) const
{
    return PackageReader::readVersionTag(device, "<updaterVersion", version);
}

bool QLMARDataFormatVersionReader::readVersion(QIODevice*, Core::Version& version) const
{
    // Overwrites what the caller held, so an older value cannot pass for this one.
    version = Core::Version();
    return true;
}

bool QLMASMDataFormatVersionReader::readVersion(QIODevice*, Core::Version& version) const
{
    version = Core::Version();
    return true;
}

} // namespace Zelk::QLMDataControl

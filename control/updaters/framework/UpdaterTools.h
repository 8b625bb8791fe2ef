#pragma once
// Helpers of the updaters: device content replacement, package URL attributes, nested packages.

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QIODevice;

namespace Zelk::Data {
class BaseObject;
template <class T>
class Attribute;
} // namespace Zelk::Data
namespace Zelk::QLMData::Content {
struct Package;
}

namespace Zelk::QLMDataControl::UpdaterTools {

// Replaces the whole content of the device: closes it, writes the bytes through a fresh
// write-only truncating open and reopens it in its former mode when it was open. True when
// more than 0 bytes were written; empty bytes give false (the device is left empty).
bool replaceDeviceContent(QIODevice* device, const QByteArray& bytes);

// The text attributes below root whose value differs from their default and begins with
// "pkg:", children before their parent.
std::vector<Zelk::Data::Attribute<std::string>*> packageUrlAttributes(Zelk::Data::BaseObject* root);

// Reads another package a package updater needs (an archive, a dependency) with the
// updaters of this build, without messages and without a backup: nothing is ever written
// beside a package this program reads. Null when it cannot be read.
std::unique_ptr<QLMData::Content::Package> readOtherPackage(const QString& filename);

} // namespace Zelk::QLMDataControl::UpdaterTools
